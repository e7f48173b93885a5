#pragma once

#include "models/ip_info.h"
#include "models/ip_quality.h"
#include "models/view_states.h"
#include "providers/route_tracker.h"
#include "platform/reactive/provider_container.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
enum class ChipTone;
} // namespace vantor_ui

namespace kolven::views::dashboard {

class ProbeStartHold;
class StartToggle;


// The titled form's layout: the width left to the title column in a card of width w, and for
// that width the size of the background shape and how far the title column keeps from the end.
struct OutboundNodeLayout {
    double decorationSize = 0;
    double endInset = 0;
};
[[nodiscard]] double outboundDetailsWidthIn(double cardWidth);
[[nodiscard]] OutboundNodeLayout outboundNodeLayoutFor(double detailsWidth);

struct IpChipView {
    QString text;
    vantor_ui::ChipTone tone;
};
// The type and quality chips of a quality; none while it loads (skeletons stand in); "Unknown
// type" without one.
[[nodiscard]] std::optional<std::vector<IpChipView>> ipChipsOf(const std::optional<models::IpQuality>& quality, bool loading);
// The organisation cell: the organisation, else "AS" and the number, else "—"; empty while loading.
[[nodiscard]] QString ipOrganizationText(const std::optional<models::IpQuality>& quality, bool loading);
// The address as shown: "*****" when hidden; an IPv6 address cut to its first half and "..."
// where it is not fitted.
[[nodiscard]] QString outboundIpText(const QString& ip, bool fit, bool hide);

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
    // The titled form's node name changed (the panel's node in use).
    void setTitle(std::optional<QString> title);

    // What the card shows, for tests.
    [[nodiscard]] QString chipText() const;
    [[nodiscard]] QString addressText() const;
    [[nodiscard]] QString toggleLabel() const;
    [[nodiscard]] bool toggleEnabled() const { return m_hasProfile; }
    [[nodiscard]] QRectF toggleRect() const;
    [[nodiscard]] QRectF badgeRect() const;
    [[nodiscard]] QString runTimeText() const;
    [[nodiscard]] bool retryable() const;
    // Starts or stops the proxy, as a press on the toggle does.
    void pressToggle();
    [[nodiscard]] StartToggle* toggle() const { return m_toggle; }
    // The quality of the shown address and whether it is still being looked up (plain form).
    void showQuality(std::optional<models::IpQuality> quality, bool loading);
    [[nodiscard]] std::optional<std::vector<IpChipView>> chips() const;
    [[nodiscard]] QString organizationText() const;
    // The titled form's title column, for tests: a press in it runs the card's tap.
    [[nodiscard]] QRectF titleRect() const;
    [[nodiscard]] double decorationSize() const;
    // The plain form's address, which opens its IP quality sheet; empty without one.
    [[nodiscard]] QRectF addressRect() const;
    void openAddressDetails();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The titled form grows when its title wraps.
    bool hasHeightForWidth() const override { return m_args.title.has_value(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    struct Layout;
    struct View;
    // How the titled form's title fits the column of a card that wide: its lines, their scale,
    // the column's width and how much taller than one line they stand.
    struct TitleFit {
        QStringList lines;
        double scale = 1;
        double width = 0;
        double extraHeight = 0;
    };
    static constexpr double kTitleMinScale = 0.75;
    static constexpr double kTitleWrapMinScale = 0.55;
    static constexpr int kTitleMaxLines = 3;
    [[nodiscard]] TitleFit titleFitFor(double cardWidth) const;
    // The height with a one-line title, and how much a title wrapped at that width adds.
    [[nodiscard]] int oneLineHeight() const;
    [[nodiscard]] int grownBy(int width) const;
    [[nodiscard]] Layout layoutFor() const;
    // What the card paints: its places, texts and type, made again whenever the state, the size
    // or the theme changes, so a paint only draws.
    [[nodiscard]] View viewFor() const;
    void changed();
    [[nodiscard]] models::ProbePhase shownPhase() const;
    void refresh();
    void animateRunning();
    // Follows the quality of the shown address (plain form only).
    void watchQuality();
    void retry();

    reactive::ProviderContainer& m_container;
    Args m_args;
    ProbeStartHold* m_hold;
    StartToggle* m_toggle;
    bool m_hasProfile = false;
    bool m_started = false;
    bool m_suspended = false;
    bool m_hideIp = false;
    std::optional<qint64> m_runTime;
    std::optional<models::IpQuality> m_quality;
    bool m_qualityLoading = false;
    bool m_qualityFailed = false;
    QString m_qualityIp;
    reactive::Subscription m_qualitySub;
    bool m_titlePressed = false;
    bool m_addressPressed = false;
    models::ProbeEntry<models::IpInfo, providers::RouteStamp> m_entry;
    vantor_ui::SimpleAnimation m_run;
    double m_runValue = 0;
    vantor_ui::SimpleAnimation m_spin;
    double m_turns = 0;
    bool m_badgePressed = false;
    bool m_watching = false;
    std::unique_ptr<View> m_view;
    vantor_ui::ShadowCache m_shadow;
    // The decoration's and the badge's outlines in the unit square.
    QPainterPath m_decorationShape;
    QPainterPath m_badgeShape;
};

} // namespace kolven::views::dashboard
