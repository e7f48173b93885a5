/*
 * Draws a glyph in a 24-unit design box scaled to the target, in up to three passes: body fills,
 * then details, then lines and outlines. paint() sets up the scale and picks the route. An opaque
 * glyph at a fill of one half or less goes straight to the caller's painter. Otherwise the passes
 * run in a transparent image, which is then drawn once. The order of the passes matters, because
 * details above one half erase what is already there and the outlines must land on top of the
 * cuts.
 */
#include "vantor_ui/glyphs/glyph_painter.h"

#include "vantor_ui/glyphs/path_data.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
Q_LOGGING_CATEGORY(lcGlyph, "kolven.ui.glyph")

QPen strokePen(const QColor& c, double width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Scales about the centre of the path's bounds, so a shape grows or shrinks in place instead of
// drifting away from the origin.
void drawScaled(QPainter& p, const QPainterPath& path, double factor, const QBrush& brush)
{
    const QPointF c = path.boundingRect().center();
    p.save();
    p.translate(c);
    p.scale(factor, factor);
    p.translate(-c);
    p.fillPath(path, brush);
    p.restore();
}

// A shape's path; malformed path text costs that shape, not the paint.
bool shapePath(const GlyphShape& shape, const Glyph& glyph, QPainterPath& out)
{
    try {
        out = shape.path();
        return true;
    } catch (const PathDataError& e) {
        qCWarning(lcGlyph) << "glyph" << glyph.name() << e.what();
        return false;
    }
}
} // namespace

double GlyphPainter::lineWidth(double fill)
{
    const double t = std::clamp(fill, 0.0, 1.0);
    return kBaseStroke + (kFullLineStroke - kBaseStroke) * t;
}

// Two straight ramps that meet at zero: fill 0.25 gives 1 - 0.5 = 0.5, and 0.75 gives 0.25 / 0.5 =
// 0.5 as well.
double GlyphPainter::detailAmount(double fill)
{
    return fill > kDetailSwitch ? (fill - kDetailSwitch) / kDetailSwitch : 1.0 - fill / kDetailSwitch;
}

// The stroke is centred on the outline, so only half of it reaches inwards. A shorter side of 15
// at fill 0.5 gives (6.6 * 0.5 + 0.9) * 2 = 8.4, which covers 4.2 units from each edge; fill 1
// gives 15, enough to meet in the middle.
double GlyphPainter::bodyFillStroke(double shorterSide, double fill)
{
    return ((shorterSide / 2 - kBodyInset) * fill + kBodyInset) * 2;
}

bool GlyphPainter::needsLayer(const Color& color, double fill)
{
    return color.a < 1.0 || (fill > kDetailSwitch && detailAmount(fill) > 0);
}

// Glyphs are compared by address, not by content, so a new object with equal shapes counts as a
// change.
bool GlyphPainter::shouldRepaint(const GlyphPainter& old) const
{
    return m_glyph != old.m_glyph || m_fill != old.m_fill || !(m_color == old.m_color);
}

void GlyphPainter::paintPasses(QPainter& p, const QColor& solid) const
{
    const double fill = m_fill;
    const double w = lineWidth(fill);
    const bool cutting = fill > kDetailSwitch;
    const double t = detailAmount(fill);
    const QBrush fillBrush(solid);

    // Bodies fill from the outline inwards.
    for (const auto& shape : m_glyph->shapes()) {
        if (shape->role() != GlyphRole::body || fill <= 0)
            continue;
        QPainterPath path;
        if (!shapePath(*shape, *m_glyph, path))
            continue;
        if (fill >= 1) {
            p.fillPath(path, fillBrush);
            continue;
        }
        const QRectF b = path.boundingRect();
        QPainterPathStroker stroker(strokePen(solid, bodyFillStroke(std::min(b.width(), b.height()), fill)));
        // Intersecting with the body drops the outer half of the stroke, which would otherwise
        // make the shape swell as it fills.
        p.fillPath(stroker.createStroke(path).intersected(path), fillBrush);
    }

    // Details thin out towards one half and are cut out beyond it.
    if (t > 0) {
        p.save();
        // Clear erases whatever lies under the shape, including a background, so this branch
        // relies on paint() having supplied a layer.
        p.setCompositionMode(cutting ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
        for (const auto& shape : m_glyph->shapes()) {
            if (shape->role() != GlyphRole::detail)
                continue;
            QPainterPath path;
            if (!shapePath(*shape, *m_glyph, path))
                continue;
            if (shape->filled())
                drawScaled(p, path, t, fillBrush);
            else
                p.strokePath(path, strokePen(solid, kBaseStroke * t));
        }
        p.restore();
    }

    for (const auto& shape : m_glyph->shapes()) {
        if (shape->role() == GlyphRole::detail)
            continue;
        QPainterPath path;
        if (!shapePath(*shape, *m_glyph, path))
            continue;
        // A filled line shape has no stroke to widen, so it grows by the same ratio: 2.2 / 1.8,
        // about 1.22, at full fill.
        if (shape->role() == GlyphRole::line && shape->filled())
            drawScaled(p, path, w / kBaseStroke, fillBrush);
        else if (shape->filled())
            p.fillPath(path, fillBrush);
        else
            p.strokePath(path, strokePen(solid, shape->role() == GlyphRole::body ? kBaseStroke : w));
    }
}

void GlyphPainter::paint(QPainter& p, const QSizeF& size) const
{
    const double side = std::min(size.width(), size.height());
    if (side <= 0)
        return;
    QColor solid = m_color.toQColor();
    // The passes overlap, so they draw opaque; translucent ink would show darker where an outline
    // crosses a fill. The alpha comes back once, when the layer is drawn.
    solid.setAlphaF(1.0);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / kDesignBox, side / kDesignBox);
    if (!needsLayer(m_color, m_fill)) {
        paintPasses(p, solid);
        p.restore();
        return;
    }
    // The layer covers the design box at the resolution it lands on, so cut-outs erase only the
    // glyph's own pixels and the glyph composites once at the colour's alpha.
    const QTransform& m = p.combinedTransform();
    double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double scale = std::sqrt(std::abs(m.determinant())) * dpr;
    const int px = std::max(1, int(std::ceil(kDesignBox * scale)));
    QImage layer(px, px, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The scope ends this painter before the image is drawn below.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        // Scaling by the rounded-up pixel count makes the design box fill the image exactly, so
        // drawing it back into 24 units does not shift the glyph.
        lp.scale(px / kDesignBox, px / kDesignBox);
        paintPasses(lp, solid);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying keeps any opacity the caller had already set.
    p.setOpacity(p.opacity() * std::clamp(m_color.a, 0.0, 1.0));
    p.drawImage(QRectF(0, 0, kDesignBox, kDesignBox), layer);
    p.restore();
}

} // namespace vantor_ui
