/*
 * Turns core events into calls on the host, which holds the application state, and starts or stops
 * the core's log stream to match the host's setting. Most events are passed straight on; error
 * banners are throttled and group reloads debounced, each under its own tag, so bursts do not
 * flood the UI. Delayed and asynchronous work is tied to the manager's scope, because it can come
 * due after the manager is gone.
 */
#include "core/core_manager.h"

#include "util/debouncer.h"

namespace kolven::core {

namespace {
const QString kCoreErrorNotifier = QString::fromUtf8("FunctionTag.coreErrorNotifier");
const QString kDialerLoopNotifier = QString::fromUtf8("FunctionTag.dialerLoopNotifier");
const QString kUpdateDelay = QString::fromUtf8("FunctionTag.updateDelay");
const QString kLoadedProvider = QString::fromUtf8("FunctionTag.loadedProvider");
constexpr runtime::Millis kNoticeWindow{3'000};
constexpr runtime::Millis kReloadDebounce{5'000};

// Both run later, so they are bound to the manager's scope.
void throttledBanner(CoreManagerHost* host, const runtime::ScopeRef& manager, const QString& tag, const QString& text)
{
    util::Throttler::instance().call(tag, std::function<void()>(manager.bind([host, text] { host->showErrorBanner(text); })),
                                     kNoticeWindow, true);
}

void debouncedGroupsUpdate(CoreManagerHost* host, const runtime::ScopeRef& manager, const QString& tag)
{
    util::Debouncer::instance().call(tag, std::function<void()>(manager.bind([host] { host->updateGroups(); })),
                                     kReloadDebounce);
}

} // namespace

CoreManager::CoreManager(CoreManagerHost& host, CoreHandlerInterface& core) : m_host(host), m_core(core)
{
    CoreEventManager::instance().addListener(this);
}

CoreManager::~CoreManager()
{
    CoreEventManager::instance().removeListener(this);
}

void CoreManager::onLog(const models::Log& log)
{
    m_host.addLog(log);
    if (log.logLevel != models::LogLevel::error)
        return;
    // All error logs share one tag, so errors with different texts compete for the same
    // three-second window. Each of them has already reached the log list above.
    throttledBanner(&m_host, m_scope.ref(), kCoreErrorNotifier, log.payload);
}

void CoreManager::onDelay(const models::Delay& delay)
{
    m_host.setDelay(delay);
    debouncedGroupsUpdate(&m_host, m_scope.ref(), kUpdateDelay);
}

void CoreManager::onRequest(const models::TrackerInfo& trackerInfo)
{
    m_host.appendRequest(trackerInfo);
}

void CoreManager::onRequestTraffic(const std::vector<models::RequestTraffic>& traffic)
{
    std::map<QString, std::pair<std::int64_t, std::int64_t>> byId;
    // Pairs hold download first, then upload. Values replace each other and are not summed:
    // entries for one id with 10/1 and then 30/2 leave 30/2.
    for (const auto& t : traffic)
        byId[t.id] = {t.download, t.upload}; // a later entry for the same id wins
    m_host.updateRequestTraffic(byId);
}

void CoreManager::onDns(const models::DnsQuery& query)
{
    m_host.appendDnsQuery(query);
}

void CoreManager::onLoaded(const QString& providerName)
{
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary closure, which is gone after this
    // statement while the coroutine may still be waiting.
    [](CoreManager* self, QString name, runtime::ScopeRef scope) -> QCoro::Task<void> {
        std::optional<models::ExternalProvider> provider;
        try {
            auto task = self->m_core.getExternalProvider(name);
            provider = co_await scope.guard(std::move(task));
        } catch (...) {
            runtime::logError(QString::fromUtf8("Loading provider ") + name + QString::fromUtf8(" failed: ") + runtime::errorText(std::current_exception()));
            co_return;
        }
        // An empty result means there is no provider to store, so the groups are not reloaded
        // either.
        if (!provider)
            co_return;
        self->m_host.setProvider(*provider);
        debouncedGroupsUpdate(&self->m_host, scope, kLoadedProvider);
    }(this, providerName, m_scope.ref());
}

void CoreManager::onCrash(const QString& message)
{
    // Only the first report for a live connection counts: it sets the status to disconnected, so a
    // repeat neither changes state nor shows a second banner.
    if (m_host.coreStatus() != CoreStatus::connected)
        return;
    m_host.setCoreStatus(CoreStatus::disconnected);
    if (m_host.isForeground())
        m_host.showErrorBanner(m_host.coreLostText(message));
}

void CoreManager::onGeoUpdate(const models::GeoUpdate& update)
{
    m_host.handleGeoUpdate(update);
}

void CoreManager::onRouteChanged(const models::RouteSnapshot& snapshot)
{
    m_host.applyRouteSnapshot(snapshot);
}

void CoreManager::onDialerLoop(const QString& message)
{
    throttledBanner(&m_host, m_scope.ref(), kDialerLoopNotifier, m_host.dialerLoopText(message));
}

void CoreManager::onOpenLogsChanged(bool previous, bool next)
{
    if (previous != next)
        syncLogStream();
}

void CoreManager::onCoreStatusChanged(std::optional<CoreStatus> previous, CoreStatus next)
{
    // An empty previous value differs from connected, so a first status that is already connected
    // also syncs the stream.
    if (next == CoreStatus::connected && previous != CoreStatus::connected)
        syncLogStream();
}

void CoreManager::syncLogStream()
{
    // A setting changed while disconnected is not lost, since the next change to connected syncs
    // again. The setting is read from the host, so the host must already hold the new value when
    // it notifies.
    if (m_host.coreStatus() != CoreStatus::connected)
        return;
    // Unobserved: failures only reach the log.
    if (m_host.openLogs())
        m_core.startLog();
    else
        m_core.stopLog();
}

} // namespace kolven::core
