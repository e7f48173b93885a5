/*
 * Checks the morph between two rounded polygons, from its building blocks up to the finished
 * outlines. Outlines are measured by progress from 0 to 1, features of both shapes are matched to
 * give a progress mapping, and a morph holds pairs of cubics that it blends. Progress is cyclic,
 * so mapping and cutting must both cope with passing 1 and starting again at 0. Two helpers
 * compare results as geometry, so the outlines need not be divided into cubics at the same places.
 */
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/morph.h"

#include <gtest/gtest.h>

namespace vantor_ui::shapes {
namespace {

// The largest distance from a point of one outline to the other outline: the nearest of dense
// samples, refined by a ternary search on that cubic.
double outlineDistance(const std::vector<Cubic>& a, const std::vector<Cubic>& b)
{
    constexpr int kSamples = 200;
    double worst = 0;
    for (const Cubic& c : a)
        for (int i = 0; i <= 8; ++i) {
            // Nine points per cubic, both ends included. Only a is walked, so a part of b that a
            // never comes near goes unnoticed.
            const Point p = c.pointOnCurve(i / 8.0);
            double best = 1e9;
            for (const Cubic& q : b) {
                int bestJ = 0;
                double bestD = 1e9;
                for (int j = 0; j <= kSamples; ++j)
                    if (const double d = (p - q.pointOnCurve(double(j) / kSamples)).distance(); d < bestD) {
                        bestD = d;
                        bestJ = j;
                    }
                // The true minimum lies within one sample step of the best sample; the clamps keep
                // the search on the curve when that sample is an end point.
                double lo = std::max(0.0, (bestJ - 1.0) / kSamples), hi = std::min(1.0, (bestJ + 1.0) / kSamples);
                // Each round keeps two thirds of the bracket, so 60 rounds shrink it by about
                // 3e-11, far below the 1e-4 the tests ask for.
                for (int k = 0; k < 60; ++k) {
                    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                    if ((p - q.pointOnCurve(m1)).distance() < (p - q.pointOnCurve(m2)).distance())
                        hi = m2;
                    else
                        lo = m1;
                }
                best = std::min(best, (p - q.pointOnCurve((lo + hi) / 2)).distance());
            }
            worst = std::max(worst, best);
        }
    return worst;
}

// How many points of a grid over the unit square the two paths disagree on.
int disagreement(const QPainterPath& a, const QPainterPath& b, int steps = 100)
{
    int bad = 0;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            // Cell centres, from 0.005 to 0.995 with 100 steps, keep the samples off the border of
            // the unit square.
            const QPointF p((i + 0.5) / steps, (j + 0.5) / steps);
            bad += a.contains(p) != b.contains(p);
        }
    return bad;
}

TEST(MorphTest, ShapeToItself)
{
    const RoundedPolygon& shape = MaterialShapes::cookie9Sided();
    const Morph morph(shape, shape);
    for (const auto& [a, b] : morph.pairs())
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(a.points()[i], b.points()[i], 1e-4);
    EXPECT_EQ(disagreement(morph.toPath(0.5), shape.toPath()), 0);
}

TEST(MorphTest, EndsAreTheTwoShapes)
{
    const struct {
        const RoundedPolygon* from;
        const RoundedPolygon* to;
    } cases[] = {
        {&MaterialShapes::circle(), &MaterialShapes::cookie9Sided()},
        {&MaterialShapes::cookie6Sided(), &MaterialShapes::clover4Leaf()},
        {&MaterialShapes::circle(), &MaterialShapes::cookie12Sided()},
    };
    for (const auto& c : cases) {
        const Morph morph(*c.from, *c.to);
        const std::vector<Cubic> start = morph.asCubics(0), end = morph.asCubics(1);
        ASSERT_EQ(start.size(), morph.pairs().size());
        EXPECT_EQ(start.back().anchor1(), start.front().anchor0()); // each frame closes exactly
        for (std::size_t i = 0; i < start.size(); ++i) {
            // Progress 0 must reproduce the first cubic of a pair and progress 1 the second,
            // exactly and not just within rounding.
            EXPECT_EQ(start[i].anchor0(), morph.pairs()[i].first.anchor0());
            EXPECT_EQ(end[i].control0(), morph.pairs()[i].second.control0());
        }
        // Each end of the morph traces its shape's outline.
        EXPECT_LT(outlineDistance(start, c.from->cubics()), 1e-4);
        EXPECT_LT(outlineDistance(end, c.to->cubics()), 1e-4);
    }
}

TEST(MorphTest, MapperChecksItsProgressLists)
{
    EXPECT_NO_THROW(DoubleMapper({{0.9, 0.9}, {0.1, 0.1}, {0.5, 0.5}})); // one wrap, from 0.9 to 0.1
    struct Case {
        std::vector<std::pair<double, double>> mapping;
        std::string message;
    };
    // The first list drops twice, from 0.5 to 0.1 and from 0.9 to 0.3, where one drop is allowed.
    // The second shows that 1 itself is out of range, being the same place as 0. In the third, a
    // gap of 1e-6 already counts as a repeat.
    const Case cases[] = {
        {{{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.9}, {0.3, 0.3}}, "FloatMapping - Progress wraps more than once: 0.5, 0.1, 0.9, 0.3"},
        {{{0.2, 0.2}, {1.0, 0.5}}, "FloatMapping - Progress outside of range: 0.2, 1"},
        {{{0.2, 0.2}, {0.200001, 0.5}}, "FloatMapping - Progress repeats a value: 0.2, 0.200001"},
        {{}, "List is empty."},
    };
    for (const Case& c : cases) {
        try {
            DoubleMapper m(c.mapping);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument& e) {
            // The expected message is a std::string, so this compares text and not pointers.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(MorphTest, LinearMap)
{
    const std::vector<double> xs{0.0, 0.5}, ys{0.2, 0.6};
    struct Case {
        double x, y;
    };
    // From 0 to 0.5 the target rises from 0.2 to 0.6. The closing segment runs from 0.5 to 1 and
    // its target from 0.6 through 1 to 0.2, a length of 0.6: 0.9 gives 0.6 + 0.8 × 0.6 = 1.08,
    // hence 0.08.
    const Case cases[] = {{0.0, 0.2}, {0.25, 0.4}, {0.5, 0.6}, {0.75, 0.9}, {0.9, 0.08}}; // the last wraps
    for (const Case& c : cases)
        EXPECT_NEAR(linearMap(xs, ys, c.x), c.y, 1e-12) << c.x;
    // A segment narrower than 0.001 maps to the middle of its target segment.
    EXPECT_NEAR(linearMap({0.3, 0.3005, 0.8}, {0.1, 0.5, 0.7}, 0.3002), 0.3, 1e-12);
    EXPECT_NEAR(DoubleMapper::identity().map(0.37), 0.37, 1e-12);
}

TEST(MorphTest, FeaturesOfOppositeConvexityGiveTheIdentity)
{
    const Feature convex(Feature::Kind::corner, {Cubic::straightLine(0, 0, 1, 0)}, true);
    const Feature concave(Feature::Kind::corner, {Cubic::straightLine(0, 0, 1, 0)}, false);
    // The lists hold the addresses of the local features, which must outlive the call. No convex
    // corner may pair with the concave one, so nothing is left to map by.
    const DoubleMapper m = featureMapper({{0.1, &convex}, {0.6, &convex}}, {{0.3, &concave}});
    EXPECT_NEAR(m.map(0.3), 0.3, 1e-12);
    EXPECT_NEAR(m.map(0.8), 0.8, 1e-12);
    // A single candidate pins its two points and the opposite ones.
    const DoubleMapper one = featureMapper({{0.1, &convex}}, {{0.3, &convex}});
    // The opposite points are half a turn on: 0.1 + 0.5 maps to 0.3 + 0.5.
    EXPECT_NEAR(one.map(0.1), 0.3, 1e-12);
    EXPECT_NEAR(one.map(0.6), 0.8, 1e-12);
}

TEST(MorphTest, CutAndShift)
{
    const MeasuredPolygon m = MeasuredPolygon::measurePolygon(MaterialShapes::cookie6Sided());
    const MeasuredPolygon same = m.cutAndShift(5e-6);
    // A cut this close to the start would leave a sliver, so the outline comes back as it was.
    ASSERT_EQ(same.size(), m.size());
    EXPECT_EQ(same[0].cubic(), m[0].cubic());

    const MeasuredPolygon half = m.cutAndShift(0.5);
    EXPECT_EQ(half[0].startOutlineProgress(), 0.0);
    EXPECT_EQ(half[half.size() - 1].endOutlineProgress(), 1.0);
    // The new outline starts where the old one was half-way round.
    std::size_t k = 0;
    // The loop needs no bound because the spans cover 0 to 1 without gaps. If 0.5 falls on a
    // joint, the earlier cubic is taken and the cut point is the same.
    while (!(m[k].startOutlineProgress() <= 0.5 && 0.5 <= m[k].endOutlineProgress()))
        ++k;
    const Point cutPoint = m[k].cutAtProgress(0.5).second.cubic().anchor0();
    EXPECT_NEAR(half[0].cubic().anchor0X(), cutPoint.x, 1e-12);
    EXPECT_NEAR(half[0].cubic().anchor0Y(), cutPoint.y, 1e-12);
    ASSERT_EQ(half.features().size(), m.features().size());
    // Features move with the outline: one at 0.2 ends up at 0.7.
    for (std::size_t i = 0; i < m.features().size(); ++i)
        EXPECT_NEAR(half.features()[i].progress, positiveModulo(m.features()[i].progress - 0.5), 1e-12);
    for (std::size_t i = 1; i < half.size(); ++i)
        EXPECT_EQ(half[i].startOutlineProgress(), half[i - 1].endOutlineProgress()); // contiguous

    EXPECT_THROW((void)m.cutAndShift(1.5), std::invalid_argument);
}

TEST(MorphTest, SliversAreDroppedFromTheMeasuredOutline)
{
    // A square whose first side carries a cubic of 1e-6 length.
    std::vector<Feature> features{
        Feature(Feature::Kind::corner, {Cubic::straightLine(0, 0, 0, 0)}, true),
        Feature(Feature::Kind::edge, {Cubic::straightLine(0, 0, 1e-6, 0), Cubic::straightLine(1e-6, 0, 1, 0)}),
        Feature(Feature::Kind::corner, {Cubic::straightLine(1, 0, 1, 0)}, true),
        Feature(Feature::Kind::edge, {Cubic::straightLine(1, 0, 1, 1)}),
        Feature(Feature::Kind::corner, {Cubic::straightLine(1, 1, 1, 1)}, true),
        Feature(Feature::Kind::edge, {Cubic::straightLine(1, 1, 0, 1)}),
        Feature(Feature::Kind::corner, {Cubic::straightLine(0, 1, 0, 1)}, true),
        Feature(Feature::Kind::edge, {Cubic::straightLine(0, 1, 0, 0)}),
    };
    const RoundedPolygon square = RoundedPolygon::fromFeatures(std::move(features));
    const MeasuredPolygon m = MeasuredPolygon::measurePolygon(square);
    ASSERT_EQ(m.size(), 4u);
    // Had the sliver's span been lost, the first cubic would start near 1e-6 / 4 instead of at 0.
    EXPECT_EQ(m[0].startOutlineProgress(), 0.0);
    EXPECT_NEAR(m[0].endOutlineProgress(), 0.25, 1e-12); // the sliver's span joined the next cubic
    EXPECT_EQ(m[3].endOutlineProgress(), 1.0);
}

} // namespace
} // namespace vantor_ui::shapes
