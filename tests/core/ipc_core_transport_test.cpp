// The transport and its binding over a hand-driven server, on the fake clock.
#include "core/core_errors.h"
#include "core/ipc_core_transport.h"
#include "platform/runtime/fake_scheduler.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;
using kolven::core::testing::HandServer;
using kolven::core::testing::spawn;
using runtime::FakeScheduler;
using velkar::IpcEvent;
using velkar::IpcEventKind;

namespace {

// A bind that completes only when the test says so.
struct HeldBind {
    // The server is made before any bind, so a test can read its close count even while no
    // transport has received it yet.
    std::shared_ptr<HandServer> server = std::make_shared<HandServer>();
    Completer<Unit> release;
    int calls = 0;

    // The returned function keeps a pointer to this object, so the HeldBind must stay in place for
    // as long as a transport may still start a bind.
    IpcBindFn fn()
    {
        return [this](const QString&) -> QCoro::Task<std::shared_ptr<CoreIpcServer>> {
            ++calls;
            // Everything used after the wait is copied into the coroutine first. Once the gate
            // opens, the bind goes on with these locals alone and reads nothing through the
            // captured pointer.
            auto gate = release;
            std::shared_ptr<CoreIpcServer> out = server;
            co_await gate.future();
            co_return out;
        };
    }
};

// Gives a transport whose bind succeeds at once with the caller's server. The path is never
// touched because the bind function ignores it, and the test keeps its own pointer to push events
// and read counters.
std::shared_ptr<IpcCoreTransport> boundTransport(const std::shared_ptr<HandServer>& server)
{
    return std::make_shared<IpcCoreTransport>(QString::fromUtf8("/unused"),
        [server](const QString&) -> QCoro::Task<std::shared_ptr<CoreIpcServer>> {
            std::shared_ptr<CoreIpcServer> out = server;
            co_return out;
        });
}

// Turns a stored exception into text the tests can compare. The first matching handler wins, so
// the two special types stand before the general one. A timeout becomes a fixed word, whatever its
// own text says, and an exception of none of these types leaves the function.
QString messageOf(const std::exception_ptr& e)
{
    // Rethrowing a null exception pointer is undefined, so a missing error gets a marker text that
    // matches no expected message.
    if (!e)
        return QString::fromUtf8("<no error>");
    try {
        std::rethrow_exception(e);
    } catch (const StateError& x) {
        return x.message();
    } catch (const TimeoutError& x) {
        return QString::fromUtf8("timeout");
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    }
}

// For calls that throw directly instead of through a task. Without an exception the result carries
// no message, so a comparison with an expected one fails.
template<typename F>
QString thrown(F&& f)
{
    try {
        f();
    } catch (...) {
        return messageOf(std::current_exception());
    }
    return {};
}

// Gives a void task a value, the kind of task the tests hand to spawn. An exception passes through
// the await unchanged.
QCoro::Task<int> asInt(QCoro::Task<void> t)
{
    co_await std::move(t);
    co_return 0;
}

// Runs a task to its end on the fake clock; the failure's message, or empty on success.
QString settle(FakeScheduler& sched, QCoro::Task<void> t)
{
    auto o = spawn(asInt(std::move(t)));
    sched.flush();
    // A task that is still waiting has no error yet and would otherwise be returned as a success;
    // this check reports it.
    EXPECT_TRUE(o->done);
    return o->error ? messageOf(o->error) : QString();
}

// Collects what a transport or a binding publishes, in order of arrival. Frames are kept apart
// from events, so a message does not change the event count.
struct Recorder {
    std::vector<DesktopTransportEvent> events;
    std::vector<QByteArray> frames;
    bool eventsEnded = false;
    // Context object of the three connections. Being the last member it is destroyed first, which
    // cuts the connections before the vectors the handlers write to are gone.
    QObject listener;

    // Only signals sent after this point are seen, so the tests build the recorder before they
    // open the transport.
    explicit Recorder(TransportStreams& s)
    {
        QObject::connect(&s, &TransportStreams::transportEvent, &listener, [this](const DesktopTransportEvent& e) { events.push_back(e); });
        QObject::connect(&s, &TransportStreams::streamsClosed, &listener, [this] { eventsEnded = true; });
        QObject::connect(&s, &TransportStreams::frameReceived, &listener, [this](const TransportFrame& f) { frames.push_back(f.bytes); });
    }
    template<typename T>
    [[nodiscard]] int count() const
    {
        return int(std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<T>(e); }));
    }
};

// The transport goes in as a coroutine parameter, so the coroutine frame holds its own pointer. A
// capture would live in the temporary lambda, which is gone after this statement while the task
// may still be suspended.
void openNow(FakeScheduler& sched, const std::shared_ptr<IpcCoreTransport>& t)
{
    auto o = spawn([](std::shared_ptr<IpcCoreTransport> x) -> QCoro::Task<int> {
        co_await x->open();
        co_return 0;
    }(t));
    sched.flush();
    // A fatal assertion returns from this helper only; the calling test carries on after it.
    ASSERT_TRUE(o->done && !o->error);
}

} // namespace

TEST(IpcCoreTransport, OpensOnceAndAClosedBindIsUndoneWithoutAFailureEvent)
{
    FakeScheduler sched;
    HeldBind bind;
    auto t = std::make_shared<IpcCoreTransport>(QString::fromUtf8("/unused"), bind.fn());
    Recorder rec(*t);
    EXPECT_EQ(thrown([&] { t->send("x"); }), QString::fromUtf8("IPC transport is not open"));

    auto openOnce = [](std::shared_ptr<IpcCoreTransport> x) -> QCoro::Task<int> {
        co_await x->open();
        co_return 0;
    };
    // Both opens are started before the bind is released, so the second one meets a bind already
    // under way and has to join it.
    auto first = spawn(openOnce(t));
    auto second = spawn(openOnce(t));
    sched.flush();
    EXPECT_EQ(bind.calls, 1) << "two opens share one bind";
    EXPECT_EQ(t->state(), DesktopTransportState::starting);

    // Closing while the bind is pending: the server that then arrives is closed again.
    auto closing = spawn([](std::shared_ptr<IpcCoreTransport> x) -> QCoro::Task<int> {
        co_await x->close();
        co_return 0;
    }(t));
    // The close finishes although the gate is still shut, so it does not wait for the pending
    // bind.
    sched.flush();
    EXPECT_TRUE(closing->done && !closing->error);
    // Only now does the bind deliver its server. Both waiting opens then fail with the same
    // message, and the late server is closed exactly once.
    bind.release.complete(Unit{});
    sched.flush();
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(messageOf(first->error), QString::fromUtf8("IPC transport is closed"));
    EXPECT_EQ(messageOf(second->error), QString::fromUtf8("IPC transport is closed"));
    EXPECT_EQ(bind.server->closes, 1);
    // Neither a failure nor a ready event may appear: the bind itself succeeded, and the close was
    // asked for by the caller.
    EXPECT_EQ(rec.count<TransportFailed>(), 0);
    EXPECT_EQ(rec.count<TransportReady>(), 0);
    EXPECT_EQ(t->state(), DesktopTransportState::closed);
    // The same call gave a different message before the open; closed is a state of its own, and a
    // later open cannot leave it.
    EXPECT_EQ(thrown([&] { t->send("x"); }), QString::fromUtf8("IPC transport is closed"));
    EXPECT_EQ(settle(sched, t->open()), QString::fromUtf8("IPC transport is closed"));
}

TEST(IpcCoreTransport, ConnectionsAreNumberedAndAFailureIsFinal)
{
    FakeScheduler sched;
    auto server = std::make_shared<HandServer>();
    auto t = boundTransport(server);
    Recorder rec(*t);
    openNow(sched, t);
    ASSERT_EQ(rec.count<TransportReady>(), 1);

    server->push(IpcEventKind::disconnected); // nothing is connected: ignored
    EXPECT_EQ(rec.events.size(), 1u);

    server->push(IpcEventKind::connected);
    server->push(IpcEventKind::connected); // takes the place of the first, no disconnect between
    ASSERT_EQ(rec.events.size(), 3u);
    // Generations start at 1 and rise with each connection, so the one that replaces another
    // without a disconnect still gets the next number.
    EXPECT_EQ(std::get<TransportConnected>(rec.events[1]).generation, 1);
    EXPECT_EQ(std::get<TransportConnected>(rec.events[2]).generation, 2);
    // A connection exists already, so the wait ends with the current generation while the fake
    // clock stands still; the 1000 ms are not used.
    auto waited = spawn(t->waitUntilConnected(runtime::Millis(1000)));
    sched.flush();
    ASSERT_TRUE(waited->value);
    EXPECT_EQ(waited->value->generation, 2);

    server->push(IpcEventKind::message, std::nullopt, "{\"id\":\"1\"}");
    EXPECT_EQ(rec.frames, std::vector<QByteArray>{"{\"id\":\"1\"}"});

    server->push(IpcEventKind::disconnected, QString::fromUtf8("reset by peer"));
    // Three events before plus this disconnect make four, which also shows that the message in
    // between added none.
    ASSERT_EQ(rec.events.size(), 4u);
    const auto& gone = std::get<TransportDisconnected>(rec.events[3]);
    EXPECT_EQ(gone.generation, 2);
    EXPECT_EQ(gone.error, QString::fromUtf8("IPC error: reset by peer"));
    // Losing a client leaves the server usable. Only a failure or a close takes the transport out
    // of the ready state.
    EXPECT_EQ(t->state(), DesktopTransportState::ready);

    // No connection comes: the wait runs out.
    auto late = spawn(t->waitUntilConnected(runtime::Millis(500)));
    // Moves the clock exactly to the limit, which is already enough for the timeout; the flush
    // then lets the waiting task receive it.
    sched.advance(runtime::Millis(500));
    sched.flush();
    ASSERT_TRUE(late->done);
    EXPECT_EQ(messageOf(late->error), QString::fromUtf8("timeout"));

    // A waiter is failed by the server's failure; after it everything fails at once.
    auto pending = spawn(t->waitUntilConnected(runtime::Millis(1000)));
    sched.flush();
    server->push(IpcEventKind::failed, QString::fromUtf8("accept broke"));
    sched.flush();
    ASSERT_TRUE(pending->done);
    EXPECT_EQ(messageOf(pending->error), QString::fromUtf8("IPC error: accept broke"));
    EXPECT_EQ(t->state(), DesktopTransportState::failed);
    // The count is taken after the failure event itself, so the two pushes below must leave it
    // unchanged.
    const auto eventsAfterFailure = rec.events.size();
    server->push(IpcEventKind::connected);
    server->push(IpcEventKind::message, std::nullopt, "ignored");
    EXPECT_EQ(rec.events.size(), eventsAfterFailure);
    EXPECT_EQ(rec.frames.size(), 1u);
    // The first failure is kept: a new waiter and a new open both get its text, without waiting
    // and without another bind.
    auto again = spawn(t->waitUntilConnected(runtime::Millis(1000)));
    sched.flush();
    EXPECT_EQ(messageOf(again->error), QString::fromUtf8("IPC error: accept broke"));
    EXPECT_EQ(settle(sched, t->open()), QString::fromUtf8("IPC error: accept broke"));
}

TEST(IpcCoreTransport, TheEndOfTheServerStreamIsAFailure)
{
    FakeScheduler sched;
    auto server = std::make_shared<HandServer>();
    auto t = boundTransport(server);
    Recorder rec(*t);
    openNow(sched, t);
    server->push(IpcEventKind::connected);
    // The stream ends with no failed event before it, so there is no server text to pass on and
    // the transport supplies its own message.
    emit server->ended();
    ASSERT_EQ(rec.count<TransportFailed>(), 1);
    EXPECT_EQ(messageOf(std::get<TransportFailed>(rec.events.back()).error), QString::fromUtf8("IPC server stopped unexpectedly"));
    EXPECT_EQ(t->state(), DesktopTransportState::failed);
}

TEST(DesktopCoreTransportBinding, ReplacementsKeepTheStreamsAndOnlyALiveConnectionIsReportedLost)
{
    FakeScheduler sched;
    auto s1 = std::make_shared<HandServer>();
    auto s2 = std::make_shared<HandServer>();
    auto s3 = std::make_shared<HandServer>();
    auto t1 = boundTransport(s1);
    DesktopCoreTransportBinding binding(t1);
    // The recorder listens to the binding, not to a transport. Whatever it sees has been
    // forwarded, even when the transport was opened directly as on the next line.
    Recorder rec(binding);
    openNow(sched, t1);
    ASSERT_EQ(rec.events.size(), 1u);

    // Ready but not connected: the swap publishes nothing.
    auto t2 = boundTransport(s2);
    EXPECT_EQ(settle(sched, binding.replace(t2)), QString());
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(t1->state(), DesktopTransportState::closed);
    EXPECT_EQ(s1->closes, 1);
    EXPECT_FALSE(rec.eventsEnded) << "a replacement never ends the binding's streams";
    // The swap added no ready event; the new transport is opened here, through the binding.
    EXPECT_EQ(settle(sched, binding.open()), QString());
    s2->push(IpcEventKind::connected);
    s2->push(IpcEventKind::message, std::nullopt, "from two");
    s1->push(IpcEventKind::message, std::nullopt, "from one"); // no longer forwarded
    EXPECT_EQ(rec.frames, std::vector<QByteArray>{"from two"});
    binding.send("out");
    EXPECT_EQ(s2->sent, std::vector<QByteArray>{"out"});

    // Connected: listeners first learn that the connection is lost. A failing native close
    // still leaves the new transport in place and reaches the caller.
    s2->failClose = true;
    auto t3 = boundTransport(s3);
    EXPECT_EQ(settle(sched, binding.replace(t3)), QString::fromUtf8("native close failed"));
    ASSERT_EQ(rec.count<TransportFailed>(), 1);
    // The failure is also the last event, so closing the old transport publishes nothing after it.
    EXPECT_EQ(messageOf(std::get<TransportFailed>(rec.events.back()).error), QString::fromUtf8("Connected IPC transport was replaced"));
    EXPECT_EQ(binding.current(), t3);
    // The old transport counts as closed even though its server's close threw.
    EXPECT_EQ(t2->state(), DesktopTransportState::closed);
    EXPECT_EQ(settle(sched, binding.open()), QString());
    s3->push(IpcEventKind::message, std::nullopt, "from three");
    EXPECT_EQ(rec.frames.back(), QByteArray("from three"));

    // Closing twice is one close; only then do the streams end.
    auto c1 = spawn([](DesktopCoreTransportBinding* b) -> QCoro::Task<int> {
        co_await b->close();
        co_return 1;
    }(&binding));
    auto c2 = spawn([](DesktopCoreTransportBinding* b) -> QCoro::Task<int> {
        co_await b->close();
        co_return 2;
    }(&binding));
    sched.flush();
    ASSERT_TRUE(c1->done && c2->done && !c1->error && !c2->error);
    EXPECT_EQ(s3->closes, 1);
    EXPECT_TRUE(rec.eventsEnded);
    // A closed binding takes no further transport; the replace fails instead of reviving the
    // streams.
    EXPECT_EQ(settle(sched, binding.replace(boundTransport(std::make_shared<HandServer>()))),
        QString::fromUtf8("IPC transport binding is closed"));
}
