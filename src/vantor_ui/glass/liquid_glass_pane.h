#pragma once

#include "vantor_ui/glass/glass_pane_layer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vantor_ui {

class GlassHost;

// The extras of one frame of a pane.
struct LiquidGlassPaneOptions {
    LiquidGlassGlow glow;
    const void* group = nullptr;
    std::optional<QRectF> hold;
    std::optional<double> holdFrost;
    std::optional<LiquidGlassRim> rim;
    std::vector<BoxShadow> shadows;
    bool steadyFrost = false;
};

// The glass painter a widget owns to show glass: it sets its pane layer up for the frame, makes
// it known to the host above the widget and paints it with its shadows. Rects are in the owner's
// coordinates. UI thread only.
class LiquidGlassPane final {
public:
    using Options = LiquidGlassPaneOptions;

    explicit LiquidGlassPane(QWidget* owner);
    ~LiquidGlassPane();
    LiquidGlassPane(const LiquidGlassPane&) = delete;
    LiquidGlassPane& operator=(const LiquidGlassPane&) = delete;

    // Sets the layer up for this frame; the host captures from what is set here.
    void configure(const QRectF& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
                   const Options& options = {});
    // Paints the shadows (beneath the glass, or above it with a hold) and the layer as last
    // configured. Corner panes only get shadows: outline and goo owners paint their own.
    void paint(QPainter& p);
    // Releases the layer (the owner paints nothing, or no glass).
    void clear();
    // The owner's chance to bring the layer up to date just before the host gathers it.
    void setBeforeCapture(std::function<void()> fn) { m_beforeCapture = std::move(fn); }
    void prepareForCapture()
    {
        if (m_beforeCapture)
            m_beforeCapture();
    }

    [[nodiscard]] QWidget* owner() const { return m_owner; }
    [[nodiscard]] LiquidGlassPaneLayer* layer() const { return m_layer.get(); }
    [[nodiscard]] GlassHost* host() const { return m_host; }

private:
    QWidget* m_owner;
    std::unique_ptr<LiquidGlassPaneLayer> m_layer;
    std::vector<BoxShadow> m_shadows;
    bool m_paintsShadows = false;
    std::optional<QPainterPath> m_profileOf;
    GlassProfile m_profile{};
    QPointer<GlassHost> m_host;
    std::function<void()> m_beforeCapture;
};

} // namespace vantor_ui
