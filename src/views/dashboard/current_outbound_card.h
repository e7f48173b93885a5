#pragma once

#include "models/ip_info.h"
#include "models/view_states.h"
#include "providers/route_tracker.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <optional>

namespace kolven::views {

class ProbeStartHold;

struct CurrentOutboundArgs {
    std::optional<QString> title;
    std::function<void()> onTap;
    bool connectionLabels = false;
};

// The status card: whether the proxy runs, with its start and stop toggle, where traffic
// leaves the machine and for how long the proxy has run. The plain form (no title) is the
// dashboard's; the titled form shows a node name over the address.
class CurrentOutboundCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using Args = CurrentOutboundArgs;
    static constexpr double kToggleSize = 88;
    static constexpr double kBadgeSize = 48;

    CurrentOutboundCard(reactive::ProviderContainer& container, Args args = {}, QWidget* parent = nullptr);
    ~CurrentOutboundCard() override;

    // What the card shows, for tests.
    [[nodiscard]] QString chipText() const;
    [[nodiscard]] QString addressText() const;
    [[nodiscard]] QString toggleLabel() const;
    [[nodiscard]] bool toggleEnabled() const { return m_hasProfile; }
    [[nodiscard]] QRectF toggleRect() const;
    [[nodiscard]] QRectF badgeRect() const;
    [[nodiscard]] QString runTimeText() const;
    [[nodiscard]] bool retryable() const;
    // Presses the toggle as a click would.
    void pressToggle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Layout;
    [[nodiscard]] Layout layoutFor() const;
    [[nodiscard]] models::ProbePhase shownPhase() const;
    void refresh();
    void animateRunning();

    reactive::ProviderContainer& m_container;
    Args m_args;
    ProbeStartHold* m_hold;
    bool m_hasProfile = false;
    bool m_started = false;
    bool m_suspended = false;
    bool m_hideIp = false;
    std::optional<qint64> m_runTime;
    models::ProbeEntry<models::IpInfo, providers::RouteStamp> m_entry;
    vantor_ui::SimpleAnimation m_run;
    double m_runValue = 0;
    vantor_ui::SimpleAnimation m_spin;
    double m_turns = 0;
    bool m_toggleHovered = false;
    bool m_togglePressed = false;
    bool m_badgePressed = false;
    bool m_watching = false;
};

} // namespace kolven::views
