/*
 * Ties two background jobs to the controller's session: a timed subscription refresh and a socket
 * that receives tasks. A controller change leads to sessionChanged(), which restarts or stops the
 * refresh timer and opens or drops the socket; frames then go through message() to runTask(), and
 * the result goes back over the socket. m_connectionGen grows whenever a connection is lost or
 * dropped, so work begun under an older value can be discarded when it resumes. The coroutines
 * hold a shared reference to the object across their waits and test m_disposed afterwards.
 */
#include "xboard/services.h"

#include "platform/runtime/error.h"
#include "xboard/json_readers.h"

#include "platform/runtime/common_print.h"
#include "util/platform_info.h"
#include "util/json_depth.h"

#include <QRandomGenerator>

#include <algorithm>

namespace kolven::xboard {

namespace {

std::int64_t servicesWallMs()
{
    return runtime::Scheduler::instance().wallClockMs();
}

} // namespace

std::shared_ptr<XBoardServices> XBoardServices::create(std::shared_ptr<XBoardController> controller,
    XBoardPreferences* preferences, Options options)
{
    if (!options.socketFactory)
        options.socketFactory = makeXBoardWebSocket;
    auto services = std::shared_ptr<XBoardServices>(new XBoardServices(std::move(controller), preferences, std::move(options)));
    std::weak_ptr<XBoardServices> weak = services;
    QObject::connect(services->m_controller.get(), &XBoardController::changed, services.get(), [weak] {
        if (auto self = weak.lock())
            self->sessionChanged();
    });
    // Run once by hand because the signal reports only later changes. It has to wait until a
    // shared_ptr owns the object, as scheduleRefresh() takes weak_from_this().
    services->sessionChanged();
    return services;
}

XBoardServices::XBoardServices(std::shared_ptr<XBoardController> controller, XBoardPreferences* preferences, Options options)
    : m_controller(std::move(controller))
    , m_preferences(preferences)
    , m_options(std::move(options))
{
}

void XBoardServices::notify()
{
    if (!m_disposed)
        emit changed();
}

Json XBoardServices::websocket() const
{
    const Json value = m_controller->config().extension("websocket");
    return value.is_object() ? value : Json();
}

bool XBoardServices::socketConfigured() const
{
    const Json ws = websocket();
    // Strict about types: enabled must be the JSON boolean true, so the number 1 or the text
    // "true" leaves the socket off.
    return ws.is_object() && ws.contains("url") && ws["url"].is_string() && ws.contains("enabled") && ws["enabled"] == Json(true);
}

bool XBoardServices::tasksConfigured() const
{
    const Json ws = websocket();
    return ws.is_object() && ws.contains("allowTasks") && ws["allowTasks"] == Json(true);
}

QString XBoardServices::preferenceKey(const char* name) const
{
    // Keys carry the controller's identity, so a setting or device id saved under one identity is
    // not read under another.
    return QStringLiteral("xboard.") + m_controller->identity() + QLatin1Char('.') + QLatin1String(name);
}

bool XBoardServices::preferenceOn(const char* name) const
{
    if (!m_preferences)
        return false;
    const auto value = m_preferences->getString(preferenceKey(name));
    return value && value->trimmed() == QLatin1String("true");
}

bool XBoardServices::tasksEnabled() const
{
    return preferenceOn("remoteTasks");
}

bool XBoardServices::reporting() const
{
    return preferenceOn("reporting");
}

QString XBoardServices::deviceId()
{
    const QString key = preferenceKey("deviceId");
    if (m_preferences)
        if (const auto stored = m_preferences->getString(key); stored && !stored->isEmpty())
            return *stored;
    // Three 32-bit random values fill the 12 bytes, which become 16 URL-safe characters without
    // padding. If saving fails or there are no preferences, the next call makes a different id.
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 3);
    const QString id = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (m_preferences && !m_preferences->setString(key, id))
        runtime::logWarning(QStringLiteral("Panel device id not saved"));
    return id;
}

void XBoardServices::sessionChanged()
{
    if (m_disposed)
        return;
    const SessionMark mark{m_controller->session(), m_controller->subscriptionUpdatedAtMs()};
    // The mark pairs the session with the time of its last subscription update, so a new session
    // and a new update time both clear the retry count and start a fresh six-hour wait.
    if (mark != m_sessionMark) {
        m_sessionMark = mark;
        m_refreshRetries = 0;
        if (!mark.first) {
            m_refreshTimer.cancel();
            m_nextRefreshAtMs.reset();
        } else {
            scheduleRefresh(kRefreshEvery);
        }
    }
    if (!mark.first) {
        disconnectSocket();
        return;
    }
    // Also reached by changes that leave the mark alone; the tests keep a second connection from
    // starting beside one that is open, opening or waiting to reconnect.
    if (socketConfigured() && !m_connecting && !m_socket && !m_reconnectTimer.isActive())
        (void)connectSocket();
}

void XBoardServices::scheduleRefresh(std::chrono::milliseconds delay)
{
    m_refreshTimer.cancel();
    m_nextRefreshAtMs = servicesWallMs() + delay.count();
    std::weak_ptr<XBoardServices> weak = weak_from_this();
    m_refreshTimer.start(delay, [weak] {
        if (auto self = weak.lock())
            (void)self->refreshSubscription();
    });
}

QCoro::Task<void> XBoardServices::refreshSubscription()
{
    if (m_disposed)
        co_return;
    auto self = shared_from_this();
    // A busy controller only postpones the refresh by a minute and does not use up one of the
    // short retries.
    if (m_controller->busy() || m_controller->initializing()) {
        scheduleRefresh(kBusyRetry);
        co_return;
    }
    const SessionMark mark = m_sessionMark;
    // The next regular run is set before the wait, which moves the due time ahead so that
    // refreshSubscriptionIfDue() does not start a second refresh meanwhile.
    scheduleRefresh(kRefreshEvery);
    if (m_options.autoRefresh)
        co_await m_options.autoRefresh();
    const auto error = m_controller->error();
    // A changed mark means sessionChanged() has already dealt with the timer; only network and
    // response failures lead to a short retry.
    if (m_disposed || m_sessionMark != mark || !(error == XBoardFailure::network || error == XBoardFailure::response))
        co_return;
    if (m_refreshRetries < kShortRetries) {
        ++m_refreshRetries;
        scheduleRefresh(kShortRetry);
    } else {
        scheduleRefresh(kRefreshEvery);
    }
}

void XBoardServices::refreshSubscriptionIfDue()
{
    if (m_disposed || !m_nextRefreshAtMs || servicesWallMs() < *m_nextRefreshAtMs)
        return;
    (void)refreshSubscription();
}

QCoro::Task<void> XBoardServices::connectSocket()
{
    if (m_disposed || m_connecting || !m_controller->session())
        co_return;
    auto self = shared_from_this();
    m_connecting = true;
    // Remembered to notice a disconnect during open(): the value then differs and the fresh socket
    // is closed instead of kept.
    const std::uint64_t generation = m_connectionGen;
    std::exception_ptr failure;
    try {
        const Json ws = websocket();
        const QString address = ws.is_object() && ws.contains("url") && ws["url"].is_string()
            ? QString::fromStdString(ws["url"].get<std::string>())
            : QString();
        const QUrl url(address, QUrl::StrictMode);
        // A refused address takes the same path as a failed connection: the throw is caught below
        // and lost() sets the next attempt.
        if (!url.isValid() || url.scheme() != QLatin1String("wss") || url.host().isEmpty() || !url.userInfo().isEmpty()
            || url.hasFragment())
            throw std::runtime_error("WSS required");
        const QByteArray key = ws.contains("sharedKey") && ws["sharedKey"].is_string()
            ? QByteArray::fromStdString(ws["sharedKey"].get<std::string>())
            : QByteArray();
        auto socket = m_options.socketFactory();
        co_await socket->open(url, key, m_controller->config().extensionText("trustedCaPem").toUtf8(), std::chrono::seconds(8));
        if (m_disposed || generation != m_connectionGen || !m_controller->session()) {
            socket->close();
            runtime::Scheduler::instance().microtask([socket] { });
        } else {
            socket->setPingInterval(std::chrono::seconds(30));
            m_socket = socket;
            m_reconnectAttempts = 0;
            std::weak_ptr<XBoardServices> weak = self;
            socket->onText = [weak](const QString& text) {
                if (auto me = weak.lock())
                    me->message(text);
            };
            socket->onClosed = [weak, generation] {
                if (auto me = weak.lock())
                    me->lost(generation);
            };
            // Device id, platform and version are sent only with the reporting preference on.
            if (reporting())
                send(Json{{"event", "identify"},
                    {"payload", {{"nodeId", deviceId().toStdString()}, {"platform", util::PlatformInfo::current().name.toStdString()},
                                    {"version", m_options.version.toStdString()}}}});
            notify();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        runtime::logDebug(QStringLiteral("Panel task channel did not connect: %1").arg(runtime::errorText(failure)));
        if (generation == m_connectionGen)
            lost(generation);
    }
    m_connecting = false;
    // If the generation moved on during the attempt, sessionChanged() could not connect while
    // m_connecting was set; it is run again so that a new session gets its socket. After lost() it
    // finds the reconnection timer active and leaves it alone.
    if (!m_disposed && generation != m_connectionGen)
        sessionChanged();
}

void XBoardServices::releaseSocket()
{
    if (!m_socket)
        return;
    auto socket = std::move(m_socket);
    m_socket.reset();
    // Handlers go first, so a close reported from within close() cannot come back into lost().
    socket->onText = nullptr;
    socket->onClosed = nullptr;
    socket->close();
    // The socket may be the one whose signal brought us here: let it go on a later turn.
    runtime::Scheduler::instance().microtask([socket] { });
}

void XBoardServices::lost(std::uint64_t generation)
{
    if (m_disposed || generation != m_connectionGen)
        return;
    ++m_connectionGen;
    releaseSocket();
    if (m_controller->session() && !m_reconnectTimer.isActive()) {
        const int n = m_reconnectAttempts++;
        // Waits go 2, 4, 8, 16, 32 and then 60 seconds: the sixth step would be 64 and is cut, and
        // capping the shift at 5 keeps later attempts from overflowing. A successful connection
        // starts again at 2.
        const int seconds = std::min(60, 2 * (1 << std::min(n, 5)));
        std::weak_ptr<XBoardServices> weak = weak_from_this();
        m_reconnectTimer.start(std::chrono::seconds(seconds), [weak] {
            if (auto self = weak.lock())
                (void)self->connectSocket();
        });
    }
    notify();
}

void XBoardServices::disconnectSocket()
{
    ++m_connectionGen;
    m_reconnectTimer.cancel();
    releaseSocket();
    // Seen ids are dropped here but kept in lost(), so a task repeated after a mere reconnection
    // is still recognised.
    m_seenTasks.clear();
    m_seenOrder.clear();
}

void XBoardServices::send(const Json& message)
{
    if (m_socket)
        m_socket->sendText(QString::fromStdString(message.dump()));
}

void XBoardServices::message(const QString& text)
{
    if (m_disposed || text.size() > 8192)
        return;
    try {
        const std::string bytes = text.toStdString();
        // Depth is measured on the raw text, before a tree is built from it.
        if (util::scanJsonText(bytes).tooDeep)
            return;
        const Json frame = Json::parse(bytes);
        if (!frame.is_object())
            return;
        const Json event = frame.contains("event") ? frame["event"] : Json();
        if (event == "ping") {
            send(Json{{"event", "pong"}});
            return;
        }
        if (event != "task" || !tasksConfigured() || !tasksEnabled())
            return;
        const Json payload = frame.contains("payload") ? frame["payload"] : Json();
        if (!payload.is_object() || !payload.contains("id") || !payload["id"].is_string())
            return;
        const QString id = QString::fromStdString(payload["id"].get<std::string>());
        if (id.size() > 128 || !payload.contains("timestamp"))
            return;
        const auto seconds = xboardIntegerOf(payload["timestamp"]);
        // Compared without a difference that could overflow for a timestamp near int64's ends.
        const std::int64_t now = servicesWallMs() / 1000;
        // With the clock at 1000 s, stamps from 700 to 1300 pass, both ends included.
        if (!seconds || *seconds < now - 300 || *seconds > now + 300)
            return;
        // Ids are recorded only after the checks above, so refused frames do not push out accepted
        // ones. From the 129th id on the oldest is forgotten, and the set and the queue must lose
        // it together.
        if (!m_seenTasks.insert(id).second)
            return;
        m_seenOrder.push_back(id);
        while (int(m_seenOrder.size()) > kMaxSeenTasks) {
            m_seenTasks.erase(m_seenOrder.front());
            m_seenOrder.pop_front();
        }
        const QString action = payload.contains("action") && payload["action"].is_string()
            ? QString::fromStdString(payload["action"].get<std::string>())
            : QString();
        (void)runTask(id, action, m_connectionGen);
    } catch (const std::exception& e) {
        runtime::logDebug(QStringLiteral("Panel task frame ignored: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> XBoardServices::runTask(QString id, QString action, std::uint64_t generation)
{
    auto self = shared_from_this();
    QString status = QStringLiteral("unsupported");
    // A refresh asked for while the controller is busy is not started and is reported as
    // unsupported, as is an unknown action.
    if (action == QLatin1String("refresh_subscription") && !m_controller->busy()) {
        co_await m_controller->refresh();
        status = m_controller->error() ? QStringLiteral("failed") : QStringLiteral("ok");
    } else if (action == QLatin1String("check_update")) {
        co_await checkUpdate();
        status = m_updateCheckFailed ? QStringLiteral("failed") : QStringLiteral("ok");
    }
    // The connection that asked may be gone by now; its result is dropped rather than sent over a
    // newer one.
    if (m_disposed || generation != m_connectionGen)
        co_return;
    send(Json{{"event", "task_result"}, {"payload", {{"id", id.toStdString()}, {"status", status.toStdString()}}}});
}

QCoro::Task<void> XBoardServices::checkUpdate()
{
    if (m_disposed || m_checkingUpdate)
        co_return;
    auto self = shared_from_this();
    m_checkingUpdate = true;
    m_updateCheckFailed = false;
    notify();
    bool failed = false;
    try {
        if (m_options.updateCheck)
            co_await m_options.updateCheck();
    } catch (const std::exception& e) {
        runtime::logDebug(QStringLiteral("Panel update check failed: %1").arg(QString::fromUtf8(e.what())));
        failed = true;
    }
    if (!m_disposed && failed)
        m_updateCheckFailed = true;
    m_checkingUpdate = false;
    notify();
}

void XBoardServices::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown so that notify() stays silent and late callbacks return early;
    // listeners of changed() are cut last.
    m_disposed = true;
    QObject::disconnect(m_controller.get(), nullptr, this, nullptr);
    m_refreshTimer.cancel();
    m_nextRefreshAtMs.reset();
    disconnectSocket();
    QObject::disconnect(this, &XBoardServices::changed, nullptr, nullptr);
}

} // namespace kolven::xboard
