/*
 * Works out the boxes of a row's four slots and the row's size, purely from the metrics,
 * constraints and measuring functions passed in. The sides are measured first because they decide
 * the width left for the texts; the texts then decide the content height c, and the sides are
 * aligned within it. Positions are relative to the inside of the padding until they are shifted by
 * it. The final size is constrained after that, which does not move the boxes.
 */
#include "vantor_ui/lists/list_row_layout.h"

#include "vantor_ui/surfaces/card_surface.h"

#include <algorithm>

namespace vantor_ui {

QMarginsF listRowPadding(const QMarginsF& padding, const QMarginsF& safeArea)
{
    // The larger of the two counts, not their sum: a padding of 16 beside an inset of 24 gives 24.
    return QMarginsF(std::max(safeArea.left(), padding.left()), std::max(0.0, padding.top()),
                     std::max(safeArea.right(), padding.right()), std::max(0.0, padding.bottom()));
}

ListRowGeometry computeListRow(const ListRowMetrics& m, const BoxConstraints& constraints,
                               const ListRowChildren& children)
{
    const double gap = m.horizontalTitleGap + 2.0 * m.density.horizontal;
    const double pad = m.minVerticalPadding;
    const double minHeight = m.minHeight;
    const bool ltr = m.direction == TextDirection::ltr;

    const BoxConstraints content = Constraints::loosen(Constraints::deflate(constraints, m.padding));
    const double w = content.maxWidth;
    BoxConstraints icon = content;
    icon.maxHeight = std::min(icon.maxHeight, 56.0 + m.density.baseSizeAdjustment().y());
    // Lowered along with the cap above, so the range handed to the sides does not turn upside
    // down.
    icon.minHeight = std::min(icon.minHeight, icon.maxHeight);

    const std::optional<QSizeF> leading = children.leading ? std::optional(children.leading(icon)) : std::nullopt;
    const std::optional<QSizeF> trailing = children.trailing ? std::optional(children.trailing(icon)) : std::nullopt;

    // A narrow leading still takes 24, so titles under small icons line up: an icon of 18 with a
    // gap of 16 starts the text at 40.
    const double textStart = leading ? std::max(leading->width(), 24.0) + gap : 0.0;
    // At least 32 is kept: a trailing of 10 with a gap of 16 would take only 26.
    const double trailingAllowance = trailing ? std::max(gap + trailing->width(), 32.0) : 0.0;
    const double textWidth = std::max(0.0, w - textStart - trailingAllowance);

    const ListRowText title = children.title ? children.title(textWidth) : ListRowText{};
    const double titleHeight = title.height;
    const double columnLeft = ltr ? textStart : trailingAllowance;

    double c = 0.0;
    double titleTop = 0.0;
    std::optional<double> subtitleTop;
    ListRowText subtitle;
    if (!children.subtitle) {
        c = std::max(minHeight, 2 * pad + titleHeight);
        titleTop = (c - titleHeight) / 2;
    } else {
        subtitle = children.subtitle(textWidth);
        const double bt = title.baseline.value_or(titleHeight);
        const double bs = subtitle.baseline.value_or(subtitle.height);
        double yt = 32.0 - bt;
        double ys = 52.0 + 2.0 * m.density.vertical - bs;
        // The title's box may reach into the subtitle's; each then gives way by half. Heights 24
        // and 20 with baselines 18 and 15 give yt 14 and ys 37 at zero density, an overlap of 1,
        // and so 13.5 and 37.5.
        const double overlap = std::max(0.0, yt + titleHeight - ys);
        yt -= overlap / 2;
        ys += overlap / 2;
        // In that example the subtitle ends at 57.5 and needs 67.5 with a padding of 10. A minimum
        // height of 72 holds it; 56 does not, so the texts are stacked at 10 and 34 in a height of
        // 64.
        const bool tooTall = yt < pad || ys + subtitle.height + pad > minHeight;
        if (tooTall) {
            c = 2 * pad + titleHeight + subtitle.height;
            titleTop = pad;
            subtitleTop = pad + titleHeight;
        } else {
            c = minHeight;
            titleTop = yt;
            subtitleTop = ys;
        }
    }

    ListRowGeometry g;
    const QPointF shift(m.padding.left(), m.padding.top());
    g.textWidth = textWidth;
    g.title = QRectF(QPointF(columnLeft, titleTop) + shift, QSizeF(textWidth, titleHeight));
    g.baseline = titleTop + m.padding.top() + title.baseline.value_or(titleHeight);
    if (subtitleTop)
        g.subtitle = QRectF(QPointF(columnLeft, *subtitleTop) + shift, QSizeF(textWidth, subtitle.height));
    // A centred side taller than c gets a negative offset and sticks out evenly above and below.
    auto sideY = [&](double h) { return m.alignment == ListRowAlignment::top ? pad : (c - h) / 2; };
    if (leading)
        g.leading = QRectF(QPointF(ltr ? 0.0 : w - leading->width(), sideY(leading->height())) + shift, *leading);
    if (trailing)
        g.trailing = QRectF(QPointF(ltr ? w - trailing->width() : 0.0, sideY(trailing->height())) + shift, *trailing);

    const BoxConstraints inner = Constraints::deflate(constraints, m.padding);
    // The content is held to the bounds inside the padding, then the whole row to the outer ones,
    // so a fixed height wins over c.
    QSizeF size = Constraints::constrain(inner, QSizeF(w, c));
    size += QSizeF(m.padding.left() + m.padding.right(), m.padding.top() + m.padding.bottom());
    g.size = Constraints::constrain(constraints, size);
    g.content = QRectF(QPointF(0, 0), g.size).marginsRemoved(m.padding);
    return g;
}

} // namespace vantor_ui
