#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace vantor_ui {

// Goo: neighbouring pills joined by smooth necks, as the zero level of a smooth minimum of their
// signed distance fields (negative inside), turned into ordinary paths on the CPU.

// Exact distance to a rectangle with circular corners of radius r (limited to half the shorter
// side); a pill takes half its shorter side.
[[nodiscard]] double gooRoundedDistance(const QRectF& rect, const QPointF& p, double r);
[[nodiscard]] double gooPillDistance(const QRectF& rect, const QPointF& p);
// Quadratic smooth minimum: min(a, b) once they differ by k or more.
[[nodiscard]] double gooSmoothMin(double a, double b, double k);
// Distance of p from the line through a and b (from a when they coincide).
[[nodiscard]] double gooOffChord(const QPointF& a, const QPointF& b, const QPointF& p);
[[nodiscard]] std::vector<QPointF> gooDouglasPeucker(const std::vector<QPointF>& points, double tolerance);

// How a bridge sample lies against the first shape, k being the blend distance.
enum class GooReach { deep, flowing, clear };
[[nodiscard]] GooReach gooReachOf(double distance, double k);

// The neck between pill a and pill b to its right (may hold several polygons; empty: none).
[[nodiscard]] QPainterPath gooNeck(const QRectF& a, const QRectF& b, double k);
// A row of pills, left to right and rows top to bottom, with one blend per neighbouring pair
// (entry j - 1 joins j - 1 and j; 0: no neck).
[[nodiscard]] QPainterPath gooOutline(const std::vector<QRectF>& rects, const std::vector<double>& blends);
// A rounded rectangle and a pill joined by a bridge; coarse sampling while the shape moves.
[[nodiscard]] QPainterPath gooPairOutline(const QRectF& a, const QRectF& b, bool coarse, double radius, double blend);
// How deep b lies inside the rounded rectangle (a, radius), less margin; >= 0: every corner
// of b is at least margin inside.
[[nodiscard]] double gooPairDepth(const QRectF& a, const QRectF& b, double radius, double margin);

} // namespace vantor_ui
