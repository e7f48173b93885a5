#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/qt_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <atomic>

using namespace kolven::runtime;
using namespace std::chrono_literals;

TEST(FakeScheduler, TimersFireInTimeThenScheduleOrder)
{
    FakeScheduler s;
    std::vector<int> order;
    s.singleShot(20ms, [&] { order.push_back(3); });
    s.singleShot(10ms, [&] { order.push_back(1); });
    s.singleShot(10ms, [&] { order.push_back(2); });
    s.advance(9ms);
    EXPECT_TRUE(order.empty());
    s.advance(1ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    s.advance(100ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.now(), 110ms);
}

TEST(FakeScheduler, MicrotasksRunBeforeLaterTimersAndCancelWorks)
{
    FakeScheduler s;
    std::vector<std::string> log;
    const auto t = s.singleShot(5ms, [&] { log.push_back("cancelled"); });
    s.singleShot(5ms, [&] {
        log.push_back("timer");
        s.microtask([&] { log.push_back("micro"); });
    });
    s.singleShot(5ms, [&] { log.push_back("timer2"); });
    s.cancel(t);
    EXPECT_FALSE(s.isActive(t));
    s.advance(5ms);
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "micro", "timer2"}));
}

TEST(FakeScheduler, PeriodicTimerRepeatsUntilCancelledFromItsOwnCallback)
{
    FakeScheduler s;
    int n = 0;
    TimerId id = 0;
    id = s.periodic(100ms, [&] {
        if (++n == 3)
            s.cancel(id);
    });
    s.advance(1000ms);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(FakeScheduler, InstallsItselfAndRestoresPrevious)
{
    Scheduler* real = &Scheduler::instance();
    {
        FakeScheduler outer;
        EXPECT_EQ(&Scheduler::instance(), &outer);
        {
            FakeScheduler inner;
            EXPECT_EQ(&Scheduler::instance(), &inner);
        }
        EXPECT_EQ(&Scheduler::instance(), &outer);
    }
    EXPECT_EQ(&Scheduler::instance(), real);
}

TEST(FakeScheduler, OwnedTimerCancelsOnDestruction)
{
    FakeScheduler s;
    int fired = 0;
    {
        Timer t;
        t.start(10ms, [&] { ++fired; });
        EXPECT_TRUE(t.isActive());
    }
    s.advance(20ms);
    EXPECT_EQ(fired, 0);
}

namespace {
QCoro::Task<int> delayedValue(int v)
{
    co_await delay(50ms);
    co_return v * 2;
}
} // namespace

TEST(Task, DelayRunsOnTheFakeClock)
{
    FakeScheduler s;
    std::optional<int> got;
    auto run = [&]() -> QCoro::Task<void> { got = co_await delayedValue(21); };
    auto t = run();
    s.advance(49ms);
    EXPECT_FALSE(got);
    s.advance(1ms);
    EXPECT_EQ(got, 42);
}

TEST(Task, WorkerRunsOffThreadAndRethrows)
{
    const auto ui = QThread::currentThread();
    QThread* seen = nullptr;
    int v = blockOn(runInWorker([&seen] {
        seen = QThread::currentThread();
        return 7;
    }));
    EXPECT_EQ(v, 7);
    EXPECT_NE(seen, ui);
    EXPECT_THROW(blockOn(runInWorker([]() -> int { throw std::runtime_error("boom"); })),
                 std::runtime_error);
}

namespace {
// A capture whose moved-from copies, let go on the awaiting thread, first wait for the worker pool
// to go idle. runInWorker lets go of one once it has started the worker, so the worker has
// answered before runInWorker returns: the order a loaded machine gives now and then.
class HoldsUpTheCaller {
public:
    HoldsUpTheCaller(const std::atomic<bool>* answered, bool* heldUp) : m_answered(answered), m_heldUp(heldUp) { }
    HoldsUpTheCaller(HoldsUpTheCaller&& other) noexcept : m_answered(other.m_answered), m_heldUp(other.m_heldUp)
    {
        other.m_movedFrom = true;
    }
    HoldsUpTheCaller(const HoldsUpTheCaller&) = default;
    HoldsUpTheCaller& operator=(const HoldsUpTheCaller&) = delete;
    ~HoldsUpTheCaller()
    {
        if (!m_movedFrom || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        QThreadPool::globalInstance()->waitForDone(5000);
        if (m_answered->load())
            *m_heldUp = true;
    }

private:
    const std::atomic<bool>* m_answered;
    bool* m_heldUp;
    bool m_movedFrom = false;
};
} // namespace

TEST(Task, AWorkerQuickerThanItsCallerStillResumesTheCallerFromTheEventLoop)
{
    std::atomic<bool> answered = false;
    bool heldUp = false;
    bool resumed = false;
    auto caller = [&]() -> QCoro::Task<void> {
        const int v = co_await runInWorker([&answered, hold = HoldsUpTheCaller(&answered, &heldUp)] {
            answered = true;
            return 7;
        });
        resumed = v == 7;
    };
    auto running = caller();
    ASSERT_TRUE(heldUp) << "the worker had not answered before runInWorker returned";
    EXPECT_FALSE(resumed) << "resumed inside the call that started the worker";
    QElapsedTimer clock;
    clock.start();
    while (!resumed && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(resumed);
}

TEST(QtScheduler, MicrotaskBeforeZeroTimerAndTimersFire)
{
    QtScheduler s;
    std::vector<int> order;
    s.singleShot(0ms, [&] { order.push_back(2); });
    s.microtask([&] { order.push_back(1); });
    s.singleShot(20ms, [&] { order.push_back(3); });
    QElapsedTimer clock;
    clock.start();
    while (order.size() < 3 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Held clocks (the gallery's) read the same however long the run takes; only the frames move the
// monotonic one, and timers still fire on the event loop's own time.
TEST(QtScheduler, HeldClocksStandStillButForTheirStepsWhileTimersStillFire)
{
    QtScheduler s;
    s.holdClocks(1'794'821'400'000);
    const Millis start = s.now();
    bool fired = false;
    s.singleShot(30ms, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    while (!fired && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(fired);
    EXPECT_EQ(s.now(), start);
    EXPECT_EQ(s.wallClockMs(), 1'794'821'400'000);
    s.advanceHeldClock(16ms);
    EXPECT_EQ(s.now(), start + 16ms);
    EXPECT_EQ(s.wallClockMs(), 1'794'821'400'000) << "the wall clock stays where it was put";
}

TEST(QtScheduler, AWorkItemRunsItsMicrotasksBeforeReturningAndANestedLoopStillRunsThem)
{
    QtScheduler s;
    std::vector<int> order;
    s.runWorkItem([&] {
        s.microtask([&] {
            order.push_back(2);
            s.microtask([&] { order.push_back(3); }); // queued while draining: same drain
        });
        order.push_back(1);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // A loop run inside the work item waits for a microtask queued there: it must get a turn.
    bool ran = false;
    s.runWorkItem([&] {
        QEventLoop loop;
        s.microtask([&] {
            ran = true;
            loop.quit();
        });
        s.singleShot(2000ms, [&] { loop.quit(); });
        loop.exec();
    });
    EXPECT_TRUE(ran);

    // A throwing work item leaves its microtasks to a later turn.
    order.clear();
    EXPECT_THROW(s.runWorkItem([&] {
        s.microtask([&] { order.push_back(4); });
        throw std::runtime_error("boom");
    }),
        std::runtime_error);
    EXPECT_TRUE(order.empty());
    QElapsedTimer clock;
    clock.start();
    while (order.empty() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(order, (std::vector<int>{4}));
}

namespace {
// A coroutine whose frame the test may destroy while it is suspended.
struct Frame {
    struct promise_type {
        Frame get_return_object() { return Frame{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Delivers what futures report to their watchers and nothing else: a watcher deleted later stays
// meanwhile, as it does while its deletion waits for the event loop it was asked from.
void deliverCallOuts()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
}
} // namespace

TEST(Task, AFutureResumesItsAwaiterOnceThoughItsPromiseReportsTheEndAgainAfterTheResultIsTaken)
{
    FakeScheduler clock;
    auto promise = std::make_unique<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();
    int stage = 0;
    auto awaiting = [](QFuture<int> f, int& stage) -> Frame {
        co_await detail::FutureFinished<int>(f);
        stage = 1;
        f.takeResult(); // resets the future: it no longer counts as finished
        co_await delay(std::chrono::hours(1)); // on the fake clock, which never moves here
        stage = 2;
    }(future, stage);
    promise->addResult(7);
    promise->finish();
    deliverCallOuts();
    EXPECT_EQ(stage, 1);
    // The promise goes now, finishing the reset future a second time.
    promise.reset();
    deliverCallOuts();
    EXPECT_EQ(stage, 1) << "resumed a second time, from where it waits for something else";
    awaiting.handle.destroy();
}

TEST(Task, AFrameDestroyedWhileItAwaitsAFutureIsNeverResumed)
{
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    bool resumed = false;
    auto awaiting = [](QFuture<int> f, bool& resumed) -> Frame {
        co_await detail::FutureFinished<int>(f);
        resumed = true;
    }(future, resumed);
    awaiting.handle.destroy();
    promise.addResult(1);
    promise.finish();
    deliverCallOuts();
    EXPECT_FALSE(resumed);
}
