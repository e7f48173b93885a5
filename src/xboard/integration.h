#pragma once

#include "xboard/controller.h"
#include "xboard/notice_feed.h"
#include "xboard/remote_refresh.h"
#include "xboard/xboard_preferences.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::xboard {

// What the panel's start-up takes from the application.
struct XBoardIntegrationSeams {
    // The text of "assets/data/client.json" and the build's key for a sealed asset.
    std::function<QCoro::Task<QString>()> readAsset;
    QString buildKey;
    XBoardPreferences* preferences = nullptr;
    std::function<std::shared_ptr<SecureXBoardStore>(XBoardPreferences&)> makeStore;
    std::function<std::shared_ptr<MarvokXBoardProfiles>(std::function<XBoardConfig()> configuration)> makeProfiles;
    std::function<QCoro::Task<XBoardConfig>(XBoardConfig, XBoardPreferences&)> loadRemote;
    std::function<QCoro::Task<XBoardConfig>(XBoardConfig, XBoardPreferences&)> restoreRemote;
    // The common action's automatic update check.
    std::function<void()> autoCheckUpdate;
    std::function<bool()> appInitialized;
    XBoardController::ClientFactory clientFactory;
    // The notices feed of the controller; by default one of its own, closed with the integration.
    std::function<std::shared_ptr<XBoardNoticeFeed>(std::shared_ptr<XBoardController>)> noticeFeed;
};

// The asset configuration with the user's stored server choice ("xboard.server") applied when
// the asset allows a change. A damaged choice is dropped with a log line, leaving the asset's
// server, so that a retry does not fail on the same stored value again.
[[nodiscard]] XBoardConfig applyStoredXBoardServer(XBoardConfig asset, XBoardPreferences& preferences);

// The start-up order of the panel client for one provider instance: the controller made from
// the asset, the stored server and the cached remote document; the remote load once the
// application has started; one automatic subscription refresh; and the remote configuration
// refresher. UI thread only.
class XBoardIntegration final : public QObject, public std::enable_shared_from_this<XBoardIntegration> {
    Q_OBJECT
public:
    [[nodiscard]] static std::shared_ptr<XBoardIntegration> create(XBoardIntegrationSeams seams);

    // Builds and initialises the controller; the controller is returned while it is still
    // initializing. Throws when the asset, the stored server or the preference store fail.
    [[nodiscard]] QCoro::Task<std::shared_ptr<XBoardController>> build();
    // The application's initialisation state (also called once with its present value).
    void initializedChanged(bool initialized);
    void dispose();

    [[nodiscard]] const std::shared_ptr<XBoardController>& controller() const { return m_controller; }
    [[nodiscard]] const std::shared_ptr<XBoardNoticeFeed>& noticeFeed() const { return m_feed; }
    [[nodiscard]] const std::shared_ptr<XBoardRemoteRefresher>& refresher() const { return m_refresher; }
    [[nodiscard]] const XBoardConfig& base() const { return m_base; }
    [[nodiscard]] bool started() const { return m_started; }

    // Steps the provider runs unawaited; public for the panel's remote tasks and for tests.
    [[nodiscard]] QCoro::Task<void> startupStep();
    [[nodiscard]] QCoro::Task<void> autoRefresh();
    void checkUpdateForSession();

private:
    explicit XBoardIntegration(XBoardIntegrationSeams seams);
    [[nodiscard]] QCoro::Task<std::optional<std::chrono::minutes>> refresherAction();

    XBoardIntegrationSeams m_seams;
    XBoardConfig m_base;
    XBoardConfig m_start;
    std::shared_ptr<XBoardController> m_controller;
    std::shared_ptr<XBoardNoticeFeed> m_feed;
    std::shared_ptr<XBoardRemoteRefresher> m_refresher;
    std::shared_ptr<const XBoardSession> m_lastChecked;
    bool m_disposed = false;
    bool m_started = false;
    bool m_wired = false;
};

} // namespace kolven::xboard
