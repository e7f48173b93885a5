#pragma once

#include "vantor_ui/glass/glass_capture.h"
#include "vantor_ui/glass/glass_paint.h"
#include "vantor_ui/glass/glass_uniforms.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <functional>
#include <optional>

namespace vantor_ui {

// The process-wide counter of backdrop captures: a pane shows its captured glass only while its
// stamp equals it. It also moves when a host gives up its capture.
[[nodiscard]] int captureGeneration();
void advanceCaptureGeneration();

// Screen pictures without glass: while the function runs every pane paints nothing. Nests, and
// the depth is lowered again when the function throws.
class LiquidGlass final {
public:
    static void withoutPanes(const std::function<void()>& fn);
    [[nodiscard]] static int panesHiddenDepth();
};

// Everything one glass pane shows in a frame: shape, style and extras set by its owner, the
// capture the host handed it and the cached pictures of both looks. Owned by one LiquidGlassPane;
// UI thread only.
class LiquidGlassPaneLayer final {
public:
    QRectF rect;
    AppRadius borderRadius;              // clamped; zero for outline and goo shapes
    std::optional<QPainterPath> outline; // layer coordinates
    GlassProfile profile{};
    std::optional<GlassGooUniforms> goo;
    LiquidGlassStyle style;
    LiquidGlassGlow glow;
    std::optional<QRectF> hold;
    std::optional<double> holdFrost;
    bool steadyFrost = false;
    std::optional<LiquidGlassRim> rim;
    const void* group = nullptr;
    std::optional<GlassPlacement> placement;
    std::optional<GlassPlacement> hazePlacement;
    int stamp = -1;

    [[nodiscard]] GlassShapeMode mode() const;
    [[nodiscard]] GlassFrostInput frostInput() const;

    // Called by the host with generation g: records the glass over the backdrop unless the image,
    // outline, blend mode and every uniform equal the last capture. Returns whether a new picture
    // was recorded.
    bool captureFrom(int generation, const QImage& image, const GlassHostBlock& host, QPainter::CompositionMode mode,
                     const LiquidGlassStyle& captureStyle);
    void dropCaptured();
    [[nodiscard]] bool hasGlassPicture() const { return m_glass.has_value(); }
    [[nodiscard]] const std::optional<GlassUniforms>& lastUniforms() const { return m_uniforms; }

    // What the pane adds to the screen: its glass when captured in this generation (nothing when
    // the host stamped it without a capture), else its plain frost clipped to the shape.
    void paint(QPainter& p);

    [[nodiscard]] int glassRecordCount() const { return m_glassRecords; }
    [[nodiscard]] int frostRecordCount() const { return m_frostRecords; }

private:
    struct FrostKey {
        QRectF rect;
        AppRadius radius;
        std::optional<QPainterPath> outline;
        LiquidGlassStyle style;
        std::optional<LiquidGlassRim> rim;
        bool operator==(const FrostKey&) const = default;
    };
    struct CaptureKey {
        qint64 image = 0;
        std::optional<QPainterPath> outline;
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
        GlassUniforms uniforms{};
        bool operator==(const CaptureKey&) const = default;
    };

    // The glass of the last capture: its samples, already through the colour matrix, and what
    // the painted look lays over them.
    struct CapturedLook {
        GlassSampledBackdrop sampled;
        GlassHostBlock host;
        QPainter::CompositionMode mode;
        LiquidGlassStyle style;
        GlassFrostInput frost;
    };
    std::optional<CapturedLook> m_glass;
    std::optional<CaptureKey> m_captureKey;
    std::optional<GlassUniforms> m_uniforms;
    std::optional<QPicture> m_frost;
    std::optional<FrostKey> m_frostKey;
    int m_glassRecords = 0;
    int m_frostRecords = 0;
};

} // namespace vantor_ui
