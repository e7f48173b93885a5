#pragma once

#include "core/core_event_manager.h"
#include "core/core_handler_interface.h"
#include "core/core_status.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"

#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager {

// The core manager's place in the manager stack and the one listener of the core event manager:
// writes the core's events into the runtime state and calls the actions, and keeps the running
// core in step with the settings through listeners installed for its lifetime. The core comes
// from coreHandlerProvider. UI thread only.
class CoreContainer final : public core::CoreEventListener {
public:
    explicit CoreContainer(reactive::ProviderContainer& container);
    ~CoreContainer() override;
    CoreContainer(const CoreContainer&) = delete;
    CoreContainer& operator=(const CoreContainer&) = delete;

    void onLog(const models::Log& log) override;
    void onDelay(const models::Delay& delay) override;
    void onRequest(const models::TrackerInfo& trackerInfo) override;
    void onRequestTraffic(const std::vector<models::RequestTraffic>& traffic) override;
    void onDns(const models::DnsQuery& query) override;
    void onLoaded(const QString& providerName) override;
    void onCrash(const QString& message) override;
    void onGeoUpdate(const models::GeoUpdate& update) override;
    void onRouteChanged(const models::RouteSnapshot& snapshot) override;
    void onDialerLoop(const QString& message) override;

private:
    void installListeners();
    void syncLogStream();
    [[nodiscard]] core::CoreStatus coreStatus() const;

    reactive::ProviderContainer& m_container;
    std::shared_ptr<core::CoreHandlerInterface> m_core;
    std::shared_ptr<void> m_updating;
    std::vector<reactive::Subscription> m_subscriptions;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager
