#include "vantor_ui/shapes/cubic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui::shapes {
namespace {

// The control distance of a cubic quarter circle of radius 1: 4/3 (√2 − 1).
constexpr double kQuarterCircleK = 0.5522847498307936;

void expectPoint(const Point& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

TEST(CubicTest, LinesSplitsAndBounds)
{
    const Cubic line = Cubic::straightLine(0, 0, 3, 3);
    expectPoint(line.control0(), 1, 1);
    expectPoint(line.control1(), 2, 2);

    const Cubic c(0, 0, 1, 2, 3, 2, 4, 0);
    for (double t : {0.0, 0.25, 0.5, 0.9}) {
        const auto [a, b] = c.split(t);
        expectPoint(a.anchor1(), c.pointOnCurve(t).x, c.pointOnCurve(t).y);
        // Each half traces its part of the curve.
        const Point onA = a.pointOnCurve(0.5), onC = c.pointOnCurve(t * 0.5);
        expectPoint(onA, onC.x, onC.y);
        const Point onB = b.pointOnCurve(0.5), onC2 = c.pointOnCurve(t + (1 - t) * 0.5);
        expectPoint(onB, onC2.x, onC2.y);
    }
    EXPECT_EQ(c.reverse().reverse(), c);
    expectPoint(c.reverse().anchor0(), 4, 0);

    std::array<double, 4> b{};
    c.calculateBounds(b);
    EXPECT_EQ(b, (std::array<double, 4>{0, 0, 4, 2})); // controls included

    const Cubic tiny(1, 1, 50, -50, -50, 50, 1 + 5e-6, 1 - 5e-6);
    EXPECT_TRUE(tiny.zeroLength());
    tiny.calculateBounds(b);
    EXPECT_EQ(b, (std::array<double, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(Cubic(0, 0, 0, 0, 0, 0, 2e-5, 0).zeroLength());

    const Cubic moved = c.transformed([](double x, double y) { return std::pair{x * 2, y + 1}; });
    expectPoint(moved.control1(), 6, 3);
}

TEST(CubicTest, CircularArc)
{
    const Cubic quarter = Cubic::circularArc(0, 0, 1, 0, 0, 1);
    expectPoint(quarter.control0(), 1, kQuarterCircleK);
    expectPoint(quarter.control1(), kQuarterCircleK, 1);
    // The other way round the controls swing the other way.
    const Cubic back = Cubic::circularArc(0, 0, 0, 1, 1, 0);
    expectPoint(back.control0(), kQuarterCircleK, 1);
    // Its middle lies on the circle to within the known error of the cubic quarter (2.7e-4).
    EXPECT_NEAR(quarter.pointOnCurve(0.5).distance(), 1.0, 3e-4);

    // End points about 2° apart (cosine above 0.999): a straight segment.
    const double a = 2.0 * std::acos(-1.0) / 180.0;
    const Cubic nearlyStraight = Cubic::circularArc(0, 0, 1, 0, std::cos(a), std::sin(a));
    EXPECT_EQ(nearlyStraight, Cubic::straightLine(1, 0, std::cos(a), std::sin(a)));
}

TEST(CubicTest, LineIntersection)
{
    const auto hit = lineIntersection({0, 0}, {1, 0}, {2, -1}, {0, 1});
    ASSERT_TRUE(hit);
    expectPoint(*hit, 2, 0);
    EXPECT_FALSE(lineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 0})); // parallel
}

// A square corner at the origin between the sides towards (0, 1) and (1, 0).
TEST(RoundedCornerTest, CircularCornerAndLimitedRoom)
{
    struct Case {
        double radius, room;
        double centre;  // the arc centre lies at (c, c)
        double arcEnd;  // where the arc meets each side
    };
    const Case cases[] = {
        {0.2, 1.0, 0.2, 0.2},
        {0.2, 0.1, 0.1, 0.1}, // half the room: half the radius
    };
    for (const Case& c : cases) {
        RoundedCorner corner({0, 1}, {0, 0}, {1, 0}, {c.radius, 0.0});
        EXPECT_NEAR(corner.expectedRoundCut(), c.radius, 1e-12); // tan(45°) = r / cut
        const std::vector<Cubic> cubics = corner.getCubics(c.room, c.room);
        ASSERT_EQ(cubics.size(), 3u);
        expectPoint(corner.center(), c.centre, c.centre, 1e-12);
        // Smoothing 0: the flanking curves shrink to the circle's touch points.
        EXPECT_TRUE(cubics[0].zeroLength());
        EXPECT_TRUE(cubics[2].zeroLength());
        expectPoint(cubics[1].anchor0(), 0, c.arcEnd, 1e-12);
        expectPoint(cubics[1].anchor1(), c.arcEnd, 0, 1e-12);
        expectPoint(cubics[1].control0(), 0, c.arcEnd - c.arcEnd * kQuarterCircleK, 1e-12);
    }
}

TEST(RoundedCornerTest, FullSmoothingLeavesNoArc)
{
    RoundedCorner corner({0, 1}, {0, 0}, {1, 0}, {0.2, 1.0});
    EXPECT_NEAR(corner.expectedCut(), 0.4, 1e-12);
    const std::vector<Cubic> cubics = corner.getCubics(1.0, 1.0);
    ASSERT_EQ(cubics.size(), 3u);
    expectPoint(cubics[0].anchor0(), 0, 0.4, 1e-12); // the curve starts 2 × cut along the side
    expectPoint(cubics[2].anchor1(), 0.4, 0, 1e-12);
    EXPECT_TRUE(cubics[1].zeroLength()); // the arc has zero sweep
    // Both flanking curves end on the circle, at the bisector.
    const double onCircle = 0.2 - 0.2 / std::sqrt(2.0);
    expectPoint(cubics[0].anchor1(), onCircle, onCircle, 1e-12);
}

TEST(RoundedCornerTest, UnroundedAndDegenerateCorners)
{
    struct Case {
        Point p0, p1, p2;
        CornerRounding rounding;
    };
    const Case cases[] = {
        {{0, 1}, {0, 0}, {1, 0}, {0.0, 0.0}},     // no radius
        {{-1, 0}, {0, 0}, {1, 0}, {0.3, 0.0}},    // a straight run
        {{1, 1e-5}, {0, 0}, {1, 0}, {0.3, 0.0}},  // a needle spike
        {{0, 0}, {0, 0}, {1, 0}, {0.3, 0.0}},     // a side of zero length
    };
    for (const Case& c : cases) {
        RoundedCorner corner(c.p0, c.p1, c.p2, c.rounding);
        const std::vector<Cubic> cubics = corner.getCubics(1.0, 1.0);
        ASSERT_EQ(cubics.size(), 1u);
        EXPECT_TRUE(cubics[0].zeroLength());
        EXPECT_EQ(corner.center(), c.p1);
    }
}

} // namespace
} // namespace vantor_ui::shapes
