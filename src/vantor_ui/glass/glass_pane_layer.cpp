/*
 * Chooses what a pane draws in a frame and caches the inputs of both looks. A host passes its
 * backdrop to captureFrom() with a generation number, and paint() shows that glass only while the
 * number equals the process-wide counter. Advancing the counter therefore outdates the captures of
 * all panes at once, without visiting them. A pane with no current stamp draws its recorded frost,
 * except while a host is capturing or panes are hidden.
 */
#include "vantor_ui/glass/glass_pane_layer.h"

#include "vantor_ui/glass/glass_host.h"

namespace vantor_ui {

namespace {
// Starts at 0 while a layer's stamp starts at -1, so a fresh layer never looks captured.
int g_captureGeneration = 0;
int g_panesHiddenDepth = 0;
} // namespace

int captureGeneration()
{
    return g_captureGeneration;
}

void advanceCaptureGeneration()
{
    ++g_captureGeneration;
}

void LiquidGlass::withoutPanes(const std::function<void()>& fn)
{
    struct Depth {
        Depth() { ++g_panesHiddenDepth; }
        ~Depth() { --g_panesHiddenDepth; }
    } depth;
    fn();
}

int LiquidGlass::panesHiddenDepth()
{
    return g_panesHiddenDepth;
}

GlassShapeMode LiquidGlassPaneLayer::mode() const
{
    // The outline decides first: goo data without an outline still counts as corners.
    if (!outline)
        return GlassShapeMode::corners;
    return goo ? GlassShapeMode::goo : GlassShapeMode::outline;
}

GlassFrostInput LiquidGlassPaneLayer::frostInput() const
{
    return {rect, borderRadius, outline, style, rim};
}

bool LiquidGlassPaneLayer::captureFrom(int generation, const QImage& image, const GlassHostBlock& host,
                                       QPainter::CompositionMode mode, const LiquidGlassStyle& captureStyle)
{
    // Stamped before the early return below, so an unchanged capture still counts as current.
    stamp = generation;
    GlassUniformInput in;
    in.image = image.size();
    in.rect = rect;
    in.host = host;
    in.style = captureStyle;
    in.radius = borderRadius;
    in.glow = glow;
    in.rim = rim;
    in.mode = this->mode();
    in.profile = profile;
    if (goo)
        in.goo = *goo;
    // QImage's cache key stands in for comparing pixels. Rect, radius, glow, rim and style enter
    // the comparison through the packed uniforms.
    CaptureKey key{image.cacheKey(), outline, mode, packGlassUniforms(in)};
    m_uniforms = key.uniforms;
    if (m_glass && m_captureKey && *m_captureKey == key)
        return false;
    m_glass = CapturedLook{sampleGlassBackdrop(image, rect, host, captureStyle), host, mode, captureStyle, frostInput()};
    m_captureKey = std::move(key);
    ++m_glassRecords;
    return true;
}

void LiquidGlassPaneLayer::dropCaptured()
{
    m_glass.reset();
    m_captureKey.reset();
}

void LiquidGlassPaneLayer::paint(QPainter& p)
{
    if (LiquidGlass::panesHiddenDepth() > 0)
        return;
    if (stamp == captureGeneration()) {
        if (m_glass)
            drawGlassFrostFrom(p, m_glass->frost, m_glass->sampled, m_glass->host, m_glass->mode, m_glass->style);
        return;
    }
    // While a host captures, a pane it has not served yet is not part of anyone's backdrop.
    if (GlassHost::capturing())
        return;
    // The stale samples are released here, so the next capture has to record again even if its
    // inputs are the same.
    dropCaptured();
    FrostKey key{rect, borderRadius, outline, style, rim};
    // The glow is not part of this key, so a press does not record the frost again.
    if (!m_frost || !m_frostKey || !(*m_frostKey == key)) {
        QPicture picture;
        {
            // The inner scope ends the painter, and with it the recording, before the picture is
            // moved.
            QPainter fp(&picture);
            drawGlassFrost(fp, frostInput(), false);
        }
        m_frost = std::move(picture);
        m_frostKey = std::move(key);
        ++m_frostRecords;
    }
    p.save();
    // A corner shape's frost lies inside its shape already; an outline's strokes are centred on it.
    if (outline) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(*outline, Qt::IntersectClip);
    }
    p.drawPicture(QPointF(0, 0), *m_frost);
    p.restore();
}

} // namespace vantor_ui
