#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;
class QPen;
class QBrush;

namespace vantor_ui {

// Circular corner radii, clockwise from the top left.
struct AppRadius {
    double topLeft = 0.0;
    double topRight = 0.0;
    double bottomRight = 0.0;
    double bottomLeft = 0.0;

    [[nodiscard]] static AppRadius all(double r) { return {r, r, r, r}; }
    [[nodiscard]] static AppRadius vertical(double top, double bottom) { return {top, top, bottom, bottom}; }
    // Every radius moved by delta, never below zero (insets shrink, outsets grow).
    [[nodiscard]] AppRadius offset(double delta) const;
    [[nodiscard]] bool isZero() const { return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0; }
    bool operator==(const AppRadius&) const = default;
};

enum class StrokeAlign { inside, center, outside };

// The corner shape of every surface: a rounded superellipse (continuous curvature, the corner
// starts bending before the circular radius would) with circular radii. The one path builder
// serves filling, clipping, strokes, insets and hit tests.
struct AppShape {
    AppRadius radius;

    [[nodiscard]] static AppShape all(double r) { return {AppRadius::all(r)}; }
    [[nodiscard]] static AppShape vertical(double top, double bottom) { return {AppRadius::vertical(top, bottom)}; }
    [[nodiscard]] static AppShape of(const AppRadius& r) { return {r}; }

    // The outline of the rectangle.
    [[nodiscard]] QPainterPath path(const QRectF& rect) const;
    // The outline moved inwards by inset (negative: outwards), radii following.
    [[nodiscard]] QPainterPath insetPath(const QRectF& rect, double inset) const;
    // The centre line of a stroke of that width aligned inside, on or outside the outline.
    [[nodiscard]] QPainterPath strokePath(const QRectF& rect, double width, StrokeAlign align) const;
    [[nodiscard]] bool contains(const QRectF& rect, const QPointF& point) const;

    void fill(QPainter& p, const QRectF& rect, const QBrush& brush) const;
    void stroke(QPainter& p, const QRectF& rect, const QPen& pen, StrokeAlign align = StrokeAlign::inside) const;
    void clip(QPainter& p, const QRectF& rect) const;

    bool operator==(const AppShape&) const = default;
};

// How far along each side a corner of radius r bends (the superellipse starts earlier than the
// circle); limited to half the shorter side.
[[nodiscard]] double cornerExtent(double radius, double shorterSide);

} // namespace vantor_ui
