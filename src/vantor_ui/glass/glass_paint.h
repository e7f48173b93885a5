#pragma once

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/shapes/app_shape.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <array>
#include <optional>
#include <vector>

namespace vantor_ui {

// The 23 values a host hands a pane with its backdrop: the primary sample mapping (origin x, y,
// scale x, y, clamp left, top, right, bottom in texels), the size of one device pixel, the frost
// sigma in texels, the haze sample mapping, the haze amount and the veil colour still to lay over.
struct GlassHostBlock {
    std::array<double, 23> values{};

    [[nodiscard]] static GlassHostBlock make(const std::array<double, 8>& primary, double devicePixel, double sigma,
                                             const std::optional<std::array<double, 8>>& haze, double hazeAmount,
                                             const Color& veil);
    [[nodiscard]] double originX() const { return values[0]; }
    [[nodiscard]] double originY() const { return values[1]; }
    [[nodiscard]] double scaleX() const { return values[2]; }
    [[nodiscard]] double scaleY() const { return values[3]; }
    [[nodiscard]] QRectF clamp() const { return QRectF(QPointF(values[4], values[5]), QPointF(values[6], values[7])); }
    [[nodiscard]] double hazeOriginX() const { return values[10]; }
    [[nodiscard]] double hazeOriginY() const { return values[11]; }
    [[nodiscard]] double hazeScaleX() const { return values[12]; }
    [[nodiscard]] double hazeScaleY() const { return values[13]; }
    [[nodiscard]] QRectF hazeClamp() const
    {
        return QRectF(QPointF(values[14], values[15]), QPointF(values[16], values[17]));
    }
    [[nodiscard]] double hazeAmount() const { return values[18]; }
    [[nodiscard]] Color veil() const { return Color{values[22], values[19], values[20], values[21]}; }
    bool operator==(const GlassHostBlock&) const = default;
};

// What the painted glass of one pane is made from.
struct GlassFrostInput {
    QRectF rect;
    AppRadius radius;                   // clamped radii; zero for outline shapes
    std::optional<QPainterPath> outline; // in the painter's coordinates
    LiquidGlassStyle style;
    std::optional<LiquidGlassRim> rim;
};

// One backdrop sample of a pane after the colour matrix, and where the pane reads it.
struct GlassSample {
    QImage image;
    QRectF source;
};
struct GlassSampledBackdrop {
    GlassSample primary;
    GlassSample haze;     // at the haze amount once folded
    bool folded = false;  // the veil and the tint are already laid over the top sample
};
// The primary and haze samples of a pane's backdrop through the style's colour matrix.
[[nodiscard]] GlassSampledBackdrop sampleGlassBackdrop(const QImage& backdrop, const QRectF& rect,
                                                       const GlassHostBlock& host, const LiquidGlassStyle& style);

// The thin dark rim line just outside the edge; nothing for an empty rect.
void paintGlassRimLine(QPainter& p, const QRectF& rect, double radius, const LiquidGlassRim& rim);
// The white rim shine: nine bands added with a sweep of light that is brightest at the top and
// bottom centres.
void paintGlassRimShine(QPainter& p, const QRectF& rect, double radius, double shine);

// How far the shadows reach beyond the pane.
[[nodiscard]] double glassShadowReach(const std::vector<BoxShadow>& shadows);
// Box shadows around a pane, never under it.
void paintGlassShadows(QPainter& p, const QRectF& rect, const AppRadius& radius, const std::vector<BoxShadow>& shadows);
// Shadows of a free outline (moved, not spread), never inside it.
void paintGlassOutlineShadows(QPainter& p, const QPainterPath& outline, const QRectF& bounds,
                              const std::vector<BoxShadow>& shadows);

// The painted look of the glass with no backdrop: tint, highlight, edge shade and rim shine.
// Over a capture the tint is not strengthened.
void drawGlassFrost(QPainter& p, const GlassFrostInput& in, bool overCapture = false, bool tintFill = true);
// The painted look over a captured backdrop: the colour-matrixed primary sample, the haze
// sample at its amount, the veil, then the frost.
void drawGlassFrostFrom(QPainter& p, const GlassFrostInput& in, const QImage& backdrop, const GlassHostBlock& host,
                        QPainter::CompositionMode mode, const LiquidGlassStyle& style);
void drawGlassFrostFrom(QPainter& p, const GlassFrostInput& in, const GlassSampledBackdrop& sampled,
                        const GlassHostBlock& host, QPainter::CompositionMode mode, const LiquidGlassStyle& style);

// Applies a 4 x 5 colour matrix to a premultiplied image in place.
void applyGlassOptics(QImage& image, const std::array<double, 20>& matrix);

} // namespace vantor_ui
