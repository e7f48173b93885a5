/*
 * Measures and paints single menu rows, separators and the card behind them, using only the
 * arguments and one shared set of metrics. sizeOf and paint mirror each other: what sizeOf adds
 * for insets, detail and arrow, paint takes off again from the right edge, and the label gets what
 * is left. A change to one of the two therefore needs the same change in the other, or labels are
 * cut short or rows grow too wide.
 */
#include "tray_menu_item_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kolven::host {

namespace {

// Restores the painter however the entry's drawing ends.
class PainterState final {
public:
    explicit PainterState(QPainter& p) : m_p(p) { m_p.save(); }
    ~PainterState() { m_p.restore(); }
    // A copy would restore the painter a second time for a single save.
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& m_p;
};

int lineHeightOf(const QFontMetricsF& fm)
{
    // Leading is left out, since each row holds one line; rounding up keeps descenders inside the
    // box.
    return static_cast<int>(std::ceil(fm.ascent() + fm.descent()));
}

// A box of the given height centred in bounds, the offset rounded to whole pixels.
int centredTop(const QRect& bounds, double height)
{
    // A 17-pixel line in a 24-pixel row gives 3.5, which rounds to 4. Whole offsets keep text and
    // marks from shifting by fractions of a pixel between rows.
    return bounds.top() + static_cast<int>(std::lround((bounds.height() - height) / 2.0));
}

QColor foregroundOf(const QPalette& palette, bool enabled, bool highlighted)
{
    if (!enabled)
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    return palette.color(QPalette::Active, highlighted ? QPalette::HighlightedText : QPalette::WindowText);
}

void strokeMark(QPainter& p, const QPainterPath& path, const QColor& colour)
{
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

} // namespace

const TrayMenuItemView::Metrics& TrayMenuItemView::metrics()
{
    static const Metrics m;
    return m;
}

QSize TrayMenuItemView::sizeOf(const Content& content, const QFont& font)
{
    const Metrics& m = metrics();
    const QFontMetricsF fm(font);
    // Rounding up matters because paint elides the label to the exact room left. An advance of
    // 80.3 counts as 81 and makes a row of 81 + 30 + 23 = 134; paint then finds 134 - 23 - 30 = 81
    // and shows the label whole.
    double width = std::ceil(fm.horizontalAdvance(content.label)) + m.textX + m.trailingInset;
    if (content.detail && !content.detail->isEmpty())
        width += std::ceil(fm.horizontalAdvance(*content.detail)) + m.detailGap;
    if (content.hasSubmenu)
        width += m.arrowWidth + m.arrowGap;
    // Larger fonts stretch the row: a line height of 16 gives the usual 24, one of 20 gives 28.
    return {static_cast<int>(std::ceil(width)), std::max(m.rowHeight, lineHeightOf(fm) + 8)};
}

void TrayMenuItemView::paint(QPainter& p, const QRect& bounds, const Content& content, bool highlighted,
                             const QPalette& palette, const QFont& font)
{
    const PainterState guard(p);
    const Metrics& m = metrics();
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled entry gets neither the band nor the highlighted text colour, even under the
    // pointer.
    const bool lit = highlighted && content.enabled;
    if (lit) {
        QPainterPath band;
        band.addRoundedRect(QRectF(bounds.adjusted(m.highlightInset, 0, -m.highlightInset, 0)), m.highlightRadius,
                            m.highlightRadius);
        p.fillPath(band, palette.color(QPalette::Active, QPalette::Highlight));
    }
    const QColor fg = foregroundOf(palette, content.enabled, lit);

    if (content.checked) {
        // The mark stays at least 3 pixels clear of the label: with the present metrics min(14, 30
        // - 12 - 3) gives 14.
        const double side = std::min(14, m.textX - m.checkX - 3);
        const QRectF box(bounds.left() + m.checkX, centredTop(bounds, side), side, side);
        if (content.exclusive) {
            p.setPen(Qt::NoPen);
            p.setBrush(fg);
            p.drawEllipse(box.center(), 3.0, 3.0);
        } else {
            // The check's points lie on a 24-unit grid scaled to the box, so at side 14 the factor
            // is about 0.58 and the start at 4.8 falls 2.8 pixels in.
            const double k = side / 24.0;
            QPainterPath check;
            check.moveTo(box.left() + 4.8 * k, box.top() + 12.5 * k);
            check.lineTo(box.left() + 9.6 * k, box.top() + 17.3 * k);
            check.lineTo(box.left() + 19.4 * k, box.top() + 6.7 * k);
            strokeMark(p, check, fg);
        }
    }

    // The free right edge, moved left as the arrow and then the detail take their space. It is
    // left plus width because QRect::right() is one pixel less.
    double right = bounds.left() + bounds.width() - m.trailingInset;
    if (content.hasSubmenu) {
        const QRectF box(right - m.arrowWidth, centredTop(bounds, 10), m.arrowWidth, 10);
        QPainterPath chevron;
        chevron.moveTo(box.left() + 1.5, box.top() + 1);
        chevron.lineTo(box.right() - 1.5, box.center().y());
        chevron.lineTo(box.left() + 1.5, box.bottom() - 1);
        strokeMark(p, chevron, fg);
        right -= m.arrowWidth + m.arrowGap;
    }

    const QFontMetricsF fm(font);
    const int lineHeight = lineHeightOf(fm);
    const int top = centredTop(bounds, lineHeight);
    p.setFont(font);
    if (content.detail && !content.detail->isEmpty()) {
        const double width = std::ceil(fm.horizontalAdvance(*content.detail));
        const QColor colour = lit ? fg
                              : content.enabled ? palette.color(QPalette::Active, QPalette::PlaceholderText)
                                                : palette.color(QPalette::Disabled, QPalette::WindowText);
        p.setPen(colour);
        p.drawText(QRectF(right - width, top, width, lineHeight), Qt::AlignRight | Qt::AlignVCenter, *content.detail);
        right -= width + m.detailGap;
    }
    const double left = bounds.left() + m.textX;
    // In a row too narrow for its detail the difference turns negative; the clamp gives the label
    // no room instead of a negative width.
    const double room = std::max(0.0, right - left);
    p.setPen(fg);
    p.drawText(QRectF(left, top, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(content.label, Qt::ElideRight, room));
}

// Needs no PainterState, since filling a rectangle with a colour leaves the painter's pen and
// brush alone. The line is inset by 5 + 7 = 12 on both sides, so a row 200 wide gets a line of
// 176.
void TrayMenuItemView::paintSeparator(QPainter& p, const QRect& bounds, const QPalette& palette)
{
    const int inset = metrics().highlightInset + 7;
    p.fillRect(QRect(bounds.left() + inset, bounds.top() + bounds.height() / 2, bounds.width() - 2 * inset, 1),
               palette.color(QPalette::Active, QPalette::Mid));
}

void TrayMenuItemView::paintCard(QPainter& p, const QRect& bounds, const QPalette& palette)
{
    const PainterState guard(p);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = metrics().menuRadius();
    QPainterPath card;
    // The half-pixel inset centres the one-pixel edge on whole pixels, so it stays sharp on the
    // straight sides and inside the bounds.
    card.addRoundedRect(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(card, palette.color(QPalette::Active, QPalette::Window));
    p.setPen(QPen(palette.color(QPalette::Active, QPalette::Mid), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
}

} // namespace kolven::host
