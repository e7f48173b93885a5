#pragma once

#include "vantor_ui/shapes/app_shape.h"

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <utility>
#include <vector>

namespace vantor_ui {

// One corner of a rounded superellipse reduced to what the glass program evaluates: the
// superellipse exponent, the joint where it hands over to a circle, and that circle.
struct GlassOctant {
    QPointF center;
    QPointF joint;
    double n = 0.0;
    double radius = 0.0;
    bool operator==(const GlassOctant&) const = default;
};

// The exponent n and the joint fraction s (1 - 1/k) fitted for side / radius.
[[nodiscard]] std::pair<double, double> glassOctantFit(double ratio);
// The octant of a corner of radius r on a half side a; the zero octant for r <= 0.001.
[[nodiscard]] GlassOctant glassSuperellipseOctant(double halfSide, double radius);
// Twelve values of one corner on a pane of half width w and half height h.
[[nodiscard]] std::array<double, 12> glassCornerCurve(double halfWidth, double halfHeight, double radius);
// Four corners (top left, top right, bottom right, bottom left), twelve values each; only the
// horizontal radius of a corner counts.
[[nodiscard]] std::array<double, 48> liquidGlassCornerCurves(const QSizeF& size, const AppRadius& radius);

inline constexpr int kGlassProfileSize = 64;
using GlassProfile = std::array<double, kGlassProfileSize>;
// Distance from centre to outline in 64 directions (screen angles, x right, y down).
[[nodiscard]] GlassProfile liquidGlassProfile(const QPainterPath& outline, const QPointF& center);

// The light of the rim shine: nine bands tiling the first 5 pixels inside the edge.
struct GlassRimBand {
    double depth;
    double lit;
    double width;
};
inline constexpr std::array<GlassRimBand, 9> kGlassRimBands{{
    {0.0, 1.0, 1.0 / 3.0},
    {1.0 / 3.0, 0.7, 1.0 / 3.0},
    {2.0 / 3.0, 0.47, 1.0 / 3.0},
    {1.0, 0.18, 2.0 / 3.0},
    {5.0 / 3.0, 0.12, 2.0 / 3.0},
    {7.0 / 3.0, 0.085, 2.0 / 3.0},
    {3.0, 0.065, 2.0 / 3.0},
    {11.0 / 3.0, 0.045, 2.0 / 3.0},
    {13.0 / 3.0, 0.035, 2.0 / 3.0},
}};

struct GlassRimTurn {
    double angle; // from the vertical axis, at the pane's centre
    double lit;
};
struct GlassSweepStop {
    double position; // 0 right side, 0.25 bottom centre, 0.5 left, 0.75 top centre
    double lit;
};
// The radius clamped to 0..shortest side / 2.
[[nodiscard]] double glassRimRadius(const QSizeF& size, double radius);
// Eight turns of the rim light for a size and rim radius.
[[nodiscard]] std::array<GlassRimTurn, 8> glassRimTurns(const QSizeF& size, double rimRadius);
// The 29 stops of the sweep around the pane made from the turns.
[[nodiscard]] std::vector<GlassSweepStop> glassSweepStops(const QSizeF& size, double rimRadius);

// 4 x 5 colour matrix (row by row) of a saturation and a brightness, Rec. 709 luma.
[[nodiscard]] std::array<double, 20> glassOptics(double saturation, double brightness);

} // namespace vantor_ui
