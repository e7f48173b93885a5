/*
 * Checks the order of callbacks within a frame, the time from which a ticker counts, and how
 * frames follow the runtime scheduler when no manual driver is in place. The frame clock is one
 * shared instance that outlives each test, so tests of the scheduler-driven frames reset it first,
 * and what a test registers on it must not outlast the locals it captures.
 */
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/runtime/ticker.h"

#include "platform/runtime/fake_scheduler.h"

#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor_ui {
namespace {

using namespace std::chrono_literals;

TEST(FrameClockTest, PhasesRunInOrderAndEndInTheRuntimeAfterFrame)
{
    kolven::runtime::FakeScheduler scheduler;
    ManualFrameDriver frames(Duration(16ms));
    FrameClock& clock = FrameClock::instance();
    std::vector<std::string> order;
    // The callbacks are registered in the reverse of the order they must run in, so the expected
    // order can come only from the phases.
    kolven::runtime::Scheduler::instance().afterFrame([&] { order.push_back("scheduler after frame"); });
    clock.addPostFrameCallback([&] { order.push_back("post"); });
    clock.addEndOfFrameCallback([&] {
        order.push_back("end");
        // Added while its own phase is running, it still runs in this frame and ahead of the
        // post-frame callback.
        clock.addEndOfFrameCallback([&] { order.push_back("end, added during the frame"); });
    });
    const auto persistent = clock.addPersistentFrameCallback([&](Duration) { order.push_back("persistent"); });
    // Declared ahead of the callback that cancels it, because the id is known only after the later
    // call returns.
    FrameClock::CallbackId second = 0;
    clock.scheduleFrameCallback([&](Duration) {
        order.push_back("tick");
        clock.cancelFrameCallback(second);
        // Unlike an end-of-frame callback, a frame callback added during the frame waits for the
        // next one.
        clock.scheduleFrameCallback([&](Duration) { order.push_back("next frame"); });
    });
    second = clock.scheduleFrameCallback([&](Duration) { order.push_back("canceled"); });

    ASSERT_TRUE(clock.hasScheduledFrame());
    frames.pump();
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "persistent", "end", "end, added during the frame", "post",
                                               "scheduler after frame"}));
    order.clear();
    EXPECT_TRUE(clock.hasScheduledFrame());
    frames.pump();
    EXPECT_EQ(order, (std::vector<std::string>{"next frame", "persistent"}));
    // A persistent callback stays until it is removed, and this one refers to a local of the test.
    clock.removePersistentFrameCallback(persistent);
    EXPECT_EQ(frames.pumpUntilIdle(), 0);
}

TEST(FrameClockTest, TickerStartedInsideAFrameCountsFromThatFrame)
{
    kolven::runtime::FakeScheduler scheduler;
    ManualFrameDriver frames(Duration(10ms));
    std::vector<Duration> elapsed;
    Ticker inner([&](Duration e) { elapsed.push_back(e); });
    Ticker outer([&](Duration) {
        // The outer ticker fires on each frame, so the check keeps it from starting a ticker that
        // is already running.
        if (!inner.isActive())
            inner.start();
    });
    outer.start();
    // Frame 1, at time 0, starts the inner ticker, which takes that frame as its zero. It first
    // ticks in frame 2 at 10 ms, then in frame 3 at 20 ms: two ticks, none at 0.
    frames.pumpFrames(3);
    ASSERT_EQ(elapsed.size(), 2u);
    EXPECT_EQ(elapsed[0], Duration(10ms));
    EXPECT_EQ(elapsed[1], Duration(20ms));
    outer.stop();
    inner.stop();
}

// Without a manual driver the frames follow the runtime scheduler, so a fake clock drives them.
TEST(FrameClockTest, ProductionDriverRunsOnTheSchedulerClock)
{
    kolven::runtime::FakeScheduler scheduler;
    FrameClock::instance().resetForTesting();
    AnimationController c(100ms);
    c.forward();
    int steps = 0;
    while (!c.isCompleted() && steps < 100) {
        scheduler.advance(kolven::runtime::Millis(8));
        ++steps;
    }
    EXPECT_TRUE(c.isCompleted());
    EXPECT_GE(steps, 12); // 100 ms of fake time at least
    // Twenty steps are 160 ms, which leaves some room past the 100 ms run for frame timing.
    EXPECT_LE(steps, 20);
    EXPECT_FALSE(FrameClock::instance().hasScheduledFrame());
}

// A later fake clock starts again at 0; frames must not wait for the old clock's time.
TEST(FrameClockTest, ProductionDriverSurvivesANewSchedulerClock)
{
    FrameClock::instance().resetForTesting();
    {
        // The block ends this scheduler's life before the second one is made, while the shared
        // frame clock lives on across both.
        kolven::runtime::FakeScheduler first;
        AnimationController c(50ms);
        c.repeat(); // frames up to 10 s on the first clock
        first.advance(kolven::runtime::Millis(10'000));
        EXPECT_TRUE(c.isRunning());
        c.stop();
    }
    kolven::runtime::FakeScheduler second;
    AnimationController c(50ms);
    c.forward();
    // The new clock gets only to 200 ms, far below the 10,000 ms of the first, so a frame still
    // timed by the old clock would not come.
    second.advance(kolven::runtime::Millis(200));
    EXPECT_TRUE(c.isCompleted());
}

TEST(FrameClockTest, FrameIntervalOfAWidget)
{
    EXPECT_EQ(frameIntervalOf(nullptr), Duration::zero());
    QWidget w;
    const Duration d = frameIntervalOf(&w);
    // A screen may be absent or report no rate, so the interval is checked only when there is a
    // rate.
    if (w.screen() && w.screen()->refreshRate() > 0) {
        // Microseconds per frame, cut to a whole number: 60 Hz gives 16666.
        EXPECT_EQ(d.count(), static_cast<long long>(1'000'000 / w.screen()->refreshRate()));
    }
}

} // namespace
} // namespace vantor_ui
