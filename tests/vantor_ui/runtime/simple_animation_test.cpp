/*
 * Steps animations and springs through 10 ms frames by hand, so the time behind each compared
 * value is known exactly. Two tests pump frames and compare against a curve or a spring
 * simulation; the third turns motion off and expects values to land with no frame pumped. From
 * rest, the first frame only marks time zero, so n frames cover n − 1 intervals.
 */
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/runtime/simple_animation.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

using namespace std::chrono_literals;

class SimpleAnimationTest : public ::testing::Test {
protected:
    kolven::runtime::FakeScheduler scheduler;
    ManualFrameDriver frames{Duration(10ms)};
};

TEST_F(SimpleAnimationTest, RunsFromToAndReportsEveryFrame)
{
    SimpleAnimation a;
    int updates = 0;
    a.start([&] { ++updates; }, 10.0, 20.0, 100ms, Curves::easeOut());
    EXPECT_TRUE(a.animating());
    EXPECT_EQ(a.value(-1.0), 10.0);
    // Six frames cover 50 of the 100 ms, hence the curve at 0.5; five more bring the updates to
    // 11.
    frames.pumpFrames(6);
    EXPECT_NEAR(a.value(-1.0), 10.0 + 10.0 * Curves::easeOut()->transform(0.5), 1e-12);
    EXPECT_EQ(frames.pumpUntilIdle(), 5);
    EXPECT_FALSE(a.animating());
    EXPECT_EQ(a.value(), 20.0);
    // The argument is a fallback, returned once nothing is running.
    EXPECT_EQ(a.value(-1.0), -1.0);
    EXPECT_EQ(updates, 11);

    a.change(0.0, 50ms);
    frames.pumpFrames(3);
    // 20 of the 50 ms have passed, linearly as no curve is given: 12.
    EXPECT_DOUBLE_EQ(a.value(), 20.0 - 20.0 * 0.4);
}

TEST_F(SimpleAnimationTest, MotionOffLandsAtOnce)
{
    ScopedMotionPolicy off(false);
    SimpleAnimation a;
    int updates = 0;
    a.start([&] { ++updates; }, 0.0, 1.0, 300ms);
    EXPECT_FALSE(a.animating());
    EXPECT_EQ(a.value(), 1.0);
    EXPECT_EQ(updates, 1);

    SpringValue s(0.0);
    s.springTo(5.0, dropletSpring());
    EXPECT_EQ(s.value(), 5.0);
    EXPECT_FALSE(s.isAnimating());
}

TEST_F(SimpleAnimationTest, SpringRetargetsFromCurrentMotion)
{
    const auto spring = SpringDescription::withDurationAndBounce(300ms, 0.2);
    SpringValue s(0.0);
    s.springTo(1.0, spring);
    frames.pumpFrames(8);
    const double before = s.value();
    const double speed = s.velocity();
    ASSERT_GT(speed, 0.0);

    s.springTo(1.0, spring); // same target: keeps going undisturbed
    frames.pump();
    const double continued = s.value();
    const double continuedSpeed = s.velocity();
    EXPECT_GT(continued, before);

    // The new motion starts where the old one was, with its velocity: one frame later the value
    // has carried on in the old direction instead of jumping towards the new target.
    s.springTo(-1.0, spring);
    frames.pump();
    // A running spring loses no frame when retargeted, so one pump is a full 0.01 s.
    EXPECT_DOUBLE_EQ(s.value(), SpringSimulation(spring, continued, -1.0, continuedSpeed).x(0.01));
    EXPECT_GT(s.value(), continued);
    const int settleFrames = frames.pumpUntilIdle();
    EXPECT_GT(settleFrames, 10);
    EXPECT_EQ(s.value(), -1.0);
    EXPECT_EQ(s.velocity(), 0.0);
    EXPECT_FALSE(s.isAnimating());
}

} // namespace
} // namespace vantor_ui
