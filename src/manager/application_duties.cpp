/*
 * Runs the periodic update passes and reacts to connectivity changes, handing the work to
 * AttachActions. Each pass is started by a one-shot timer and arms the next one itself, so passes
 * never overlap through the timer. Network reports go through the shared debouncer under a fixed
 * key, which the destructor cancels.
 */
#include "manager/application_duties.h"

#include "platform/runtime/common_print.h"
#include "util/debouncer.h"

#include <algorithm>

namespace kolven::manager {

ApplicationDuties::ApplicationDuties(AttachActions& actions)
    : m_actions(actions)
{
}

ApplicationDuties::~ApplicationDuties()
{
    if (m_timer)
        runtime::Scheduler::instance().cancel(m_timer);
    // The pending call holds a bare pointer to the actions, so it must not outlive this object.
    util::Debouncer::instance().cancel(QStringLiteral("FunctionTag.networkChange"));
}

void ApplicationDuties::armAutoUpdate()
{
    m_timer = runtime::Scheduler::instance().singleShot(kAutoUpdatePeriod, [this] {
        // The timer has fired: clearing the id makes isAutoUpdateArmed false during the pass and
        // leaves the destructor nothing to cancel.
        m_timer = 0;
        [](ApplicationDuties* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
            // Fetched before the first wait, so that the steps up to the guarded one do not touch
            // self, which may be gone by then.
            AttachActions& actions = self->m_actions;
            co_await actions.autoUpdateProfiles();
            co_await actions.resourcesAutoUpdate();
            // The period counts from the end of a pass, while the duties last.
            co_await scope.guard(actions.mitmModulesAutoUpdate());
            self->armAutoUpdate();
        }(this, m_scope.ref());
    });
}

void ApplicationDuties::handleConnectivityChanged(const std::vector<ConnectivityKind>& results)
{
    QStringList names;
    for (ConnectivityKind k : results)
        names << connectivityKindName(k);
    runtime::logInfo(QStringLiteral("connectivityChanged [") + names.join(QStringLiteral(", ")) + QStringLiteral("]"));
    m_actions.updateLocalIp();
    const bool vpn = std::find(results.begin(), results.end(), ConnectivityKind::vpn) != results.end();
    // With m_lastVpn false, a list without vpn is reported; one that adds vpn only updates the
    // flag, and the next list with vpn is reported again.
    if (vpn == m_lastVpn) {
        m_actions.bumpHostEpoch();
        AttachActions* actions = &m_actions;
        util::Debouncer::instance().call(
            QStringLiteral("FunctionTag.networkChange"),
            std::function<QCoro::Task<void>()>([actions] { return actions->reportNetworkChange(); }), kNetworkChangeDelay);
    }
    m_lastVpn = vpn;
}

} // namespace kolven::manager
