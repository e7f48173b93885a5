// The RPC client over a scripted in-process server, on the fake clock.
#include "platform/runtime/common_print.h"
#include "core/core_event_manager.h"
#include "core/core_handler_interface.h"
#include "core/core_rpc_client.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/lifetime_scope.h"

#include "core_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;
using kolven::core::testing::Outcome;
using kolven::core::testing::spawn;
using runtime::FakeScheduler;
using runtime::Millis;

namespace {

// Stands in for the socket server. Requests are collected in sent in the order they leave, and
// nothing is answered until a test pushes an event, which is emitted on the test's own thread.
class ScriptedServer final : public CoreIpcServer {
public:
    std::vector<Json> sent;
    // Hands messages on already prepared, as the native server's socket thread does.
    bool prepare = false;

    // Parsing here means the tests compare JSON values, and a request that is not valid JSON
    // cannot slip by.
    void send(const QByteArray& bytes) override { sent.push_back(Json::parse(bytes.toStdString())); }
    QCoro::Task<void> close() override { co_return; }
    void allowPeerPid(std::int64_t) override { }

    // Emits one server event. A connected event carries the number 1 and other kinds carry none;
    // the prepared pointer stays null unless prepare is on and the event is a message.
    void push(velkar::IpcEventKind kind, QByteArray data = {})
    {
        std::shared_ptr<velkar::IpcPrepared> prepared;
        if (prepare && kind == velkar::IpcEventKind::message)
            prepared = prepareFrame(data);
        emit received(velkar::IpcEvent{kind, kind == velkar::IpcEventKind::connected ? std::optional<std::uint32_t>(1) : std::nullopt,
                std::move(data), std::nullopt, std::move(prepared)});
    }
    // For well-formed frames. Broken bytes are given to push directly, since they cannot be
    // written as a Json value.
    void frame(const Json& j) { push(velkar::IpcEventKind::message, QByteArray::fromStdString(j.dump())); }
};

// Puts the kind of failure and its message in one string, so a test can check both at once. The
// pointer must not be null, as rethrow_exception requires an exception.
QString codeOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const CoreMethodException& x) {
        return x.code() + QString::fromUtf8(": ") + x.message();
    } catch (const TimeoutError& x) {
        return QString::fromUtf8("timeout: ") + x.message();
    } catch (...) {
        return QString::fromUtf8("other");
    }
}

// Wires a client to the scripted server on the fake clock. The scheduler is the first member, so
// it is there before anything can set a timer and is destroyed after the client and the binding.
struct Rig {
    FakeScheduler sched;
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;

    Rig()
    {
        auto s = server;
        // The factory ignores the path and returns the server the rig already holds, so the tests
        // can see requests and push frames without a socket.
        binding = std::make_unique<DesktopCoreTransportBinding>(std::make_shared<IpcCoreTransport>(
            QString::fromUtf8("/unused"), [s](const QString&) -> QCoro::Task<std::shared_ptr<CoreIpcServer>> { co_return s; }));
        client = std::make_unique<CoreRpcClient>(*binding);
        // The binding is a parameter and not a capture: parameters are copied into the coroutine's
        // frame, while captures would vanish with the temporary lambda. The int result gives spawn
        // a value to store.
        auto open = spawn([](DesktopCoreTransportBinding* b) -> QCoro::Task<int> {
            co_await b->open();
            co_return 0;
        }(binding.get()));
        sched.flush();
        EXPECT_TRUE(open->done && !open->error);
    }
    // Tests call this before expecting a request to leave, since a call made without a connection
    // waits for one.
    void connect()
    {
        server->push(velkar::IpcEventKind::connected);
        sched.flush();
    }
    // The flush lets the request take its id and go out before this returns, so successive calls
    // are numbered in the order written. With no time-out the client applies its own limit.
    std::shared_ptr<Outcome<Json>> call(CoreMethod m, std::optional<Millis> timeout = std::nullopt)
    {
        auto o = spawn(client->invoke(nullptr, m, timeout));
        sched.flush();
        return o;
    }
};

} // namespace

TEST(CoreRpcClient, IdsCountFromOneAndResponsesMatchById)
{
    Rig r;
    r.connect();
    auto a = r.call(CoreMethod::coreInitialized);
    auto b = r.call(CoreMethod::proxyList);
    ASSERT_EQ(r.server->sent.size(), 2u);
    EXPECT_EQ(r.server->sent[0].dump(), R"({"id":"1","method":"core.initialized","arguments":null})");
    EXPECT_EQ(r.server->sent[1]["id"], "2");
    // Answers arrive in reverse order, id 2 before id 1, so matching by arrival would give both
    // calls the wrong result.
    r.server->frame(Json{{"id", "2"}, {"result", {{"all", Json::array()}}}});
    // Both a null result and an error object are present, and the error decides the outcome.
    r.server->frame(Json{{"id", "1"}, {"result", nullptr}, {"error", {{"code", "config_rejected"}, {"message", "bad"}, {"details", 7}}}});
    r.sched.flush();
    ASSERT_TRUE(a->done && b->done);
    EXPECT_EQ(codeOf(a->error), QString::fromUtf8("config_rejected: bad"));
    EXPECT_EQ((*b->value)["all"], Json::array());
    // A response whose "error" is not an object counts as success.
    auto c = r.call(CoreMethod::coreGc);
    r.server->frame(Json{{"id", "3"}, {"result", true}, {"error", "ignored"}});
    r.sched.flush();
    EXPECT_EQ(*c->value, true);
}

// Answers in any order reach their own calls; a repeated or unknown id is dropped, and a call
// left unanswered among them still times out alone.
// A screen closed while its core call is out: the answer arrives, the screen's code after the
// call never runs, and its task's frame is freed.
TEST(CoreRpcClient, AnAnswerForAnOwnerThatWentResumesNothing)
{
    Rig r;
    r.connect();
    // The shared frame value shows whether the coroutine's frame still exists: load keeps a local
    // copy, the test holds a weak pointer, and the weak pointer expires when that last copy goes.
    struct Screen {
        CoreRpcClient* client = nullptr;
        int shown = 0;
        std::shared_ptr<int> frame = std::make_shared<int>(0);
        QCoro::Task<void> load()
        {
            const std::shared_ptr<int> inFrame = frame;
            // The guard ties the wait to m_scope. Once the scope has ended, the lines after the
            // wait do not run; without it the assignment to shown would write into a Screen that
            // is gone.
            const Json list = co_await m_scope.guard(client->invoke(nullptr, CoreMethod::proxyList));
            shown = int(list.size());
        }
        // Declared last and therefore destroyed first, so the scope ends while the other members
        // still exist.
        runtime::LifetimeScope m_scope;
    };
    auto screen = std::make_unique<Screen>();
    screen->client = r.client.get();
    const std::weak_ptr<int> frame = screen->frame;
    (void)screen->load();
    // Drops the screen's own reference, leaving the copy inside the suspended coroutine as the one
    // that keeps the value alive.
    screen->frame.reset();
    r.sched.flush();
    ASSERT_EQ(r.client->pendingCount(), 1u);
    screen.reset();
    EXPECT_FALSE(frame.expired()); // still waiting for the answer
    r.server->frame(Json{{"id", "1"}, {"result", {{"all", Json::array()}}}});
    r.sched.flush();
    EXPECT_TRUE(frame.expired());
    // The answer still uses up the pending entry although nobody is left to receive it.
    EXPECT_EQ(r.client->pendingCount(), 0u);
}

TEST(CoreRpcClient, ManyCallsAnsweredInAnyOrderEachGetTheirOwnAnswer)
{
    Rig r;
    r.connect();
    constexpr int kCalls = 200;
    constexpr int kUnanswered = 100;
    std::vector<std::shared_ptr<Outcome<Json>>> calls;
    // Ids run from 1 to 200, so calls[i] belongs to id i + 1; the checks below depend on that.
    for (int i = 0; i < kCalls; ++i)
        calls.push_back(r.call(CoreMethod::proxyTestDelay, Millis(5'000)));
    EXPECT_EQ(r.client->pendingCount(), std::size_t(kCalls));
    for (int k = 0; k < kCalls; ++k) {
        // For example, k = 1 answers id 8 and k = 29 answers id 4, as 203 % 200 + 1 is 4.
        const int id = (k * 7) % kCalls + 1; // 7 and 200 share no factor: every id once
        if (id == kUnanswered)
            continue;
        r.server->frame(Json{{"id", std::to_string(id)}, {"result", id}});
        // The repeat follows the proper answer with a different value, so the later check for 5
        // would notice if it replaced the first.
        if (id == 5)
            r.server->frame(Json{{"id", "5"}, {"result", -1}});
    }
    r.server->frame(Json{{"id", "999"}, {"result", -1}});
    r.sched.flush();
    EXPECT_EQ(r.client->pendingCount(), 1u);
    for (int i = 0; i < kCalls; ++i) {
        if (i + 1 == kUnanswered)
            continue;
        ASSERT_TRUE(calls[i]->done && !calls[i]->error) << i;
        EXPECT_EQ(*calls[i]->value, i + 1);
    }
    EXPECT_FALSE(calls[kUnanswered - 1]->done);
    // The clock has not moved since the calls were made, so this brings the unanswered one, id
    // 100, exactly to its 5 s limit.
    r.sched.advance(Millis(5'000));
    ASSERT_TRUE(calls[kUnanswered - 1]->done);
    EXPECT_EQ(codeOf(calls[kUnanswered - 1]->error), QString::fromUtf8("timeout: Core method proxy.testDelay timed out"));
    EXPECT_EQ(r.client->pendingCount(), 0u);
    auto next = r.call(CoreMethod::coreInitialized);
    // Numbering goes on at 201; neither an answered id nor the timed-out one is used again.
    EXPECT_EQ(r.server->sent.back()["id"], std::to_string(kCalls + 1));
    r.server->frame(Json{{"id", std::to_string(kCalls + 1)}, {"result", true}});
    r.sched.flush();
    EXPECT_EQ(*next->value, true);
}

// A request large enough to be encoded on a worker still leaves before a later small one, with
// its arguments intact.
TEST(CoreRpcClient, ALargeRequestEncodedOffThreadLeavesBeforeALaterSmallOne)
{
    Rig r;
    r.connect();
    // The overlay puts the arguments 1,000 bytes over the worker threshold, and the quotes and
    // Chinese characters in name show whether escaping and UTF-8 survive the trip.
    const Json big{{"overlay", std::string(kWorkerJsonBytes + 1000, 'q')}, {"name", "\"quoted\" 香港"}};
    // Spawned directly and not through r.call, which would flush after the first; here both calls
    // are waiting before the queue runs.
    auto large = spawn(r.client->invoke(big, CoreMethod::configSetup));
    auto small = spawn(r.client->invoke(nullptr, CoreMethod::coreGc));
    r.sched.flush();
    EXPECT_TRUE(r.server->sent.empty()) << "the small call waits for the one still being encoded";
    // The worker runs in real time, which the fake clock cannot move. The loop therefore processes
    // real Qt events and flushes the fake queue in turn, for at most 5 real seconds.
    QDeadlineTimer deadline(5000);
    while (r.server->sent.size() < 2 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        r.sched.flush();
    }
    ASSERT_EQ(r.server->sent.size(), 2u);
    EXPECT_EQ(r.server->sent[0]["id"], "1");
    EXPECT_EQ(r.server->sent[0]["method"], "config.setup");
    EXPECT_EQ(r.server->sent[0]["arguments"], big);
    EXPECT_EQ(r.server->sent[1].dump(), R"({"id":"2","method":"core.gc","arguments":null})");
    r.server->frame(Json{{"id", "2"}, {"result", true}});
    r.server->frame(Json{{"id", "1"}, {"result", nullptr}});
    r.sched.flush();
    EXPECT_TRUE(large->done && !large->error);
    EXPECT_TRUE(small->done && !small->error);
}

// A callback too large for the socket's thread is read on a worker, its events included, and
// keeps its place: the events come in order, before those of a later small callback.
TEST(CoreRpcClient, ALargeCallbackReadOffThreadKeepsItsPlaceAndItsEventsOrder)
{
    struct Delays final : CoreEventListener {
        std::vector<qint64> values;
        // A delay without a value is kept as -1, which cannot pass for one of the expected
        // numbers, as they count up from 0.
        void onDelay(const models::Delay& d) override { values.push_back(d.value.value_or(-1)); }
    } listener;
    CoreEventManager::instance().listen(&listener);
    runtime::ScopedLogCapture log;
    Rig r;
    r.connect();
    auto delay = [](int i) { return Json{{"type", "delay"}, {"data", {{"name", "a"}, {"url", "u"}, {"value", i}}}}; };
    Json many = Json::array();
    int count = 0;
    // Adds events until their text, with one byte each for the comma, passes the threshold by
    // 1,000. The malformed event put in after the tenth is not counted, so count is the number of
    // good ones, valued 0 to count - 1.
    for (std::size_t bytes = 0; bytes < static_cast<std::size_t>(CoreRpcClient::kWorkerParseBytes) + 1000;) {
        many.push_back(delay(count++));
        bytes += many.back().dump().size() + 1;
        if (count == 10)
            many.push_back(Json{{"type", "delay"}, {"data", "not an object"}});
    }
    r.server->frame(Json{{"method", "message"}, {"arguments", many}});
    // The small callback carries the value count, so the full run is 0 to count, which makes count
    // + 1 values.
    r.server->frame(Json{{"method", "message"}, {"arguments", delay(count)}});
    r.sched.flush();
    EXPECT_TRUE(listener.values.empty()) << "the small callback waits behind the large one";
    QDeadlineTimer deadline(5000);
    while (listener.values.size() < static_cast<std::size_t>(count + 1) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        r.sched.flush();
    }
    // The event manager is shared by the process and the listener is a local. It is taken out
    // before the assertions, as a failing ASSERT returns at once and would leave a pointer to a
    // dead object behind.
    CoreEventManager::instance().disconnect(&listener);
    ASSERT_EQ(listener.values.size(), static_cast<std::size_t>(count + 1));
    for (int i = 0; i <= count; ++i)
        ASSERT_EQ(listener.values[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(log.count(QString::fromUtf8("Unable to dispatch Core event delay: ")), 1) << "the bad one is skipped, not the rest";
}

TEST(CoreRpcClient, DeadlineRestartsOnAnyResponseButNeverPassesTheCap)
{
    Rig r;
    r.connect();
    auto quiet = r.call(CoreMethod::proxyTestDelay, Millis(30'000));
    // Stops 1 ms short, so the two checks pin the limit to exactly 30,000 ms.
    r.sched.advance(Millis(29'999));
    EXPECT_FALSE(quiet->done);
    r.sched.advance(Millis(1));
    ASSERT_TRUE(quiet->done);
    EXPECT_EQ(codeOf(quiet->error), QString::fromUtf8("timeout: Core method proxy.testDelay timed out"));

    // Responses to anything (even unmatched ones) every 10 s keep a call alive up to its cap.
    auto kept = r.call(CoreMethod::proxyTestDelay, Millis(30'000));
    // The call starts at 30 s on the clock and sees replies 10, 20, 30, 40 and 50 s later. The
    // last would carry its deadline to 80 s after the start, but the cap ends it at 60 s.
    for (int i = 0; i < 5; ++i) {
        r.sched.advance(Millis(10'000));
        r.server->frame(Json{{"id", "999"}, {"result", nullptr}});
        r.sched.flush();
        EXPECT_FALSE(kept->done) << "after " << (i + 1) * 10 << " s";
    }
    r.sched.advance(Millis(10'000));
    ASSERT_TRUE(kept->done);
    EXPECT_EQ(r.sched.now().count(), 30'000 + 60'000);
    // The late answer of a timed-out call is dropped quietly.
    r.server->frame(Json{{"id", "2"}, {"result", 1}});
    r.sched.flush();
    EXPECT_EQ(r.client->pendingCount(), 0u);
}

TEST(CoreRpcClient, ConcurrentDeadlinesEachExpireOnTimeAndQuickCallsLeaveOneTimer)
{
    Rig r;
    r.connect();
    // The baseline is taken after connecting, so timers that belong to the connection are not
    // charged to the calls.
    const std::size_t before = r.sched.pendingTimers();
    // A stream of answered calls arms no timer per call.
    for (int i = 0; i < 50; ++i) {
        auto quick = r.call(CoreMethod::coreInitialized, Millis(30'000));
        r.server->frame(Json{{"id", std::to_string(i + 1)}, {"result", true}});
        r.sched.flush();
        ASSERT_TRUE(quick->done && !quick->error);
    }
    EXPECT_LE(r.sched.pendingTimers(), before + 1);

    // A shorter call made after a longer one still ends at its own deadline, and the longer
    // one at its own.
    r.sched.advance(Millis(1'000));
    // With the start taken as 0, slow is due at 30,000 ms and fast at 5,000 ms, although fast was
    // made later. No reply arrives meanwhile, so neither deadline is moved.
    auto slow = r.call(CoreMethod::proxyTestDelay, Millis(30'000));
    auto fast = r.call(CoreMethod::proxyTestDelay, Millis(5'000));
    r.sched.advance(Millis(4'999));
    EXPECT_FALSE(fast->done);
    r.sched.advance(Millis(1));
    ASSERT_TRUE(fast->done);
    EXPECT_EQ(codeOf(fast->error), QString::fromUtf8("timeout: Core method proxy.testDelay timed out"));
    EXPECT_FALSE(slow->done);
    // 5,000 + 24,999 is 29,999 ms, one short of the longer limit: the end of the fast call must
    // not shift the slow one.
    r.sched.advance(Millis(24'999));
    EXPECT_FALSE(slow->done);
    r.sched.advance(Millis(1));
    ASSERT_TRUE(slow->done);
    EXPECT_EQ(codeOf(slow->error), QString::fromUtf8("timeout: Core method proxy.testDelay timed out"));
}

TEST(CoreRpcClient, DisconnectFailsPendingCallsAndLaterCallsWaitForTheNextConnection)
{
    Rig r;
    r.connect();
    std::vector<std::shared_ptr<Outcome<Json>>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(r.call(CoreMethod::coreMemory));
    r.server->push(velkar::IpcEventKind::disconnected);
    r.sched.flush();
    for (auto& c : calls)
        EXPECT_EQ(codeOf(c->error), QString::fromUtf8("transport_disconnected: Core transport disconnected"));

    // Both calls are made without a connection. The first has its own limit of 4 s; the second
    // gives none, so the limit on waiting for a connection ends it at 4,000 + 6,000 = 10,000 ms.
    auto waiting = r.call(CoreMethod::coreMemory, Millis(4'000));
    auto longer = r.call(CoreMethod::coreMemory);
    r.sched.advance(Millis(4'000));
    EXPECT_TRUE(waiting->done) << "waits no longer than its own time-out";
    EXPECT_FALSE(longer->done);
    r.sched.advance(Millis(6'000));
    ASSERT_TRUE(longer->done) << "waits at most 10 s for a connection";
    EXPECT_TRUE(codeOf(longer->error).startsWith(QString::fromUtf8("timeout")));
    EXPECT_EQ(r.server->sent.size(), 3u) << "nothing is sent without a connection";
}

TEST(CoreRpcClient, CloseFailsPendingAndLaterCallsWithoutUsingAnId)
{
    Rig r;
    r.connect();
    auto pending = r.call(CoreMethod::coreMemory);
    auto closing = spawn([](CoreRpcClient* c) -> QCoro::Task<int> {
        co_await c->close();
        co_return 0;
    }(r.client.get()));
    r.sched.flush();
    EXPECT_EQ(codeOf(pending->error), QString::fromUtf8("transport_disconnected: Core RPC client is closed"));
    // Fails within the flush inside call, without the clock moving, and sent stays at the one
    // request made before closing.
    auto after = r.call(CoreMethod::coreMemory);
    EXPECT_EQ(codeOf(after->error), QString::fromUtf8("transport_disconnected: Core RPC client is closed"));
    EXPECT_EQ(r.server->sent.size(), 1u);
}

TEST(CoreRpcClient, CallbacksAndMalformedFrames)
{
    // The same stream read on the UI thread, and prepared beforehand as the socket's thread does.
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "raw");
        struct Listener final : CoreEventListener {
            std::vector<QString> crashes;
            std::vector<QString> loaded;
            void onCrash(const QString& m) override { crashes.push_back(m); }
            void onLoaded(const QString& n) override { loaded.push_back(n); }
        } listener;
        CoreEventManager::instance().listen(&listener);
        runtime::ScopedLogCapture log;
        Rig r;
        // Set before any frame is pushed, since push looks at the flag for each message.
        r.server->prepare = prepared;
        r.connect();

        r.server->frame(Json{{"method", "message"}, {"arguments", {{"type", "crash"}, {"data", "boom"}}}});
        // A list of events is taken apart one by one: the unknown type, the bare number and the
        // wrong data type must not keep a and b from arriving in order.
        r.server->frame(Json{{"method", "message"},
            {"arguments", Json::array({Json{{"type", "loaded"}, {"data", "a"}}, Json{{"type", "nope"}, {"data", 1}}, 5,
                              Json{{"type", "loaded"}, {"data", "b"}}, Json{{"type", "loaded"}, {"data", 3}}})}});
        // proxy.list is a known method, but the core may not call it here, so the frame parses and
        // is refused as a callback. The next frame's method is not in the table and already fails
        // in parsing.
        r.server->frame(Json{{"method", "proxy.list"}, {"arguments", nullptr}});
        r.server->frame(Json{{"method", "bogus.method"}, {"arguments", nullptr}});
        r.server->push(velkar::IpcEventKind::message, "[1,2]");
        r.server->push(velkar::IpcEventKind::message, "{\"id\":\"1\",\"result\":\"\xff\"}");
        r.server->push(velkar::IpcEventKind::message, "{\"id\":7,\"result\":1}");
        r.sched.flush();
        // Each pass has its own listener, which must leave the shared manager before the pass
        // ends.
        CoreEventManager::instance().disconnect(&listener);

        EXPECT_EQ(listener.crashes, std::vector<QString>{QString::fromUtf8("boom")});
        EXPECT_EQ(listener.loaded, (std::vector<QString>{QString::fromUtf8("a"), QString::fromUtf8("b")}));
        EXPECT_EQ(log.count(QString::fromUtf8("Unable to parse Core event: ")), 1);
        EXPECT_EQ(log.count(QString::fromUtf8("Unable to dispatch Core event loaded: ")), 1) << "a number where a text belongs";
        EXPECT_EQ(log.count(QString::fromUtf8("Unknown core callback method: proxy.list")), 1);
        EXPECT_EQ(log.count(QString::fromUtf8("Failed to parse transport data: ")), 4) << "unknown method, non-object, bad UTF-8, id of wrong type";
        EXPECT_TRUE(log.contains(QString::fromUtf8("Core transport data is not an object")));
        // The client is still usable.
        auto ok = r.call(CoreMethod::coreGc);
        // Id 1 is right because neither the callbacks nor the malformed frames used up a number,
        // and the earlier bad frame naming id 1 left nothing behind.
        r.server->frame(Json{{"id", "1"}, {"result", nullptr}});
        r.sched.flush();
        EXPECT_TRUE(ok->done && !ok->error);
    }
}

namespace {

// Answers every call with a canned result and records the time-out it was given.
class CannedHandler final : public CoreHandlerInterface {
public:
    Json result;
    std::optional<std::chrono::milliseconds> lastTimeout;
    Json lastArguments;
    QCoro::Task<Json> callCore(CoreMethod, const Json& arguments, std::optional<std::chrono::milliseconds> timeout) override
    {
        // Holds what the latest call was given, so a test reads it right after the call it is
        // interested in.
        lastTimeout = timeout;
        lastArguments = arguments;
        co_return result;
    }
};

// Runs a task to its end and returns its value, or throws its error so that EXPECT_THROW can see
// it. Suited to tasks that finish in one flush, as those on CannedHandler do: the clock is not
// advanced, and the value is read without asking whether the task is done.
template<typename T>
T run(QCoro::Task<T> task)
{
    FakeScheduler sched;
    auto o = spawn(std::move(task));
    sched.flush();
    if (o->error)
        std::rethrow_exception(o->error);
    return *o->value;
}

// The wrapper gives a void task an int result, which spawn can store. The task is moved in as a
// parameter, so it lives as long as the wrapping coroutine.
void run(QCoro::Task<void> task)
{
    FakeScheduler sched;
    auto o = spawn([](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    }(std::move(task)));
    sched.flush();
    if (o->error)
        std::rethrow_exception(o->error);
}

} // namespace

TEST(CoreHandlerInterface, DecodersAndTimeouts)
{
    // One handler serves all the checks, so result has to be set before the first call that
    // expects a new answer.
    CannedHandler h;
    // For isInit null is a failure, while false just below is a proper answer; the two must not be
    // mixed up.
    h.result = nullptr;
    try {
        run(h.isInit());
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), QString::fromUtf8("empty_result"));
        EXPECT_EQ(e.message(), QString::fromUtf8("Core answered core.initialized with nothing"));
    }
    h.result = false;
    EXPECT_FALSE(run(h.isInit()));
    h.result = nullptr;
    // For these calls null is a valid answer and gives an empty optional. For validateConfig a
    // text is the message itself, as the check with broken shows.
    EXPECT_FALSE(run(h.validateConfig(QString::fromUtf8("/p"))).has_value());
    EXPECT_FALSE(run(h.getExternalProvider(QString::fromUtf8("x"))).has_value());
    h.result = "broken";
    EXPECT_EQ(*run(h.validateConfig(QString::fromUtf8("/p"))), QString::fromUtf8("broken"));
    // Of the three entries just the first is kept: the second has its index as text, and the third
    // is not an object.
    h.result = Json::array({Json{{"index", 1}, {"message", "bad"}}, Json{{"index", "2"}, {"message", "x"}}, "text"});
    EXPECT_EQ(run(h.validateFilters({QString::fromUtf8("a")})), (std::map<int, QString>{{1, QString::fromUtf8("bad")}}));
    h.result = Json{{"behavior", "weird"}, {"format", "mrs"}};
    EXPECT_THROW(run(h.compileRuleSet(QString::fromUtf8("n"))), InvalidArgument);
    // Numbers outside the integer's range name no index and are no count (converting them is undefined).
    h.result = Json::array({Json{{"index", 1e300}, {"message", "far"}}, Json{{"index", -1e10}, {"message", "below"}},
                            Json{{"index", 2147483647.0}, {"message", "last"}}});
    // 2147483647.0 is the largest 32-bit int and a double holds it exactly, so it is kept, while
    // the other two lie outside the range and are left out.
    EXPECT_EQ(run(h.validateFilters({QString::fromUtf8("a")})), (std::map<int, QString>{{2147483647, QString::fromUtf8("last")}}));
    h.result = 12.0;
    EXPECT_EQ(run(h.getConnectionCount()), 12);
    // This is 2^53 + 1, the first whole number a double cannot hold; read through one it would
    // come out as 9007199254740992.
    h.result = 9007199254740993;
    EXPECT_EQ(run(h.getConnectionCount()), 9007199254740993) << "an integer is read without a double's rounding";
    // 9.3e18 lies just above the signed 64-bit maximum of about 9.22e18. UINT64_MAX is a true
    // integer, yet too large for the signed result, so it has to be refused as well.
    for (const Json& far : {Json(1e300), Json(-1e300), Json(9.3e18), Json(std::uint64_t(UINT64_MAX))}) {
        h.result = far;
        EXPECT_THROW(run(h.getConnectionCount()), CoreResultTypeError) << far.dump();
    }
    h.result = Json::array();
    run(h.serviceCheck(Json{{"proxy-name", "p"}, {"names", Json::array()}, {"timeout", 3000}}));
    // The client waits longer than the time-out named in the request, 23,000 ms for 3,000, leaving
    // room for the core's own answer. The outbound check below gets 13,000 for 4,000.
    EXPECT_EQ(h.lastTimeout, std::chrono::milliseconds(23'000));
    h.result = Json{{"url", "u"}, {"body", "b"}};
    run(h.outboundIp(Json{{"proxy-name", "p"}, {"urls", Json::array()}, {"timeout", 4000}}));
    EXPECT_EQ(h.lastTimeout, std::chrono::milliseconds(13'000));
    h.result = "not an object";
    EXPECT_THROW(run(h.getProxies()), CoreResultTypeError);
    h.result = Json{{"connections", Json::array()}};
    EXPECT_TRUE(run(h.getConnections()).empty());
    h.result = nullptr;
    run(h.init(Json{{"home-dir", "/h"}, {"version", 14}}));
    EXPECT_EQ(h.lastArguments.dump(), R"({"home-dir":"/h","version":14})") << "no key, no key field";
    run(h.init(Json{{"home-dir", "/h"}, {"version", 14}}, QByteArray(32, 'k')));
    // The raw key bytes travel as Base64 text, so 32 bytes become 44 characters.
    EXPECT_EQ(h.lastArguments["config-encryption-key"], QByteArray(32, 'k').toBase64().toStdString());
}
