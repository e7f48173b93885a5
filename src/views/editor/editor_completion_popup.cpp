/*
 * Paints a scrolling list of code suggestions with optional hints, sized to its text, and runs the
 * accept callback for a pressed row. setDetails stores the list, measures it, computes m_size and
 * settles the scroll offset; it hides the popup for an empty list but neither shows nor resizes
 * it. Painting, hit testing and the published "shownRows" property all take their geometry from
 * rowRect, so they agree as long as tellRows follows a change of list, offset or widget size.
 */
#include "views/editor/editor_completion_popup.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kolven::views::editor {

namespace {

constexpr double kSidePad = 8;
constexpr double kEndPad = 6;
constexpr double kRowInset = 10;
constexpr double kHintGap = 16;
constexpr double kRadius = 16;
constexpr double kRowRadius = 8;
// The width of a row that text can't use: kSidePad and kRowInset on both sides, 2 * (8 + 10) = 36.
// It must change with them.
constexpr double kChrome = 36;

} // namespace

CompletionPopupMetrics completionPopupMetrics(const std::vector<edrovin::EdrovinSuggestion>& items, const QFont& label,
                                              const QFont& detail, double available)
{
    CompletionPopupMetrics m;
    const QFontMetricsF lf(label);
    const QFontMetricsF df(detail);
    double widest = 0;
    for (const auto& s : items) {
        const double lw = std::ceil(lf.horizontalAdvance(s.label));
        double row = lw;
        double hw = 0;
        if (s.hint && !s.hint->isEmpty()) {
            hw = std::ceil(df.horizontalAdvance(*s.hint));
            row = std::ceil(lw + kHintGap + hw);
        }
        // Both vectors get an entry per item, 0 for a missing hint, because painting indexes them
        // by row.
        m.labelWidths.push_back(lw);
        m.hintWidths.push_back(hw);
        widest = std::max(widest, row);
    }
    available = std::max(0.0, available);
    // The lower bound shrinks with the space, since std::clamp needs low <= high. A widest row of
    // 100 gives 136, raised to 160 and a labelLimit of 124; with only 120 available the width is
    // 120 and the limit 84.
    m.width = std::clamp(widest + kChrome, std::min(160.0, available), available);
    m.labelLimit = std::max(0.0, m.width - kChrome);
    return m;
}

double revealedOffset(int k, double e, double p, double v)
{
    // Moves the offset p no further than needed: the first term scrolls up to the row's top, the
    // second down until its bottom plus 12 fits in v. With k = 5, e = 32, p = 0 and v = 172 the
    // result is max(0, 32) = 32.
    return std::max(std::min(k * e, p), k * e + e + 12 - v);
}

EditorCompletionPopup::EditorCompletionPopup(QWidget* parent) : KitWidget(parent)
{
    setObjectName(QStringLiteral("EditorCompletionPopup"));
    // Keys stay with the editor: the popup never takes focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
}

void EditorCompletionPopup::setEditorFont(const QFont& font)
{
    // Call this before setDetails: row heights follow the new font at once, but the measured
    // widths and m_size stay as they were until the next setDetails.
    m_font = font;
}

double EditorCompletionPopup::rowExtent() const
{
    // QFont reports a pixel size of -1 when it was set in points, so the point size stands in,
    // then 14. A size of 14 gives rows of 32.
    const double size = m_font.pixelSize() > 0 ? m_font.pixelSize() : (m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 14);
    return 2 * size + 4;
}

QFont EditorCompletionPopup::detailFont() const
{
    QFont f = m_font;
    const double size = m_font.pixelSize() > 0 ? m_font.pixelSize() : (m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 14);
    f.setPixelSize(std::max(1, int(std::lround(size * 0.85))));
    return f;
}

void EditorCompletionPopup::setDetails(const std::optional<edrovin::EdrovinSuggestionDetails>& details,
                                       double availableWidth)
{
    // Read before m_details is overwritten below, as is sameList; together they decide whether the
    // user's scroll position survives.
    const int before = m_details ? m_details->highlighted : -1;
    const bool sameList = m_details && details && m_details->suggestions == details->suggestions;
    m_details = details;
    if (!m_details || m_details->suggestions.empty()) {
        m_details.reset();
        hide();
        tellRows();
        return;
    }
    m_metrics = completionPopupMetrics(m_details->suggestions, m_font, detailFont(), availableWidth);
    const int rows = int(m_details->suggestions.size());
    const double e = rowExtent();
    const double height = std::min(rows, kMaxVisibleRows) * e + 2 * kEndPad;
    m_size = QSize(int(std::ceil(m_metrics.width)), int(std::ceil(height)));
    if (!sameList)
        m_offset = 0;
    // The same list with the same highlight keeps a wheel-scrolled offset; revealing here
    // regardless would pull the view back to the highlight on each update.
    if (!sameList || before != m_details->highlighted)
        reveal();
    tellRows();
    update();
}

void EditorCompletionPopup::tellRows()
{
    // The rows are painted, not widgets: the ones in view are told to tools that read the screen
    // (assistive and test tools) as "shownRows", each a map of "label" and "rect".
    QVariantList shown;
    // A row counts as in view when its centre is inside the widget, so one scrolled more than half
    // out is left out though its remainder is still painted.
    if (m_details)
        for (int i = 0; i < int(m_details->suggestions.size()); ++i)
            if (const QRectF r = rowRect(i); rect().contains(r.center().toPoint()))
                shown.push_back(QVariantMap{{QStringLiteral("label"), m_details->suggestions[std::size_t(i)].label},
                                            {QStringLiteral("rect"), r.toRect()}});
    if (property("shownRows").toList() != shown)
        setProperty("shownRows", shown);
}

void EditorCompletionPopup::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    // Row rectangles and the visibility test depend on the widget's actual size, which can change
    // after setDetails has published them.
    tellRows();
}

void EditorCompletionPopup::reveal()
{
    if (!m_details)
        return;
    const double e = rowExtent();
    const double viewport = m_size.height() - 2 * kEndPad;
    const double maxOffset = std::max(0.0, int(m_details->suggestions.size()) * e - viewport);
    // The 12 added here cancels the margin in revealedOffset, so the last visible row ends flush
    // with the viewport. A negative highlight gives a negative target, which the clamp turns into
    // 0.
    const double target = revealedOffset(m_details->highlighted, e, m_offset, viewport + 12);
    m_offset = std::clamp(target, 0.0, maxOffset);
}

QRectF EditorCompletionPopup::rowRect(int index) const
{
    const double e = rowExtent();
    // The row is inset by 2 above and below, leaving a gap of 4 between neighbours; a press in
    // that gap accepts nothing.
    return QRectF(kSidePad, kEndPad + index * e - m_offset + 2, width() - 2 * kSidePad, e - 4);
}

void EditorCompletionPopup::paintEvent(QPaintEvent*)
{
    if (!m_details)
        return;
    const vantor_ui::ColorScheme scheme = vantor_ui::BuildContextExtension::colorScheme(this);
    vantor_ui::SmoothPainter p(this);
    // The half-pixel inset keeps the 1-wide outline wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(shape, (scheme.isDark() ? scheme.surfaceContainerHigh : scheme.surfaceContainerLowest).toQColor());
    p.setPen(QPen(scheme.outlineVariant.toQColor(), 1));
    p.drawPath(shape);
    // Clips partly scrolled rows to the rounded outline.
    p.setClipPath(shape);

    const QFont detail = detailFont();
    const QFontMetricsF lf(m_font);
    const QFontMetricsF df(detail);
    for (int i = 0; i < int(m_details->suggestions.size()); ++i) {
        const QRectF row = rowRect(i);
        if (row.bottom() < 0 || row.top() > height())
            continue;
        const bool selected = i == m_details->highlighted;
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(row, kRowRadius, kRowRadius);
            p.fillPath(fill, scheme.primaryContainer.toQColor());
        }
        const auto& s = m_details->suggestions[std::size_t(i)];
        const double labelWidth = std::min(m_metrics.labelWidths[std::size_t(i)], m_metrics.labelLimit);
        const QRectF labelBox(row.left() + kRowInset, row.top(), labelWidth, row.height());
        p.setFont(m_font);
        p.setPen((selected ? scheme.onPrimaryContainer : scheme.onSurface).toQColor());
        p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, lf.elidedText(s.label, Qt::ElideRight, labelBox.width()));
        // The hint needs more than the gap left after the full label: with a limit of 124, a label
        // of 110 leaves 14 and the hint is dropped.
        if (s.hint && !s.hint->isEmpty() && m_metrics.labelLimit - m_metrics.labelWidths[std::size_t(i)] > kHintGap) {
            const QRectF hintBox(labelBox.right() + kHintGap, row.top(),
                                 row.right() - kRowInset - labelBox.right() - kHintGap, row.height());
            p.setFont(detail);
            p.setPen((selected ? scheme.onPrimaryContainer : scheme.onSurfaceVariant).toQColor());
            p.drawText(hintBox, Qt::AlignVCenter | Qt::AlignRight, df.elidedText(*s.hint, Qt::ElideRight, hintBox.width()));
        }
    }
}

void EditorCompletionPopup::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_details)
        return;
    const int count = int(m_details->suggestions.size());
    for (int i = 0; i < count; ++i) {
        if (rowRect(i).contains(event->position())) {
            // The accept closes the list, which may replace these details.
            const auto accept = m_details->accept;
            if (accept)
                accept(i);
            return;
        }
    }
}

void EditorCompletionPopup::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_details)
        return;
    const double viewport = m_size.height() - 2 * kEndPad;
    const double maxOffset = std::max(0.0, int(m_details->suggestions.size()) * rowExtent() - viewport);
    // A usual wheel notch is 120 units, so it scrolls 30 pixels; a positive delta moves towards
    // the top.
    m_offset = std::clamp(m_offset - event->angleDelta().y() / 4.0, 0.0, maxOffset);
    tellRows();
    update();
}

} // namespace kolven::views::editor
