#include "panel_support.h"

#include "xboard/services.h"

#include "util/platform_info.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using namespace std::chrono_literals;
using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

// Opens no connection: open() finishes at once or throws, and the test plays the peer by calling
// the inherited onText and onClosed.
class FakeTaskSocket final : public XBoardTaskSocket {
public:
    QCoro::Task<void> open(QUrl url, QByteArray key, QByteArray, std::chrono::milliseconds) override
    {
        // Recorded before the failure check, so the address and key of a refused attempt can still
        // be examined.
        opened = url;
        clientKey = key;
        if (fail)
            throw std::runtime_error("connection refused");
        co_return;
    }
    void sendText(const QString& text) override { sent.push_back(Json::parse(text.toStdString())); }
    void setPingInterval(std::chrono::milliseconds interval) override { ping = interval; }
    void close() override { closed = true; }

    bool fail = false;
    bool closed = false;
    QUrl opened;
    QByteArray clientKey;
    std::chrono::milliseconds ping{0};
    std::vector<Json> sent;
};

struct ChannelWorld {
    // A null websocket leaves that key out of the world's settings. The panel must be serving
    // before signIn(), which needs its answers.
    explicit ChannelWorld(Json websocket = Json())
        : world(websocket.is_null() ? Json::object() : Json{{"websocket", websocket}})
    {
        world.servePanel();
        world.signIn();
    }
    std::shared_ptr<XBoardServices> start()
    {
        XBoardServices::Options options;
        options.version = "1.4.0";
        // Just counts; the controller is not refreshed here, so an error it already holds stays
        // and keeps the short retries going.
        options.autoRefresh = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        options.updateCheck = [this]() -> QCoro::Task<void> {
            // Counted before the gate, so a test sees that a check has begun while it still waits;
            // updateFails is read after the gate and may be set until then.
            ++updateChecks;
            if (updateGate)
                co_await Completion::wait(updateGate);
            if (updateFails)
                throw XBoardException(XBoardFailure::network);
        };
        options.socketFactory = [this]() {
            auto socket = std::make_shared<FakeTaskSocket>();
            // Copied when the socket is made, so changing socketsFail affects the next attempt and
            // not existing sockets.
            socket->fail = socketsFail;
            sockets.push_back(socket);
            attempts.push_back(world.clock.now());
            return socket;
        };
        services = XBoardServices::create(world.controller, &world.prefs, options);
        return services;
    }
    ~ChannelWorld()
    {
        // The callbacks capture this struct, so the services must stop before its members go;
        // services is null if start() was not called.
        if (services)
            services->dispose();
    }
    // Valid just while a refresh is scheduled: after sign-out nextRefreshAtMs() is empty and must
    // not be dereferenced.
    [[nodiscard]] std::int64_t dueIn() const { return *services->nextRefreshAtMs() - world.clock.wallClockMs(); }

    PanelWorld world;
    std::shared_ptr<XBoardServices> services;
    int refreshes = 0;
    int updateChecks = 0;
    bool updateFails = false;
    std::shared_ptr<Completion> updateGate;
    bool socketsFail = false;
    std::vector<std::shared_ptr<FakeTaskSocket>> sockets;
    std::vector<runtime::Millis> attempts;
};

TEST(XBoardServicesSchedule, SixHoursThenShortRetriesAfterFailuresAndAMinuteWhileBusy)
{
    ChannelWorld c;
    auto& w = c.world;
    c.start();
    EXPECT_EQ(c.dueIn(), 6 * 3600 * 1000);

    // A failing refresh leaves a response failure on the controller.
    w.panel.on(w.api("user/getSubscribe"), Reply::json("{}", 502));
    blockOn(w.controller->refresh());
    ASSERT_EQ(w.controller->error(), XBoardFailure::response);
    EXPECT_EQ(c.dueIn(), 6 * 3600 * 1000); // the failure recorded no refresh: the mark stays

    w.clock.advance(6h);
    EXPECT_EQ(c.refreshes, 1);
    // The controller still holds its response error, so calls 2, 3 and 4 come 15 minutes apart;
    // after the third retry the wait returns to six hours.
    for (int retry = 1; retry <= 3; ++retry) {
        EXPECT_EQ(c.dueIn(), 15 * 60 * 1000) << retry;
        EXPECT_EQ(c.services->refreshRetries(), retry);
        w.clock.advance(15min);
        EXPECT_EQ(c.refreshes, retry + 1);
    }
    EXPECT_EQ(c.dueIn(), 6 * 3600 * 1000); // three short retries used

    // Becoming visible early does nothing; after the due time it refreshes at once.
    c.services->refreshSubscriptionIfDue();
    EXPECT_EQ(c.refreshes, 4);
    w.clock.skewWallClock(6 * 3600 * 1000);
    c.services->refreshSubscriptionIfDue();
    EXPECT_EQ(c.refreshes, 5);

    // While the controller is busy the refresh waits a minute.
    auto gate = std::make_shared<Completion>();
    auto running = w.controller->run([gate]() -> QCoro::Task<void> { co_await Completion::wait(gate); });
    ASSERT_TRUE(w.controller->busy());
    const int before = c.refreshes;
    // The advance ends on an attempt that found the controller busy, which is why exactly 60 s
    // remain and the count is unchanged.
    w.clock.advance(6h);
    EXPECT_EQ(c.refreshes, before);
    EXPECT_EQ(c.dueIn(), 60 * 1000);
    gate->complete();
    blockOn(std::move(running));
    w.clock.advance(60s);
    EXPECT_EQ(c.refreshes, before + 1);
    w.panel.on(w.api("user/getSubscribe"), Reply::json(w.subscriptionAnswer()));
    blockOn(w.controller->refresh());
    ASSERT_EQ(w.controller->error(), std::nullopt);
    // A recorded refresh moves the mark: six hours from now, retries reset.
    EXPECT_EQ(c.dueIn(), 6 * 3600 * 1000);
    EXPECT_EQ(c.services->refreshRetries(), 0);

    blockOn(w.controller->logout());
    EXPECT_EQ(c.services->nextRefreshAtMs(), std::nullopt);
}

TEST(XBoardServicesChannel, BackOffFromTwoToSixtySecondsAndClosedAtSignOut)
{
    ChannelWorld c(Json{{"url", "wss://tasks.example/ws"}, {"enabled", true}, {"sharedKey", "k-1"}});
    auto& w = c.world;
    c.socketsFail = true;
    c.start();
    ASSERT_EQ(c.attempts.size(), 1u);
    EXPECT_EQ(c.sockets[0]->opened, QUrl("wss://tasks.example/ws"));
    EXPECT_EQ(c.sockets[0]->clientKey, "k-1");
    // The wait doubles from 2 s to 32 s and is then capped, giving 60 instead of 64. start() made
    // the first attempt, so step i begins with i + 1 attempts; one millisecond before the wait
    // ends that still holds, and at its end there are i + 2.
    const std::vector<int> expected = {2, 4, 8, 16, 32, 60, 60};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(c.services->reconnectPending());
        w.clock.advance(std::chrono::seconds(expected[i]) - 1ms);
        EXPECT_EQ(c.attempts.size(), i + 1) << "too early at step " << i;
        w.clock.advance(1ms);
        ASSERT_EQ(c.attempts.size(), i + 2) << "no attempt after " << expected[i] << " s";
    }
    // A success resets the back-off; a lost connection starts again at 2 s.
    c.socketsFail = false;
    // The last failed attempt left a 60 s wait pending, so this is when the first working socket
    // is made.
    w.clock.advance(60s);
    ASSERT_TRUE(c.services->connected());
    EXPECT_EQ(c.sockets.back()->ping, 30s);
    c.sockets.back()->onClosed();
    EXPECT_FALSE(c.services->connected());
    w.clock.advance(2s);
    ASSERT_TRUE(c.services->connected());
    auto open = c.sockets.back();

    blockOn(w.controller->logout());
    EXPECT_TRUE(open->closed);
    EXPECT_FALSE(c.services->connected());
    EXPECT_FALSE(c.services->reconnectPending());
    const std::size_t attempts = c.attempts.size();
    w.clock.advance(10min);
    EXPECT_EQ(c.attempts.size(), attempts);

    w.signIn();
    EXPECT_TRUE(c.services->connected());
    EXPECT_EQ(c.attempts.size(), attempts + 1);
}

TEST(XBoardServicesChannel, AnAddressThatIsNotWssIsRefused)
{
    ChannelWorld c(Json{{"url", "ws://tasks.example/ws"}, {"enabled", true}});
    // No socket is created for the ws scheme, yet a retry stays scheduled.
    c.start();
    EXPECT_TRUE(c.sockets.empty());
    EXPECT_TRUE(c.services->reconnectPending());
}

TEST(XBoardServicesChannel, IdentifyPingAndTasks)
{
    ChannelWorld c(Json{{"url", "wss://tasks.example/ws"}, {"enabled", true}, {"allowTasks", true}});
    auto& w = c.world;
    const QString base = "xboard." + w.config.identity() + ".";
    // Set before start(), because the identify message goes out on connecting; the names are
    // scoped by the config's identity.
    w.prefs.setString(base + "reporting", "true");
    w.prefs.setString(base + "remoteTasks", "true");
    c.start();
    ASSERT_TRUE(c.services->connected());
    auto socket = c.sockets.back();
    ASSERT_EQ(socket->sent.size(), 1u);
    const Json identify = socket->sent[0];
    EXPECT_EQ(identify["event"], "identify");
    EXPECT_EQ(identify["payload"]["platform"], util::PlatformInfo::current().name.toStdString());
    EXPECT_EQ(identify["payload"]["version"], "1.4.0");
    EXPECT_EQ(identify["payload"]["nodeId"].get<std::string>().size(), 16u);
    EXPECT_EQ(w.prefs.getString(base + "deviceId"), QString::fromStdString(identify["payload"]["nodeId"].get<std::string>()));

    socket->onText(R"({"event": "ping"})");
    EXPECT_EQ(socket->sent.back(), (Json{{"event", "pong"}}));

    const std::int64_t now = w.clock.wallClockMs() / 1000;
    // The stamp is in seconds and sent as text, so the service has to read a number from a string.
    const auto task = [&](const std::string& id, std::int64_t stamp, const std::string& action) {
        return QString::fromStdString(
            Json{{"event", "task"}, {"payload", {{"id", id}, {"timestamp", std::to_string(stamp)}, {"action", action}}}}.dump());
    };
    const std::size_t sent = socket->sent.size();
    // Tasks more than 300 s from now in either direction are dropped without an answer; t1 below,
    // at exactly 300, is accepted.
    socket->onText(task("old", now - 301, "check_update"));
    socket->onText(task("future", now + 301, "check_update"));
    // Stamps at int64's ends are far from now, never an overflowing difference.
    socket->onText(task("lowest", INT64_MIN, "check_update"));
    socket->onText(task("highest", INT64_MAX, "check_update"));
    socket->onText(QString(9000, QLatin1Char(' ')));
    socket->onText("not json");
    EXPECT_EQ(socket->sent.size(), sent);

    // The repeated id is dropped silently: one check and one result for two messages.
    socket->onText(task("t1", now - 300, "check_update"));
    socket->onText(task("t1", now - 300, "check_update"));
    EXPECT_EQ(c.updateChecks, 1);
    ASSERT_EQ(socket->sent.size(), sent + 1);
    EXPECT_EQ(socket->sent.back(), (Json{{"event", "task_result"}, {"payload", {{"id", "t1"}, {"status", "ok"}}}}));

    // A check already running: the second task answers ok at once without a second check.
    c.updateGate = std::make_shared<Completion>();
    c.updateFails = true;
    socket->onText(task("t2", now, "check_update"));
    socket->onText(task("t3", now, "check_update"));
    // t1 and t2 make two checks. t3 is answered first because t2 still waits at the gate;
    // releasing it ends that check with the network failure, so t2 reports failed.
    EXPECT_EQ(c.updateChecks, 2);
    EXPECT_EQ(socket->sent.back()["payload"], (Json{{"id", "t3"}, {"status", "ok"}}));
    c.updateGate->complete();
    EXPECT_EQ(socket->sent.back()["payload"], (Json{{"id", "t2"}, {"status", "failed"}}));

    // A refresh task while the controller is busy is not run.
    w.panel.on(w.api("user/getSubscribe"), Reply{200, {}, {}, true});
    auto running = w.controller->refresh();
    ASSERT_TRUE(testing::pumpUntil([&] { return w.panel.heldCount() == 1; }));
    socket->onText(task("t4", now, "refresh_subscription"));
    EXPECT_EQ(socket->sent.back()["payload"], (Json{{"id", "t4"}, {"status", "unsupported"}}));
    socket->onText(task("t5", now, "reboot"));
    EXPECT_EQ(socket->sent.back()["payload"], (Json{{"id", "t5"}, {"status", "unsupported"}}));
    w.panel.answerHeld(Reply::json(w.subscriptionAnswer()));
    blockOn(std::move(running));
}

TEST(XBoardServicesChannel, TasksStayOffUnlessThePreferenceTurnsThemOn)
{
    ChannelWorld c(Json{{"url", "wss://tasks.example/ws"}, {"enabled", true}, {"allowTasks", true}});
    c.start();
    // allowTasks in the settings is not enough by itself: neither preference is set here, so a
    // task with a current stamp is neither run nor answered.
    auto socket = c.sockets.back();
    EXPECT_TRUE(socket->sent.empty()); // no identify without "reporting"
    socket->onText(QString::fromStdString(
        Json{{"event", "task"}, {"payload", {{"id", "t"}, {"timestamp", c.world.clock.wallClockMs() / 1000}, {"action", "check_update"}}}}
            .dump()));
    EXPECT_EQ(c.updateChecks, 0);
    EXPECT_TRUE(socket->sent.empty());
}

} // namespace
} // namespace kolven::xboard
