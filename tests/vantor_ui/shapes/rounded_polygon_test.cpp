#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/rounded_polygon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui::shapes {
namespace {

// The largest distance of the outline from a circle, sampled along every cubic.
double maxRadialError(const RoundedPolygon& p, Point centre, double radius)
{
    double worst = 0;
    for (const Cubic& c : p.cubics())
        for (int i = 0; i <= 16; ++i)
            worst = std::max(worst, std::abs((c.pointOnCurve(i / 16.0) - centre).distance() - radius));
    return worst;
}

TEST(RoundedPolygonTest, UnroundedTriangle)
{
    const RoundedPolygon t = RoundedPolygon::fromVertices({0, 0, 1, 0, 0, 1});
    EXPECT_EQ(t.features().size(), 6u);
    ASSERT_EQ(t.cubics().size(), 3u); // the zero-length corners are dropped
    EXPECT_EQ(t.cubics()[0], Cubic::straightLine(0, 0, 1, 0));
    EXPECT_EQ(t.cubics()[2].anchor1(), t.cubics()[0].anchor0());
    EXPECT_NEAR(t.centerX(), 1.0 / 3, 1e-12);
    EXPECT_TRUE(t.features()[0].isCorner());
    EXPECT_TRUE(t.features()[0].convex());
    EXPECT_FALSE(t.features()[1].isCorner());
}

TEST(RoundedPolygonTest, ArgumentErrors)
{
    struct Case {
        std::vector<double> vertices;
        std::optional<std::vector<CornerRounding>> rounding;
        std::string message;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, std::nullopt, "Polygons must have at least 3 vertices."},
        {{0, 0, 1, 0, 1, 1, 0}, std::nullopt, "The vertices array should have even size."},
        {{0, 0, 1, 0, 0, 1}, std::vector<CornerRounding>(2),
         "perVertexRounding list should be either null or the same size as the number of vertices (vertices.size / 2)."},
    };
    for (const Case& c : cases) {
        try {
            (void)RoundedPolygon::fromVertices(c.vertices, c.rounding);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    EXPECT_THROW((void)RoundedPolygon::fromFeatures({Feature(Feature::Kind::edge, {Cubic::straightLine(0, 0, 1, 1)})}),
                 std::invalid_argument);
}

TEST(RoundedPolygonTest, CornersShareASideThatIsTooShort)
{
    // A unit square wants a round cut of 0.6 at every corner: each gets 0.5 (ratio 1 / 1.2) and
    // the radius shrinks in proportion to 0.5, so the outline is the inscribed circle's arcs.
    const RoundedPolygon square = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1}, std::nullopt, 0.5, 0.5,
                                                               CornerRounding{0.6, 1.0});
    const auto& corner = square.features()[0].cubics();
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_NEAR(corner[0].anchor0X(), 0.0, 1e-12);
    EXPECT_NEAR(corner[0].anchor0Y(), 0.5, 1e-12); // cut 0.5, no smoothing on that side
    EXPECT_TRUE(corner[0].zeroLength());
    // A cubic quarter circle strays up to 2.7e-4 of its radius from the circle.
    EXPECT_LT(maxRadialError(square, {0.5, 0.5}, 0.5), 0.5 * 2.8e-4);
}

TEST(RoundedPolygonTest, RectangleGetsPartOfItsSmoothing)
{
    // Round cut 0.28 and full cut 0.56 per corner on sides of 0.9: smoothing ratio
    // (0.9 − 0.56) / (1.12 − 0.56) = 0.6071…, so each corner takes 0.28 + 0.28 × 0.6071 = 0.45
    // of each side: the corner curves meet in the middle of the sides.
    const RoundedPolygon r = RoundedPolygon::rectangle();
    const auto& corner = r.features()[0].cubics(); // the vertex (0.95, 0.95)
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_NEAR(corner[0].anchor0X(), 0.95, 1e-12);
    EXPECT_NEAR(corner[0].anchor0Y(), 0.5, 1e-12);
    EXPECT_NEAR(corner[2].anchor1X(), 0.5, 1e-12);
    EXPECT_TRUE(r.features()[1].cubics()[0].zeroLength()); // nothing left for the edge
    const auto b = r.calculateBounds();
    EXPECT_NEAR(b[0], 0.05, 1e-12);
    EXPECT_NEAR(b[2], 0.95, 1e-12);
}

TEST(RoundedPolygonTest, OutlineStartsAndEndsInTheMiddleOfTheFirstArc)
{
    const RoundedPolygon r = RoundedPolygon::fromVertices({0, 0, 4, 0, 4, 3, 0, 3}, std::nullopt, RoundedPolygon::kNotGiven,
                                                          RoundedPolygon::kNotGiven, CornerRounding{1.0, 0.0});
    const Cubic& arc = r.features()[0].cubics()[1];
    const Point middle = arc.pointOnCurve(0.5);
    EXPECT_NEAR(r.cubics().front().anchor0X(), middle.x, 1e-12);
    EXPECT_NEAR(r.cubics().front().anchor0Y(), middle.y, 1e-12);
    EXPECT_EQ(r.cubics().back().anchor1(), r.cubics().front().anchor0()); // closed exactly
    EXPECT_NEAR(r.centerX(), 2.0, 1e-12);
    EXPECT_NEAR(r.centerY(), 1.5, 1e-12);
    for (std::size_t i = 1; i < r.cubics().size(); ++i)
        EXPECT_EQ(r.cubics()[i].anchor0(), r.cubics()[i - 1].anchor1()); // contiguous
}

TEST(RoundedPolygonTest, NormalizedCentresTheShortSide)
{
    const RoundedPolygon wide = RoundedPolygon::fromVertices({0, 0, 2, 0, 2, 1, 0, 1});
    const auto b = wide.normalized().calculateBounds();
    EXPECT_NEAR(b[0], 0.0, 1e-12);
    EXPECT_NEAR(b[2], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 0.25, 1e-12);
    EXPECT_NEAR(b[3], 0.75, 1e-12);
}

TEST(MaterialShapesTest, Catalogue)
{
    // The circle's corners are centred on the polygon centre: its outline is the circle of
    // radius 0.5 up to the cubic approximation of 36° arcs.
    const RoundedPolygon& circle = MaterialShapes::circle();
    EXPECT_LT(maxRadialError(circle, {0.5, 0.5}, 0.5), 1e-5);
    EXPECT_EQ(&circle, &MaterialShapes::circle()); // made once

    struct Case {
        const RoundedPolygon* shape;
        std::size_t corners;
    };
    const Case cases[] = {
        {&MaterialShapes::cookie6Sided(), 12},
        {&MaterialShapes::cookie9Sided(), 18},
        {&MaterialShapes::cookie12Sided(), 24},
        {&MaterialShapes::clover4Leaf(), 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shape->features().size(), 2 * c.corners);
        const auto b = c.shape->calculateBounds();
        EXPECT_NEAR(std::max(b[2] - b[0], b[3] - b[1]), 1.0, 1e-9); // normalised
        EXPECT_GE(b[0], -1e-9);
        EXPECT_GE(b[1], -1e-9);
    }
    // The stars are turned so that the first outer vertex points up: the topmost point of the
    // outline lies on the vertical centre line.
    Point top{0, 2};
    for (const Cubic& c : MaterialShapes::cookie9Sided().cubics())
        for (int i = 0; i <= 64; ++i)
            if (const Point p = c.pointOnCurve(i / 64.0); p.y < top.y)
                top = p;
    EXPECT_NEAR(top.x, 0.5, 1e-3);
}

TEST(MaterialShapesTest, RepeatingTemplates)
{
    const std::vector<PointNRound> pair{{{0.723, 0.884}, {0.394, 0}}, {{0.5, 1.099}, {0.398, 0}}};
    const auto six = doRepeat(pair, 6, false);
    ASSERT_EQ(six.size(), 12u);
    const Point turned = Point{0.723, 0.884}.rotate(60);
    EXPECT_NEAR(six[2].point.x, turned.x, 1e-12);
    EXPECT_NEAR(six[2].point.y, turned.y, 1e-12);
    EXPECT_EQ(six[3].rounding.radius, 0.398);

    const std::vector<PointNRound> leaf{{{0.5, 0.074}, kUnrounded}, {{0.725, -0.099}, {0.476, 0}}};
    const auto clover = doRepeat(leaf, 4, true);
    ASSERT_EQ(clover.size(), 12u); // both points on even sections, the second only on odd ones
    EXPECT_EQ(clover[2].rounding.radius, 0.476);
    // Mirrored about the line through the first template point: same distance from the centre.
    EXPECT_NEAR((clover[2].point - kCenter).distance(), (leaf[1].point - kCenter).distance(), 1e-12);
}

} // namespace
} // namespace vantor_ui::shapes
