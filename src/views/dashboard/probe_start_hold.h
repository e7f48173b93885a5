#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/scheduler.h"

#include <QObject>

#include <functional>

namespace kolven::views::dashboard {

// For 5 s after the route starts carrying proxied traffic a failed probe reads as still probing,
// so a check that fails while routes settle does not flash "Check failed". Owned by its card.
class ProbeStartHold final : public QObject {
    Q_OBJECT
public:
    static constexpr runtime::Millis kHold{5000};
    // onChange runs (on the UI thread) whenever the hold starts or ends.
    ProbeStartHold(reactive::ProviderContainer& container, QObject* owner, std::function<void()> onChange);
    [[nodiscard]] bool holding() const { return m_holding; }
    // The phase to show for a probe entry's phase.
    template<typename Phase>
    [[nodiscard]] Phase shown(Phase phase) const
    {
        return (m_holding && phase == Phase::failed) ? Phase::probing : phase;
    }

private:
    void rearm(bool proxied);

    runtime::Timer m_timer;
    bool m_holding = false;
    std::function<void()> m_onChange;
};

} // namespace kolven::views::dashboard
