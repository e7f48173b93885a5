#include "manager/core_container.h"

#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/log_state.h"
#include "providers/mitm_module_action.h"
#include "providers/patch_setting.h"
#include "providers/proxies_action.h"
#include "providers/resource_action.h"
#include "providers/route_tracker.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/updating_action.h"
#include "util/debouncer.h"

namespace kolven::manager {

using namespace kolven::providers;

namespace {

const QString kCoreErrorNotifier = QStringLiteral("FunctionTag.coreErrorNotifier");
const QString kDialerLoopNotifier = QStringLiteral("FunctionTag.dialerLoopNotifier");
const QString kUpdateDelay = QStringLiteral("FunctionTag.updateDelay");
const QString kLoadedProvider = QStringLiteral("FunctionTag.loadedProvider");
constexpr runtime::Millis kNoticeWindow{3'000};
constexpr runtime::Millis kReloadDebounce{5'000};

void showErrorBanner(const QString& text) { globalState().services().showErrorBanner(text); }

// Both run later, so they are bound to the container's scope.
void throttledBanner(const runtime::ScopeRef& scope, const QString& tag, const QString& text)
{
    util::Throttler::instance().call(tag, std::function<void()>(scope.bind([text] { showErrorBanner(text); })),
                                     kNoticeWindow, true);
}

void debouncedGroupsReload(reactive::ProviderContainer* container, const runtime::ScopeRef& scope, const QString& tag)
{
    util::Debouncer::instance().call(
        tag, std::function<void()>(scope.bind([container] { container->read(proxiesActionProvider.notifier())->updateGroupsDebounce(); })),
        kReloadDebounce);
}

// The banner of a core that went away; a clean end of the connection carries nothing worth
// showing beyond the fact.
QString coreLostText(const QString& text)
{
    const l10n::AppLocalizations l10n;
    if (text.trimmed().isEmpty() || text == QLatin1String("core done"))
        return l10n.coreStoppedUnexpectedly();
    return l10n.coreStoppedUnexpectedlyWith(text);
}

} // namespace

CoreContainer::CoreContainer(reactive::ProviderContainer& container)
    : m_container(container), m_core(container.read(coreHandlerProvider))
{
    // Registering with the event manager comes first, then the listeners.
    core::CoreEventManager::instance().listen(this);
    // The sweep of stale updating markers lives as long as the manager does.
    m_updating = m_container.read(updatingActionProvider.notifier());
    installListeners();
}

CoreContainer::~CoreContainer()
{
    m_scope.dropAll(); // nothing bound to the container runs while it goes
    m_subscriptions.clear();
}

void CoreContainer::installListeners()
{
    auto* container = &m_container;
    const runtime::ScopeRef scope = m_scope.ref();
    const auto setup = [container] { return container->read(setupActionProvider.notifier()); };

    // A new current profile is set up in full once the frame that shows the change is out.
    m_subscriptions.push_back(m_container.listen(
        currentProfileIdProvider, [setup, scope](const std::optional<qint64>* previous, const std::optional<qint64>& next) {
            if (previous && *previous == next)
                return;
            util::runAfterFrame(scope.bind([setup] { (void)setup()->fullSetup(); }));
        }));

    // Runtime settings reach the running core through "config.update".
    m_subscriptions.push_back(m_container.listen(
        updateParamsProvider, [setup](const models::UpdateParams* previous, const models::UpdateParams& next) {
            if (!previous || !(*previous == next))
                setup()->updateConfigDebounce();
        }));

    // Settings that only a new configuration can carry apply the profile again.
    m_subscriptions.push_back(m_container.listen(setupPatchProvider, [setup](const SetupPatch* previous, const SetupPatch& next) {
        if (!previous || !(*previous == next))
            setup()->applyProfileDebounce(false);
    }));

    // A reload of the application-wide rules re-applies the profile; their first load does not.
    using RulesValue = reactive::AsyncValue<std::vector<models::Rule>>;
    m_subscriptions.push_back(m_container.listen(database::globalRulesProvider, [setup](const RulesValue* previous, const RulesValue& next) {
        if (previous && previous->hasValue() && next.hasValue())
            setup()->applyIfGlobalRulesUsed();
    }));

    // Turning interception on lets the modules update; nothing happens for off or on → off.
    m_subscriptions.push_back(m_container.listen(
        patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mitm.enable; }),
        [container](const bool* previous, const bool& next) {
            if (previous && !*previous && next)
                (void)container->read(mitmModulesActionProvider.notifier())->autoUpdate();
        }));

    // The modules list is kept loaded; reacting to it waits behind the interception feature
    // switch, which is off in this build.
    m_subscriptions.push_back(m_container.listen(database::mitmModulesProvider, [] { }));

    m_subscriptions.push_back(m_container.listen(
        appSettingProvider.select([](const models::AppSettingProps& a) { return a.openLogs; }),
        [this](const bool* previous, const bool& next) {
            if (!previous || *previous != next)
                syncLogStream();
        }));

    m_subscriptions.push_back(m_container.listen(
        coreStatusProvider,
        [this](const core::CoreStatus* previous, const core::CoreStatus& next) {
            if (next == core::CoreStatus::connected && (!previous || *previous != core::CoreStatus::connected))
                syncLogStream();
        },
        true));
}

void CoreContainer::onLog(const models::Log& log)
{
    m_container.read(logsProvider.notifier())->add(log);
    if (log.logLevel == models::LogLevel::error)
        throttledBanner(m_scope.ref(), kCoreErrorNotifier, log.payload);
}

void CoreContainer::onDelay(const models::Delay& delay)
{
    m_container.read(proxiesActionProvider.notifier())->setDelay(delay);
    debouncedGroupsReload(&m_container, m_scope.ref(), kUpdateDelay);
}

void CoreContainer::onRequest(const models::TrackerInfo& trackerInfo)
{
    m_container.read(requestsProvider.notifier())->add(trackerInfo);
    m_container.read(requestCountProvider.notifier())->update([](int n) { return n + 1; });
}

void CoreContainer::onRequestTraffic(const std::vector<models::RequestTraffic>& traffic)
{
    Requests::TrafficUpdate update;
    for (const auto& t : traffic)
        update[t.id] = {t.download, t.upload}; // a later entry for the same id wins
    m_container.read(requestsProvider.notifier())->updateTraffic(update);
}

void CoreContainer::onDns(const models::DnsQuery& query)
{
    m_container.read(dnsQueriesProvider.notifier())->add(query);
    m_container.read(dnsQueryCountProvider.notifier())->update([](int n) { return n + 1; });
}

void CoreContainer::onLoaded(const QString& providerName)
{
    [](CoreContainer* self, QString name, runtime::ScopeRef scope) -> QCoro::Task<void> {
        std::optional<models::ExternalProvider> provider;
        try {
            auto task = self->m_core->getExternalProvider(name);
            provider = co_await scope.guard(std::move(task));
        } catch (...) {
            runtime::logError(QStringLiteral("Loading provider ") + name + QStringLiteral(" failed: ")
                              + runtime::errorText(std::current_exception()));
            co_return;
        }
        if (!provider)
            co_return;
        self->m_container.read(providersProvider.notifier())->setProvider(*provider);
        debouncedGroupsReload(&self->m_container, scope, kLoadedProvider);
    }(this, providerName, m_scope.ref());
}

void CoreContainer::onCrash(const QString& message)
{
    if (coreStatus() != core::CoreStatus::connected)
        return;
    m_container.read(coreStatusProvider.notifier())->setState(core::CoreStatus::disconnected);
    if (m_container.read(appVisibleProvider))
        showErrorBanner(coreLostText(message));
}

void CoreContainer::onGeoUpdate(const models::GeoUpdate& update)
{
    try {
        m_container.read(geoResourceActionProvider.notifier())
            ->handleCoreUpdate(update.type, update.updating, update.skipped, update.error);
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("geoUpdate ignored: ") + runtime::errorText(e));
    }
}

void CoreContainer::onRouteChanged(const models::RouteSnapshot& snapshot)
{
    m_container.read(routeTrackerProvider.notifier())->applySnapshot(snapshot);
}

void CoreContainer::onDialerLoop(const QString& message)
{
    // The facade holds no state: it answers in the locale loaded last, English before any.
    throttledBanner(m_scope.ref(), kDialerLoopNotifier, l10n::AppLocalizations().dialerProxyLoopStopped(message));
}

core::CoreStatus CoreContainer::coreStatus() const { return m_container.read(coreStatusProvider); }

void CoreContainer::syncLogStream()
{
    if (coreStatus() != core::CoreStatus::connected)
        return;
    // Unobserved: failures only reach the log.
    if (m_container.read(appSettingProvider).openLogs)
        m_core->startLog();
    else
        m_core->stopLog();
}

} // namespace kolven::manager
