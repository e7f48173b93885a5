#pragma once

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/glass/glass_geometry.h"
#include "vantor_ui/glass/glass_paint.h"

#include <QPainterPath>
#include <QRectF>
#include <QSize>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace vantor_ui {

// A pane with corner radii.
struct LiquidGlassCorners {
    AppRadius radius;
    [[nodiscard]] static LiquidGlassCorners circular(double r) { return {AppRadius::all(r)}; }
    bool operator==(const LiquidGlassCorners&) const = default;
};
// A pane with a free outline, in pane coordinates.
struct LiquidGlassOutline {
    QPainterPath path;
};
// The joined shape of several panes: the outline, the panes' rects and one bridge per
// neighbouring pair (0: not joined), all in pane coordinates.
struct LiquidGlassGoo {
    QPainterPath path;
    std::vector<QRectF> rects;
    std::vector<double> bridges;
    std::optional<double> tuning;
};
using LiquidGlassShape = std::variant<LiquidGlassCorners, LiquidGlassOutline, LiquidGlassGoo>;

inline constexpr int kGlassUniformCount = 281;
inline constexpr int kGlassRimUniformCount = 40;
inline constexpr int kGlassGooUniformCount = 68;
using GlassUniforms = std::array<double, kGlassUniformCount>;
using GlassRimUniforms = std::array<double, kGlassRimUniformCount>;
using GlassGooUniforms = std::array<double, kGlassGooUniformCount>;

enum class GlassShapeMode { corners = 0, outline = 1, goo = 2 };

// Rim uniforms of a pane size and rim radius; zeros without a rim.
[[nodiscard]] GlassRimUniforms glassRimUniforms(const QSizeF& size, double rimRadius,
                                                const std::optional<LiquidGlassRim>& rim);
// Goo uniforms: at most six rects are packed, the count slot says how many were given.
[[nodiscard]] GlassGooUniforms glassGooUniforms(const LiquidGlassGoo& goo);

// Everything the glass program reads for one pane, in its slot order.
struct GlassUniformInput {
    QSize image;   // backdrop texels
    QRectF rect;   // pane rect in the layer's coordinates
    GlassHostBlock host;
    LiquidGlassStyle style;
    AppRadius radius;
    LiquidGlassGlow glow;
    std::optional<LiquidGlassRim> rim;
    GlassShapeMode mode = GlassShapeMode::corners;
    GlassProfile profile{};
    GlassGooUniforms goo{};
};
[[nodiscard]] GlassUniforms packGlassUniforms(const GlassUniformInput& in);

// The runtime glass program. This build has no runtime fragment programs, so every pane takes
// the painted look; the uniform layout above is still what such a program would be given.
class GlassProgram final {
public:
    [[nodiscard]] static bool supported() { return false; }
};

} // namespace vantor_ui
