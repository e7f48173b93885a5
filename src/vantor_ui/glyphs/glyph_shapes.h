#pragma once

#include "vantor_ui/runtime/glyph.h"

#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {

// A rounded-superellipse rectangle with one circular radius on every corner.
class GlyphBox final : public GlyphShape {
public:
    GlyphBox(GlyphRole role, double left, double top, double right, double bottom, double radius, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;

private:
    double m_left, m_top, m_right, m_bottom, m_radius;
};

class GlyphCircle final : public GlyphShape {
public:
    GlyphCircle(GlyphRole role, double cx, double cy, double radius, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;

private:
    double m_cx, m_cy, m_radius;
};

// The oval inscribed in a rectangle.
class GlyphOval final : public GlyphShape {
public:
    GlyphOval(GlyphRole role, double left, double top, double right, double bottom, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;

private:
    double m_left, m_top, m_right, m_bottom;
};

// An open arc; angles in radians, clockwise on screen (y points down), negative sweeps run back.
class GlyphArc final : public GlyphShape {
public:
    GlyphArc(GlyphRole role, double cx, double cy, double radius, double start, double sweep, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;

private:
    double m_cx, m_cy, m_radius, m_start, m_sweep;
};

// A line between two node circles, shortened at each end so it meets their rims.
class GlyphLink final : public GlyphShape {
public:
    static constexpr double kShorten = 4.2;
    GlyphLink(GlyphRole role, QPointF from, QPointF to, double nodeRadius = 2.4, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;
    [[nodiscard]] double nodeRadius() const { return m_nodeRadius; }

private:
    QPointF m_from, m_to;
    double m_nodeRadius;
};

// An outline in path-data text, read once on first use and kept with the shape. Malformed text
// throws PathDataError from path().
class GlyphPath final : public GlyphShape {
public:
    GlyphPath(GlyphRole role, QString data, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;
    [[nodiscard]] const QString& data() const { return m_data; }

private:
    QString m_data;
    mutable std::optional<QPainterPath> m_parsed;
};

struct GlyphVertex {
    double x = 0;
    double y = 0;
    double radius = 0; // 0 for a sharp corner
    [[nodiscard]] QPointF offset() const { return {x, y}; }
};

// A polyline through vertices with rounded corners; an open one has square ends.
class GlyphPolyline final : public GlyphShape {
public:
    GlyphPolyline(GlyphRole role, std::vector<GlyphVertex> vertices, bool closed = false, bool filled = false);
    [[nodiscard]] QPainterPath path() const override;

    struct Corner {
        QPointF entry;
        QPointF exit;
    };
    // Where the rounding of vertex i starts and ends; each side takes at most half its segment.
    [[nodiscard]] Corner corner(std::size_t i) const;

private:
    std::vector<GlyphVertex> m_vertices;
    bool m_closed;
};

// Short forms for glyph tables.
[[nodiscard]] std::shared_ptr<const GlyphShape> line(std::vector<GlyphVertex> vertices, bool closed = false);
[[nodiscard]] std::shared_ptr<const GlyphShape> linePath(QString data);
[[nodiscard]] std::shared_ptr<const GlyphShape> bodyPath(QString data);
[[nodiscard]] std::shared_ptr<const GlyphShape> detailPath(QString data);
// A circle's outline, and a filled one.
[[nodiscard]] std::shared_ptr<const GlyphShape> ring(double cx, double cy, double radius, GlyphRole role = GlyphRole::body);
[[nodiscard]] std::shared_ptr<const GlyphShape> dot(double cx, double cy, double radius, GlyphRole role = GlyphRole::body);

} // namespace vantor_ui
