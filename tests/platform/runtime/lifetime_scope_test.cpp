// Tasks bound to an owner's lifetime scope: never resumed once the owner went, frames freed.
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/object_scope.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>
#include <memory>
#include <optional>

using namespace kolven::runtime;
using namespace std::chrono_literals;

namespace {

// Counts its copies alive, so a test sees a frame or a result destroyed rather than leaked.
struct Tracked {
    explicit Tracked(std::atomic<int>* n) : live(n) { ++*live; }
    Tracked(const Tracked& o) : live(o.live) { ++*live; }
    Tracked(Tracked&& o) noexcept : live(o.live) { ++*live; }
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { --*live; }
    std::atomic<int>* live;
};

void spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An owner that starts its work and forgets the task, as screens and actions do.
struct Owner {
    explicit Owner(std::atomic<int>* f) : frames(f) { }
    std::atomic<int>* frames;
    int resumed = 0;
    int value = 0;

    QCoro::Task<void> fromWorker(QSemaphore* gate, std::atomic<int>* results)
    {
        Tracked inFrame(frames);
        const Tracked result = co_await m_scope.guard(runInWorker([gate, results] {
            gate->acquire();
            return Tracked(results);
        }));
        (void)result;
        ++resumed;
    }

    QCoro::Task<int> pause(Millis d)
    {
        Tracked inFrame(frames);
        co_await m_scope.guard(delay(d));
        ++resumed;
        co_return 7;
    }
    // An owner's task awaiting another of its own.
    QCoro::Task<void> outer(Millis d)
    {
        Tracked inFrame(frames);
        value = co_await m_scope.guard(pause(d));
        ++resumed;
    }

    LifetimeScope m_scope;
};

} // namespace

TEST(LifetimeScope, OwnerGoneWhileAWorkerRunsNeverResumesAndDropsTheResult)
{
    std::atomic<int> frames = 0;
    std::atomic<int> results = 0;
    QSemaphore gate;
    auto owner = std::make_unique<Owner>(&frames);
    (void)owner->fromWorker(&gate, &results);
    EXPECT_EQ(frames, 1);
    owner.reset();
    gate.release();
    spinUntil([&] { return frames == 0; });
    EXPECT_EQ(frames, 0); // the frame was destroyed, not left waiting
    EXPECT_EQ(results, 0); // and the worker's value with it
}

TEST(LifetimeScope, OwnerAliveResumesWithTheValueAndFailure)
{
    FakeScheduler sched;
    std::atomic<int> frames = 0;
    Owner owner(&frames);
    (void)owner.outer(10ms);
    sched.advance(10ms);
    EXPECT_EQ(owner.resumed, 2);
    EXPECT_EQ(owner.value, 7);
    EXPECT_EQ(frames, 0);

    struct Failing {
        QCoro::Task<QString> run()
        {
            try {
                co_await m_scope.guard([]() -> QCoro::Task<void> {
                    co_await delay(1ms);
                    throw Error(QStringLiteral("refused"), QStringLiteral("no"));
                }());
            } catch (...) {
                co_return errorCode(std::current_exception());
            }
            co_return QString();
        }
        LifetimeScope m_scope;
    } failing;
    auto code = failing.run();
    sched.advance(1ms);
    EXPECT_EQ(blockOn(std::move(code)), QStringLiteral("refused"));
}

// A chain of the owner's tasks ends whole: neither the inner nor the outer task resumes, both
// frames go, and someone outside still awaiting the outer one learns it was dropped.
TEST(LifetimeScope, OwnerGoneDropsTheWholeChainAndTellsAFollower)
{
    FakeScheduler sched;
    std::atomic<int> frames = 0;
    auto owner = std::make_unique<Owner>(&frames);
    QString seen;
    auto follower = [](QCoro::Task<void> t, QString* out) -> QCoro::Task<void> {
        try {
            co_await follow(std::move(t));
            *out = QStringLiteral("finished");
        } catch (...) {
            *out = errorCode(std::current_exception());
        }
    }(owner->outer(10ms), &seen);
    EXPECT_EQ(frames, 2);
    owner.reset();
    sched.advance(10ms);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(seen, QStringLiteral("task_dropped"));
}

// A task still running when its owner goes (the owner is destroyed from inside it) ends at its
// next guarded await instead of going on.
TEST(LifetimeScope, OwnerDestroyedByItsOwnTaskEndsItAtTheNextAwait)
{
    FakeScheduler sched;
    std::atomic<int> frames = 0;
    struct SelfClosing {
        SelfClosing(std::unique_ptr<SelfClosing>* h, std::atomic<int>* f) : holder(h), frames(f) { }
        std::unique_ptr<SelfClosing>* holder;
        std::atomic<int>* frames;
        QCoro::Task<void> run(int* after)
        {
            Tracked inFrame(frames);
            co_await m_scope.guard(delay(1ms));
            auto scope = m_scope.ref();
            holder->reset(); // closes itself
            co_await scope.guard(delay(1ms));
            ++*after;
        }
        LifetimeScope m_scope;
    };
    std::unique_ptr<SelfClosing> owner;
    owner = std::make_unique<SelfClosing>(&owner, &frames);
    int after = 0;
    (void)owner->run(&after);
    sched.advance(5ms);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(frames, 0);
}

TEST(LifetimeScope, BoundCallbacksAndDropAllStopWithTheOwner)
{
    FakeScheduler sched;
    int calls = 0;
    std::atomic<int> frames = 0;
    auto owner = std::make_unique<Owner>(&frames);
    auto cb = owner->m_scope.bind([&calls](int n) { calls += n; });
    cb(2);
    (void)owner->pause(5ms);
    owner->m_scope.dropAll();
    (void)owner->pause(5ms);
    sched.advance(5ms);
    EXPECT_EQ(owner->resumed, 1); // only the task started after the reset
    cb(3);
    owner.reset();
    cb(4);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(frames, 0);
}

// A public entry awaited plainly by its caller ends for that caller with its fallback when the
// owner goes, while its body, bound to the owner, never resumes.
TEST(LifetimeScope, APublicEntryEndsWithItsFallbackWhenItsOwnerGoes)
{
    FakeScheduler sched;
    std::atomic<int> frames = 0;
    auto owner = std::make_unique<Owner>(&frames);
    std::optional<int> value;
    bool ended = false;
    auto caller = [](QCoro::Task<int> entry, QCoro::Task<void> quiet, std::optional<int>* out, bool* done) -> QCoro::Task<void> {
        *out = co_await std::move(entry);
        co_await std::move(quiet);
        *done = true;
    }(valueOr(owner->pause(10ms), -1), endWhenDropped(owner->outer(10ms)), &value, &ended);
    owner.reset();
    sched.advance(10ms);
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(ended);
    EXPECT_EQ(frames, 0);

    Owner alive(&frames);
    EXPECT_EQ(blockOn([&]() -> QCoro::Task<int> {
        auto entry = valueOr(alive.pause(1ms), -1);
        sched.advance(1ms);
        co_return co_await std::move(entry);
    }()), 7);
}

// A coroutine handed a context object ends with it; no object is a scope gone already.
TEST(LifetimeScope, AnObjectScopeGoesWithItsObject)
{
    FakeScheduler sched;
    int resumed = 0;
    auto context = std::make_unique<QObject>();
    auto run = [](ScopeRef scope, int* n) -> QCoro::Task<void> {
        co_await scope.guard(delay(5ms));
        ++*n;
    };
    (void)run(objectScope(context.get()), &resumed);
    (void)run(objectScope(context.get()), &resumed); // one scope per object, however often asked
    EXPECT_EQ(context->children().size(), 1);
    context.reset();
    sched.advance(5ms);
    EXPECT_EQ(resumed, 0);

    EXPECT_TRUE(objectScope(nullptr).isGone());
    QObject kept;
    (void)run(objectScope(&kept), &resumed);
    sched.advance(5ms);
    EXPECT_EQ(resumed, 1);
}
