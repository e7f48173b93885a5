/*
 * Starts the panel: it reads the asset configuration, builds the controller and notice feed, then
 * refreshes data and checks for updates as the session allows. build() must finish its wiring
 * before initializedChanged() has an effect; that call then runs the start-up step once, which
 * loads the remote configuration and may start a periodic refresher. Waiting coroutines hold the
 * object by a shared pointer, stored callbacks only weakly. m_disposed is tested again after
 * several waits, since dispose() can run meanwhile.
 */
#include "xboard/integration.h"

#include "xboard/bootstrap.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"

namespace kolven::xboard {

XBoardConfig applyStoredXBoardServer(XBoardConfig asset, XBoardPreferences& preferences)
{
    const QString key = QStringLiteral("xboard.server");
    // With server changes off, a stored choice is ignored but not removed, so it applies again
    // once the asset allows changes.
    if (!asset.allowServerChange)
        return asset;
    const std::optional<QString> stored = preferences.getString(key);
    if (!stored)
        return asset;
    try {
        const Json value = Json::parse(stored->toStdString());
        if (!value.is_object() || !value.contains("baseUrl") || !value["baseUrl"].is_string() || !value.contains("apiPrefix")
            || !value["apiPrefix"].is_string())
            throw FormatError(QStringLiteral("Invalid stored server"));
        // The endpoint() call after this drops its result: it is made so that an exception over an
        // unusable server is raised here, where the shipped server can still take over.
        XBoardConfig chosen = asset.withServer(QString::fromStdString(value["baseUrl"].get<std::string>()),
            QString::fromStdString(value["apiPrefix"].get<std::string>()));
        (void)chosen.endpoint(QString());
        return chosen;
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Stored panel server dropped, using the shipped one: %1").arg(QString::fromUtf8(e.what())));
    }
    // Reached only after a failure above; if the record stayed, it would be parsed and warned
    // about again at the next start.
    if (!preferences.remove(key))
        runtime::logWarning(QStringLiteral("Stored panel server could not be removed"));
    return asset;
}

std::shared_ptr<XBoardIntegration> XBoardIntegration::create(XBoardIntegrationSeams seams)
{
    // Only these two seams get defaults. build() calls readAsset, makeStore and makeProfiles
    // untested, so the caller must set them.
    if (!seams.loadRemote)
        seams.loadRemote = [](XBoardConfig config, XBoardPreferences& prefs) { return loadXBoardRemoteConfig(std::move(config), prefs); };
    if (!seams.restoreRemote)
        seams.restoreRemote = [](XBoardConfig config, XBoardPreferences& prefs) {
            return restoreXBoardRemoteConfig(std::move(config), prefs);
        };
    return std::shared_ptr<XBoardIntegration>(new XBoardIntegration(std::move(seams)));
}

XBoardIntegration::XBoardIntegration(XBoardIntegrationSeams seams)
    : m_seams(std::move(seams))
{
}

QCoro::Task<std::shared_ptr<XBoardController>> XBoardIntegration::build()
{
    auto self = shared_from_this();
    if (!m_seams.preferences)
        throw StateError(QStringLiteral("No preference store"));
    const QString assetText = co_await m_seams.readAsset();
    XBoardConfig asset = co_await decodeXBoardAssetConfig(assetText, m_seams.buildKey);
    // m_base is the asset with the chosen server, m_start what restoreRemote makes of it. Both are
    // kept: startupStep compares them, and remote loads begin from m_base.
    m_base = applyStoredXBoardServer(std::move(asset), *m_seams.preferences);
    m_start = co_await m_seams.restoreRemote(m_base, *m_seams.preferences);

    auto store = m_seams.makeStore(*m_seams.preferences);
    // The controller is given the profiles, so a strong pointer in their callback could keep it
    // and this object alive in a ring. Until m_controller is set, the callback answers with a
    // default configuration.
    std::weak_ptr<XBoardIntegration> weak = self;
    auto profiles = m_seams.makeProfiles([weak]() {
        auto me = weak.lock();
        return me && me->m_controller ? me->m_controller->config() : XBoardConfig{};
    });
    m_controller = XBoardController::create(m_start, std::move(profiles), std::move(store), m_seams.clientFactory);
    auto controller = m_controller;
    co_await controller->initialize();
    // If disposed during the wait, the controller is returned without feed or signal connection,
    // and m_wired stays false.
    if (m_disposed)
        co_return controller;

    m_wired = true;
    m_feed = m_seams.noticeFeed ? m_seams.noticeFeed(controller)
                                : XBoardNoticeFeed::create(controller, &controller->store().preferences());
    QObject::connect(controller.get(), &XBoardController::changed, this, [weak] {
        if (auto me = weak.lock())
            me->checkUpdateForSession();
    });
    co_return controller;
}

void XBoardIntegration::initializedChanged(bool initialized)
{
    // A call that comes before the wiring is not remembered, so it has to be made again
    // afterwards.
    if (!initialized || !m_wired || m_disposed)
        return;
    (void)startupStep();
    checkUpdateForSession();
}

QCoro::Task<void> XBoardIntegration::startupStep()
{
    if (m_started || m_disposed || !m_controller)
        co_return;
    // Set before the first wait, so a second call cannot load the configuration twice.
    m_started = true;
    auto self = shared_from_this();
    auto controller = m_controller;
    // A session or a restored configuration that differs from m_base lets initialization finish
    // before the remote load. With neither, it finishes only when loadRemote succeeds or fails.
    if (controller->session() || !(m_start == m_base))
        controller->finishInitialization();
    bool failed = false;
    try {
        const XBoardConfig remote = co_await m_seams.loadRemote(m_base, *m_seams.preferences);
        if (m_disposed)
            co_return;
        (void)controller->applyRemoteConfig(remote);
        controller->finishInitialization();
        (void)autoRefresh();
        if (!m_base.extension("remoteSources").is_null() && !m_base.extension("remoteSources").empty()) {
            std::weak_ptr<XBoardIntegration> weak = self;
            m_refresher = XBoardRemoteRefresher::create(remote.remoteRefreshInterval(),
                [weak]() -> QCoro::Task<std::optional<std::chrono::minutes>> {
                    auto me = weak.lock();
                    if (!me)
                        co_return std::nullopt;
                    co_return co_await me->refresherAction();
                });
            m_refresher->start();
        }
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Panel start-up could not load the remote configuration: %1").arg(QString::fromUtf8(e.what())));
        failed = true;
    }
    if (failed)
        controller->finishInitialization(XBoardFailure::network);
}

QCoro::Task<std::optional<std::chrono::minutes>> XBoardIntegration::refresherAction()
{
    if (m_disposed)
        co_return std::nullopt;
    auto self = shared_from_this();
    QString baseIdentity;
    try {
        baseIdentity = m_base.identity();
    } catch (...) {
        // No identity to read: it counts as another server's.
    }
    // Another server is in use: the asset's configuration no longer describes the panel.
    if (m_controller->identity() != baseIdentity)
        co_return std::nullopt;
    const XBoardConfig remote = co_await m_seams.loadRemote(m_base, *m_seams.preferences);
    if (m_disposed)
        co_return std::nullopt;
    (void)m_controller->applyRemoteConfig(remote);
    co_return remote.remoteRefreshInterval();
}

QCoro::Task<void> XBoardIntegration::autoRefresh()
{
    auto self = shared_from_this();
    auto controller = m_controller;
    if (m_disposed || !controller || !controller->session() || controller->busy())
        co_return;
    const auto session = controller->session();
    co_await controller->refresh();
    // The session may have ended or changed during the refresh; the notice check is then skipped.
    if (m_disposed || controller->session() != session || !m_feed)
        co_return;
    co_await m_feed->check();
}

void XBoardIntegration::checkUpdateForSession()
{
    if (m_disposed || !m_controller)
        return;
    const auto session = m_controller->session();
    if (!session) {
        // Signing out forgets the checked session, so the next sign-in is checked again.
        m_lastChecked.reset();
        return;
    }
    // The session is recorded only after these tests, so a call made while the controller is busy
    // does not use up the check: a later changed signal tries again. A missing appInitialized
    // counts as not initialized.
    if (session == m_lastChecked || m_controller->initializing() || m_controller->busy()
        || !(m_seams.appInitialized && m_seams.appInitialized()))
        return;
    m_lastChecked = session;
    std::weak_ptr<XBoardIntegration> weak = weak_from_this();
    runtime::Scheduler::instance().microtask([weak, session] {
        auto me = weak.lock();
        if (!me || me->m_disposed || me->m_controller->session() != session || !me->m_seams.autoCheckUpdate)
            return;
        me->m_seams.autoCheckUpdate();
    });
}

void XBoardIntegration::dispose()
{
    if (m_disposed)
        return;
    // Set first, so a changed signal or coroutine that runs during the calls below already finds
    // the object disposed.
    m_disposed = true;
    if (m_refresher)
        m_refresher->dispose();
    if (m_feed)
        m_feed->dispose();
    if (m_controller) {
        m_controller->dispose();
    }
}

} // namespace kolven::xboard
