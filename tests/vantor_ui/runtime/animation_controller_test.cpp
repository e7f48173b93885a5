/*
 * Steps animation controllers, and the animations derived from them, through hand-pumped frames
 * and checks values, statuses and the futures of their runs. The first frame of a run ticks at
 * elapsed 0, so with 10 ms frames a run of d ms takes d / 10 + 1 frames, and the expected frame
 * counts rest on that. Waiters added with whenDone are told through microtasks, so those tests
 * drain the fake scheduler before they look at what was heard.
 */
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/frame_clock.h"

#include "platform/runtime/fake_scheduler.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <vector>

namespace vantor_ui {
namespace {

using namespace std::chrono_literals;

class ControllerTest : public ::testing::Test {
protected:
    // Declared before the frame driver, so it is built first and still exists while the driver is
    // destroyed.
    kolven::runtime::FakeScheduler scheduler;
    // Each pump moves frame time on by 10 ms, the step behind the frame counts in these tests.
    ManualFrameDriver frames{Duration(10ms)};
};

TEST_F(ControllerTest, ForwardEndsAtTheExpectedFrame)
{
    AnimationController c(300ms);
    std::vector<AnimationStatus> statuses;
    QObject::connect(&c, &Animation::statusChanged, [&](AnimationStatus s) { statuses.push_back(s); });
    std::vector<double> values;
    QObject::connect(&c, &Animation::valueChanged, [&] { values.push_back(c.value()); });

    TickerFuture done = c.forward();
    EXPECT_EQ(c.status(), AnimationStatus::forward);
    // Frame 1 ticks at elapsed 0, frame k at (k - 1) * 10 ms: 300 ms is reached on frame 31.
    EXPECT_EQ(frames.pumpUntilIdle(), 31);
    ASSERT_EQ(values.size(), 31u);
    EXPECT_EQ(values.front(), 0.0);
    // Index 15 is frame 16, at 150 of 300 ms, so the value is half way.
    EXPECT_DOUBLE_EQ(values[15], 0.5);
    EXPECT_EQ(values.back(), 1.0);
    EXPECT_EQ(c.status(), AnimationStatus::completed);
    EXPECT_EQ(statuses, (std::vector{AnimationStatus::forward, AnimationStatus::completed}));
    EXPECT_TRUE(done.isCompleted());
    EXPECT_FALSE(frames.interval() == Duration::zero());
}

TEST_F(ControllerTest, CurvesReverseDurationAndPartialRuns)
{
    AnimationController c(200ms);
    c.setReverseDuration(Duration(100ms));
    c.animateTo(1.0, Duration(200ms), Curves::easeIn());
    for (int frame = 0; frame < 21; ++frame) {
        frames.pump();
        // Pump 0 ticks at elapsed 0 and pump 20 at 200 ms, so t goes 0, 0.05 and so on up to 1.0,
        // and 21 pumps are needed to complete the run.
        const double t = std::min(1.0, frame * 10.0 / 200.0);
        EXPECT_NEAR(c.value(), Curves::easeIn()->transform(t), 1e-12) << frame;
    }
    EXPECT_TRUE(c.isCompleted());

    c.reverse();
    EXPECT_EQ(frames.pumpUntilIdle(), 11); // the reverse duration
    EXPECT_TRUE(c.isDismissed());

    // Half the distance takes half the duration.
    c.setValue(0.5);
    // Half of the 200 ms forward duration is 100 ms: ten steps and the frame at elapsed 0.
    c.forward();
    EXPECT_EQ(frames.pumpUntilIdle(), 11);
    EXPECT_EQ(c.value(), 1.0);
}

// Whoever waits on a run hears its end in the order they began to wait; one that ended meanwhile
// hears nothing, and one may drop the last copy of the run.
TEST_F(ControllerTest, ARunsEndReachesTheLivingWaitersInOrder)
{
    AnimationController c(30ms);
    std::vector<QString> heard;
    auto gone = std::make_unique<QObject>();
    QObject stays;
    // Held through a pointer so that a waiter can destroy it from inside its own callback.
    auto run = std::make_unique<TickerFuture>(c.forward());
    run->whenDone(&stays, [&](bool completed) { heard.push_back(completed ? "first" : "first canceled"); });
    run->whenDone(gone.get(), [&](bool) { heard.push_back("gone"); });
    run->whenDone(&stays, [&](bool) {
        heard.push_back("second");
        // Drops the test's handle while the waiters are still being told; the third must be heard
        // all the same.
        run.reset();
    });
    run->whenDone(&stays, [&](bool) { heard.push_back("third"); });
    // The waiter dies before the run ends, so its callback must be skipped without upsetting the
    // order of the others.
    gone.reset();
    frames.pumpUntilIdle();
    scheduler.drainMicrotasks();
    EXPECT_EQ(heard, (std::vector<QString>{"first", "second", "third"}));

    // An ended run tells a late waiter at once, as a microtask; an ended waiter hears nothing.
    const TickerFuture ended = TickerFuture::completed();
    auto late = std::make_unique<QObject>();
    ended.whenDone(&stays, [&](bool completed) { heard.push_back(completed ? "late" : "late canceled"); });
    ended.whenDone(late.get(), [&](bool) { heard.push_back("late gone"); });
    late.reset();
    // Still three: the late notice is queued, not delivered inside whenDone.
    EXPECT_EQ(heard.size(), 3u);
    scheduler.drainMicrotasks();
    EXPECT_EQ(heard.back(), "late");
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(ControllerTest, StopCancelsAndSetValueFollowsPosition)
{
    AnimationController c(100ms);
    // Starts as true, so the check for false can pass only if the callback wrote it.
    bool outcome = true;
    bool heard = false;
    // The returned future is a temporary, gone at the end of this statement. The waiter must be
    // told even so.
    c.forward().whenDone(&c, [&](bool completed) {
        heard = true;
        outcome = completed;
    });
    // Three frames reach 20 of 100 ms, so stop() cuts the run short and the waiter gets false.
    frames.pumpFrames(3);
    c.stop();
    scheduler.drainMicrotasks();
    EXPECT_TRUE(heard);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(c.isRunning());
    EXPECT_EQ(c.status(), AnimationStatus::forward); // stopped part way
    EXPECT_FALSE(FrameClock::instance().hasScheduledFrame());

    // Setting the value also sets the status by position: the upper end gives completed. The -3.0
    // below is clamped to 0.0, the lower end, and gives dismissed.
    c.setValue(1.0);
    EXPECT_EQ(c.status(), AnimationStatus::completed);
    c.setValue(-3.0);
    EXPECT_EQ(c.value(), 0.0);
    EXPECT_EQ(c.status(), AnimationStatus::dismissed);
}

TEST_F(ControllerTest, AwaitingARunResumesWhenItEnds)
{
    AnimationController c(50ms);
    std::optional<bool> result;
    // References as parameters: the frame keeps those, while captures live in the lambda object,
    // a temporary gone before the run ends.
    auto task = [](AnimationController& controller, std::optional<bool>& out) -> QCoro::Task<void> {
        // A QCoro task starts at once, so the run has begun when the lambda returns. The coroutine
        // is suspended here and writes out only when the run ends, which is why result is still
        // empty before the frames are pumped.
        out = co_await controller.forward();
    }(c, result);
    EXPECT_FALSE(result.has_value());
    frames.pumpUntilIdle();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
}

TEST_F(ControllerTest, MotionOffMakesEveryRunInstant)
{
    // The policy lasts as long as this object, so the whole test runs with motion off.
    ScopedMotionPolicy off(false);
    EXPECT_EQ(motionDuration(300ms), Duration::zero());
    AnimationController c(300ms);
    std::vector<AnimationStatus> statuses;
    QObject::connect(&c, &Animation::statusChanged, [&](AnimationStatus s) { statuses.push_back(s); });
    EXPECT_TRUE(c.forward().isCompleted());
    EXPECT_EQ(c.value(), 1.0);
    // The forward status is never sent: an instant run goes straight to its end and reports that
    // alone.
    EXPECT_EQ(statuses, (std::vector{AnimationStatus::completed}));
    EXPECT_FALSE(FrameClock::instance().hasScheduledFrame());

    c.animateBack(0.25, Duration(1s));
    EXPECT_EQ(c.value(), 0.25);
    // The status is dismissed although 0.25 is not the lower end; here the direction of the run
    // decides it, not the position.
    EXPECT_EQ(c.status(), AnimationStatus::dismissed);

    const auto spring = SpringDescription::withDurationAndBounce(400ms, 0.3);
    // The spring starts at 0.25, where the last run left the value, and ends at 0.8. The value
    // lands on that end without a single frame.
    EXPECT_TRUE(c.animateWith(std::make_shared<SpringSimulation>(spring, 0.25, 0.8, 0.0)).isCompleted());
    EXPECT_EQ(c.value(), 0.8);
    EXPECT_EQ(frames.pumpUntilIdle(), 0);
}

TEST(MotionPolicyTest, DurationsPassThroughWhenOn)
{
    ScopedMotionPolicy on(true);
    EXPECT_EQ(motionDuration(300ms), Duration(300ms));
}

TEST_F(ControllerTest, SpringRunsClampedOrUnbounded)
{
    const auto bouncy = SpringDescription::withDurationAndBounce(300ms, 0.6);
    AnimationController bounded(Duration::zero());
    auto unbounded = AnimationController::unbounded();
    // Both runs use the same spring from 0 to 1, so a difference between the two peaks comes from
    // the bounds alone.
    bounded.animateWith(std::make_shared<SpringSimulation>(bouncy, 0.0, 1.0, 0.0));
    unbounded->animateWith(std::make_shared<SpringSimulation>(bouncy, 0.0, 1.0, 0.0));
    double boundedPeak = 0.0;
    double unboundedPeak = 0.0;
    double peakVelocity = 0.0;
    int frameCount = 0;
    // The cap ends the loop if the springs do not come to rest, and the check after it then fails
    // instead of the test hanging.
    while (FrameClock::instance().hasScheduledFrame() && frameCount < 1000) {
        frames.pump();
        ++frameCount;
        boundedPeak = std::max(boundedPeak, bounded.value());
        unboundedPeak = std::max(unboundedPeak, unbounded->value());
        peakVelocity = std::max(peakVelocity, unbounded->velocity());
    }
    EXPECT_LT(frameCount, 1000);
    // The bounded value is clamped at exactly 1.0, while the unbounded one overshoots past 1.1
    // before it settles.
    EXPECT_EQ(boundedPeak, 1.0);
    EXPECT_GT(unboundedPeak, 1.1);
    EXPECT_GT(peakVelocity, 1.0);
    EXPECT_TRUE(bounded.isCompleted());
    EXPECT_NEAR(unbounded->value(), 1.0, 1e-3);
    EXPECT_EQ(unbounded->velocity(), 0.0); // idle
}

TEST_F(ControllerTest, MutedTickerKeepsTimeRunning)
{
    AnimationController c(100ms);
    c.forward();
    frames.pumpFrames(3); // elapsed 20 ms
    EXPECT_DOUBLE_EQ(c.value(), 0.2);
    c.setTickerMuted(true);
    // Muting freezes the value but not the clock. These four frames bring elapsed time to 60 ms
    // unseen, so the first frame after unmuting jumps from 0.2 to 0.7 rather than going on from
    // 0.3.
    frames.pumpFrames(4);
    EXPECT_DOUBLE_EQ(c.value(), 0.2);
    c.setTickerMuted(false);
    frames.pump(); // 70 ms after the first tick
    EXPECT_DOUBLE_EQ(c.value(), 0.7);
}

TEST_F(ControllerTest, SlowMotionStretchesTime)
{
    ScopedMotionPolicy slow(true, 2.0);
    AnimationController c(100ms);
    c.forward();
    // A factor of 2 stretches 100 ms to 200 ms: 20 steps of 10 ms and the frame at elapsed 0.
    EXPECT_EQ(frames.pumpUntilIdle(), 21);
}

TEST_F(ControllerTest, RepeatBouncesUntilStopped)
{
    AnimationController c(100ms);
    // With both bounds left unset the run spans 0 to 1, and true makes it go back down instead of
    // starting over.
    c.repeat(std::nullopt, std::nullopt, true);
    frames.pumpFrames(6); // elapsed 50 ms
    EXPECT_DOUBLE_EQ(c.value(), 0.5);
    frames.pumpFrames(10); // elapsed 150 ms: half way back
    EXPECT_NEAR(c.value(), 0.5, 1e-12);
    // The status stays forward on the way back too, so it does not tell which way a bouncing run
    // is heading.
    EXPECT_EQ(c.status(), AnimationStatus::forward);
    frames.pumpFrames(100);
    EXPECT_TRUE(c.isRunning());
    c.stop();
    EXPECT_EQ(frames.pumpUntilIdle(), 0);
}

TEST_F(ControllerTest, DerivedAnimations)
{
    AnimationController c(100ms);
    // The first curve serves forward runs, the second reverse ones.
    CurvedAnimation curved(&c, Curves::easeIn(), Curves::easeOut());
    ReverseAnimation reversed(&c);
    int curvedChanges = 0;
    QObject::connect(&curved, &Animation::valueChanged, [&] { ++curvedChanges; });
    c.forward();
    frames.pumpFrames(6);
    EXPECT_NEAR(curved.value(), Curves::easeIn()->transform(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(reversed.value(), 0.5);
    // The reversed view flips direction as well as value, so it reports reverse while the
    // controller runs forward.
    EXPECT_EQ(reversed.status(), AnimationStatus::reverse);
    // Reversing mid-run keeps the curve the run started with, so the value does not jump.
    c.reverse();
    frames.pump();
    EXPECT_NEAR(curved.value(), Curves::easeIn()->transform(c.value()), 1e-12);
    frames.pumpUntilIdle();
    // Starting at 1.0 puts the controller at its end, so the reverse that follows begins a new run
    // instead of turning one round, and the reverse curve applies.
    c.forward(1.0);
    c.reverse();
    frames.pumpFrames(3);
    EXPECT_NEAR(curved.value(), Curves::easeOut()->transform(c.value()), 1e-12);
    EXPECT_GT(curvedChanges, 6);
    EXPECT_EQ(ConstantAnimation::alwaysComplete()->value(), 1.0);
    EXPECT_TRUE(ConstantAnimation::alwaysDismissed()->isDismissed());
}

} // namespace
} // namespace vantor_ui
