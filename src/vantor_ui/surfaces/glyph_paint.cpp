/*
 * Draws a glyph into a rectangle, either through an installed painter or with a few built-in
 * strokes, and wraps that in a fixed-size widget. paintGlyph asks the installed painter first and
 * goes on to its own drawing when there is none or it returns false. The built-in marks are told
 * apart by address, so a glyph matches only if it is the very object returned by a Marks function.
 * GlyphMark looks up an unset size and colour in the icon theme each time it needs them.
 */
#include "vantor_ui/surfaces/glyph_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace vantor_ui {

namespace {
// A static inside the function exists from its first use, so a painter can be installed even while
// other statics are still being built.
GlyphPaintFn& hook()
{
    static GlyphPaintFn fn;
    return fn;
}

void strokeOn(QPainter& p, const QPainterPath& path, const QColor& c, double width)
{
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(path, pen);
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// An outline, tinted inside in proportion to the fill.
void outlined(QPainter& p, const QPainterPath& outline, const QColor& c, double width, double fill)
{
    if (fill > 0) {
        QColor f = c;
        // At fill 1 the inside has 35% of the line's alpha, at fill 0.5 it has 17.5%.
        f.setAlphaF(f.alphaF() * fill * 0.35);
        p.fillPath(outline, f);
    }
    strokeOn(p, outline, c, width);
}
} // namespace

void setGlyphPainter(GlyphPaintFn fn)
{
    hook() = std::move(fn);
}

namespace Marks {
const Glyph& cross()
{
    static const Glyph g(QStringLiteral("cross"));
    return g;
}
const Glyph& check()
{
    static const Glyph g(QStringLiteral("check"));
    return g;
}
const Glyph& search()
{
    static const Glyph g(QStringLiteral("search"));
    return g;
}
const Glyph& inbox()
{
    static const Glyph g(QStringLiteral("inbox"));
    return g;
}
const Glyph& alert()
{
    static const Glyph g(QStringLiteral("alert"));
    return g;
}
} // namespace Marks

void paintGlyph(QPainter& p, const Glyph& glyph, const QRectF& box, const Color& color, double fill)
{
    if (box.isEmpty() || color.a <= 0)
        return;
    // A painter that returns false has declined the glyph, and the strokes below take over.
    if (hook() && hook()(p, glyph, box, color, fill))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // From here on lengths are in 24ths of the box, the pen's width included: in a 48 pixel box
    // the 2 unit line is 4 pixels wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    const QColor c = color.toQColor();
    const double line = 2.0;
    QPainterPath path;
    // Identity, not name, decides: another Glyph built from "cross" would end in the last branch.
    if (&glyph == &Marks::cross()) {
        path.moveTo(6.5, 6.5);
        path.lineTo(17.5, 17.5);
        path.moveTo(17.5, 6.5);
        path.lineTo(6.5, 17.5);
        strokeOn(p, path, c, line);
    } else if (&glyph == &Marks::check()) {
        path.moveTo(5, 12.5);
        path.lineTo(9.5, 17);
        path.lineTo(19, 7);
        strokeOn(p, path, c, line + 0.4 * fill);
    } else if (&glyph == &Marks::search()) {
        path.addEllipse(QPointF(10.3, 10.3), 6.9, 6.9);
        path.moveTo(15.18, 15.18);
        path.lineTo(20.6, 20.6);
        strokeOn(p, path, c, line);
    } else if (&glyph == &Marks::alert()) {
        outlined(p, polyline({{12, 3.5}, {21, 19.5}, {3, 19.5}}, true), c, line, fill);
        QPainterPath mark = polyline({{12, 9.5}, {12, 13.5}}, false);
        // The dot is a line of only 0.1 units, which the round caps turn into a spot about as wide
        // as the stroke.
        mark.addPath(polyline({{12, 16.5}, {12, 16.6}}, false));
        strokeOn(p, mark, c, line);
    } else {
        // inbox, and the stand-in for any glyph the icon library would draw
        outlined(p, polyline({{3.5, 13}, {6.5, 5}, {17.5, 5}, {20.5, 13}, {20.5, 19}, {3.5, 19}}, true), c, line, fill);
        strokeOn(p, polyline({{3.5, 13}, {8.5, 13}, {9.8, 15.5}, {14.2, 15.5}, {15.5, 13}, {20.5, 13}}, false), c, line);
    }
    p.restore();
}

} // namespace vantor_ui

#include "vantor_ui/surfaces/content_style.h"

#include <cmath>

namespace vantor_ui {

// Only the glyph's address is kept, so the glyph must outlive the widget.
GlyphMark::GlyphMark(const Glyph& glyph, std::optional<double> size, std::optional<Color> color, double fill,
                     QWidget* parent)
    : KitWidget(parent), m_glyph(&glyph), m_size(size), m_color(color), m_fill(fill)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphMark::setColor(std::optional<Color> color)
{
    m_color = color;
    update();
}

double GlyphMark::side() const
{
    if (m_size)
        return *m_size;
    // The lookup takes a non-const widget, hence the cast in this const method.
    return IconTheme::of(const_cast<GlyphMark*>(this)).size.value_or(24.0);
}

QSize GlyphMark::sizeHint() const
{
    // Rounded up so that a side of 20.5 gets 21 pixels and is not cut; paintEvent centres the
    // glyph in what is left over.
    const int s = int(std::ceil(side()));
    return QSize(s, s);
}

void GlyphMark::paintEvent(QPaintEvent*)
{
    const IconThemeData icons = IconTheme::of(this);
    const Color c = m_color ? *m_color : icons.color.value_or(scheme().onSurface);
    const double s = side();
    QPainter p(this);
    paintGlyph(p, *m_glyph, QRectF((width() - s) / 2, (height() - s) / 2, s, s), c, m_fill);
}

} // namespace vantor_ui
