/*
 * Turns each change of the route's proxied flag into the start or the early end of a timed hold,
 * and reports both through onChange.
 */
#include "views/dashboard/probe_start_hold.h"

#include "providers/route_tracker.h"

namespace kolven::views::dashboard {

ProbeStartHold::ProbeStartHold(reactive::ProviderContainer& container, QObject* owner, std::function<void()> onChange)
    : QObject(owner), m_onChange(std::move(onChange))
{
    container.listen(this, providers::routeTrackerProvider.select([](const providers::RouteState& s) { return s.proxied; }),
                     [this](bool proxied) { rearm(proxied); });
}

void ProbeStartHold::rearm(bool proxied)
{
    // Cancelled first, so that a timer from an earlier start cannot end the new hold early.
    m_timer.cancel();
    m_holding = proxied;
    if (proxied)
        m_timer.start(kHold, [this] {
            m_holding = false;
            if (m_onChange)
                m_onChange();
        });
    if (m_onChange)
        m_onChange();
}

} // namespace kolven::views::dashboard
