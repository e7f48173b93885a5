/*
 * Shows a glyph icon centred on a rounded tile of fixed size. The icon is a child widget whose
 * colour is pushed to it at construction and on each scope change, while the tile's own fill is
 * read from the scheme at every paint.
 */
#include "vantor_ui/glyphs/glyph_tile.h"

#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>

#include <cmath>

namespace vantor_ui {

GlyphTile::GlyphTile(const Glyph& glyph, ColorRole fill, ColorRole glyphColor, Style style, QWidget* parent)
    : KitWidget(parent), m_fill(std::move(fill)), m_glyphColor(std::move(glyphColor)), m_style(style),
      m_icon(new GlyphIcon(glyph, this))
{
    const int side = int(std::ceil(m_style.size));
    setFixedSize(side, side);
    m_icon->setIconSize(m_style.glyphSize);
    const int g = int(std::ceil(m_style.glyphSize));
    // Whole-pixel centring: the default 48 and 26 leave a margin of 11.
    m_icon->setGeometry((side - g) / 2, (side - g) / 2, g, g);
    m_icon->setColor(m_glyphColor(scheme()));
}

QSize GlyphTile::sizeHint() const
{
    const int side = int(std::ceil(m_style.size));
    return {side, side};
}

void GlyphTile::scopeChanged(const QByteArray& key)
{
    m_icon->setColor(m_glyphColor(scheme()));
    KitWidget::scopeChanged(key);
}

void GlyphTile::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    AppShape::all(m_style.radius).fill(p, QRectF(rect()), m_fill(scheme()).toQColor());
}

} // namespace vantor_ui
