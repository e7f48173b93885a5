/*
 * Lays out and paints the surface of a card, mixing its colours and applying the press feedback.
 * layoutCardSurface narrows the incoming constraints on the way in, asks the child for a size
 * through a callback, then grows outwards again from content to surface to box. paintCardSurface
 * works from a CardPaint snapshot and derives fill and side from it at each call. TintEffect keeps
 * a brightness and a press value between calls and redraws the widget's finished picture with
 * them, by opacity for light schemes and pixel by pixel otherwise.
 */
#include "vantor_ui/surfaces/card_surface.h"

#include "vantor_ui/surfaces/press_sparkles.h"
#include "vantor_ui/runtime/enum_name.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

QString pressLookName(PressLook look)
{
    static const char* const names[] = {"ink", "tint", "none"};
    return enumName(look, names, QLatin1String("PressLook."));
}

namespace Constraints {

BoxConstraints tight(const QSizeF& s)
{
    return {s.width(), s.width(), s.height(), s.height()};
}

BoxConstraints loosen(const BoxConstraints& c)
{
    return {0.0, c.maxWidth, 0.0, c.maxHeight};
}

BoxConstraints enforce(const BoxConstraints& c, const BoxConstraints& w)
{
    // std::clamp is undefined when the upper bound is below the lower one, so hi is raised to lo
    // first. A minimum width of 200 enforced into 0 to 150 becomes 150.
    auto cl = [](double v, double lo, double hi) { return std::clamp(v, lo, std::max(lo, hi)); };
    return {cl(c.minWidth, w.minWidth, w.maxWidth), cl(c.maxWidth, w.minWidth, w.maxWidth),
            cl(c.minHeight, w.minHeight, w.maxHeight), cl(c.maxHeight, w.minHeight, w.maxHeight)};
}

BoxConstraints deflate(const BoxConstraints& c, const QMarginsF& m)
{
    const double h = m.left() + m.right(), v = m.top() + m.bottom();
    // Padding larger than the space ends in an empty range, not a negative one: a width of 10 to
    // 20 less 24 of side padding becomes 0 to 0.
    const double minW = std::max(0.0, c.minWidth - h), minH = std::max(0.0, c.minHeight - v);
    return {minW, std::max(minW, c.maxWidth - h), minH, std::max(minH, c.maxHeight - v)};
}

QSizeF constrain(const BoxConstraints& c, const QSizeF& s)
{
    return {std::clamp(s.width(), c.minWidth, std::max(c.minWidth, c.maxWidth)),
            std::clamp(s.height(), c.minHeight, std::max(c.minHeight, c.maxHeight))};
}

} // namespace Constraints

CardLayout layoutCardSurface(const BoxConstraints& c, const CardLayoutArgs& a,
                             const std::function<QSizeF(const BoxConstraints&)>& childLayout)
{
    using namespace Constraints;
    CardLayout out;
    const BoxConstraints outer = enforce(a.minimum, c);
    const BoxConstraints inner = deflate(outer, a.padding);
    // A filling child inherits the surface's minimum size. Any other child may be smaller and is
    // centred in the content area below.
    out.childConstraints = a.childFills ? inner : loosen(inner);
    // The child's answer is clamped, so a child that returns more than it was allowed cannot push
    // the surface outwards. Without a callback the surface still gets its minimum and padding.
    out.childSize = childLayout ? constrain(out.childConstraints, childLayout(out.childConstraints)) : QSizeF(0, 0);
    const QSizeF content = constrain(inner, out.childSize);
    const QSizeF padded(content.width() + a.padding.left() + a.padding.right(),
                        content.height() + a.padding.top() + a.padding.bottom());
    const QSizeF surface = constrain(outer, padded);
    // The tap target enlarges the box but not the visible surface. A surface 32 high with a target
    // of 48 gives, where c allows it, a box 48 high with the surface 8 below its top.
    out.box = constrain(c, QSizeF(std::max(surface.width(), a.tapTarget.width()),
                                  std::max(surface.height(), a.tapTarget.height())));
    const QPointF surfaceOffset((out.box.width() - surface.width()) / 2, (out.box.height() - surface.height()) / 2);
    out.surface = QRectF(surfaceOffset, surface);
    out.childOffset = surfaceOffset + QPointF(a.padding.left(), a.padding.top()) +
                      QPointF((content.width() - out.childSize.width()) / 2, (content.height() - out.childSize.height()) / 2);
    return out;
}

Color cardFillOf(const CardPaint& c)
{
    Color fill = Color::lerp(c.previousFill, c.fill, c.transition);
    // Hover goes over the cross-faded fill and ink over both; Color::over depends on this order.
    if (c.hovered && c.interactive && c.hover.a > 0)
        fill = Color::over(c.hover, fill);
    // The press value scales the ink's own alpha, so an ink of alpha 0.12 at half press is laid on
    // with 0.06. The tint look leaves the fill as it is here.
    if (c.pressed > 0 && c.look == PressLook::ink)
        fill = Color::over(c.inkColor.withAlpha(c.inkColor.a * c.pressed), fill);
    return fill;
}

BorderSide cardSideOf(const CardPaint& c)
{
    return BorderSide::lerp(c.previousSide, c.side, c.transition);
}

void paintCardSurface(QPainter& p, const QRectF& r, const CardPaint& c, PressSparkles* sparkles,
                      const QPointF& paintOffset)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const Color fill = cardFillOf(c);
    if (fill.a > 0)
        p.fillPath(c.shape.path(r), fill.toQColor());
    if (sparkles && !sparkles->isEmpty()) {
        // The inner save and restore end the clip before the border is drawn; a border reaching
        // past the shape's edge would otherwise be cut.
        p.save();
        p.setClipPath(c.shape.path(r), Qt::IntersectClip);
        sparkles->paint(p, r, paintOffset, c.inkColor);
        p.restore();
    }
    paintBorder(p, c.shape, r, cardSideOf(c));
    p.restore();
}

std::array<double, 20> tintMatrix(double v)
{
    // The offset 51 is 0.2 of 255, so at v = 1 a channel of 0 becomes 51 while 255 stays 255.
    const double a = 1 - 0.2 * v, b = 51 * v;
    return {a, 0, 0, 0, b, 0, a, 0, 0, b, 0, 0, a, 0, b, 0, 0, 0, 1, 0};
}

int tintAlpha8(double v)
{
    return int(std::lround(255 * (1 - 0.25 * v)));
}

QRgb tintPixel(QRgb px, Brightness brightness, double v)
{
    if (brightness == Brightness::light) {
        return qRgba(qRed(px), qGreen(px), qBlue(px), int(std::lround(qAlpha(px) * tintAlpha8(v) / 255.0)));
    }
    const auto m = tintMatrix(v);
    // The three colour rows share one factor and one offset, so m[0] and m[4] serve every colour
    // channel. The alpha row is an identity, which is why alpha is passed on unchanged.
    auto ch = [&](int c) { return std::clamp(int(std::lround(m[0] * c + m[4])), 0, 255); };
    return qRgba(ch(qRed(px)), ch(qGreen(px)), ch(qBlue(px)), qAlpha(px));
}

void TintEffect::set(Brightness brightness, double value)
{
    // Equal values return early, so repeated calls with the same state cause no repaint.
    if (brightness == m_brightness && value == m_value)
        return;
    m_brightness = brightness;
    m_value = value;
    update();
}

void TintEffect::draw(QPainter* painter)
{
    // Both looks work on the surface's picture: drawing the source directly lands in the wrong
    // place when a widget tree is rendered into an image.
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    painter->save();
    if (m_brightness == Brightness::light) {
        // An opacity layer: the whole surface, content included, more transparent.
        painter->setOpacity(painter->opacity() * tintAlpha8(m_value) / 255.0);
        painter->drawPixmap(offset, source);
        painter->restore();
        return;
    }
    // This format holds unpremultiplied colour, as tintPixel expects. With premultiplied data the
    // constant offset would put colour into transparent pixels.
    QImage img = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = tintPixel(row[x], m_brightness, m_value);
    }
    // The ratio keeps the image at the pixmap's logical size: 200 pixels at ratio 2 are drawn 100
    // wide.
    img.setDevicePixelRatio(source.devicePixelRatio());
    painter->drawImage(offset, img);
    painter->restore();
}

} // namespace vantor_ui
