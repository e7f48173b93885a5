// The pointer: placing the caret, dragging, Shift to extend, double click for a word and triple
// click for a line, whole lines from the gutter, fold toggles, the context menu and the cursor.
#include "edrovin/view/code_field.h"

#include "edrovin/edrovin_controller.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace kolven::edrovin {

namespace {

// Furthest apart two presses may lie, in the widget's pixels, and still count as one series. The
// distance is a straight line: a press 3 right and 4 down of the last is 5 away and starts a new
// count.
constexpr double kClickSlop = 4;

bool shiftHeld(const QMouseEvent* event)
{
    return (event->modifiers() & Qt::ShiftModifier) != 0;
}

} // namespace

void CodeField::takeFocus()
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_controller.suggestions().setValue(std::nullopt);
}

// The composition is committed before the point is mapped, so the offset refers to the text as it
// stands after the commit. Mapping first could give an offset into text that the commit then
// shifts.
std::int64_t CodeField::committedOffsetAt(QPointF local)
{
    m_controller.commitComposition();
    return textOffsetAt(toContent(local));
}

std::pair<std::int64_t, std::int64_t> CodeField::gutterLineRange(std::int64_t line)
{
    const EditorFolding::FoldPtr fold = m_folding.getOrComputeFoldRange(line);
    const std::int64_t lastLine = fold && fold->isFolded ? fold->endLine : line;
    const std::int64_t start = m_controller.getLineStartOffset(line);
    const std::int64_t end =
        lastLine + 1 < m_controller.lineCount() ? m_controller.getLineStartOffset(lastLine + 1) : m_controller.length();
    return {end, start};
}

void CodeField::selectLinesFromGutter(std::int64_t line, bool extend)
{
    if (extend) {
        const std::int64_t base = m_controller.selection().base;
        // Both ends of the anchor are the selection's base, so Shift keeps that exact offset fixed
        // whether the selection then grows up or down.
        m_gutterAnchor = std::make_pair(base, base);
    } else {
        m_gutterAnchor = gutterLineRange(line);
    }
    extendGutterSelection(line);
}

// Selects from the anchor block to the given line, both included. With an anchor from 10 to 20, a
// line from 30 to 40 gives base 10 and extent 40, while a line starting at 0 gives base 20 and
// extent 0. Without an anchor no gutter drag is under way and nothing changes.
void CodeField::extendGutterSelection(std::int64_t line)
{
    if (!m_gutterAnchor)
        return;
    const auto [end, start] = gutterLineRange(line);
    const auto [anchorEnd, anchorStart] = *m_gutterAnchor;
    // Upwards the anchor block stays whole and the selection runs to the start of the line.
    if (start < anchorStart)
        m_controller.setSelection({anchorEnd, start});
    else
        m_controller.setSelection({anchorStart, end});
}

void CodeField::selectLineAt(QPointF local)
{
    const std::int64_t line = std::clamp<std::int64_t>(lineAtY(toContent(local).y()), 0, m_controller.lineCount() - 1);
    const auto [end, start] = gutterLineRange(line);
    // A drag that follows keeps the line's start as its base and runs to the offset under the
    // pointer.
    m_dragAnchor = std::make_pair(start, local);
    m_controller.setSelection({start, end});
}

// Tests only the left edge of the icon strip, which fills the right end of the gutter, so callers
// pass points already known to lie left of the text. A range that starts and ends on one line has
// nothing to hide and gives null.
EditorFolding::FoldPtr CodeField::foldIconAt(QPointF local, std::int64_t line)
{
    if (local.x() < m_gutterWidth - foldIconStripWidth() || m_controller.lineCount() == 0)
        return nullptr;
    EditorFolding::FoldPtr fold = m_folding.getOrComputeFoldRange(line);
    return fold && fold->startLine < fold->endLine ? fold : nullptr;
}

// Finds the folded block whose " ..." marker lies under the point. The marker's place is worked
// out from the line's layout, since it follows the last visible text of the line.
EditorFolding::FoldPtr CodeField::foldMarkerAt(QPointF local)
{
    if (local.x() < m_gutterWidth || m_controller.lineCount() == 0)
        return nullptr;
    const QPointF content = toContent(local);
    const std::int64_t line = lineAtY(content.y());
    EditorFolding::FoldPtr fold = m_folding.getOrComputeFoldRange(line);
    if (!fold || !fold->isFolded || fold->startLine >= fold->endLine)
        return nullptr;
    const LineParagraph& p = m_lines->paragraphFor(line);
    double x0 = p.maxIntrinsicWidth;
    double top = m_lines->lineTop(line);
    // A wrapped line carries the marker on its last row. With three rows of height 20, the marker
    // starts at the third row's width and 40 below the line's top.
    if (p.layout && p.layout->lineCount() > 1) {
        x0 = p.layout->lineAt(p.layout->lineCount() - 1).horizontalAdvance();
        top += (p.layout->lineCount() - 1) * m_lineHeight;
    }
    // A cut line shows its own marker first, so the fold marker begins after that width. Both
    // marker layouts are made on first need and kept.
    if (m_lines->isCut(line)) {
        if (!m_cutMarker)
            m_cutMarker = plainLayout(cutMarkerText());
        x0 += QtLineMeasurer::longestRow(*m_cutMarker);
    }
    if (!m_foldMarker)
        m_foldMarker = plainLayout(QStringLiteral(" ..."));
    const double w = QtLineMeasurer::longestRow(*m_foldMarker);
    if (content.x() >= x0 && content.x() <= x0 + w && content.y() >= top && content.y() <= top + m_lineHeight)
        return fold;
    return nullptr;
}

bool CodeField::toggleFoldAt(QPointF local, QPointF content)
{
    const EditorFolding::FoldPtr control =
        local.x() >= m_gutterWidth ? foldMarkerAt(local) : foldIconAt(local, lineAtY(content.y()));
    if (!control)
        return false;
    return m_folding.toggleFold(control);
}

void CodeField::endGesture()
{
    m_dragAnchor.reset();
}

void CodeField::mousePressEvent(QMouseEvent* event)
{
    const QPointF local = event->position();
    const QPointF content = toContent(local);
    m_lastPointer = local;
    const Qt::MouseButtons buttons = event->buttons();
    // Fold controls come before focus and click counting, so a press that toggles a fold leaves
    // the caret, the selection and the count alone. The flag makes the matching release skip its
    // usual ending.
    if (buttons == Qt::LeftButton && toggleFoldAt(local, content)) {
        m_foldClickConsumed = true;
        m_controller.suggestions().setValue(std::nullopt);
        event->accept();
        return;
    }
    // This stands before the button checks, so a right or middle press past a cut also brings back
    // the whole lines.
    if (m_lines->pastCut(content.x(), content.y())) {
        m_lines->showWholeLines();
        m_measurer.clear();
        requestLayout();
        requestRepaint();
    }
    if (buttons == Qt::RightButton) {
        // The caret is not moved here, so the menu acts on the selection that was there before the
        // press.
        endGesture();
        if (contextMenuRequested)
            contextMenuRequested(local);
        requestRepaint();
        event->accept();
        return;
    }
    if (buttons != Qt::LeftButton) {
        event->accept();
        return;
    }
    takeFocus();
    // Clicks count on the scheduler's clock, so a double or triple click runs in tests too.
    const runtime::Millis now = runtime::Scheduler::instance().now();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Time and distance are measured from the previous press, not the first of the series. With an
    // interval of 400, presses at 0, 300 and 600 count as 1, 2 and 3.
    if (m_clickCount > 0 && now - m_lastClickTime <= runtime::Millis(interval)
        && QLineF(local, m_lastClickPos).length() <= kClickSlop)
        ++m_clickCount;
    else
        m_clickCount = 1;
    m_lastClickTime = now;
    m_lastClickPos = local;

    if (local.x() < m_gutterWidth) {
        if (m_controller.lineCount() > 0)
            selectLinesFromGutter(std::clamp<std::int64_t>(lineAtY(content.y()), 0, m_controller.lineCount() - 1),
                                  shiftHeld(event));
        event->accept();
        return;
    }
    const std::int64_t offset = committedOffsetAt(local);
    // A fourth or later press in the series still selects the line.
    if (m_clickCount >= 3) {
        selectLineAt(local);
    } else {
        const std::int64_t base = shiftHeld(event) ? m_controller.selection().base : offset;
        m_dragAnchor = std::make_pair(base, local);
        m_controller.setSelection({base, offset});
        if (m_clickCount == 2)
            selectWordAtOffset(offset);
    }
    event->accept();
}

void CodeField::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: counted like any press.
    mousePressEvent(event);
}

void CodeField::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF local = event->position();
    m_lastPointer = local;
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursorShape(local);
        return;
    }
    const QPointF content = toContent(local);
    // A gutter drag takes precedence over a text drag. Its line is clamped, so a pointer above or
    // below the text holds to the first or last line, and the inner max keeps the upper bound at 0
    // when there are no lines.
    if (m_gutterAnchor)
        extendGutterSelection(std::clamp<std::int64_t>(lineAtY(content.y()), 0, std::max<std::int64_t>(0, m_controller.lineCount() - 1)));
    else if (m_dragAnchor)
        m_controller.setSelection({m_dragAnchor->first, textOffsetAt(content)});
    event->accept();
}

void CodeField::mouseReleaseEvent(QMouseEvent* event)
{
    m_lastPointer = event->position();
    m_gutterAnchor.reset();
    event->accept();
    if (m_foldClickConsumed) {
        m_foldClickConsumed = false;
        return;
    }
    endGesture();
    requestRepaint();
    if (!m_readOnly)
        m_controller.notifyListeners();
}

void CodeField::updateCursorShape(QPointF local)
{
    // The marker is tested first because it lies in the text area, where the next branch would
    // show the text cursor.
    if (foldMarkerAt(local)) {
        setCursor(Qt::PointingHandCursor);
    } else if (local.x() < 0 || local.x() >= m_gutterWidth) {
        setCursor(Qt::IBeamCursor);
    } else if (foldIconAt(local, lineAtY(toContent(local).y()))) {
        setCursor(Qt::PointingHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

} // namespace kolven::edrovin
