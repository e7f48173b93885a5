#pragma once

#include "manager/attach_actions.h"
#include "manager/integration/connectivity_monitor.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kolven::manager {

using manager::integration::ConnectivityKind;
using manager::integration::connectivityKindName;

// The application element's long-lived duties: the periodic update of profiles and managed
// resources, and the reaction to connectivity changes. Lives as long as the element; UI thread only.
class ApplicationDuties final {
public:
    explicit ApplicationDuties(AttachActions& actions);
    ~ApplicationDuties();

    static constexpr runtime::Millis kAutoUpdatePeriod{1'200'000};
    static constexpr runtime::Millis kNetworkChangeDelay{200};

    // Arms the one-shot 1200 s timer; a pass re-arms it when it ends, while the element lives.
    void armAutoUpdate();
    [[nodiscard]] bool isAutoUpdateArmed() const { return m_timer != 0; }

    // Logs the change, refreshes the local address and, unless only a VPN link came or went,
    // reports a network change to the core 200 ms after the last such change.
    void handleConnectivityChanged(const std::vector<ConnectivityKind>& results);

private:
    AttachActions& m_actions;
    bool m_lastVpn = false;
    runtime::TimerId m_timer = 0;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager
