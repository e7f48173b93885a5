#include "vantor_ui/glass/glass_pane_layer.h"

#include "vantor_ui/glass/glass_host.h"

namespace vantor_ui {

namespace {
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
    CaptureKey key{image.cacheKey(), outline, mode, packGlassUniforms(in)};
    m_uniforms = key.uniforms;
    if (m_glass && m_captureKey && *m_captureKey == key)
        return false;
    QPicture picture;
    {
        QPainter p(&picture);
        GlassFrostInput frost = frostInput();
        drawGlassFrostFrom(p, frost, image, host, mode, captureStyle);
    }
    m_glass = std::move(picture);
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
            p.drawPicture(QPointF(0, 0), *m_glass);
        return;
    }
    // While a host captures, a pane it has not served yet is not part of anyone's backdrop.
    if (GlassHost::capturing())
        return;
    dropCaptured();
    FrostKey key{rect, borderRadius, outline, style, rim};
    if (!m_frost || !m_frostKey || !(*m_frostKey == key)) {
        QPicture picture;
        {
            QPainter fp(&picture);
            drawGlassFrost(fp, frostInput(), false);
        }
        m_frost = std::move(picture);
        m_frostKey = std::move(key);
        ++m_frostRecords;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(outline ? *outline : AppShape::of(borderRadius).path(rect), Qt::IntersectClip);
    p.drawPicture(QPointF(0, 0), *m_frost);
    p.restore();
}

} // namespace vantor_ui
