/*
 * Checks the helpers that decide when, and how often, work runs. Debouncer, Throttler and retry
 * run on a FakeScheduler, where time passes only through advance, so the tests can stop one
 * millisecond before a deadline. Debouncer and Throttler are shared instances, so each test uses
 * tags of its own. LatestCompute is tested with real threads, a semaphore that holds the first
 * run, and a wait that keeps the event loop going.
 */
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"
#include "util/latest_compute.h"
#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <optional>
#include <semaphore>

using namespace kolven::util;
using namespace kolven::runtime;
using namespace std::chrono_literals;

TEST(Debouncer, OnlyTheLastCallRunsAfterTheQuietPeriod)
{
    FakeScheduler s;
    auto& d = Debouncer::instance();
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i) {
        d.call(QStringLiteral("t1"), std::function<void()>([&ran, i] { ran.push_back(i); }));
        s.advance(100ms);
    }
    // The last call came at 200 ms and the loop ended at 300. With the default quiet period of 600
    // ms it is due at 800, and this stops at 799.
    s.advance(499ms);
    EXPECT_TRUE(ran.empty());
    s.advance(1ms);
    EXPECT_EQ(ran, (std::vector<int>{3}));
    EXPECT_FALSE(d.isPending(QStringLiteral("t1")));
}

TEST(Debouncer, CancelAndTagsAreIndependent)
{
    FakeScheduler s;
    auto& d = Debouncer::instance();
    int a = 0, b = 0;
    d.call(QStringLiteral("a"), std::function<void()>([&] { ++a; }));
    d.call(QStringLiteral("b"), std::function<void()>([&] { ++b; }), 100ms);
    d.cancel(QStringLiteral("a"));
    s.advance(1000ms);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // A cancelled tag can be used again and waits the full 600 ms anew.
    d.call(QStringLiteral("a"), std::function<void()>([&] { ++a; }));
    s.advance(599ms);
    EXPECT_EQ(a, 0);
    s.advance(1ms);
    EXPECT_EQ(a, 1);
}

TEST(Debouncer, FailuresAreLoggedOnceAndTheTagStaysUsable)
{
    FakeScheduler s;
    ScopedLogCapture log;
    auto& d = Debouncer::instance();
    d.call(QStringLiteral("boom"), std::function<void()>([] { throw std::runtime_error("bad"); }));
    s.advance(600ms);
    // The coroutine form fails only after it has been suspended, 10 ms into its run, hence the 610
    // ms below.
    d.call(QStringLiteral("boom"), std::function<QCoro::Task<void>()>([]() -> QCoro::Task<void> {
        co_await delay(10ms);
        throw std::runtime_error("later");
    }));
    s.advance(610ms);
    EXPECT_EQ(log.count(QStringLiteral("Scheduled task boom failed: bad")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Scheduled task boom failed: later")), 1);
    int ok = 0;
    d.call(QStringLiteral("boom"), std::function<void()>([&] { ++ok; }));
    s.advance(600ms);
    EXPECT_EQ(ok, 1);
}

TEST(Throttler, FireRunsAtTheStartOtherwiseAtTheEnd)
{
    FakeScheduler s;
    auto& t = Throttler::instance();
    std::vector<int> ran;
    // False means that the call opened a window, true that it fell into an open one and was
    // dropped.
    EXPECT_FALSE(t.call(QStringLiteral("f"), std::function<void()>([&] { ran.push_back(1); }), 3000ms, true));
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_TRUE(t.call(QStringLiteral("f"), std::function<void()>([&] { ran.push_back(2); }), 3000ms, true));
    s.advance(3000ms);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_FALSE(t.isOpen(QStringLiteral("f")));

    ran.clear();
    // Without the last argument the function waits for the end of the window. The first call is
    // the one that runs, unlike in the Debouncer, where the last one wins.
    EXPECT_FALSE(t.call(QStringLiteral("e"), std::function<void()>([&] { ran.push_back(1); }), 300ms));
    EXPECT_TRUE(t.call(QStringLiteral("e"), std::function<void()>([&] { ran.push_back(2); }), 300ms));
    s.advance(299ms);
    EXPECT_TRUE(ran.empty());
    s.advance(1ms);
    EXPECT_EQ(ran, (std::vector<int>{1}));
}

// The window closes only after its trailing call has run: a call of the same tag from inside
// that function still falls within the window and is dropped.
TEST(Throttler, TrailingCallRunsBeforeItsWindowCloses)
{
    FakeScheduler s;
    auto& t = Throttler::instance();
    const QString tag = QStringLiteral("trailing");
    std::vector<int> ran;
    // Stays empty if the trailing function never ran, which a plain bool could not tell from
    // false.
    std::optional<bool> innerDropped;
    EXPECT_FALSE(t.call(tag, std::function<void()>([&] {
        ran.push_back(1);
        innerDropped = t.call(tag, std::function<void()>([&] { ran.push_back(2); }), 300ms);
    }), 300ms));
    s.advance(300ms);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(innerDropped, true);
    EXPECT_FALSE(t.isOpen(tag));
    // Would bring out the inner function if it had been put off instead of dropped.
    s.advance(1000ms);
    EXPECT_EQ(ran, (std::vector<int>{1}));
}

namespace {
// Handles events while it waits, so that work posted to this thread can run. After five seconds of
// real time it returns without failing, and the checks that follow must show the fault.
void waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

TEST(LatestCompute, InputsDuringARunCollapseIntoTheNewest)
{
    std::binary_semaphore gate(0);
    std::vector<int> computed;
    std::mutex m;
    std::vector<int> delivered;
    LatestCompute<int, int> lc(
        [&](int x) {
            // Blocks the computing thread, not the test, which still has to call run twice and
            // release the gate.
            if (x == 1)
                gate.acquire(); // hold the first run until y and z arrived
            std::lock_guard lock(m);
            computed.push_back(x);
            return x * 10;
        },
        [&](int r) { delivered.push_back(r); });
    lc.run(1);
    lc.run(2);
    lc.run(3);
    gate.release();
    waitUntil([&] { return !lc.isRunning(); });
    // 2 was replaced by 3 before it could start. The result 10 of the first run is withheld
    // because a newer input was waiting.
    EXPECT_EQ(computed, (std::vector<int>{1, 3}));
    EXPECT_EQ(delivered, (std::vector<int>{30}));
}

TEST(LatestCompute, CancelDropsTheRunningResult)
{
    std::binary_semaphore gate(0);
    std::vector<int> delivered;
    LatestCompute<int, int> lc(
        [&](int x) {
            // Only the first input waits: the gate is released once, so a second wait would never
            // end.
            if (x == 1)
                gate.acquire();
            return x;
        },
        [&](int r) { delivered.push_back(r); });
    lc.run(1);
    // Comes before the release, so the run cannot have finished yet and its result is sure to be
    // the one dropped.
    lc.cancel();
    gate.release();
    waitUntil([&] { return !lc.isRunning(); });
    EXPECT_TRUE(delivered.empty());
    lc.run(2);
    waitUntil([&] { return !delivered.empty(); });
    EXPECT_EQ(delivered, (std::vector<int>{2}));
}

TEST(Retry, StopsAfterThreeAttemptsWithTwoPauses)
{
    FakeScheduler s;
    int attempts = 0;
    std::optional<int> result;
    // The coroutine uses the captures of this lambda after each pause, so run must stay alive
    // until it has finished.
    auto run = [&]() -> QCoro::Task<void> {
        // The condition asks for another attempt whatever the value, so only the limit ends the
        // loop. Attempts come at 0, 200 and 400 ms, and the value of the last one is returned even
        // though it was not accepted.
        result = co_await retry<int>([&]() -> QCoro::Task<int> { co_return ++attempts; },
                                     [](const int&) { return true; });
    };
    auto t = run();
    EXPECT_EQ(attempts, 1);
    s.advance(200ms);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(result);
    s.advance(200ms);
    EXPECT_EQ(result, 3);
}
