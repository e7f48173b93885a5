/*
 * Paints a glyph with the icon's own fill, size and colour, or the icon theme's where they are
 * unset. The setters store a value and ask for a repaint, and the look is resolved anew in each
 * paint. AnimatedGlyph drives the same setters: its animations call sync(), which turns their
 * values into a fill and a scale.
 */
#include "vantor_ui/glyphs/glyph_icon.h"

#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace vantor_ui {

GlyphIconLook resolveGlyphIcon(std::optional<double> fill, std::optional<double> size, std::optional<Color> color,
                               const IconThemeData& theme, const Color& fallbackColor)
{
    // Presence decides, not value: an own fill of 0 still beats the theme's. The theme's opacity
    // dims an own colour too, so alpha 0.8 at opacity 0.5 gives 0.4.
    const Color c = color ? *color : theme.color.value_or(fallbackColor);
    const double opacity = theme.opacity.value_or(1.0);
    return {c.withAlpha(c.a * opacity), size ? *size : theme.size.value_or(24.0), fill ? *fill : theme.fill.value_or(0.0)};
}

// Only the address is kept, so the glyph must outlive the icon or be replaced first.
GlyphIcon::GlyphIcon(const Glyph& glyph, QWidget* parent) : KitWidget(parent), m_glyph(&glyph)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

// The pointer must not be null, as it is dereferenced here. Moving it into m_owned leaves the
// glyph at the same address, so m_glyph stays valid.
GlyphIcon::GlyphIcon(std::shared_ptr<const Glyph> glyph, QWidget* parent) : GlyphIcon(*glyph, parent)
{
    m_owned = std::move(glyph);
}

void GlyphIcon::setGlyph(const Glyph& glyph)
{
    // Returning here keeps m_owned, which may be what holds this very glyph alive.
    if (m_glyph == &glyph)
        return;
    m_glyph = &glyph;
    m_owned.reset();
    update();
}

void GlyphIcon::setGlyph(std::shared_ptr<const Glyph> glyph)
{
    // Read before the move empties the argument. It must not be null, since painting dereferences
    // it.
    m_glyph = glyph.get();
    m_owned = std::move(glyph);
    update();
}

void GlyphIcon::setFill(std::optional<double> fill)
{
    if (m_fill != fill) {
        m_fill = fill;
        update();
    }
}

void GlyphIcon::setIconSize(std::optional<double> size)
{
    m_size = size;
    // The size hint depends on the size and the policy is fixed, so the layout has to ask again.
    updateGeometry();
    update();
}

void GlyphIcon::setColor(std::optional<Color> color)
{
    if (m_color != color) {
        m_color = color;
        update();
    }
}

void GlyphIcon::setScale(double scale)
{
    if (m_scale != scale) {
        m_scale = scale;
        update();
    }
}

GlyphIconLook GlyphIcon::look()
{
    return resolveGlyphIcon(m_fill, m_size, m_color, IconTheme::of(this), scheme().onSurface);
}

QSize GlyphIcon::sizeHint() const
{
    const double s = m_size ? *m_size : IconTheme::of(const_cast<GlyphIcon*>(this), false).size.value_or(24.0);
    const int side = int(std::ceil(s));
    return {side, side};
}

void GlyphIcon::paintEvent(QPaintEvent*)
{
    const GlyphIconLook l = look();
    QPainter p(this);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.translate(centre);
    // Flipped while the origin is at the centre, so the glyph mirrors in place instead of leaving
    // the box.
    if (m_glyph->mirror() && layoutDirection() == Qt::RightToLeft)
        p.scale(-1, 1);
    p.scale(m_scale, m_scale);
    p.translate(-l.size / 2, -l.size / 2);
    GlyphPainter(*m_glyph, l.fill, l.color).paint(p, QSizeF(l.size, l.size));
}

// This m_fill is the eased animation over m_controller, not the base's private fill value, which
// is reached through setFill(). The closing sync() applies the starting state without animating.
AnimatedGlyph::AnimatedGlyph(const Glyph& glyph, bool selected, QWidget* parent)
    : GlyphIcon(glyph, parent),
      m_selected(selected),
      m_controller(std::make_unique<AnimationController>(std::chrono::milliseconds(kDurationMs), nullptr, 0.0, 1.0,
                                                         selected ? 1.0 : 0.0)),
      m_fill(std::make_unique<CurvedAnimation>(m_controller.get(), Curves::easeInOutCubic())),
      m_pop(std::make_unique<AnimationController>(std::chrono::milliseconds(kDurationMs), nullptr, 0.0, 1.0, 0.0))
{
    connect(m_fill.get(), &Animation::valueChanged, this, &AnimatedGlyph::sync);
    connect(m_controller.get(), &Animation::valueChanged, this, &AnimatedGlyph::sync);
    connect(m_pop.get(), &Animation::valueChanged, this, &AnimatedGlyph::sync);
    sync();
}

AnimatedGlyph::~AnimatedGlyph()
{
    // The curve reads the controller, so it goes first.
    m_fill.reset();
    m_controller.reset();
    m_pop.reset();
}

double AnimatedGlyph::fillValue() const
{
    return m_fill->value();
}

double AnimatedGlyph::popValue() const
{
    return m_pop->value();
}

void AnimatedGlyph::setSelected(bool selected)
{
    if (!assignIfChanged(m_selected, selected))
        return;
    if (selected) {
        m_controller->forward();
        // A pop already under way runs on instead of jumping back to 0; deselecting does not stop
        // it either.
        if (!m_pop->isRunning())
            m_pop->forward(0.0);
    } else {
        m_controller->reverse();
    }
    sync();
}

void AnimatedGlyph::sync()
{
    setFill(m_fill->value());
    // Half a sine wave: pop 0.25 gives about 1.07 and 0.5 gives 1.1. At rest the scale is exactly
    // 1, free of the rounding left by sin(pi).
    setScale(m_pop->isRunning() ? 1.0 + 0.1 * std::sin(std::numbers::pi * m_pop->value()) : 1.0);
}

} // namespace vantor_ui
