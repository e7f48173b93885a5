/*
 * Forwards the core manager's calls to the actions held in the provider container, so that the
 * manager depends only on the CoreManagerActions interface. Setup and proxies calls go straight to
 * their notifiers. Geo updates, route snapshots and the foreground question go to a hook if one is
 * set, else to a provider. Error banners bypass the container and use the process-wide services.
 */
#include "manager/action_bridge.h"

#include "providers/global_state.h"
#include "providers/proxies_action.h"
#include "providers/resource_action.h"
#include "providers/route_tracker.h"
#include "providers/runtime_state.h"
#include "providers/setup_action.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

namespace kolven::manager {

namespace {

class ActionBridge final : public CoreManagerActions {
public:
    // Keeps a reference to the container, which must outlive the bridge, but owns its hooks.
    ActionBridge(reactive::ProviderContainer& container, ActionBridgeHooks hooks)
        : m_container(container), m_hooks(std::move(hooks))
    {
    }

    QCoro::Task<bool> fullSetup() override { return setup()->fullSetup(); }
    void updateConfigDebounce() override { setup()->updateConfigDebounce(); }
    void applyProfileDebounce(bool force) override { setup()->applyProfileDebounce(force); }
    void applyIfGlobalRulesUsed() override { setup()->applyIfGlobalRulesUsed(); }
    void mitmAutoUpdate() override
    {
        // The one hook without a provider to fall back on: when it is empty, the call does
        // nothing.
        if (m_hooks.mitmAutoUpdate)
            m_hooks.mitmAutoUpdate();
    }
    void setDelay(const models::Delay& delay) override { proxies()->setDelay(delay); }
    void updateGroupsDebounce() override { proxies()->updateGroupsDebounce(); }
    void handleGeoCoreUpdate(const QString& type, bool updating, bool skipped,
                             const std::optional<QString>& error) override
    {
        // A set hook replaces the built-in handling entirely and runs outside the try below, so
        // what it throws reaches the caller.
        if (m_hooks.handleGeoCoreUpdate) {
            m_hooks.handleGeoCoreUpdate(type, updating, skipped, error);
            return;
        }
        // Covers both reading the provider and handling the update: a std::exception from either
        // is logged and the update dropped, instead of reaching the caller.
        try {
            m_container.read(providers::geoResourceActionProvider.notifier())->handleCoreUpdate(type, updating, skipped, error);
        } catch (const std::exception& e) {
            runtime::logWarning(QStringLiteral("geoUpdate ignored: ") + runtime::errorText(e));
        }
    }
    void applyRouteSnapshot(const models::RouteSnapshot& snapshot) override
    {
        if (m_hooks.applyRouteSnapshot)
            m_hooks.applyRouteSnapshot(snapshot);
        else
            m_container.read(providers::routeTrackerProvider.notifier())->applySnapshot(snapshot);
    }
    void showErrorBanner(const QString& text) override { providers::globalState().services().showErrorBanner(text); }
    [[nodiscard]] bool isForeground() const override
    {
        return m_hooks.isForeground ? m_hooks.isForeground() : m_container.read(providers::appVisibleProvider);
    }

private:
    // Read from the container on each call rather than kept in a member, so the bridge itself
    // holds no action between calls.
    std::shared_ptr<providers::SetupAction> setup() { return m_container.read(providers::setupActionProvider.notifier()); }
    std::shared_ptr<providers::ProxiesAction> proxies()
    {
        return m_container.read(providers::proxiesActionProvider.notifier());
    }

    reactive::ProviderContainer& m_container;
    ActionBridgeHooks m_hooks;
};

} // namespace

std::unique_ptr<CoreManagerActions> makeCoreManagerActions(reactive::ProviderContainer& container, ActionBridgeHooks hooks)
{
    return std::make_unique<ActionBridge>(container, std::move(hooks));
}

} // namespace kolven::manager
