#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "providers/core_status.h"
#include "providers/runtime_records.h"
#include "vantor_ui/theme/kit_widget.h"

#include <optional>

namespace kolven::views::dashboard {

// The received amount, and " / " and the total once the total is known.
[[nodiscard]] QString updateProgressText(const providers::UpdateDownloading& download);
// The share received, none while the total is unknown.
[[nodiscard]] std::optional<double> updateProgressFraction(const providers::UpdateDownloading& download);
// A whole percentage, or the received amount while the total is unknown.
[[nodiscard]] QString updateProgressLabel(const providers::UpdateDownloading& download);
// How many of the dial's 60 ticks are lit.
[[nodiscard]] int litUpdateTicks(std::optional<double> fraction);

// Whether the core is connecting, connected or disconnected; a press restarts it after a
// confirmation. Connecting shows for at least 600 ms, a disconnection at once.
class CoreStatusButton final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr runtime::Millis kHold{600};
    CoreStatusButton(reactive::ProviderContainer& container, bool asListItem = false, QWidget* parent = nullptr);
    [[nodiscard]] core::CoreStatus shownStatus() const;
    // Whether a press would ask to restart now.
    [[nodiscard]] bool pressable() const;
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void heard(core::CoreStatus status);

    reactive::ProviderContainer& m_container;
    bool m_asListItem;
    core::CoreStatus m_last = core::CoreStatus::disconnected;
    runtime::Timer m_hold;
    bool m_holding = false;
    bool m_asking = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::dashboard
