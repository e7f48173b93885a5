/*
 * Makes a few fixed outlines, each built once in a function-local static and handed out by
 * reference. The template shapes go through doRepeat, which spreads a few vertices around (0.5,
 * 0.5), and customPolygon, which flattens them for RoundedPolygon. They are normalised last, since
 * some of their vertices lie outside the unit square.
 */
#include "vantor_ui/shapes/material_shapes.h"

#include <cmath>
#include <numbers>

namespace vantor_ui::shapes {

std::vector<PointNRound> doRepeat(const std::vector<PointNRound>& points, int reps, bool mirroring)
{
    std::vector<PointNRound> out;
    const int np = static_cast<int>(points.size());
    if (!mirroring) {
        for (int i = 0; i < np * reps; ++i) {
            const PointNRound& p = points[i % np];
            // Integer division picks the turn: with 2 points and 6 reps, i = 5 is point 1 of turn
            // 2, rotated by 2 * 360 / 6 = 120 degrees.
            out.push_back({p.point.rotate((i / np) * 360.0 / reps), p.rounding});
        }
        return out;
    }
    std::vector<double> angles, distances;
    for (const PointNRound& p : points) {
        const Point off = p.point - kCenter;
        angles.push_back(std::atan2(off.y, off.x));
        distances.push_back(off.distance());
    }
    const int sections = 2 * reps;
    const double sectionAngle = 2 * std::numbers::pi / sections;
    for (int k = 0; k < sections; ++k) {
        for (int m = 0; m < np; ++m) {
            const bool odd = k % 2 == 1;
            const int j = odd ? np - 1 - m : m;
            // With 2 points and 4 reps this gives 12 vertices instead of 16.
            if (odd && j == 0)
                continue; // the shared point is not repeated
            // Odd sections mirror the offsets from angles[0]. With 45-degree sections and angles
            // -90 and -69, section 1 puts point 1 at 45 + 45 + 69 - 180 = -21 degrees.
            const double a = odd ? sectionAngle * k + (sectionAngle - angles[j] + 2 * angles[0])
                                 : sectionAngle * k + angles[j];
            out.push_back({kCenter + directionVectorFromAngle(a) * distances[j], points[j].rounding});
        }
    }
    return out;
}

RoundedPolygon customPolygon(const std::vector<PointNRound>& pnr, int reps, bool mirroring)
{
    const std::vector<PointNRound> actual = doRepeat(pnr, reps, mirroring);
    std::vector<double> vertices;
    std::vector<CornerRounding> roundings;
    for (const PointNRound& p : actual) {
        // Coordinates are interleaved x, y, with one rounding per vertex in the same order.
        vertices.push_back(p.point.x);
        vertices.push_back(p.point.y);
        roundings.push_back(p.rounding);
    }
    return RoundedPolygon::fromVertices(vertices, roundings, kCenter.x, kCenter.y);
}

namespace MaterialShapes {

namespace {
RoundedPolygon rotatedStar(int n)
{
    // Turning by -90 degrees takes (1, 0) to (0, -1). Normalising has to follow, because a
    // rotation about the origin moves the outline.
    const double theta = -std::numbers::pi / 2;
    const double c = std::cos(theta), s = std::sin(theta);
    return RoundedPolygon::star(n)
        .transformed([c, s](double x, double y) { return std::pair{c * x - s * y, s * x + c * y}; })
        .normalized();
}
} // namespace

const RoundedPolygon& circle()
{
    static const RoundedPolygon shape = RoundedPolygon::circle();
    return shape;
}

const RoundedPolygon& cookie6Sided()
{
    static const RoundedPolygon shape =
        customPolygon({{{0.723, 0.884}, {0.394, 0}}, {{0.5, 1.099}, {0.398, 0}}}, 6).normalized();
    return shape;
}

const RoundedPolygon& cookie9Sided()
{
    static const RoundedPolygon shape = rotatedStar(9);
    return shape;
}

const RoundedPolygon& cookie12Sided()
{
    static const RoundedPolygon shape = rotatedStar(12);
    return shape;
}

const RoundedPolygon& clover4Leaf()
{
    static const RoundedPolygon shape =
        customPolygon({{{0.5, 0.074}, kUnrounded}, {{0.725, -0.099}, {0.476, 0}}}, 4, true).normalized();
    return shape;
}

} // namespace MaterialShapes

} // namespace vantor_ui::shapes
