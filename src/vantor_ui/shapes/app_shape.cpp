/*
 * Builds the outline of a rectangle with smoothed corners and uses it for filling, stroking,
 * clipping and hit tests. path() joins four calls of addCorner(), and the other shape methods go
 * through path(), with insets and stroke alignment expressed as a changed rectangle and radii.
 * Nothing is cached: each call builds its path anew.
 */
#include "vantor_ui/shapes/app_shape.h"

#include "vantor_ui/shapes/cubic.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {

// The smoothing of the continuous corner: 0 is a circular corner, 1 the longest transition.
// 0.6 gives the familiar continuous rounded rectangle.
constexpr double kSmoothing = 0.6;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// One corner: from the incoming edge (direction u, towards the corner c) to the outgoing one
// (direction v). The transition curves are cubics, the middle a circular arc of radius r.
void addCorner(QPainterPath& path, QPointF c, QPointF u, QPointF v, double r, double shorterSide, bool first)
{
    // Places a point by its distance back along the incoming edge and forward along the outgoing
    // one, so the same formulas serve all four corners.
    auto at = [&](double back, double forward) { return c - u * back + v * forward; };
    if (r <= 0.0) {
        if (first)
            path.moveTo(c);
        else
            path.lineTo(c);
        return;
    }
    const double budget = shorterSide / 2.0;
    // Two corners share an edge, so neither may use more than half the shorter side.
    r = std::min(r, budget);
    double smoothing = kSmoothing;
    double p = (1.0 + smoothing) * r;
    // p is how far from the corner the bend starts. On a side of 100, radius 10 needs 16 and fits
    // in 50. Radius 40 would need 64, so smoothing drops to 50 / 40 - 1 = 0.25 and p to 50. Radius
    // 50 leaves smoothing 0, a plain circular corner.
    if (p > budget) {
        smoothing = std::max(0.0, std::min(budget / r - 1.0, smoothing));
        p = std::min(p, budget);
    }
    // Smoothing 0.6 leaves 36 degrees to the arc and 27 to each transition.
    const double arcMeasure = 90.0 * (1.0 - smoothing);
    // The extent of the arc along either edge: its chord, which lies at 45 degrees, projected on
    // the axis.
    const double arcSectionLength = std::sin(radians(arcMeasure / 2.0)) * r * std::sqrt(2.0);
    const double angleAlpha = (90.0 - arcMeasure) / 2.0;
    const double p3ToP4 = r * std::tan(radians(angleAlpha / 2.0));
    const double angleBeta = 45.0 * smoothing;
    const double cc = p3ToP4 * std::cos(radians(angleBeta));
    const double d = cc * std::tan(radians(angleBeta));
    // What remains of p after the arc and the end of the transition is shared by a and b, two
    // parts to one. For radius 10 that is 16 - 4.37 - 2.14 - 1.09 = 8.40, so b is 2.80 and a 5.60.
    const double b = (p - arcSectionLength - cc - d) / 3.0;
    const double a = 2.0 * b;

    const QPointF start = at(p, 0);
    if (first)
        path.moveTo(start);
    else
        path.lineTo(start);
    const QPointF arcStart = at(p - a - b - cc, d);
    const QPointF arcEnd = at(d, p - a - b - cc);
    path.cubicTo(at(p - a, 0), at(p - a - b, 0), arcStart);
    // With smoothing 1 the two transitions would meet and leave no arc to draw.
    if (arcMeasure > 0.0) {
        const QPointF centre = at(r, r);
        const shapes::Cubic arc =
            shapes::Cubic::circularArc(centre.x(), centre.y(), arcStart.x(), arcStart.y(), arcEnd.x(), arcEnd.y());
        path.cubicTo(arc.control0X(), arc.control0Y(), arc.control1X(), arc.control1Y(), arcEnd.x(), arcEnd.y());
    }
    path.cubicTo(at(0, p - a - b), at(0, p - a), at(0, p));
}

} // namespace

double cornerExtent(double radius, double shorterSide)
{
    if (radius <= 0)
        return 0;
    const double budget = shorterSide / 2.0;
    // Must match the p computed in addCorner(): on a side of 100, radius 10 gives 16 and radius 40
    // gives 50.
    return std::min((1.0 + kSmoothing) * std::min(radius, budget), budget);
}

AppRadius AppRadius::offset(double delta) const
{
    // A square corner stays square even when growing. With delta 3, radius 8 becomes 11; with
    // delta -10 it becomes 0.
    auto f = [delta](double r) { return r > 0 ? std::max(0.0, r + delta) : 0.0; };
    return {f(topLeft), f(topRight), f(bottomRight), f(bottomLeft)};
}

QPainterPath AppShape::path(const QRectF& rect) const
{
    QPainterPath out;
    // An empty path makes fill() draw nothing and contains() answer false.
    if (rect.isEmpty())
        return out;
    const double shorter = std::min(rect.width(), rect.height());
    // Clockwise from the top edge; each corner knows its incoming and outgoing direction.
    addCorner(out, rect.topRight(), {1, 0}, {0, 1}, radius.topRight, shorter, true);
    addCorner(out, rect.bottomRight(), {0, 1}, {-1, 0}, radius.bottomRight, shorter, false);
    addCorner(out, rect.bottomLeft(), {-1, 0}, {0, -1}, radius.bottomLeft, shorter, false);
    addCorner(out, rect.topLeft(), {0, -1}, {1, 0}, radius.topLeft, shorter, false);
    // Draws the top edge, from the end of the top left corner back to the start of the top right
    // one.
    out.closeSubpath();
    return out;
}

QPainterPath AppShape::insetPath(const QRectF& rect, double inset) const
{
    // Moving edges and radii by the same amount keeps the corner arcs roughly concentric: radius
    // 12 inset by 2 becomes 10. An inset that uses up the rectangle gives an empty path.
    return AppShape{radius.offset(-inset)}.path(rect.adjusted(inset, inset, -inset, -inset));
}

QPainterPath AppShape::strokePath(const QRectF& rect, double width, StrokeAlign align) const
{
    switch (align) {
    case StrokeAlign::inside:
        // A pen paints half its width on each side of its line, so a width of 2 runs 1 inside the
        // edge and covers 0 to 2.
        return insetPath(rect, width / 2.0);
    case StrokeAlign::center:
        return path(rect);
    case StrokeAlign::outside:
        return insetPath(rect, -width / 2.0);
    }
    return path(rect);
}

bool AppShape::contains(const QRectF& rect, const QPointF& point) const
{
    // Spares building the path for points outside the rectangle.
    if (!rect.contains(point))
        return false;
    return path(rect).contains(point);
}

void AppShape::fill(QPainter& p, const QRectF& rect, const QBrush& brush) const
{
    p.fillPath(path(rect), brush);
}

void AppShape::stroke(QPainter& p, const QRectF& rect, const QPen& pen, StrokeAlign align) const
{
    p.strokePath(strokePath(rect, pen.widthF(), align), pen);
}

void AppShape::clip(QPainter& p, const QRectF& rect) const
{
    // Narrows the clip already set on the painter instead of replacing it.
    p.setClipPath(path(rect), Qt::IntersectClip);
}

} // namespace vantor_ui
