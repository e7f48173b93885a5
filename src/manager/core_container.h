#pragma once

#include "core/core_handler_interface.h"
#include "core/core_manager.h"
#include "manager/core_manager_actions.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"

#include <memory>
#include <vector>

namespace kolven::manager {

// The core manager's place in the manager stack: writes the core's events into the runtime
// state, calls the actions, and keeps the running core in step with the settings through
// listeners installed for its lifetime. The core comes from coreHandlerProvider. UI thread only.
class CoreContainer final : public core::CoreManagerHost {
public:
    CoreContainer(reactive::ProviderContainer& container, CoreManagerActions& actions);
    ~CoreContainer() override;
    CoreContainer(const CoreContainer&) = delete;
    CoreContainer& operator=(const CoreContainer&) = delete;

    // core::CoreManagerHost
    void addLog(const models::Log& log) override;
    void setDelay(const models::Delay& delay) override;
    void updateGroups() override;
    void appendRequest(const models::TrackerInfo& trackerInfo) override;
    void updateRequestTraffic(const std::map<QString, std::pair<std::int64_t, std::int64_t>>& downUpById) override;
    void appendDnsQuery(const models::DnsQuery& query) override;
    void setProvider(const models::ExternalProvider& provider) override;
    [[nodiscard]] core::CoreStatus coreStatus() const override;
    void setCoreStatus(core::CoreStatus status) override;
    [[nodiscard]] bool isForeground() const override;
    void showErrorBanner(const QString& text) override;
    void handleGeoUpdate(const models::GeoUpdate& update) override;
    void applyRouteSnapshot(const models::RouteSnapshot& snapshot) override;
    [[nodiscard]] QString dialerLoopText(const QString& text) const override;
    [[nodiscard]] QString coreLostText(const QString& text) const override;
    [[nodiscard]] bool openLogs() const override;

private:
    void installListeners();

    reactive::ProviderContainer& m_container;
    CoreManagerActions& m_actions;
    std::shared_ptr<core::CoreHandlerInterface> m_core;
    std::unique_ptr<core::CoreManager> m_manager;
    std::shared_ptr<void> m_updating;
    std::vector<reactive::Subscription> m_subscriptions;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager
