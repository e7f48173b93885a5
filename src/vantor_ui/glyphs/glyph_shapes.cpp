/*
 * Turns the geometry of each shape kind into a QPainterPath in design-box units. Shapes hold only
 * their numbers, vertices or text, and path() builds the outline on request; the path-data shape
 * alone keeps its result. The role and the filled flag go to the base class and do not affect the
 * outline. The free functions at the end wrap common combinations in shared pointers for glyph
 * tables.
 */
#include "vantor_ui/glyphs/glyph_shapes.h"

#include "vantor_ui/glyphs/path_data.h"
#include "vantor_ui/shapes/app_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {
// A zero vector stays zero instead of dividing by zero, so coincident points yield no offset
// rather than NaN coordinates.
QPointF unit(QPointF v)
{
    const double len = std::hypot(v.x(), v.y());
    return len == 0 ? QPointF() : v / len;
}
double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}
double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}
} // namespace

GlyphBox::GlyphBox(GlyphRole role, double left, double top, double right, double bottom, double radius, bool filled)
    : GlyphShape(role, filled), m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_radius(radius)
{
}

QPainterPath GlyphBox::path() const
{
    return AppShape::all(m_radius).path(QRectF(QPointF(m_left, m_top), QPointF(m_right, m_bottom)));
}

GlyphCircle::GlyphCircle(GlyphRole role, double cx, double cy, double radius, bool filled)
    : GlyphShape(role, filled), m_cx(cx), m_cy(cy), m_radius(radius)
{
}

QPainterPath GlyphCircle::path() const
{
    QPainterPath p;
    p.addEllipse(QPointF(m_cx, m_cy), m_radius, m_radius);
    return p;
}

GlyphOval::GlyphOval(GlyphRole role, double left, double top, double right, double bottom, bool filled)
    : GlyphShape(role, filled), m_left(left), m_top(top), m_right(right), m_bottom(bottom)
{
}

QPainterPath GlyphOval::path() const
{
    QPainterPath p;
    p.addEllipse(QRectF(QPointF(m_left, m_top), QPointF(m_right, m_bottom)));
    return p;
}

GlyphArc::GlyphArc(GlyphRole role, double cx, double cy, double radius, double start, double sweep, bool filled)
    : GlyphShape(role, filled), m_cx(cx), m_cy(cy), m_radius(radius), m_start(start), m_sweep(sweep)
{
}

QPainterPath GlyphArc::path() const
{
    // Qt counts angles anticlockwise on screen; the design box counts them clockwise.
    const QRectF box(m_cx - m_radius, m_cy - m_radius, 2 * m_radius, 2 * m_radius);
    QPainterPath p;
    // Moving to the arc's start first keeps arcTo from drawing a line to it from the path's
    // origin. A start of pi/4 with a sweep of pi becomes -45 and -180 degrees: from lower right,
    // round the bottom, to upper left.
    p.arcMoveTo(box, -degrees(m_start));
    p.arcTo(box, -degrees(m_start), -degrees(m_sweep));
    return p;
}

GlyphLink::GlyphLink(GlyphRole role, QPointF from, QPointF to, double nodeRadius, bool filled)
    : GlyphShape(role, filled), m_from(from), m_to(to), m_nodeRadius(nodeRadius)
{
}

QPainterPath GlyphLink::path() const
{
    // The trim is the fixed kShorten at both ends, and the node radius plays no part in it. Ends
    // less than 8.4 apart would cross over.
    const QPointF d = unit(m_to - m_from);
    QPainterPath p;
    p.moveTo(m_from + d * kShorten);
    p.lineTo(m_to - d * kShorten);
    return p;
}

GlyphPath::GlyphPath(GlyphRole role, QString data, bool filled) : GlyphShape(role, filled), m_data(std::move(data)) {}

QPainterPath GlyphPath::path() const
{
    // If parsing throws, nothing is stored and the next call parses again. The cache is written
    // from a const method without a lock, so first calls on a shared shape must not run at the
    // same time.
    if (!m_parsed)
        m_parsed = pathFromData(m_data);
    return *m_parsed;
}

GlyphPolyline::GlyphPolyline(GlyphRole role, std::vector<GlyphVertex> vertices, bool closed, bool filled)
    : GlyphShape(role, filled), m_vertices(std::move(vertices)), m_closed(closed)
{
}

// Neighbours wrap round the list, which suits closed outlines; path() asks an open one only for
// its inner vertices. For a vertex at (15.25, 12) with radius 0.4 between (8.75, 5.5) and (8.75,
// 18.5), entry is about (14.97, 11.72) and exit (14.97, 12.28). The half-segment limit stops
// neighbouring roundings from overlapping.
GlyphPolyline::Corner GlyphPolyline::corner(std::size_t i) const
{
    const std::size_t n = m_vertices.size();
    const GlyphVertex& v = m_vertices[i % n];
    const QPointF at = v.offset();
    const QPointF prev = m_vertices[(i + n - 1) % n].offset() - at;
    const QPointF next = m_vertices[(i + 1) % n].offset() - at;
    return {at + unit(prev) * std::min(v.radius, length(prev) / 2),
            at + unit(next) * std::min(v.radius, length(next) / 2)};
}

QPainterPath GlyphPolyline::path() const
{
    QPainterPath p;
    const std::size_t n = m_vertices.size();
    // Without this return, n - 1 would wrap round and vertex 0 would not exist.
    if (n == 0)
        return p;
    p.moveTo(m_closed ? corner(0).exit : m_vertices[0].offset());
    // A closed outline starts at the exit of corner 0 and runs to i = n, which wraps to that
    // corner and rounds it last, ending where it began. An open one stops at its last vertex, and
    // a single vertex yields just the move.
    const std::size_t end = m_closed ? n : n - 1;
    for (std::size_t i = 1; i <= end; ++i) {
        const std::size_t k = i % n;
        if (!m_closed && i == n - 1) {
            p.lineTo(m_vertices[k].offset());
            break;
        }
        const Corner c = corner(k);
        p.lineTo(c.entry);
        // With radius 0 the entry, vertex and exit coincide, so the curve collapses and the corner
        // stays sharp.
        p.quadTo(m_vertices[k].offset(), c.exit);
    }
    if (m_closed)
        p.closeSubpath();
    return p;
}

std::shared_ptr<const GlyphShape> line(std::vector<GlyphVertex> vertices, bool closed)
{
    return std::make_shared<GlyphPolyline>(GlyphRole::line, std::move(vertices), closed);
}

std::shared_ptr<const GlyphShape> linePath(QString data)
{
    return std::make_shared<GlyphPath>(GlyphRole::line, std::move(data));
}

std::shared_ptr<const GlyphShape> bodyPath(QString data)
{
    return std::make_shared<GlyphPath>(GlyphRole::body, std::move(data));
}

std::shared_ptr<const GlyphShape> detailPath(QString data)
{
    return std::make_shared<GlyphPath>(GlyphRole::detail, std::move(data));
}

std::shared_ptr<const GlyphShape> ring(double cx, double cy, double radius, GlyphRole role)
{
    return std::make_shared<GlyphCircle>(role, cx, cy, radius);
}

std::shared_ptr<const GlyphShape> dot(double cx, double cy, double radius, GlyphRole role)
{
    return std::make_shared<GlyphCircle>(role, cx, cy, radius, true);
}

} // namespace vantor_ui
