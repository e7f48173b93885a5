/*
 * Checks the easing curves and tween sequences against values worked out separately: the named
 * cubics against points on their own Bézier, the rest against closed forms or hand-worked inputs.
 * The Bézier is walked by its parameter, which yields matching x and y directly, so the test needs
 * no solver to know what a curve should return.
 */
#include "vantor_ui/runtime/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantor_ui {
namespace {

// A curve and its two inner control points, (a, b) and (c, d); the outer points are fixed at (0,
// 0) and (1, 1).
struct NamedCubic {
    const char* name;
    // The accessor, not the curve, so that nothing is fetched while the table is being
    // initialised.
    const CurveRef& (*curve)();
    double a, b, c, d;
};

// The x values a and c stay within 0 to 1 in each row, which keeps x(s) from turning back, so each
// x has one y. The y values may leave that range, as in the two Back rows.
const NamedCubic kCubics[] = {
    {"easeIn", Curves::easeIn, 0.42, 0.0, 1.0, 1.0},
    {"easeOut", Curves::easeOut, 0.0, 0.0, 0.58, 1.0},
    {"easeInOut", Curves::easeInOut, 0.42, 0.0, 0.58, 1.0},
    {"easeInOutCubic", Curves::easeInOutCubic, 0.645, 0.045, 0.355, 1.0},
    {"easeOutCubic", Curves::easeOutCubic, 0.215, 0.61, 0.355, 1.0},
    {"easeInBack", Curves::easeInBack, 0.6, -0.28, 0.735, 0.045},
    {"easeOutBack", Curves::easeOutBack, 0.175, 0.885, 0.32, 1.275},
    {"fastOutSlowIn", Curves::fastOutSlowIn, 0.4, 0.0, 0.2, 1.0},
    {"emphasizedDecelerate", Curves::emphasizedDecelerate, 0.05, 0.7, 0.1, 1.0},
    {"legacyDecelerate", Curves::legacyDecelerate, 0.0, 0.0, 0.2, 1.0},
    {"legacyAccelerate", Curves::legacyAccelerate, 0.4, 0.0, 1.0, 1.0},
    {"steepDecelerate", Curves::steepDecelerate, 0.0, 0.0, 0.0, 1.0},
};

double bezier(double p1, double p2, double s)
{
    const double u = 1.0 - s;
    return 3 * p1 * u * u * s + 3 * p2 * u * s * s + s * s * s;
}

// For every parameter s the point (x(s), y(s)) lies on the Bézier: the curve must give y at x.
TEST(CurvesTest, NamedCubicsFollowTheirBezier)
{
    for (const NamedCubic& c : kCubics) {
        const CurveRef& curve = c.curve();
        EXPECT_EQ(curve->transform(0.0), 0.0) << c.name;
        EXPECT_EQ(curve->transform(1.0), 1.0) << c.name;
        for (int i = 1; i < 40; ++i) {
            const double s = i / 40.0;
            const double x = bezier(c.a, c.c, s);
            const double y = bezier(c.b, c.d, s);
            EXPECT_NEAR(curve->transform(x), y, 1e-6) << c.name << " at s " << s;
        }
    }
    EXPECT_EQ(Curves::legacy(), Curves::fastOutSlowIn());
}

TEST(CurvesTest, BackCurvesLeaveTheUnitRange)
{
    double low = 1.0;
    double high = 0.0;
    for (int i = 1; i < 100; ++i) {
        low = std::min(low, Curves::easeInBack()->transform(i / 100.0));
        high = std::max(high, Curves::easeOutBack()->transform(i / 100.0));
    }
    EXPECT_LT(low, -0.05);
    EXPECT_GT(high, 1.05);
}

TEST(CurvesTest, ElasticOutClosedForm)
{
    const ElasticOutCurve elastic(0.4);
    for (double t : {0.1, 0.25, 0.5, 0.9}) {
        const double expected = std::pow(2.0, -10.0 * t) * std::sin((t - 0.1) * 2.0 * std::numbers::pi / 0.4) + 1.0;
        EXPECT_NEAR(elastic.transform(t), expected, 1e-12);
    }
    // The formula itself gives about 1.00098 at t = 1, since the sine is 1 there and 2^-10 is left
    // over. An exact 1.0 therefore needs the end pinned.
    EXPECT_EQ(elastic.transform(1.0), 1.0);
    EXPECT_NEAR(Curves::decelerate()->transform(0.5), 0.75, 1e-12);
}

TEST(CurvesTest, IntervalFlippedAndThreshold)
{
    const Interval interval(0.25, 0.75, Curves::easeIn());
    EXPECT_EQ(interval.transform(0.1), 0.0);
    EXPECT_EQ(interval.transform(0.25), 0.0);
    EXPECT_EQ(interval.transform(0.8), 1.0);
    // 0.5 lies midway between 0.25 and 0.75, so the inner curve is asked for its own 0.5.
    EXPECT_NEAR(interval.transform(0.5), Curves::easeIn()->transform(0.5), 1e-12);
    const Interval linear(0.5, 1.0);
    EXPECT_DOUBLE_EQ(linear.transform(0.75), 0.5);
    // With no width there is nothing to divide by, so the interval acts as a step at 0.5.
    const Interval empty(0.5, 0.5);
    EXPECT_EQ(empty.transform(0.4), 0.0);
    EXPECT_EQ(empty.transform(0.6), 1.0);

    const FlippedCurve flipped(Curves::easeIn());
    EXPECT_NEAR(flipped.transform(0.3), 1.0 - Curves::easeIn()->transform(0.7), 1e-12);

    const Threshold threshold(0.6);
    EXPECT_EQ(threshold.transform(0.59), 0.0);
    EXPECT_EQ(threshold.transform(0.6), 1.0);
}

TEST(CurvesTest, TweenSequenceSplitsByWeight)
{
    // The weights 1, 2, 1 add up to 4, so the items cover 0 to 0.25, 0.25 to 0.75 and 0.75 to 1.
    // At 0.5 the second is half done, giving 1.1; at 0.875 the third is, with its curve applied.
    const TweenSequence seq({{Tween{0.0, 1.0, nullptr}, 1.0}, {Tween{1.0, 1.2, nullptr}, 2.0}, {Tween{1.2, 0.0, Curves::easeIn()}, 1.0}});
    EXPECT_DOUBLE_EQ(seq.transform(0.0), 0.0);
    EXPECT_DOUBLE_EQ(seq.transform(0.125), 0.5);
    EXPECT_DOUBLE_EQ(seq.transform(0.25), 1.0); // a seam belongs to the next item
    EXPECT_DOUBLE_EQ(seq.transform(0.5), 1.1);
    EXPECT_NEAR(seq.transform(0.875), 1.2 - 1.2 * Curves::easeIn()->transform(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(seq.transform(1.0), 0.0);
}

} // namespace
} // namespace vantor_ui
