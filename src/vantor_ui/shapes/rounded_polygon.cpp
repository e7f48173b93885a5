/*
 * Turns a list of corner points into a closed outline of cubic curves with rounded corners, and
 * hands it out as bounds, transformed copies or a painter path. The ready-made shapes compute
 * vertices and go through fromVertices, which shares each side between its two corners and passes
 * alternating corner and edge features to fromFeatures. The private constructor then flattens the
 * features into m_cubics, which the bounds and the path read. A transform maps the features and
 * derives the flat outline afresh from them.
 */
#include "vantor_ui/shapes/rounded_polygon.h"

#include <cmath>
#include <numbers>

namespace vantor_ui::shapes {

Feature Feature::transformed(const PointTransformer& f) const
{
    std::vector<Cubic> out;
    out.reserve(m_cubics.size());
    for (const Cubic& c : m_cubics)
        out.push_back(c.transformed(f));
    return Feature(m_kind, std::move(out), m_convex);
}

RoundedPolygon::RoundedPolygon(std::vector<Feature> features, Point center)
    : m_features(std::move(features)), m_center(center)
{
    initCubics();
}

// Walks once round the features and holds the newest cubic back in `last` until the next one with
// length arrives, because its end may still have to move. At least one cubic is stored in the end,
// so m_cubics is not empty for its readers.
void RoundedPolygon::initCubics()
{
    std::optional<Cubic> first;
    std::optional<Cubic> last;
    std::vector<Cubic> splitStart, splitEnd;
    // A first feature of exactly three cubics is cut in the middle of its second one, so the
    // outline starts and ends halfway through that feature: the walk begins with the second half
    // and c[2], and finishes with c[0] and the first half.
    if (!m_features.empty() && m_features[0].cubics().size() == 3) {
        const auto& c = m_features[0].cubics();
        const auto [start, end] = c[1].split(0.5);
        splitStart = {c[0], start};
        splitEnd = {end, c[2]};
    }
    const std::size_t n = m_features.size();
    // The index runs to n inclusive, because a split feature 0 is visited twice: its back part at
    // step 0, its front part at step n. Without a split, step 0 takes it whole and step n ends the
    // loop.
    for (std::size_t i = 0; n > 0 && i <= n; ++i) {
        const std::vector<Cubic>* walk = nullptr;
        if (i == 0)
            walk = !splitEnd.empty() ? &splitEnd : &m_features[0].cubics();
        else if (i == n) {
            if (splitStart.empty())
                break;
            walk = &splitStart;
        } else
            walk = &m_features[i].cubics();
        for (const Cubic& cubic : *walk) {
            if (!cubic.zeroLength()) {
                if (last)
                    m_cubics.push_back(*last);
                last = cubic;
                if (!first)
                    first = cubic;
            } else if (last) {
                // Tiny cubics in a row never open a gap.
                last = last->withAnchor1(cubic.anchor1X(), cubic.anchor1Y());
            }
        }
    }
    // The held cubic is stored last, its end set to the exact start point of the first, so
    // rounding errors leave no gap at the seam. If no cubic had length, one empty cubic at the
    // centre is stored.
    if (first && last)
        m_cubics.push_back(last->withAnchor1(first->anchor0X(), first->anchor0Y()));
    else
        m_cubics.push_back(Cubic::empty(m_center.x, m_center.y));
}

RoundedPolygon RoundedPolygon::fromVertices(const std::vector<double>& vertices,
                                            const std::optional<std::vector<CornerRounding>>& perVertexRounding,
                                            double centerX, double centerY, CornerRounding rounding)
{
    if (vertices.size() < 6)
        throw std::invalid_argument("Polygons must have at least 3 vertices.");
    if (vertices.size() % 2 == 1)
        throw std::invalid_argument("The vertices array should have even size.");
    const std::size_t n = vertices.size() / 2;
    if (perVertexRounding && perVertexRounding->size() != n)
        throw std::invalid_argument("perVertexRounding list should be either null or the same size as the number of "
                                    "vertices (vertices.size / 2).");
    auto vertex = [&](std::size_t i) { return Point{vertices[2 * i], vertices[2 * i + 1]}; };

    std::vector<RoundedCorner> corners;
    corners.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CornerRounding r = perVertexRounding ? (*perVertexRounding)[i] : rounding;
        corners.emplace_back(vertex((i + n - 1) % n), vertex(i), vertex((i + 1) % n), r);
    }

    // Room on each side, shared between the two corners that meet there.
    std::vector<std::pair<double, double>> cutAdjusts(n);
    // cutAdjusts[i] belongs to the side from vertex i to the next and holds the share of the round
    // cut and of the extra smoothing that fits. On a side of 10, round cuts of 8 and 8 give
    // {0.625, 0}: the rounding shrinks and the smoothing goes. Round cuts of 3 and 3 with full
    // cuts of 6 and 6 give {1, 4 / 6}: the smoothing shares what the rounding leaves.
    for (std::size_t i = 0; i < n; ++i) {
        const RoundedCorner& a = corners[i];
        const RoundedCorner& b = corners[(i + 1) % n];
        const double expectedRoundCut = a.expectedRoundCut() + b.expectedRoundCut();
        const double sideSize = (vertex(i) - vertex((i + 1) % n)).distance();
        if (expectedRoundCut > sideSize) {
            cutAdjusts[i] = {sideSize / expectedRoundCut, 0.0};
        } else {
            const double expectedCut = a.expectedCut() + b.expectedCut();
            // Here expectedCut > sideSize >= expectedRoundCut, so the divisor is above zero.
            if (expectedCut > sideSize)
                cutAdjusts[i] = {1.0, (sideSize - expectedRoundCut) / (expectedCut - expectedRoundCut)};
            else
                cutAdjusts[i] = {1.0, 1.0};
        }
    }

    std::vector<std::vector<Cubic>> cornerCubics(n);
    for (std::size_t i = 0; i < n; ++i) {
        double allowed[2];
        for (int delta = 0; delta <= 1; ++delta) {
            // delta 0 picks the side arriving at vertex i, delta 1 the one leaving it. In the
            // second example above each corner is allowed 3 + 3 * 4 / 6 = 5, and the two fill the
            // side of 10.
            const auto [roundRatio, smoothRatio] = cutAdjusts[(i + n - 1 + delta) % n];
            const RoundedCorner& c = corners[i];
            allowed[delta] = c.expectedRoundCut() * roundRatio + (c.expectedCut() - c.expectedRoundCut()) * smoothRatio;
        }
        cornerCubics[i] = corners[i].getCubics(allowed[0], allowed[1]);
    }

    std::vector<Feature> features;
    features.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = vertex((i + n - 1) % n);
        const Point cur = vertex(i);
        const Point next = vertex((i + 1) % n);
        const Point a = cur - prev, b = next - cur;
        // The sign of the cross product tells which way the outline turns, so it depends on the
        // vertex order. From (0, 0) over (1, 0) to (1, 1) it is 1 * 1 - 0 * 0 = 1, convex; walked
        // backwards it is -1.
        const bool convex = a.x * b.y - a.y * b.x > 0;
        features.emplace_back(Feature::Kind::corner, cornerCubics[i], convex);
        // The edge runs from the end of this corner to the start of the next. Where the cuts use
        // up the side it shrinks to nothing, and initCubics drops an edge of zero length.
        const Cubic& end = cornerCubics[i].back();
        const Cubic& start = cornerCubics[(i + 1) % n].front();
        features.emplace_back(Feature::Kind::edge,
                              std::vector<Cubic>{Cubic::straightLine(end.anchor1X(), end.anchor1Y(), start.anchor0X(),
                                                                     start.anchor0Y())});
    }

    Point center{centerX, centerY};
    // One missing coordinate is enough to replace both with the average of the vertices.
    if (centerX == kNotGiven || centerY == kNotGiven) {
        double sx = 0, sy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sx += vertices[2 * i];
            sy += vertices[2 * i + 1];
        }
        center = {sx / n, sy / n};
    }
    return fromFeatures(std::move(features), center.x, center.y);
}

RoundedPolygon RoundedPolygon::fromFeatures(std::vector<Feature> features, double centerX, double centerY)
{
    if (features.size() < 2)
        throw std::invalid_argument("Polygons must have at least 2 features.");
    if (std::isnan(centerX) || std::isnan(centerY)) {
        double sx = 0, sy = 0;
        std::size_t count = 0;
        for (const Feature& f : features)
            for (const Cubic& c : f.cubics()) {
                sx += c.anchor0X();
                sy += c.anchor0Y();
                ++count;
            }
        if (std::isnan(centerX))
            centerX = sx / count;
        if (std::isnan(centerY))
            centerY = sy / count;
    }
    return RoundedPolygon(std::move(features), Point{centerX, centerY});
}

RoundedPolygon RoundedPolygon::fromVerticesNum(int numVertices, double radius, double centerX, double centerY,
                                               CornerRounding rounding)
{
    std::vector<double> vertices;
    vertices.reserve(2 * numVertices);
    for (int i = 0; i < numVertices; ++i) {
        const Point p = directionVectorFromAngle(std::numbers::pi / numVertices * 2 * i) * radius +
                        Point{centerX, centerY};
        vertices.push_back(p.x);
        vertices.push_back(p.y);
    }
    return fromVertices(vertices, std::nullopt, centerX, centerY, rounding);
}

RoundedPolygon RoundedPolygon::circle()
{
    const int n = 10;
    // Dividing by cos(pi / 10) puts the ten vertices about 0.526 from the centre, so the middle of
    // each side lies 0.5 from it.
    const double radius = 0.5 / std::cos(std::numbers::pi / n);
    return fromVerticesNum(n, radius, 0.5, 0.5, CornerRounding{0.5, 0.0});
}

RoundedPolygon RoundedPolygon::star(int numVerticesPerRadius)
{
    const double outer = 1.0, inner = 0.8;
    std::vector<double> vertices;
    for (int i = 0; i < numVerticesPerRadius; ++i) {
        // Outer and inner points alternate, the inner one half a step further round: with 4 per
        // radius, outer ones at 0, 90, 180 and 270 degrees, inner ones at 45, 135, 225 and 315.
        // The centre is (0, 0), so the star reaches below 0, unlike the circle and the rectangle.
        const Point o = directionVectorFromAngle(std::numbers::pi / numVerticesPerRadius * 2 * i) * outer;
        const Point in = directionVectorFromAngle(std::numbers::pi / numVerticesPerRadius * (2 * i + 1)) * inner;
        vertices.insert(vertices.end(), {o.x, o.y, in.x, in.y});
    }
    return fromVertices(vertices, std::nullopt, 0.0, 0.0, CornerRounding{0.5, 0.0});
}

RoundedPolygon RoundedPolygon::rectangle()
{
    const double left = 0.5 - 0.45, top = 0.5 - 0.45, right = 0.5 + 0.45, bottom = 0.5 + 0.45;
    return fromVertices({right, bottom, left, bottom, left, top, right, top}, std::nullopt, 0.5, 0.5,
                        CornerRounding{0.28, 1.0});
}

std::array<double, 4> RoundedPolygon::calculateBounds() const
{
    // Starting from reversed extremes lets the first cubic replace all four values.
    std::array<double, 4> out{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    std::array<double, 4> b{};
    for (const Cubic& c : m_cubics) {
        c.calculateBounds(b);
        out[0] = std::min(out[0], b[0]);
        out[1] = std::min(out[1], b[1]);
        out[2] = std::max(out[2], b[2]);
        out[3] = std::max(out[3], b[3]);
    }
    return out;
}

RoundedPolygon RoundedPolygon::transformed(const PointTransformer& f) const
{
    const auto [cx, cy] = f(m_center.x, m_center.y);
    std::vector<Feature> features;
    features.reserve(m_features.size());
    for (const Feature& feature : m_features)
        features.push_back(feature.transformed(f));
    return RoundedPolygon(std::move(features), Point{cx, cy});
}

RoundedPolygon RoundedPolygon::normalized() const
{
    // Bounds of 0..2 by 0..1 give side 2, offsetX 0 and offsetY 0.5, so x ends in 0..1 and y in
    // 0.25..0.75. One divisor for both axes keeps the proportions.
    const auto b = calculateBounds();
    const double width = b[2] - b[0];
    const double height = b[3] - b[1];
    const double side = std::max(width, height);
    const double offsetX = (side - width) / 2 - b[0];
    const double offsetY = (side - height) / 2 - b[1];
    return transformed([=](double x, double y) { return std::pair{(x + offsetX) / side, (y + offsetY) / side}; });
}

QPainterPath RoundedPolygon::toPath() const
{
    return pathFromCubics(m_cubics);
}

QPainterPath pathFromCubics(const std::vector<Cubic>& cubics)
{
    QPainterPath path;
    if (cubics.empty())
        return path;
    path.moveTo(cubics.front().anchor0X(), cubics.front().anchor0Y());
    for (const Cubic& c : cubics)
        path.cubicTo(c.control0X(), c.control0Y(), c.control1X(), c.control1Y(), c.anchor1X(), c.anchor1Y());
    path.closeSubpath();
    return path;
}

} // namespace vantor_ui::shapes
