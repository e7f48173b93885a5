/*
 * Pins the numbers behind the pane shapes against closed forms: corner octants fitted from a
 * table, outline profiles, the light around the rim and the colour matrix. glassOctantFit supplies
 * the exponent and joint that glassSuperellipseOctant builds on, and the corner curves are
 * compared with the single-corner function. A square with its radius at half the side serves as
 * the anchor, because the superellipse is then a true circle.
 */
#include "vantor_ui/glass/glass_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantor_ui {
namespace {

TEST(GlassOctant, FitFollowsTheTableAndExtrapolatesPastIt)
{
    struct Case {
        double ratio;
        double n;
        double k;
    };
    // Rows near ratio 2 lie 0.1 apart, so 2.05 is the mean of two. Past the last row at 5 the
    // values go on linearly: at 7 the exponent is 6.430 + 2 * 1.560 = 9.549.
    const Case cases[] = {
        {1.0, 2.0, 1.13276676},                                   // below the table: first row
        {2.0, 2.0, 1.13276676},
        {2.05, (2.0 + 2.18349805) / 2, (1.13276676 + 1.20311921) / 2}, // halfway between rows
        {5.0, 6.43023796, 2.98020421},
        {7.0, 6.43023796 + 2 * 1.559599389, 2.98020421 + 2 * 0.522807185},
    };
    for (const Case& c : cases) {
        const auto [n, s] = glassOctantFit(c.ratio);
        EXPECT_NEAR(n, c.n, 1e-9) << c.ratio;
        // The fit returns the joint as a fraction of the half side, 1 - 1 / k, not k itself; for k
        // = 1.13276676 that is 0.117.
        EXPECT_NEAR(s, 1.0 - 1.0 / c.k, 1e-9) << c.ratio;
    }
}

TEST(GlassOctant, TinyRadiusIsTheZeroOctant)
{
    // A radius this small counts as none; the all-zero octant is the marker for a square corner.
    EXPECT_EQ(glassSuperellipseOctant(20, 0.001), GlassOctant{});
    for (double v : glassCornerCurve(30, 20, 0.0005))
        EXPECT_EQ(v, 0.0);
}

TEST(GlassOctant, RatioTwoIsACircularQuarter)
{
    // A square whose radius is half its side: x^2 + y^2 = a^2, so the fitted circle is the
    // superellipse itself, centred on the pane's centre.
    const double a = 25;
    const GlassOctant o = glassSuperellipseOctant(a, a);
    EXPECT_DOUBLE_EQ(o.n, 2.0);
    // 0.1172 * 25 = 2.93: the joint sits just beside the vertical axis, and the next check puts it
    // on the circle of radius 25.
    EXPECT_NEAR(o.joint.x(), (1.0 - 1.0 / 1.13276676) * a, 1e-9);
    EXPECT_NEAR(std::hypot(o.joint.x(), o.joint.y()), a, 1e-9);
    EXPECT_NEAR(o.radius, a, 1e-6);
    EXPECT_NEAR(o.center.x(), 0.0, 1e-6);
    EXPECT_NEAR(o.center.y(), 0.0, 1e-6);
}

TEST(GlassOctant, CornerCurvesUseEachCornersHorizontalRadius)
{
    // Twelve values per corner, in the order of the radii given: top left from 0, top right from
    // 12, then 24 and 36.
    const auto curves = liquidGlassCornerCurves(QSizeF(120, 40), AppRadius{20, 0, 10, 20});
    const auto first = glassCornerCurve(60, 20, 20);
    for (int i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(curves[i], first[i]);
        EXPECT_DOUBLE_EQ(curves[12 + i], 0.0); // top right has no radius
        EXPECT_DOUBLE_EQ(curves[36 + i], first[i]);
    }
    EXPECT_DOUBLE_EQ(curves[24], glassCornerCurve(60, 20, 10)[0]);
}

TEST(GlassProfile, CircleIsItsRadiusInEveryDirection)
{
    QPainterPath circle;
    circle.addEllipse(QPointF(50, 50), 40, 40);
    // The allowance of 0.3 leaves room for the profile being measured on a flattened path.
    const GlassProfile profile = liquidGlassProfile(circle, QPointF(50, 50));
    for (int i = 0; i < kGlassProfileSize; ++i)
        EXPECT_NEAR(profile[i], 40.0, 0.3) << i;
}

TEST(GlassProfile, RectangleOffCentreGivesItsSides)
{
    QPainterPath rect;
    rect.addRect(QRectF(0, 0, 100, 40));
    // Sixteen entries make a quarter turn, starting at the right and running clockwise on screen
    // because y grows downwards.
    const GlassProfile profile = liquidGlassProfile(rect, QPointF(50, 20));
    EXPECT_NEAR(profile[0], 50.0, 0.05);  // right
    EXPECT_NEAR(profile[16], 20.0, 0.05); // down (screen y)
    EXPECT_NEAR(profile[32], 50.0, 0.05); // left
    EXPECT_NEAR(profile[48], 20.0, 0.05); // up
}

TEST(GlassRim, TurnsRiseToTheSideAndStopAtARowThatReachesHalfTheHeight)
{
    // Radius 20 on a 200 x 60 pane: the row 1.5 radii down (30) reaches half the height.
    const auto turns = glassRimTurns(QSizeF(200, 60), 20);
    EXPECT_EQ(turns[0].angle, 0.0);
    EXPECT_EQ(turns[0].lit, 1.0);
    // Equal neighbours are allowed, since the turns from 5 on share the angle of a quarter turn.
    for (int i = 1; i < 8; ++i)
        EXPECT_GE(turns[i].angle, turns[i - 1].angle);
    EXPECT_DOUBLE_EQ(turns[5].angle, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(turns[7].angle, std::numbers::pi / 2);
    EXPECT_EQ(turns[7].lit, 0.0);

    const auto stops = glassSweepStops(QSizeF(200, 60), 20);
    // Four quarters of eight turns with shared ends: 4 * 7 + 1 = 29. The sweep starts unlit at a
    // side, so the brightest stop comes a quarter of the way round.
    ASSERT_EQ(stops.size(), 29u);
    EXPECT_NEAR(stops.front().position, 0.0, 1e-12);
    EXPECT_EQ(stops.front().lit, 0.0);
    EXPECT_NEAR(stops[7].position, 0.25, 1e-12); // bottom centre, brightest
    EXPECT_EQ(stops[7].lit, 1.0);
    EXPECT_NEAR(stops.back().position, 1.0, 1e-12);
    for (std::size_t i = 1; i < stops.size(); ++i)
        EXPECT_GE(stops[i].position, stops[i - 1].position - 1e-12);
}

TEST(GlassRim, BandsTileTheFirstFivePixels)
{
    double end = 0.0;
    for (const GlassRimBand& b : kGlassRimBands) {
        // A gap between bands would leave an unpainted ring, an overlap a doubled one.
        EXPECT_NEAR(b.depth, end, 1e-12);
        end = b.depth + b.width;
    }
    EXPECT_NEAR(end, 5.0, 1e-12);
    // The radius is limited to half the shorter side, 30 / 2 = 15, and never goes below 0.
    EXPECT_EQ(glassRimRadius(QSizeF(100, 30), 40), 15.0);
    EXPECT_EQ(glassRimRadius(QSizeF(100, 30), -3), 0.0);
}

TEST(GlassOptics, IdentityAndGreyByLuma)
{
    const auto id = glassOptics(1, 1);
    // Four rows of five, row by row: the weights of red, green, blue and alpha, then an offset.
    const std::array<double, 20> expected{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(id[i], expected[i], 1e-12) << i;
    const auto grey = glassOptics(0, 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_DOUBLE_EQ(grey[row * 5 + 0], 0.2126);
        EXPECT_DOUBLE_EQ(grey[row * 5 + 1], 0.7152);
        EXPECT_DOUBLE_EQ(grey[row * 5 + 2], 0.0722);
    }
    const auto bright = glassOptics(2, 1.5);
    // Each entry blends luma and identity, then scales: 1.5 * (0.2126 * (1 - 2) + 2) = 2.68.
    EXPECT_NEAR(bright[0], 0.2126 * 1.5 * -1 + 3.0, 1e-12);
}

} // namespace
} // namespace vantor_ui
