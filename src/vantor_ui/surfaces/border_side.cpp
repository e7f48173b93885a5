/*
 * Blends, strokes and measures the edge drawn around a shape. All three functions treat an
 * invisible side as nothing to draw, and painting and measuring both start from the side's centre
 * line, so the reported extent matches the stroke.
 */
#include "vantor_ui/surfaces/border_side.h"

#include <QPainter>

#include <algorithm>

namespace vantor_ui {

BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, double t)
{
    if (t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;
    // A none side still has a default width of 1, so it is opened to 0 here; a fade from none to
    // width 2 is then 1 wide at t = 0.5.
    auto open = [](const BorderSide& s) {
        return s.isVisible() ? s : BorderSide{s.color.withAlpha(0.0), 0.0, Style::solid, s.strokeAlign};
    };
    const BorderSide from = open(a);
    const BorderSide to = open(b);
    // The missing side borrows the other's colour at zero alpha, so the fade does not pass through
    // its own default black.
    const Color fromColor = a.isVisible() ? from.color : to.color.withAlpha(0.0);
    const Color toColor = b.isVisible() ? to.color : from.color.withAlpha(0.0);
    BorderSide out;
    out.color = Color::lerp(fromColor, toColor, t);
    out.width = std::max(0.0, from.width + (to.width - from.width) * t);
    out.style = Style::solid;
    // A side fading in or out keeps the placement of the visible one, so it does not slide.
    const double fromAlign = a.isVisible() ? a.strokeAlign : b.strokeAlign;
    const double toAlign = b.isVisible() ? b.strokeAlign : a.strokeAlign;
    out.strokeAlign = fromAlign + (toAlign - fromAlign) * t;
    if (out.width <= 0.0)
        out.style = Style::none;
    return out;
}

void paintBorder(QPainter& p, const AppShape& shape, const QRectF& rect, const BorderSide& side)
{
    // The width check matters too: Qt draws a pen of width 0 as a one-pixel line.
    if (!side.isVisible() || rect.isEmpty())
        return;
    QPen pen(side.color.toQColor(), side.width);
    pen.setJoinStyle(Qt::RoundJoin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    // The sign flips because insets count inwards: width 2 at align -1 has its centre at -1, so
    // the path is inset by 1.
    p.drawPath(shape.insetPath(rect, -side.centreOffset()));
    p.restore();
}

double outsideExtent(const BorderSide& side)
{
    if (!side.isVisible())
        return 0.0;
    // Width 2 reaches 0 outside at align -1, 1 at align 0 and 2 at align 1.
    return std::max(0.0, side.centreOffset() + side.width / 2.0);
}

} // namespace vantor_ui
