// Shapes: the catalogue, a morph in frames and the rounded-superellipse surfaces.
#include "gallery.h"

#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/morph.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainter>

namespace {

using namespace vantor_ui;
using namespace vantor_ui::shapes;

// The painter's font and pen stay changed afterwards, so a caller that draws more text has to set
// its own. The flags do not include TextDontClip, so a caption wider than its rectangle is cut at
// the edge instead of running into the next cell.
void caption(QPainter& p, QWidget* context, const QRectF& r, const QString& text, const Color& color)
{
    p.setFont(textStyleOf(AppTextStyle::caption1, context).toFont());
    p.setPen(color.toQColor());
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

// A unit-square path drawn into a cell.
void drawUnit(QPainter& p, const QPainterPath& unit, const QRectF& cell, const QBrush& brush)
{
    QTransform t;
    // Qt applies the last added step to a point first, so a point is scaled and then moved. For a
    // cell at (10, 0) with sides of 104, the unit centre (0.5, 0.5) lands on (62, 52). With the
    // calls swapped, the offset would be multiplied by the cell size too.
    t.translate(cell.left(), cell.top());
    t.scale(cell.width(), cell.height());
    // The path is mapped instead of the painter, so the painter's own transform stays as it was
    // for the caption drawn next.
    p.fillPath(t.map(unit), brush);
}

// Nothing is stored between paints: layout and colours are worked out from width() and scheme()
// each time, so a resize or a new scheme needs only a repaint.
class Catalogue final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        struct Item {
            const RoundedPolygon* shape;
            const char* name;
            Color color;
        };
        // Only the addresses of the polygons are kept, so nothing is copied per paint. The row
        // count, the divisor 5.0 and the loop bound below have to change together.
        const Item items[] = {
            {&MaterialShapes::circle(), "circle", s.primary},
            {&MaterialShapes::cookie6Sided(), "cookie6Sided", s.secondary},
            {&MaterialShapes::cookie9Sided(), "cookie9Sided", s.tertiary},
            {&MaterialShapes::cookie12Sided(), "cookie12Sided", s.primary},
            {&MaterialShapes::clover4Leaf(), "clover4Leaf", s.secondary},
        };
        // At the registered width of 620 a cell is 124 wide and a shape 104, so the second box
        // starts at 134. The caption then covers 112 to 132, inside the height of 172.
        const double cell = width() / 5.0;
        const double side = cell - 20;
        for (int i = 0; i < 5; ++i) {
            const QRectF box(i * cell + 10, 0, side, side);
            drawUnit(p, items[i].shape->toPath(), box, items[i].color.toQColor());
            caption(p, this, QRectF(i * cell, side + 8, cell, 20), QString::fromLatin1(items[i].name), s.onSurfaceVariant);
        }
    }
};

class MorphFrames final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        // Both end shapes are fixed, so the morph is built on the first paint and reused by later
        // ones. Only the progress value differs from frame to frame.
        static const Morph morph(MaterialShapes::circle(), MaterialShapes::cookie9Sided());
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int frames = 6;
        const double cell = width() / double(frames);
        const double side = cell - 16;
        for (int i = 0; i < frames; ++i) {
            // Dividing by frames - 1 makes the last frame reach exactly 1: the six values are 0,
            // 0.2, 0.4, 0.6, 0.8 and 1. Without the double, integer division would give 0 for all
            // but the last.
            const double t = i / double(frames - 1);
            const QRectF box(i * cell + 8, 0, side, side);
            const Color c = Color::lerp(s.primary, s.tertiary, t);
            drawUnit(p, morph.toPath(t), box, c.toQColor());
            caption(p, this, QRectF(i * cell, side + 8, cell, 20), QStringLiteral("%1").arg(t, 0, 'f', 1), s.onSurfaceVariant);
        }
    }
};

class Surfaces final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 40 is two gaps of 20 between three columns. At a width of 620 each column is about
        // 193.3 wide, and they start at 0, 213.3 and 426.7.
        const double w = (width() - 40) / 3.0;
        const QRectF a(0, 0, w, 96), b(w + 20, 0, w, 96), c(2 * (w + 20), 0, w, 96);
        const AppShape card = AppShape::all(24);
        card.fill(p, a, s.surfaceContainerHigh.toQColor());
        // The card touches the widget's left and top edges, so the outline has to lie inside the
        // shape or part of it would be cut off there.
        card.stroke(p, a, QPen(s.outlineVariant.toQColor(), 1), StrokeAlign::inside);
        // A list group: only the outer ends are rounded.
        const AppShape first = AppShape::vertical(24, 0), last = AppShape::vertical(0, 24);
        // Two rows of 46 with a gap of 4 add up to 96, the height of the card beside them.
        first.fill(p, QRectF(b.left(), 0, w, 46), s.surfaceContainerHigh.toQColor());
        last.fill(p, QRectF(b.left(), 50, w, 46), s.surfaceContainerHigh.toQColor());
        // A focused control: its 2-pixel ring stands clear outside the shape.
        const AppShape pill = AppShape::all(18);
        // Taking 30 off the top and bottom of 96 leaves a height of 36, and the radius of 18 is
        // half of that, which makes the ends fully round.
        const QRectF control = c.adjusted(10, 30, -10, -30);
        pill.fill(p, control, s.primary.toQColor());
        // The ring's rectangle is 3 pixels larger on each side and its 2-pixel line is drawn
        // inward from there, so 1 pixel stays clear between ring and control.
        pill.stroke(p, control.adjusted(-3, -3, 3, 3), QPen(s.primary.toQColor(), 2), StrokeAlign::inside);
        caption(p, this, QRectF(a.left(), 104, w, 20), QStringLiteral("card, radius 24"), s.onSurfaceVariant);
        caption(p, this, QRectF(b.left(), 104, w, 20), QStringLiteral("list group ends"), s.onSurfaceVariant);
        caption(p, this, QRectF(c.left(), 104, w, 20), QStringLiteral("focus ring outside"), s.onSurfaceVariant);
    }
};

const gallery::Registrar registrar([] {
    // The three widgets size themselves from width() while painting, so their make functions need
    // nothing from the shot.
    gallery::add({.page = QStringLiteral("Shapes"),
                  .id = QStringLiteral("shape-catalogue"),
                  .title = QStringLiteral("Shape catalogue"),
                  .size = {620, 172},
                  .make = [](const gallery::Shot&) { return new Catalogue(); }});
    gallery::add({.page = QStringLiteral("Shapes"),
                  .id = QStringLiteral("shape-morph"),
                  .title = QStringLiteral("Circle to nine-sided cookie, progress 0 to 1"),
                  .size = {620, 160},
                  .make = [](const gallery::Shot&) { return new MorphFrames(); }});
    gallery::add({.page = QStringLiteral("Shapes"),
                  .id = QStringLiteral("surface-shapes"),
                  .title = QStringLiteral("Rounded-superellipse surfaces"),
                  .size = {620, 176},
                  .make = [](const gallery::Shot&) { return new Surfaces(); }});
});

} // namespace
