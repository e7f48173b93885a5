/*
 * Checks the spring mathematics without any frame clock, by evaluating simulations directly at
 * chosen times in seconds. A table of springs covers the three damping regimes and is tested
 * against the differential equation itself, while one underdamped spring is compared with a
 * formula worked out by hand. The remaining tests cover how duration and bounce become stiffness
 * and damping, when a spring counts as settled, and how a spring is bent into a curve from 0 to 1.
 */
#include "vantor_ui/runtime/spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantor_ui {
namespace {

struct SpringCase {
    const char* name;
    SpringDescription spring;
    SpringType type;
    double start, end, velocity;
};

// The damping ratios run from 0.3 to 2.5, with both ways of describing a spring. Non-zero starting
// velocities matter because a spring released from rest would not show an error in the velocity
// term.
const SpringCase kSprings[] = {
    {"under", SpringDescription::withDampingRatio(1.0, 200.0, 0.3), SpringType::underDamped, 0.0, 1.0, 0.0},
    {"under fling", SpringDescription::withDurationAndBounce(std::chrono::milliseconds(416), 0.5),
     SpringType::underDamped, 1.0, 0.0, -8.0},
    {"critical", SpringDescription::withDurationAndBounce(std::chrono::milliseconds(300), 0.0),
     SpringType::criticallyDamped, 0.0, 1.0, 9.0},
    {"over", SpringDescription::withDampingRatio(2.0, 150.0, 2.5), SpringType::overDamped, -3.0, 2.0, 4.0},
    {"negative bounce", SpringDescription::withDurationAndBounce(std::chrono::milliseconds(500), -0.5),
     SpringType::overDamped, 0.0, 1.0, 0.0},
};

// The closed form must meet its initial conditions and m x'' + c x' + k (x - end) = 0.
TEST(SpringTest, EveryRegimeSolvesTheSpringEquation)
{
    for (const SpringCase& c : kSprings) {
        const SpringSimulation sim(c.spring, c.start, c.end, c.velocity);
        EXPECT_EQ(sim.type(), c.type) << c.name;
        EXPECT_NEAR(sim.x(0.0), c.start, 1e-12) << c.name;
        EXPECT_NEAR(sim.dx(0.0), c.velocity, 1e-9) << c.name;
        // Central differences have an error that shrinks with h², yet a much smaller h would let
        // rounding dominate the division by 2h.
        const double h = 1e-4;
        for (double t : {0.01, 0.05, 0.1, 0.3, 0.7}) {
            const double slope = (sim.x(t + h) - sim.x(t - h)) / (2 * h);
            EXPECT_NEAR(sim.dx(t), slope, 1e-5) << c.name << " t " << t;
            const double accel = (sim.dx(t + h) - sim.dx(t - h)) / (2 * h);
            const double residual =
                c.spring.mass * accel + c.spring.damping * sim.dx(t) + c.spring.stiffness * (sim.x(t) - c.end);
            // The residual is a force, so its bound scales with stiffness: it amounts to a
            // displacement error of 0.001 for each spring.
            EXPECT_NEAR(residual, 0.0, 1e-3 * c.spring.stiffness) << c.name << " t " << t;
        }
        EXPECT_NEAR(sim.x(30.0), c.end, 1e-9) << c.name;
    }
}

TEST(SpringTest, UnderdampedClosedForm)
{
    // m = 1, k = 100, c = 4: w = sqrt(400 - 16) / 2, r = -2.
    const SpringSimulation sim(SpringDescription{1.0, 100.0, 4.0}, 0.0, 1.0, 0.0);
    // w is about 9.798. Starting at rest one unit below the target gives a cosine factor of −1 and
    // a sine factor of (0 − 2) / w.
    const double w = std::sqrt(384.0) / 2.0;
    for (double t : {0.05, 0.2, 0.5}) {
        const double expected = 1.0 + std::exp(-2.0 * t) * (-std::cos(w * t) + (-2.0 / w) * std::sin(w * t));
        EXPECT_NEAR(sim.x(t), expected, 1e-12);
    }
}

TEST(SpringTest, DurationAndBounceForm)
{
    const auto s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(300), 0.0);
    // With mass 1, stiffness is (2π / 0.3)² = 20.944² and critical damping is 2 × 20.944. Below,
    // bounce 0.5 gives the ratio 1 − 0.5, and −0.5 gives 1 / (1 − 0.5) = 2.
    EXPECT_NEAR(s.stiffness, 438.649, 1e-3);
    EXPECT_NEAR(s.damping, 41.888, 1e-3);
    EXPECT_DOUBLE_EQ(s.mass, 1.0);
    EXPECT_NEAR(SpringDescription::withDurationAndBounce(std::chrono::milliseconds(416), 0.5).dampingRatio(), 0.5, 1e-12);
    EXPECT_NEAR(SpringDescription::withDurationAndBounce(std::chrono::milliseconds(500), -0.5).dampingRatio(), 2.0,
                1e-12);
    EXPECT_NEAR(dropletSpring().dampingRatio(), 0.8, 1e-12);
}

TEST(SpringTest, ToleranceDecidesDoneAndSnapping)
{
    const auto spring = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(300), 0.0);
    const Tolerance tolerance{0.001, 0.001, 0.01};
    // Known settling time of this spring pushed at velocity 9.
    EXPECT_EQ(settlingTime(spring, 9.0, tolerance), std::chrono::milliseconds(449));

    const SpringSimulation loose(spring, 0.0, 1.0, 9.0, tolerance);
    const SpringSimulation snapping(spring, 0.0, 1.0, 9.0, tolerance, true);
    // Settling is reported from 449 ms on, matching the time above. After that only the snapping
    // simulation lands exactly on the target; the other keeps its tiny remainder, though both head
    // for the same final value.
    EXPECT_FALSE(loose.isDone(0.448));
    EXPECT_TRUE(loose.isDone(0.449));
    EXPECT_NE(loose.x(0.5), 1.0);
    EXPECT_EQ(snapping.x(0.5), 1.0);
    EXPECT_EQ(snapping.dx(0.5), 0.0);
    EXPECT_EQ(loose.finalValue(), 1.0);
}

TEST(SpringTest, SpringCurveEndsExactlyAtOne)
{
    const SpringDescription springs[] = {dropletSpring(), SpringDescription{1.0, 300.0, 30.0},
                                         SpringDescription{1.0, 522.9, 38.87},
                                         SpringDescription::withDurationAndBounce(std::chrono::milliseconds(350), 0.55)};
    for (const auto& s : springs) {
        for (double d : {0.45, 0.405, 0.65}) {
            const SpringCurve curve(s, d);
            EXPECT_EQ(curve.transform(0.0), 0.0);
            EXPECT_EQ(curve.transform(1.0), 1.0);
            const SpringSimulation sim(s, 0.0, 1.0, 0.0);
            // At time d the spring has not quite arrived. The curve spreads that remainder
            // linearly over its length, so it reaches exactly 1 without a jump, which the check
            // just before the end confirms.
            const double residual = 1.0 - sim.x(d);
            EXPECT_NEAR(curve.transform(0.4), sim.x(d * 0.4) + residual * 0.4, 1e-12);
            EXPECT_NEAR(curve.transform(0.999999), 1.0, 1e-4);
        }
    }
    // A bouncy spring keeps its overshoot.
    const SpringCurve bouncy(SpringDescription::withDurationAndBounce(std::chrono::milliseconds(350), 0.55), 0.65);
    double peak = 0.0;
    for (int i = 1; i < 100; ++i)
        peak = std::max(peak, bouncy.transform(i / 100.0));
    EXPECT_GT(peak, 1.05);
}

} // namespace
} // namespace vantor_ui
