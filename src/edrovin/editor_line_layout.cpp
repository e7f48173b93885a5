/*
 * Turns document lines into what a view needs to draw and hit-test them: the text a line shows,
 * its width or wrapped row count, caret geometry and the lines of a frame. Text from the line
 * source, cut while long lines are shown cut, feeds paragraphFor, whose measurements go through
 * recordExtent into the row table or the widest width. A measurement that changes either asks for
 * one relayout, and frameDone must run before another can be asked for. The caches are keyed by
 * line number, or by offset for carets, so an edit must reach invalidateFrom before positions are
 * read again.
 */
#include "edrovin/editor_line_layout.h"

#include "edrovin/line_layout_math.h"
#include "edrovin/text_offsets.h"

#include <algorithm>
#include <cmath>

namespace kolven::edrovin {

namespace {

// A paragraph of an empty line still holds one space, so it has a row and a width.
QString layoutTextOf(const QString& text)
{
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Does nothing until the cache outgrows kCacheLimit, so small documents keep every entry. Past
// that, lines lo to hi stay, both ends included.
template<typename V>
void pruneOutsideWindow(std::map<std::int64_t, V>& cache, std::int64_t lo, std::int64_t hi)
{
    if (cache.size() <= EditorLineLayout::kCacheLimit)
        return;
    cache.erase(cache.begin(), cache.lower_bound(lo));
    cache.erase(cache.upper_bound(hi), cache.end());
}

} // namespace

// The source and the measurer are kept by reference and must outlive this object.
EditorLineLayout::EditorLineLayout(const LayoutLineSource& lines, const LineMeasurer& measurer, double fontSize,
                                   double lineHeight)
    : m_lines(lines), m_measurer(measurer), m_lineHeight(lineHeight), m_layout(lineHeight),
      m_slicer(measurer, fontSize, lineHeight)
{
    m_layout.reset(lines.lineCount());
}

// An infinite or NaN width means no wrapping. It is normalised before the comparison, so going
// from no width to an infinite one changes nothing and keeps the caches.
void EditorLineLayout::setWrapWidth(std::optional<double> width)
{
    if (width && !std::isfinite(*width))
        width.reset();
    if (width == m_wrapWidth)
        return;
    m_wrapWidth = width;
    invalidateAll(true);
}

// Row counts stay, since lines are cut only while not wrapping and then take one row each. Texts
// and widths go, because they were made from the cut heads. Nothing in this class turns the mode
// off again.
void EditorLineLayout::showWholeLines()
{
    m_wholeLines = true;
    invalidateAll(false);
}

std::int64_t EditorLineLayout::lineChars(std::int64_t line) const
{
    const std::int64_t start = m_lines.lineStart(line);
    const std::int64_t end = line + 1 < m_lines.lineCount() ? m_lines.lineStart(line + 1) - 1 : m_lines.length();
    return end - start;
}

QString EditorLineLayout::fetchLineText(std::int64_t line) const
{
    if (cutsLongLines() && lineChars(line) > kCutLength)
        return m_lines.lineHead(line, kCutLength);
    return m_lines.lineText(line);
}

// Remembers one buffer text and its shown form, so repeated reads between two keystrokes cut it
// once. The shown form depends on the cut mode, which is why invalidateAll resets it.
QString EditorLineLayout::shownBufferLine(const QString& buffer)
{
    if (m_shownBuffer && m_shownBuffer->first == buffer)
        return m_shownBuffer->second;
    QString shown = shownLineText(buffer, cutsLongLines());
    m_shownBuffer.emplace(buffer, shown);
    return shown;
}

QString EditorLineLayout::lineText(std::int64_t line)
{
    // The line being typed into lives in the buffer; it changes with every key, so it is
    // never cached here.
    if (const auto buffered = m_lines.unflushedLine(); buffered && *buffered == line)
        return shownBufferLine(m_lines.unflushedText());
    if (const auto it = m_texts.find(line); it != m_texts.end())
        return it->second;
    return m_texts.emplace(line, fetchLineText(line)).first->second;
}

bool EditorLineLayout::isCut(std::int64_t line)
{
    if (!cutsLongLines())
        return false;
    // A head of kCutLength characters has at least that many UTF-16 units, so a shorter text is
    // whole and the line's length need not be looked up.
    const QString text = lineText(line);
    if (text.size() < kCutLength)
        return false;
    // For the buffered line the rope's length is out of date, so the shown text is compared with
    // the buffer itself.
    if (const auto buffered = m_lines.unflushedLine(); buffered && *buffered == line)
        return text.size() < m_lines.unflushedText().size();
    return lineChars(line) > kCutLength;
}

double EditorLineLayout::cutMarkerWidth(std::int64_t line)
{
    if (!isCut(line))
        return 0;
    if (!m_cutMarkerWidth)
        m_cutMarkerWidth = m_measurer.width(cutMarkerText());
    return *m_cutMarkerWidth;
}

// A cached paragraph is reused while its text is unchanged, unless it is plain and spans have
// since become ready. The reference points into the map: it survives other lines being added, but
// not invalidation or pruning of this line.
const LineParagraph& EditorLineLayout::paragraphFor(std::int64_t line)
{
    const QString text = lineText(line);
    const auto buffered = m_lines.unflushedLine();
    const bool highlightNow = wrapping() || (buffered && *buffered == line);
    // Texts over the bound are never highlighted, so they count as ready.
    const bool ready = highlightNow || text.size() > kSliceThreshold || hasSpans(text);
    if (const auto it = m_paragraphs.find(line);
        it != m_paragraphs.end() && it->second.text == text && (it->second.highlighted || !ready))
        return it->second;
    LineParagraph& p = m_paragraphs[line];
    if (buildParagraph) {
        p = buildParagraph(text, highlightNow, ready, m_wrapWidth);
        // Both fields are set here whatever the callback returned, because the reuse test above
        // depends on them.
        p.highlighted = ready;
        p.text = text;
    } else {
        // An empty line is measured as a space but stored with its real text; storing the space
        // would make the reuse test fail on each call.
        const QString laid = layoutTextOf(text);
        p = LineParagraph{ready, text, m_measurer.height(laid, m_wrapWidth), m_measurer.width(laid), nullptr};
    }
    recordExtent(line, p);
    return p;
}

// While wrapping, a changed row count moves the lines below, so cached carets go. Otherwise the
// widest width can only grow here; it shrinks through setWidestLineWidth or a reset.
void EditorLineLayout::recordExtent(std::int64_t line, const LineParagraph& paragraph)
{
    if (wrapping()) {
        if (!m_layout.setRows(line, rowsForHeight(paragraph.height, m_lineHeight)))
            return;
        m_carets.clear();
    } else {
        const double width = paragraph.maxIntrinsicWidth + cutMarkerWidth(line);
        if (width <= m_widest)
            return;
        m_widest = width;
    }
    // Measurements made while painting take effect in the next frame.
    if (m_relayoutScheduled)
        return;
    // Further changes in the same frame are still recorded, but they don't ask again until
    // frameDone clears the mark.
    m_relayoutScheduled = true;
    if (relayoutAfterFrame)
        relayoutAfterFrame();
}

double EditorLineLayout::lineExtent(std::int64_t line)
{
    // paragraphFor records rows only when it builds. After a row reset the paragraph may still be
    // cached, so its height is recorded here explicitly.
    if (wrapping() && !m_layout.isMeasured(line))
        recordExtent(line, paragraphFor(line));
    return m_layout.isHidden(line) ? 0 : m_layout.rows(line) * m_lineHeight;
}

double EditorLineLayout::lineWidth(std::int64_t line)
{
    if (const auto it = m_widths.find(line); it != m_widths.end())
        return it->second;
    const QString text = lineText(line);
    // Short lines are measured on a throwaway plain layout, not the cached paragraph.
    const double width = (text.size() <= kSliceThreshold ? m_measurer.width(layoutTextOf(text))
                                                         : paragraphFor(line).maxIntrinsicWidth)
        + cutMarkerWidth(line);
    m_widths.emplace(line, width);
    return width;
}

// At the last line this returns last itself, so callers stop when the result does not advance.
// last must not be negative.
std::int64_t EditorLineLayout::nextPaintedLine(std::int64_t line, std::int64_t last) const
{
    const std::int64_t next = std::clamp<std::int64_t>(line + 1, 0, last);
    return m_layout.isHidden(next) ? m_layout.nextVisible(next) : next;
}

void EditorLineLayout::updateLongLineWidth(double top, double height)
{
    const std::int64_t count = m_layout.lineCount();
    if (m_widest != 0 || count == 0)
        return;
    std::int64_t line = m_layout.nextVisible(std::max<std::int64_t>(0, m_layout.lineAt(top) - kWidthScanMargin));
    const std::int64_t last = std::min(count - 1, m_layout.lineAt(top + height) + kWidthScanMargin);
    double widest = 0;
    while (line <= last) {
        widest = std::max(widest, lineWidth(line));
        const std::int64_t next = nextPaintedLine(line, last);
        if (next <= line)
            break;
        line = next;
    }
    // Measuring long lines builds paragraphs, which may already have raised m_widest through
    // recordExtent; the maximum keeps that value.
    m_widest = std::max(m_widest, widest);
}

// Runs once after each row reset, and the request stays pending while there is no wrap width.
void EditorLineLayout::estimateWrappedRows()
{
    if (!m_rowEstimateNeeded || !m_wrapWidth)
        return;
    m_rowEstimateNeeded = false;
    // The qualified name reaches the free function, which this member would otherwise hide.
    edrovin::estimateWrappedRows(m_layout, [this](std::int64_t line) {
        return rowsForHeight(paragraphFor(line).height, m_lineHeight);
    });
}

const LineSlice* EditorLineLayout::sliceInView(std::int64_t line, const SliceView& view)
{
    return m_slicer.sliceInView(line, lineText(line), view, m_wrapWidth);
}

// Layouts are handed over before the erase, which would otherwise destroy them on the spot.
void EditorLineLayout::retireParagraphs(std::map<std::int64_t, LineParagraph>::iterator from,
                                        std::map<std::int64_t, LineParagraph>::iterator to)
{
    for (auto it = from; it != to; ++it)
        retire(it->second);
    m_paragraphs.erase(from, to);
}

// Without layout, row counts and the widest width survive; with it, the width of 0 makes the next
// updateLongLineWidth scan again. References from paragraphFor are dead afterwards.
void EditorLineLayout::invalidateAll(bool layout)
{
    retireParagraphs(m_paragraphs.begin(), m_paragraphs.end());
    m_slicer.clear();
    m_texts.clear();
    m_widths.clear();
    m_shownBuffer.reset();
    m_cutMarkerWidth.reset();
    invalidateCaret();
    if (layout) {
        resetLineLayout();
        m_widest = 0;
    }
}

// Line count and row height are brought up to date before the measured rows are dropped, and
// estimateWrappedRows is armed to run again.
void EditorLineLayout::resetLineLayout()
{
    m_layout.rowHeight = m_lineHeight;
    m_layout.setEstimate(1);
    if (m_layout.lineCount() != m_lines.lineCount())
        m_layout.reset(m_lines.lineCount());
    m_layout.invalidateAll();
    m_rowEstimateNeeded = true;
    m_carets.clear();
}

void EditorLineLayout::invalidateCaret()
{
    m_carets.clear();
    // No offset is negative, so the next caretInfo looks its line up afresh. Where only rows
    // changed, clearing m_carets is enough, since line and column still hold.
    m_lastCaret = -1;
}

// Paragraphs may be carried over to new line numbers because paragraphFor compares their text
// before reuse. Texts and widths have no such check, so they are dropped from the edited line on;
// lines above keep theirs.
void EditorLineLayout::invalidateFrom(const LineEdit& edit)
{
    shiftLineCache(m_paragraphs, edit);
    dropLinesFrom(m_texts, edit.line);
    dropLinesFrom(m_widths, edit.line);
    // Slices stay: one is used only while its text equals the line's.
    invalidateCaret();
}

bool EditorLineLayout::spliceLayout(const LineEdit& edit)
{
    return spliceForLineEdit(m_layout, edit, m_lines.lineCount());
}

// The caret stands at the right edge of the box before it, or at x = 0 on the first row when it is
// at the line start. The last offset's line is remembered apart from m_carets, so a caret asked
// for again after a row change needs no new lookup.
CaretInfo EditorLineLayout::caretInfo(std::int64_t extent)
{
    if (m_lines.lineCount() == 0)
        return m_carets[extent] = CaretInfo{0, m_lineHeight, 0, 0, 0};
    if (const auto it = m_carets.find(extent); it != m_carets.end())
        return it->second;
    if (extent != m_lastCaret) {
        m_lastCaret = extent;
        m_lastCaretLine = m_lines.lineAtOffset(extent);
        m_lastCaretLineStart = m_lines.lineStart(m_lastCaretLine);
    }
    const std::int64_t line = m_lastCaretLine;
    const std::int64_t column = extent - m_lastCaretLineStart;
    const double top = lineTop(line);
    const QString text = lineText(line);
    // Offsets count characters while QString counts UTF-16 units: after "a" and one emoji the
    // column is 2 and the index 3. The clamp puts a caret beyond a cut at the end of the shown
    // text, though columnIndex keeps the true column.
    const qsizetype index = std::clamp<qsizetype>(TextOffsets::toUtf16Offset(text, std::max<std::int64_t>(0, column)), 0,
                                                  text.size());
    double x = 0;
    double rowTop = 0;
    if (!text.isEmpty() && index != 0) {
        auto box = boxBefore(line, text, index);
        if (!box)
            box = boxBefore(line, text, 1);
        if (box) {
            x = box->right;
            rowTop = rowTopForBox(*box);
        }
    }
    return m_carets[extent] = CaretInfo{column, m_lineHeight, line, x, top + rowTop};
}

// Measures the slice's own text and moves the boxes back to line coordinates. With a slice of 5000
// to 6000, the range 5200 to 5201 is measured as 200 to 201 and then shifted by the slice's
// origin. No value means the slice is absent or does not cover the range.
std::optional<std::vector<LineMeasurer::Box>> EditorLineLayout::sliceBoxes(std::int64_t line, const QString& text,
                                                                            qsizetype start, qsizetype end) const
{
    const LineSlice* slice = m_slicer.cached(line, text);
    if (!slice || start < slice->start || end > slice->end)
        return std::nullopt;
    auto boxes = m_measurer.boxes(text.mid(slice->start, slice->end - slice->start), start - slice->start,
                                  end - slice->start, m_wrapWidth);
    for (auto& b : boxes) {
        b.left += slice->originX;
        b.right += slice->originX;
        b.top += slice->originY;
        b.bottom += slice->originY;
    }
    return boxes;
}

std::optional<LineMeasurer::Box> EditorLineLayout::boxBefore(std::int64_t line, const QString& text, qsizetype index)
{
    if (index <= 0)
        return std::nullopt;
    index = std::min(index, text.size());
    if (text.size() > kSliceThreshold) {
        // A long line asks only for the character before the caret, from its slice when it
        // holds it.
        const qsizetype start = index != 1 && text[index - 1].isLowSurrogate() ? index - 2 : index - 1;
        auto boxes = sliceBoxes(line, text, start, index);
        if (!boxes)
            boxes = m_measurer.boxes(text, start, index, m_wrapWidth);
        if (!boxes->empty())
            return boxes->back();
    }
    // Short lines come here, and so do long ones whose last character gave no box; the last box of
    // everything before the index is then used.
    const auto boxes = m_measurer.boxes(text, 0, index, m_wrapWidth);
    if (boxes.empty())
        return std::nullopt;
    return boxes.back();
}

double EditorLineLayout::rowTopForBox(const LineMeasurer::Box& box) const
{
    // The midpoint decides the row, so boxes taller or shorter than a row land where centred.
    const double row = std::max(0.0, std::floor(((box.top + box.bottom) / 2) / m_lineHeight));
    return row * m_lineHeight;
}

std::int64_t EditorLineLayout::textOffsetAt(double x, double y)
{
    if (m_lines.lineCount() == 0)
        return 0;
    const std::int64_t line = m_layout.lineAt(y);
    const QString text = lineText(line);
    const LineParagraph& paragraph = paragraphFor(line);
    const double inLine = std::clamp(y - lineTop(line), 0.0, paragraph.height);
    // An empty line is measured as one space, so a click to its right may give position 1; the
    // clamp brings it back to 0.
    const qsizetype position = std::clamp<qsizetype>(m_measurer.positionAt(layoutTextOf(text), x, inLine, m_wrapWidth), 0,
                                                     text.size());
    const std::int64_t column = TextOffsets::toScalarOffset(text, position);
    return std::clamp<std::int64_t>(m_lines.lineStart(line) + column, 0, m_lines.length());
}

bool EditorLineLayout::pastCut(double x, double y)
{
    if (!cutsLongLines() || m_lines.lineCount() == 0)
        return false;
    const std::int64_t line = m_layout.lineAt(y);
    // The paragraph's width leaves out the marker, so it is the x at which the marker begins.
    return isCut(line) && x > paragraphFor(line).maxIntrinsicWidth;
}

bool EditorLineLayout::showWholeLinesPastCaret(const TextSelection& selection)
{
    if (m_seenSelection == selection)
        return false;
    // Stored before the other tests, so each selection is judged once, when it first appears.
    m_seenSelection = selection;
    if (!cutsLongLines() || !selection.isCollapsed())
        return false;
    const std::int64_t line = m_lines.lineAtOffset(selection.extent);
    // A caret right after character kCutLength is still at the end of the shown text and does not
    // switch the mode.
    if (!isCut(line) || selection.extent - m_lines.lineStart(line) <= kCutLength)
        return false;
    // The switch must come first, as it drops the cut text; lineWidth then measures the whole
    // line. Over kSliceThreshold that goes through paragraphFor, which can raise the widest width.
    showWholeLines();
    (void)lineWidth(line);
    return true;
}

// Counts from 1, and gives 1 for an empty document or when there is no scroll offset.
std::int64_t EditorLineLayout::scrollbarLineNumber(std::optional<double> scrollOffset)
{
    const std::int64_t count = m_lines.lineCount();
    if (!scrollOffset || count == 0)
        return 1;
    return std::clamp<std::int64_t>(m_layout.lineAt(*scrollOffset), 0, count - 1) + 1;
}

std::vector<std::int64_t> EditorLineLayout::collectPaintLines(double top, double bottom)
{
    std::vector<std::int64_t> lines;
    collectPaintLines(top, bottom, lines);
    return lines;
}

void EditorLineLayout::collectPaintLines(double top, double bottom, std::vector<std::int64_t>& lines)
{
    lines.clear();
    const std::int64_t count = m_layout.lineCount();
    if (count == 0) {
        lines.push_back(0);
        return;
    }
    std::int64_t line = m_layout.lineAt(top);
    for (;;) {
        const double extent = lineExtent(line);
        lines.push_back(line);
        if (lineTop(line) + extent >= bottom)
            break;
        const std::int64_t next = nextPaintedLine(line, count - 1);
        if (next <= line)
            break;
        line = next;
    }
}

void EditorLineLayout::pruneViewportCaches(std::int64_t first, std::int64_t last)
{
    const std::int64_t lo = std::max<std::int64_t>(0, first - kPruneWindow);
    const std::int64_t hi = std::min(m_layout.lineCount() - 1, last + kPruneWindow);
    pruneOutsideWindow(m_texts, lo, hi);
    pruneOutsideWindow(m_widths, lo, hi);
    if (m_paragraphs.size() > kCacheLimit) {
        // The lines kept move to a map of their own; the rest goes whole, to be freed later.
        std::map<std::int64_t, LineParagraph> kept;
        // The iterator moves on before its node is extracted. Nodes change maps without being
        // copied, so references to kept paragraphs stay valid.
        for (auto it = m_paragraphs.lower_bound(lo); it != m_paragraphs.end() && it->first <= hi;)
            kept.insert(m_paragraphs.extract(it++));
        m_pruned.push_back(std::move(m_paragraphs));
        m_paragraphs = std::move(kept);
    }
    // Runs on each call, even when nothing was pruned now: 2600 waiting paragraphs take 13 calls,
    // the oldest prune first.
    for (int freed = 0; freed < kPrunedPerFrame && !m_pruned.empty();) {
        auto& oldest = m_pruned.front();
        while (freed < kPrunedPerFrame && !oldest.empty()) {
            retire(oldest.begin()->second);
            oldest.erase(oldest.begin());
            ++freed;
        }
        if (oldest.empty())
            m_pruned.erase(m_pruned.begin());
    }
    // Carets are keyed by offset, not by line, so the line window can't be applied and they go
    // together.
    if (m_carets.size() > kCacheLimit)
        m_carets.clear();
    // Only painted lines keep their slices; hidden lines between them have none.
    m_slicer.retain(first, last);
}

} // namespace kolven::edrovin
