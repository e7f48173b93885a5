#include "manager/core_container.h"

#include "util/debouncer.h"
#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/log_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/updating_action.h"

namespace kolven::manager {

using namespace kolven::providers;

CoreContainer::CoreContainer(reactive::ProviderContainer& container, CoreManagerActions& actions)
    : m_container(container), m_actions(actions), m_core(container.read(coreHandlerProvider))
{
    // Registering with the event manager comes first, then the listeners.
    m_manager = std::make_unique<core::CoreManager>(*this, *m_core);
    // The sweep of stale updating markers lives as long as the manager does.
    m_updating = m_container.read(updatingActionProvider.notifier());
    installListeners();
}

CoreContainer::~CoreContainer()
{
    m_scope.dropAll(); // nothing bound to the container runs while it goes
    m_subscriptions.clear();
    m_manager.reset();
}

void CoreContainer::installListeners()
{
    auto* actions = &m_actions;
    const runtime::ScopeRef scope = m_scope.ref();

    // A new current profile is set up in full once the frame that shows the change is out.
    m_subscriptions.push_back(m_container.listen(
        currentProfileIdProvider, [actions, scope](const std::optional<qint64>* previous, const std::optional<qint64>& next) {
            if (previous && *previous == next)
                return;
            util::runAfterFrame(scope.bind([actions] { (void)actions->fullSetup(); }));
        }));

    // Runtime settings reach the running core through "config.update".
    m_subscriptions.push_back(m_container.listen(
        updateParamsProvider, [actions](const models::UpdateParams* previous, const models::UpdateParams& next) {
            if (!previous || !(*previous == next))
                actions->updateConfigDebounce();
        }));

    // Settings that only a new configuration can carry apply the profile again.
    m_subscriptions.push_back(m_container.listen(setupPatchProvider, [actions](const SetupPatch* previous, const SetupPatch& next) {
        if (!previous || !(*previous == next))
            actions->applyProfileDebounce(false);
    }));

    // A reload of the application-wide rules re-applies the profile; their first load does not.
    using RulesValue = reactive::AsyncValue<std::vector<models::Rule>>;
    m_subscriptions.push_back(m_container.listen(database::globalRulesProvider, [actions](const RulesValue* previous, const RulesValue& next) {
        if (previous && previous->hasValue() && next.hasValue())
            actions->applyIfGlobalRulesUsed();
    }));

    // Turning interception on lets the modules update; nothing happens for off or on → off.
    m_subscriptions.push_back(m_container.listen(
        patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mitm.enable; }),
        [actions](const bool* previous, const bool& next) {
            if (previous && !*previous && next)
                actions->mitmAutoUpdate();
        }));

    // The modules list is kept loaded; reacting to it waits behind the interception feature
    // switch, which is off in this build.
    m_subscriptions.push_back(m_container.listen(database::mitmModulesProvider, [] { }));

    auto* manager = m_manager.get();
    m_subscriptions.push_back(m_container.listen(
        appSettingProvider.select([](const models::AppSettingProps& a) { return a.openLogs; }),
        [manager](const bool* previous, const bool& next) { manager->onOpenLogsChanged(previous ? *previous : !next, next); }));

    m_subscriptions.push_back(m_container.listen(
        coreStatusProvider,
        [manager](const core::CoreStatus* previous, const core::CoreStatus& next) {
            manager->onCoreStatusChanged(previous ? std::optional<core::CoreStatus>(*previous) : std::nullopt, next);
        },
        true));
}

void CoreContainer::addLog(const models::Log& log) { m_container.read(logsProvider.notifier())->add(log); }

void CoreContainer::setDelay(const models::Delay& delay) { m_actions.setDelay(delay); }

void CoreContainer::updateGroups() { m_actions.updateGroupsDebounce(); }

void CoreContainer::appendRequest(const models::TrackerInfo& trackerInfo)
{
    m_container.read(requestsProvider.notifier())->add(trackerInfo);
    m_container.read(requestCountProvider.notifier())->update([](int n) { return n + 1; });
}

void CoreContainer::updateRequestTraffic(const std::map<QString, std::pair<std::int64_t, std::int64_t>>& downUpById)
{
    Requests::TrafficUpdate update;
    for (const auto& [id, downUp] : downUpById)
        update[id] = {downUp.first, downUp.second};
    m_container.read(requestsProvider.notifier())->updateTraffic(update);
}

void CoreContainer::appendDnsQuery(const models::DnsQuery& query)
{
    m_container.read(dnsQueriesProvider.notifier())->add(query);
    m_container.read(dnsQueryCountProvider.notifier())->update([](int n) { return n + 1; });
}

void CoreContainer::setProvider(const models::ExternalProvider& provider)
{
    m_container.read(providersProvider.notifier())->setProvider(provider);
}

core::CoreStatus CoreContainer::coreStatus() const { return m_container.read(coreStatusProvider); }

void CoreContainer::setCoreStatus(core::CoreStatus status) { m_container.read(coreStatusProvider.notifier())->setState(status); }

bool CoreContainer::isForeground() const { return m_actions.isForeground(); }

void CoreContainer::showErrorBanner(const QString& text) { m_actions.showErrorBanner(text); }

void CoreContainer::handleGeoUpdate(const models::GeoUpdate& update)
{
    m_actions.handleGeoCoreUpdate(update.type, update.updating, update.skipped, update.error);
}

void CoreContainer::applyRouteSnapshot(const models::RouteSnapshot& snapshot) { m_actions.applyRouteSnapshot(snapshot); }

QString CoreContainer::dialerLoopText(const QString& text) const
{
    // The facade holds no state: it answers in the locale loaded last, English before any.
    return l10n::AppLocalizations().dialerProxyLoopStopped(text);
}

QString CoreContainer::coreLostText(const QString& text) const
{
    const l10n::AppLocalizations l10n;
    // A clean end of the connection carries nothing worth showing beyond the fact.
    if (text.trimmed().isEmpty() || text == QLatin1String("core done"))
        return l10n.coreStoppedUnexpectedly();
    return l10n.coreStoppedUnexpectedlyWith(text);
}

bool CoreContainer::openLogs() const { return m_container.read(appSettingProvider).openLogs; }

} // namespace kolven::manager
