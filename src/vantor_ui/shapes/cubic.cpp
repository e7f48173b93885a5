/*
 * Provides the plane geometry for rounded outlines: vector helpers, cubic Bézier segments and the
 * rounding of a single corner. A Cubic holds eight numbers, x and y in turn for first anchor, two
 * controls and last anchor, and its operations return new curves. RoundedCorner measures the
 * corner in its constructor; getCubics() then fits the rounding to the room on each side and
 * returns connected curves, built with flankingCurve() and Cubic::circularArc(). It also sets the
 * corner's centre as it goes.
 */
#include "vantor_ui/shapes/cubic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui::shapes {

double Point::distance() const
{
    return std::sqrt(x * x + y * y);
}

Point Point::rotate(double degrees) const
{
    const double a = degrees * std::numbers::pi / 180.0;
    // Rotation is about kCenter, so the point is shifted there and back.
    const Point off = *this - kCenter;
    const double c = std::cos(a), s = std::sin(a);
    return Point{off.x * c - off.y * s, off.x * s + off.y * c} + kCenter;
}

Point directionVector(double x, double y)
{
    // The vector must not be zero, since its length is the divisor.
    const double d = std::sqrt(x * x + y * y);
    return {x / d, y / d};
}

Point directionVectorFromAngle(double radians)
{
    return {std::cos(radians), std::sin(radians)};
}

Cubic Cubic::fromPoints(const Point& a0, const Point& c0, const Point& c1, const Point& a1)
{
    return Cubic(a0.x, a0.y, c0.x, c0.y, c1.x, c1.y, a1.x, a1.y);
}

Cubic Cubic::straightLine(double x0, double y0, double x1, double y1)
{
    // Controls at one and two thirds make the point move evenly with t: from 0 to 9 they sit at 3
    // and 6.
    return Cubic(x0, y0, interpolate(x0, x1, 1.0 / 3.0), interpolate(y0, y1, 1.0 / 3.0),
                 interpolate(x0, x1, 2.0 / 3.0), interpolate(y0, y1, 2.0 / 3.0), x1, y1);
}

Cubic Cubic::circularArc(double centerX, double centerY, double x0, double y0, double x1, double y1)
{
    const Point p0d = directionVector(x0 - centerX, y0 - centerY);
    const Point p1d = directionVector(x1 - centerX, y1 - centerY);
    const Point rotatedP0 = p0d.rotate90();
    const Point rotatedP1 = p1d.rotate90();
    // The sign of this product tells on which side of the start direction the end lies, so the arc
    // goes the shorter way round.
    const bool clockwise = rotatedP0.dot(Point{x1 - centerX, y1 - centerY}) >= 0;
    const double cosa = p0d.dot(p1d);
    // Below about 2.6 degrees a line is close enough, and the 1 - cosa divisor further down stays
    // away from zero.
    if (cosa > 0.999)
        return straightLine(x0, y0, x1, y1);
    // The distance of each control from its anchor along the tangent. For a quarter circle cosa is
    // 0 and this gives 4/3 * (sqrt(2) - 1), about 0.552 of the radius. The sign turns it to match
    // the direction of travel.
    const double k = Point{x0 - centerX, y0 - centerY}.distance() * 4.0 / 3.0 *
                     (std::sqrt(2.0 * (1.0 - cosa)) - std::sqrt(1.0 - cosa * cosa)) / (1.0 - cosa) *
                     (clockwise ? 1.0 : -1.0);
    return Cubic(x0, y0, x0 + rotatedP0.x * k, y0 + rotatedP0.y * k, x1 - rotatedP1.x * k, y1 - rotatedP1.y * k, x1, y1);
}

Point Cubic::pointOnCurve(double t) const
{
    const double u = 1 - t;
    // The Bernstein weights, which sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    return {anchor0X() * a + control0X() * b + control1X() * c + anchor1X() * d,
            anchor0Y() * a + control0Y() * b + control1Y() * c + anchor1Y() * d};
}

std::pair<Cubic, Cubic> Cubic::split(double t) const
{
    const double u = 1 - t;
    // De Casteljau subdivision: both parts use this same point as their shared anchor, so they
    // meet without a gap and together retrace the curve.
    const Point p = pointOnCurve(t);
    const Cubic first(anchor0X(), anchor0Y(), anchor0X() * u + control0X() * t, anchor0Y() * u + control0Y() * t,
                      anchor0X() * u * u + control0X() * 2 * u * t + control1X() * t * t,
                      anchor0Y() * u * u + control0Y() * 2 * u * t + control1Y() * t * t, p.x, p.y);
    const Cubic second(p.x, p.y, control0X() * u * u + control1X() * 2 * u * t + anchor1X() * t * t,
                       control0Y() * u * u + control1Y() * 2 * u * t + anchor1Y() * t * t,
                       control1X() * u + anchor1X() * t, control1Y() * u + anchor1Y() * t, anchor1X(), anchor1Y());
    return {first, second};
}

Cubic Cubic::reverse() const
{
    return Cubic(anchor1X(), anchor1Y(), control1X(), control1Y(), control0X(), control0Y(), anchor0X(), anchor0Y());
}

bool Cubic::zeroLength() const
{
    // Only the anchors are compared, so a loop that returns to its start counts as zero length
    // too.
    return std::abs(anchor0X() - anchor1X()) < kDistanceEpsilon && std::abs(anchor0Y() - anchor1Y()) < kDistanceEpsilon;
}

Cubic Cubic::transformed(const PointTransformer& f) const
{
    std::array<double, 8> out{};
    for (int i = 0; i < 8; i += 2) {
        // Anchors and controls are mapped alike. For an affine f this is exactly the mapped curve;
        // for others it is an approximation.
        const auto [x, y] = f(m_points[i], m_points[i + 1]);
        out[i] = x;
        out[i + 1] = y;
    }
    return Cubic(out);
}

void Cubic::calculateBounds(std::array<double, 4>& bounds) const
{
    if (zeroLength()) {
        bounds = {anchor0X(), anchor0Y(), anchor0X(), anchor0Y()};
        return;
    }
    // The order is min x, min y, max x, max y. A Bézier curve stays within the hull of its points,
    // so this box contains it but can be larger: y values 0, 3, 3, 0 give a maximum of 3 while the
    // curve reaches 2.25.
    bounds[0] = std::min({anchor0X(), control0X(), control1X(), anchor1X()});
    bounds[1] = std::min({anchor0Y(), control0Y(), control1Y(), anchor1Y()});
    bounds[2] = std::max({anchor0X(), control0X(), control1X(), anchor1X()});
    bounds[3] = std::max({anchor0Y(), control0Y(), control1Y(), anchor1Y()});
}

Cubic Cubic::withAnchor1(double x, double y) const
{
    std::array<double, 8> p = m_points;
    // The last two numbers are the end anchor; the control before it stays, so the end tangent may
    // change.
    p[6] = x;
    p[7] = y;
    return Cubic(p);
}

std::optional<Point> lineIntersection(const Point& p0, const Point& d0, const Point& p1, const Point& d1)
{
    // A vector perpendicular to the second line. Projecting on it removes the unknown position
    // along that line and leaves one equation for the position along the first.
    const Point rotatedD1 = d1.rotate90();
    const double den = d0.dot(rotatedD1);
    if (std::abs(den) < kDistanceEpsilon)
        return std::nullopt;
    const double num = (p1 - p0).dot(rotatedD1);
    // Also rejects nearly parallel lines, whose crossing would lie more than 1 / kDistanceEpsilon
    // steps of d0 away.
    if (std::abs(den) < kDistanceEpsilon * std::abs(num))
        return std::nullopt;
    return p0 + d0 * (num / den);
}

RoundedCorner::RoundedCorner(const Point& p0, const Point& p1, const Point& p2, const CornerRounding& rounding)
    : m_p0(p0), m_p1(p1), m_p2(p2), m_rounding(rounding)
{
    const Point v01 = p0 - p1;
    const Point v21 = p2 - p1;
    const double d01 = v01.distance();
    const double d21 = v21.distance();
    // If a neighbour coincides with the corner there is no direction to take, and the derived
    // fields keep their initial values.
    if (d01 > 0 && d21 > 0) {
        m_d1 = v01 / d01;
        m_d2 = v21 / d21;
        m_cornerRadius = rounding.radius;
        m_smoothing = rounding.smoothing;
        m_cosAngle = m_d1.dot(m_d2);
        m_sinAngle = std::sqrt(1 - m_cosAngle * m_cosAngle);
        // The distance from the corner to where the circle touches each side, radius / tan(angle /
        // 2). Radius 10 gives 10 at a right angle and about 17.3 at 60 degrees. Sides almost in
        // line get 0, which getCubics() treats as nothing to round.
        m_expectedRoundCut = m_sinAngle > 1e-3 ? m_cornerRadius * (m_cosAngle + 1) / m_sinAngle : 0.0;
    }
}

double RoundedCorner::actualSmoothing(double allowedCut) const
{
    if (allowedCut > expectedCut())
        return m_smoothing;
    // Between the two cuts smoothing shrinks linearly. With smoothing 0.6, a round cut of 10 and
    // expectedCut() at 16, an allowed cut of 13 leaves 0.3. Less room than the round cut leaves
    // none.
    if (allowedCut > m_expectedRoundCut)
        return m_smoothing * (allowedCut - m_expectedRoundCut) / (expectedCut() - m_expectedRoundCut);
    return 0.0;
}

std::vector<Cubic> RoundedCorner::getCubics(double allowedWidth0, double allowedWidth1)
{
    // The circle touches both sides at equal distances, so the tighter side limits it. Smoothing
    // is worked out for each side by itself and may differ.
    const double allowedWidth = std::min(allowedWidth0, allowedWidth1);
    if (m_expectedRoundCut < kDistanceEpsilon || allowedWidth < kDistanceEpsilon || m_cornerRadius < kDistanceEpsilon) {
        m_center = m_p1;
        // A single curve of no length at the corner, so the result is not empty even when nothing
        // is rounded.
        return {Cubic::straightLine(m_p1.x, m_p1.y, m_p1.x, m_p1.y)};
    }
    const double actualRoundCut = std::min(allowedWidth, m_expectedRoundCut);
    const double actualSmoothing0 = actualSmoothing(allowedWidth0);
    const double actualSmoothing1 = actualSmoothing(allowedWidth1);
    // The radius shrinks in proportion to the cut: with half the expected cut available, radius 10
    // becomes 5.
    const double actualR = m_cornerRadius * actualRoundCut / m_expectedRoundCut;
    // Radius and cut are the legs of a right triangle whose hypotenuse runs from the corner to the
    // centre along the bisector; 10 and 10 give about 14.1.
    const double centerDistance = std::sqrt(actualR * actualR + actualRoundCut * actualRoundCut);
    m_center = m_p1 + ((m_d1 + m_d2) / 2.0).getDirection() * centerDistance;
    const Point circleIntersection0 = m_p1 + m_d1 * actualRoundCut;
    const Point circleIntersection2 = m_p1 + m_d2 * actualRoundCut;
    const Cubic flanking0 = flankingCurve(actualRoundCut, actualSmoothing0, m_p1, m_p0, circleIntersection0,
                                          circleIntersection2, m_center, actualR);
    // Built from the far side towards the circle like the first one, then reversed so that all
    // three curves run from p0 to p2.
    const Cubic flanking2 = flankingCurve(actualRoundCut, actualSmoothing1, m_p1, m_p2, circleIntersection2,
                                          circleIntersection0, m_center, actualR)
                                .reverse();
    // The arc takes its ends from the flanking curves, which keeps the pieces joined.
    return {flanking0,
            Cubic::circularArc(m_center.x, m_center.y, flanking0.anchor1X(), flanking0.anchor1Y(),
                               flanking2.anchor0X(), flanking2.anchor0Y()),
            flanking2};
}

Cubic RoundedCorner::flankingCurve(double actualRoundCut, double actualSmoothingValues, const Point& corner,
                                   const Point& sideStart, const Point& circleSegmentIntersection,
                                   const Point& otherCircleSegmentIntersection, const Point& circleCenter,
                                   double actualR) const
{
    const Point sideDirection = (sideStart - corner).getDirection();
    // Smoothing moves the start out along the side: a cut of 10 with smoothing 0.6 starts 16 from
    // the corner.
    const Point curveStart = corner + sideDirection * actualRoundCut * (1 + actualSmoothingValues);
    // Smoothing also slides the end from the touching point towards the middle of the chord, and
    // the next step projects it back onto the circle. At 0 it stays at the touching point; at 1
    // both flanks reach the middle of the arc.
    const Point p = interpolate(circleSegmentIntersection,
                                (circleSegmentIntersection + otherCircleSegmentIntersection) / 2.0,
                                actualSmoothingValues);
    const Point curveEnd = circleCenter + directionVector(p.x - circleCenter.x, p.y - circleCenter.y) * actualR;
    const Point circleTangent = (curveEnd - circleCenter).rotate90();
    // The crossing of the side and the circle's tangent, so that as a control it makes the curve
    // arrive along that tangent. If the lines do not cross, the touching point stands in.
    const Point anchorEnd =
        lineIntersection(sideStart, sideDirection, curveEnd, circleTangent).value_or(circleSegmentIntersection);
    // Lies on the side, a third of the way from anchorEnd to curveStart, so the curve leaves along
    // the side.
    const Point anchorStart = (curveStart + anchorEnd * 2.0) / 3.0;
    return Cubic::fromPoints(curveStart, anchorStart, anchorEnd, curveEnd);
}

} // namespace vantor_ui::shapes
