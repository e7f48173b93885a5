#pragma once

#include "xboard/controller.h"
#include "xboard/task_socket.h"
#include "xboard/xboard_preferences.h"

#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace kolven::xboard {

// The signed-in account's background duties: the subscription refresh every 6 hours (with up
// to 3 retries 15 minutes apart after network or response failures), and, when the panel
// configures one, the WebSocket to the operator's task service with its identify, ping and
// task messages and a 2 to 60 s reconnection back-off. Follows the controller's session.
// Made with create(); UI thread only.
class XBoardServices final : public QObject, public std::enable_shared_from_this<XBoardServices> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshEvery{6LL * 60 * 60 * 1000};
    static constexpr std::chrono::milliseconds kBusyRetry{60 * 1000};
    static constexpr std::chrono::milliseconds kShortRetry{15 * 60 * 1000};
    static constexpr int kShortRetries = 3;
    static constexpr int kMaxSeenTasks = 128;

    struct Options {
        QString version;
        // Refresh the subscription (when signed in and idle), then check the notices.
        std::function<QCoro::Task<void>()> autoRefresh;
        // The panel's application update check; fails when the check failed.
        std::function<QCoro::Task<void>()> updateCheck;
        XBoardTaskSocketFactory socketFactory;
    };

    [[nodiscard]] static std::shared_ptr<XBoardServices> create(std::shared_ptr<XBoardController> controller,
        XBoardPreferences* preferences, Options options);

    // The application became visible: runs a refresh that fell due meanwhile.
    void refreshSubscriptionIfDue();
    [[nodiscard]] QCoro::Task<void> checkUpdate();
    void dispose();

    [[nodiscard]] bool socketConfigured() const;
    [[nodiscard]] bool tasksConfigured() const;
    [[nodiscard]] bool tasksEnabled() const;
    [[nodiscard]] bool reporting() const;
    [[nodiscard]] QString preferenceKey(const char* name) const;

    [[nodiscard]] bool connected() const { return m_socket != nullptr; }
    [[nodiscard]] bool connecting() const { return m_connecting; }
    [[nodiscard]] bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    [[nodiscard]] std::optional<std::int64_t> nextRefreshAtMs() const { return m_nextRefreshAtMs; }
    [[nodiscard]] int refreshRetries() const { return m_refreshRetries; }
    [[nodiscard]] bool checkingUpdate() const { return m_checkingUpdate; }
    [[nodiscard]] bool updateCheckFailed() const { return m_updateCheckFailed; }

signals:
    // The task socket came or went, or the update check started or ended.
    void changed();

private:
    XBoardServices(std::shared_ptr<XBoardController> controller, XBoardPreferences* preferences, Options options);

    using SessionMark = std::pair<std::shared_ptr<const XBoardSession>, std::optional<std::int64_t>>;

    void sessionChanged();
    void scheduleRefresh(std::chrono::milliseconds delay);
    [[nodiscard]] QCoro::Task<void> refreshSubscription();
    [[nodiscard]] QCoro::Task<void> connectSocket();
    void lost(std::uint64_t generation);
    void disconnectSocket();
    void message(const QString& text);
    [[nodiscard]] QCoro::Task<void> runTask(QString id, QString action, std::uint64_t generation);
    void send(const Json& message);
    void releaseSocket();
    void notify();
    [[nodiscard]] Json websocket() const;
    [[nodiscard]] bool preferenceOn(const char* name) const;
    [[nodiscard]] QString deviceId();

    std::shared_ptr<XBoardController> m_controller;
    XBoardPreferences* m_preferences;
    Options m_options;
    std::shared_ptr<XBoardTaskSocket> m_socket;
    runtime::Timer m_reconnectTimer;
    runtime::Timer m_refreshTimer;
    std::optional<std::int64_t> m_nextRefreshAtMs;
    SessionMark m_sessionMark;
    int m_refreshRetries = 0;
    std::deque<QString> m_seenOrder;
    std::set<QString> m_seenTasks;
    bool m_connecting = false;
    bool m_disposed = false;
    int m_reconnectAttempts = 0;
    std::uint64_t m_connectionGen = 0;
    bool m_checkingUpdate = false;
    bool m_updateCheckFailed = false;
};

} // namespace kolven::xboard
