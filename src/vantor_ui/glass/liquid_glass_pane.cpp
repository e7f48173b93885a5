/*
 * Keeps one glass layer for a widget and its registration with the host above that widget.
 * configure() creates the layer when there is none, fills it for the given shape and follows a
 * change of host; paint() then draws what was last configured, and nothing without a layer.
 * clear() drops both, and the next configure() starts anew.
 */
#include "vantor_ui/glass/liquid_glass_pane.h"

#include "vantor_ui/glass/glass_host.h"

#include <algorithm>

namespace vantor_ui {

namespace {

AppRadius clampedRadius(const AppRadius& r, const QSizeF& size)
{
    // A 100 x 40 pane limits a radius of 30 to 20. The outer max keeps the limit from going
    // negative, where std::clamp would be undefined.
    const double most = std::max(0.0, std::min(size.width(), size.height()) / 2.0);
    auto c = [&](double v) { return std::clamp(v, 0.0, most); };
    return {c(r.topLeft), c(r.topRight), c(r.bottomRight), c(r.bottomLeft)};
}

} // namespace

LiquidGlassPane::LiquidGlassPane(QWidget* owner) : m_owner(owner) {}

LiquidGlassPane::~LiquidGlassPane()
{
    if (m_host)
        m_host->removePane(this);
}

void LiquidGlassPane::configure(const QRectF& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
                                const Options& options)
{
    if (!m_layer)
        m_layer = std::make_unique<LiquidGlassPaneLayer>();
    LiquidGlassPaneLayer& l = *m_layer;
    m_paintsShadows = false;
    // The layer is reused between frames, so each branch also resets the fields another shape may
    // have set.
    if (const auto* corners = std::get_if<LiquidGlassCorners>(&shape)) {
        m_profileOf.reset();
        l.borderRadius = clampedRadius(corners->radius, rect.size());
        l.outline.reset();
        l.profile = {};
        l.goo.reset();
        m_paintsShadows = true;
    } else if (const auto* outline = std::get_if<LiquidGlassOutline>(&shape)) {
        // The path is compared before translation, so a pane that only moves keeps its computed
        // profile.
        if (!m_profileOf || !(*m_profileOf == outline->path)) {
            m_profileOf = outline->path;
            m_profile = liquidGlassProfile(outline->path, QPointF(rect.width() / 2.0, rect.height() / 2.0));
        }
        l.borderRadius = {};
        l.outline = outline->path.translated(rect.topLeft());
        l.profile = m_profile;
        l.goo.reset();
    } else {
        const auto& goo = std::get<LiquidGlassGoo>(shape);
        m_profileOf.reset();
        l.borderRadius = {};
        l.outline = goo.path.translated(rect.topLeft());
        l.profile = {};
        l.goo = glassGooUniforms(goo);
    }
    l.rect = rect;
    l.style = style;
    l.glow = options.glow;
    l.hold = options.hold;
    l.holdFrost = options.holdFrost;
    l.steadyFrost = options.steadyFrost;
    l.rim = options.rim;
    l.group = options.group;
    m_shadows = options.shadows;

    GlassHost* host = GlassHost::of(m_owner);
    // The layer is complete by now, so a new host is handed a finished pane; an unchanged host is
    // not told again.
    if (host != m_host) {
        if (m_host)
            m_host->removePane(this);
        m_host = host;
        if (host)
            host->addPane(this);
    }
}

void LiquidGlassPane::paint(QPainter& p)
{
    if (!m_layer)
        return;
    if (m_host)
        m_host->ensureCaptured();
    // The hold decides between shadows before and after the layer, so they are painted at most
    // once.
    const bool shadowsFirst = m_paintsShadows && !m_layer->hold && !m_shadows.empty();
    if (shadowsFirst)
        paintGlassShadows(p, m_layer->rect, m_layer->borderRadius, m_shadows);
    m_layer->paint(p);
    if (m_layer->hold && !m_shadows.empty())
        paintGlassShadows(p, m_layer->rect, m_layer->borderRadius, m_shadows);
}

void LiquidGlassPane::clear()
{
    m_layer.reset();
    if (m_host)
        m_host->removePane(this);
    // Forgetting the host makes the next configure() register again, even with the same one.
    m_host = nullptr;
}

} // namespace vantor_ui
