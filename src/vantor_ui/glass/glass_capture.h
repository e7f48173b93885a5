#pragma once

#include "vantor_ui/color/liquid_glass_style.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <array>
#include <optional>
#include <vector>

namespace vantor_ui {

// Where and how finely one sample of a pane is captured.
struct GlassPlacement {
    double bandSigma = 0.0; // Gaussian sigma applied to the request's band, texels
    double sigma = 0.0;     // frost blur in texels, at least the downsampling floor
    QRectF capture;         // host space, on whole texels
    QSize texels;
    double scale = 1.0; // texels per logical pixel of host space
    bool operator==(const GlassPlacement&) const = default;
};

struct GlassPlaceInput {
    QRectF paneRect;              // pane layer space
    QTransform transform;         // pane layer space to host space (scale and translation used)
    LiquidGlassStyle style;       // already adjusted for quality and steady frost
    bool isHaze = false;
    std::optional<QRectF> hold;   // pane layer space
    std::optional<double> holdFrost;
    bool hasProgram = false;
    QRectF hostBounds;
    double devicePixelRatio = 1.0;
    std::optional<GlassPlacement> cached; // the pane's record of this kind
};

struct GlassPlaceResult {
    bool placed = false;
    QRectF device;    // pane rect in host space
    QRectF footprint; // area within which a later pane deepens its level
    QRectF need;
    GlassPlacement placement;
    bool keepRecord = false; // store on the pane (only while it holds a rectangle)
};

// Plans one sample: the capture area with its margin, the downsampling and the blurs.
[[nodiscard]] GlassPlaceResult placeGlassSample(const GlassPlaceInput& in);

// The style as the host captures it: standard quality drops the haze (its blur becomes the blur)
// and the reach; a steady frost divides the blurs by the pane's scale k.
[[nodiscard]] LiquidGlassStyle adjustGlassStyle(const LiquidGlassStyle& style, LiquidGlassQuality quality,
                                                bool steadyFrost, double k);

// The pane's scale k: the larger of the transform's x and y scales.
[[nodiscard]] double glassScaleOf(const QTransform& m);

// The sampling block of a sample: origin x, y, scale x, y (pane units per texel) and the clamp
// rectangle at the centres of the slot's edge texels.
[[nodiscard]] std::array<double, 8> glassSampling(const QTransform& m, const QRectF& paneRect, const QRectF& capture,
                                                  double scale, const QRect& slot);

// Depth levels over requests in paint order: a request sits one level above every earlier one
// of another group whose rect overlaps its footprint.
struct GlassDepthInput {
    QRectF device;
    QRectF footprint;
    const void* group = nullptr;
};
[[nodiscard]] std::vector<int> glassDepthLevels(const std::vector<GlassDepthInput>& requests);

// Backdrop atlas of one level: requests with the same non-zero band sigma share a band that is
// blurred once; bands are stacked top to bottom, sizes rounded up to 32 texels.
struct GlassAtlasRequest {
    QSize texels;
    double bandSigma = 0.0;
};
struct GlassBand {
    QRect rect;
    double sigma = 0.0;
    std::vector<int> members; // request indices, in order
};
struct GlassAtlasLayout {
    std::vector<QRect> slotRects; // per request, in atlas texels
    std::vector<GlassBand> bands;
    QSize size;
};
[[nodiscard]] GlassAtlasLayout layoutGlassAtlas(const std::vector<GlassAtlasRequest>& requests);

// Moves a picture's origin onto a whole atlas texel under an axis-aligned transform, so an
// unscaled backdrop is copied texel for texel instead of being resampled.
[[nodiscard]] QPointF glassWholeTexelShift(const QTransform& t, double scale);

// Strict overlap on both axes.
[[nodiscard]] bool glassOverlaps(const QRectF& a, const QRectF& b);

} // namespace vantor_ui
