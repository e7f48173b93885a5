#pragma once

#include "vantor_ui/shapes/rounded_polygon.h"

namespace vantor_ui::shapes {

// The kit's decorative rounded polygons in the unit square, each made once on first use.
namespace MaterialShapes {
[[nodiscard]] const RoundedPolygon& circle();
[[nodiscard]] const RoundedPolygon& cookie6Sided();
[[nodiscard]] const RoundedPolygon& cookie9Sided();
[[nodiscard]] const RoundedPolygon& cookie12Sided();
[[nodiscard]] const RoundedPolygon& clover4Leaf();
} // namespace MaterialShapes

// A template vertex: where it is and how it is rounded.
struct PointNRound {
    Point point;
    CornerRounding rounding;
};

// The template repeated reps times about the unit-square centre (mirrored on every other
// section when asked); the vertices and their roundings.
[[nodiscard]] std::vector<PointNRound> doRepeat(const std::vector<PointNRound>& points, int reps, bool mirroring);
[[nodiscard]] RoundedPolygon customPolygon(const std::vector<PointNRound>& pnr, int reps, bool mirroring = false);

} // namespace vantor_ui::shapes
