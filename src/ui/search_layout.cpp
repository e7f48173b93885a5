/*
 * Works out the geometry of the bar search, from the control the pill leaves to the place it
 * rests. SearchOrigin::of turns measured bar rectangles into a start path, BarSearchLayout::of
 * places the resting boxes, and searchPillRect blends the two by a SearchFrame's values.
 * searchFlankRect needs a pill rectangle first, since the flank row hangs on its edge.
 */
#include "ui/search_layout.h"

#include "ui/search_motion.h"

#include <algorithm>

namespace kolven::ui {

QRectF lerpRect(const QRectF& a, const QRectF& b, double t)
{
    // t is not clamped, so a growth above 1 carries the edges past b.
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(lerp(a.left(), b.left()), lerp(a.top(), b.top())),
                  QPointF(lerp(a.right(), b.right()), lerp(a.bottom(), b.bottom())));
}

QRectF SearchOrigin::at(double t) const
{
    return lerpRect(from, to, t);
}

SearchOrigin SearchOrigin::withField(const QRectF& rect) const
{
    SearchOrigin copy = *this;
    copy.field = rect;
    return copy;
}

double SearchOrigin::toField() const
{
    return field ? field->center().x() - from.center().x() : 0.0;
}

SearchOrigin SearchOrigin::of(const QRectF& first, const std::optional<QRectF>& lead, const std::optional<QRectF>& leading)
{
    SearchOrigin o;
    if (leading)
        o.leadingSquare = QRectF(leading->center().x() - kExtent / 2, leading->center().y() - kExtent / 2, kExtent, kExtent);
    if (!lead) {
        // A lone button has no group to leave, so the path stands still.
        o.from = o.to = first;
        o.single = true;
        return o;
    }
    o.single = false;
    // The path takes the search button off whichever side of the group it sits on. With a group at
    // 100..232 and the button at 188..232, the box goes from 100..232 to 100..188.
    if (lead->center().x() >= first.center().x()) {
        o.from = QRectF(QPointF(first.left(), first.top()), QPointF(lead->left() + kExtent, first.bottom()));
        o.to = QRectF(QPointF(first.left(), first.top()), QPointF(lead->left(), first.bottom()));
    } else {
        o.from = QRectF(QPointF(lead->right() - kExtent, first.top()), QPointF(first.right(), first.bottom()));
        o.to = QRectF(QPointF(lead->right(), first.top()), QPointF(first.right(), first.bottom()));
    }
    return o;
}

double barSearchFlankWidth(int controls)
{
    return controls * BarSearchLayout::kExtent + std::max(0, controls - 1) * 8.0;
}

BarSearchLayout BarSearchLayout::of(QSizeF size, double startInset, double endInset, double flankWidth, bool hasCancel,
                                    bool rightToLeft)
{
    BarSearchLayout l;
    l.width = size.width();
    l.rightToLeft = rightToLeft;
    l.gap = hasCancel ? 16 : 20;
    // Centres the box in the lowest 72 of the layer, so extra height goes above it: height 72
    // gives 14, height 100 gives 42.
    l.top = size.height() - (72 + kExtent) / 2;
    l.endLimit = l.width - endInset - l.gap;
    const double flankSpace = flankWidth > 0 ? flankWidth + 12 : 0;
    const double fieldEnd = l.endLimit - (hasCancel ? kExtent + 12 : 0);
    double fieldStart = startInset + l.gap + flankSpace;
    // Without Cancel the field is at most 280 wide, held to the end side: width 800 with no insets
    // or flank gives 500..780.
    if (!hasCancel)
        fieldStart = std::max(fieldStart, l.endLimit - kDesktopFieldWidth);
    // In a bar too narrow for the field its width becomes 0 rather than negative.
    l.field = l.place(fieldStart, std::max(fieldStart, fieldEnd));
    l.flank = l.place(startInset + l.gap, startInset + l.gap + flankWidth);
    if (hasCancel)
        l.cancel = l.place(l.endLimit - kExtent, l.endLimit);
    return l;
}

QRectF BarSearchLayout::place(double a, double b) const
{
    if (rightToLeft)
        return QRectF(QPointF(width - b, top), QPointF(width - a, top + kExtent));
    return QRectF(QPointF(a, top), QPointF(b, top + kExtent));
}

QRectF searchLifted(const QRectF& r, double x)
{
    const double longest = std::max(r.width(), r.height());
    if (longest <= 0)
        return r;
    // At x = 1 a 44 square meets the 0.25 cap and becomes 55, while a 280 wide field gains 16.
    const double scale = 1 + x * std::min(0.25, 16 / longest);
    const QPointF c = r.center();
    const QSizeF s = r.size() * scale;
    return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
}

QRectF searchPillRect(const BarSearchLayout& layout, const std::optional<SearchOrigin>& origin, const SearchFrame& frame)
{
    // The field is already mirrored and place mirrors again, so right-to-left text needs the end
    // in unmirrored coordinates.
    const double fieldEnd = layout.rightToLeft ? layout.width - layout.field.left() : layout.field.right();
    QRectF start = origin ? origin->at(frame.departure) : layout.place(fieldEnd - BarSearchLayout::kExtent, fieldEnd);
    if (layout.cancel && origin && origin->leadingSquare)
        start = lerpRect(start, *origin->leadingSquare, frame.leadingPull);
    return searchLifted(lerpRect(start, layout.field, frame.growth), frame.swell + frame.pillSwell);
}

QRectF searchFlankRect(const QRectF& pill, const QRectF& r, bool onLeft, const std::optional<QRectF>& home,
                       const SearchFrame& frame)
{
    // Keeps the row's size from turning negative when the growth falls below 0.
    const double g = std::max(0.0, frame.growth);
    const double e = BarSearchLayout::kExtent;
    const double inset = e / 2 + (-12 - e / 2) * g;
    const QSizeF size = r.size() * g;
    const double x = onLeft ? pill.left() + inset - size.width() : pill.right() - inset;
    QRectF rect(x, r.center().y() - size.height() / 2, size.width(), size.height());
    if (home)
        rect = lerpRect(rect, lerpRect(*home, r, g), frame.leadingPull);
    rect = searchLifted(rect, frame.swell);
    const QPointF c = rect.center();
    const QSizeF s = rect.size() * frame.flankScale;
    return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
}

} // namespace kolven::ui
