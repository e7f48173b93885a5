// The frame: what the text area paints, worked out from state before paint (text, marks,
// gutter, guides, brackets, composition, caret), and paint itself, which only draws it.
#include "edrovin/view/code_field.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/text_offsets.h"
#include "edrovin/view/edrovin_scroll_controller.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <set>

namespace kolven::edrovin {

namespace {

// Merges the boxes of one row (they share a top under the forced strut) into one rectangle.
void mergeRows(std::vector<LineMeasurer::Box>& boxes)
{
    // Compacts the list in place, with out counting the rectangles kept so far. A box joins a row
    // through the last kept one alone, so boxes of one row must follow each other. Tops 0, 0 and
    // 20 leave two rectangles, and an empty list stays empty.
    std::size_t out = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (out > 0 && boxes[out - 1].top == boxes[i].top) {
            boxes[out - 1].left = std::min(boxes[out - 1].left, boxes[i].left);
            boxes[out - 1].right = std::max(boxes[out - 1].right, boxes[i].right);
        } else {
            boxes[out++] = boxes[i];
        }
    }
    boxes.resize(out);
}

// Looks at the last character that is not a space, so "if (x) {  " opens a block and "return x;"
// does not. A blank header gives false.
bool opensGuideBlock(const QString& header)
{
    for (qsizetype i = header.size() - 1; i >= 0; --i) {
        const QChar c = header[i];
        if (c.isSpace())
            continue;
        return c == QLatin1Char('{') || c == QLatin1Char('(') || c == QLatin1Char('[');
    }
    return false;
}

bool isBracket(QChar c)
{
    return QStringView(u"{}[]()").contains(c);
}

// Narrower than isBracket on purpose: bracketPair accepts both kinds before the caret, but only
// these after it.
bool isOpeningBracket(QChar c)
{
    return QStringView(u"{[(").contains(c);
}

// Qt's raster engine hands a blend of more than about 96 pixel rows to its thread pool and waits
// for it; for a guide a pixel wide, waking the pool costs far more than the blend. A translucent
// fill goes in bands below that height (an opaque one is a plain memory fill either way).
void fillInBands(QPainter& p, const QRectF& r, const QColor& color, double dpr)
{
    // The limit is counted in device pixels and converted to logical ones: 64 units at a ratio of
    // 1, 32 at a ratio of 2.
    const double band = 64 / dpr;
    if (color.alpha() == 255 || r.height() <= band) {
        p.fillRect(r, color);
        return;
    }
    // The bands meet without overlapping, since a translucent colour laid twice would show as a
    // darker stripe. At a ratio of 1, a height of 100 goes as 64 and then 36.
    for (double top = r.top(); top < r.bottom(); top += band)
        p.fillRect(QRectF(r.left(), top, r.width(), std::min(band, r.bottom() - top)), color);
}

} // namespace

// Builds lazily. A build also runs markChanged, so asking for the frame can scroll pixels and
// request an update. The reference stays bound to m_frame, whose contents the next build replaces.
const CodeFieldFrame& CodeField::frame()
{
    if (m_frameDirty)
        buildFrame();
    return m_frame;
}

namespace {

// The result depends on the order of the calls, so swapping x and y, or width and height, gives
// another hash.
std::size_t mix(std::size_t seed, std::size_t v)
{
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Positions compared in 1/64 pixel, so a frame moved by a whole-pixel scroll matches the old.
std::size_t q(double v)
{
    // 10.5 becomes 672. Negative positions wrap to large unsigned values, which does no harm as
    // the results are only hashed and compared.
    return static_cast<std::size_t>(std::llround(v * 64));
}

// The kind number keeps items of different sorts apart, so a fill and a bracket with equal
// rectangles do not pass for the same item.
std::size_t hashOf(std::size_t kind, const QRectF& r, QRgb color)
{
    std::size_t h = mix(kind, q(r.x()));
    h = mix(h, q(r.y()));
    h = mix(h, q(r.width()));
    h = mix(h, q(r.height()));
    return mix(h, color);
}

} // namespace

// Turns a frame into pairs of a hash of how an item looks and the rectangle its pixels may touch.
// Giving the old frame the scroll distance as shiftY makes content that merely moved hash the same
// as in the new frame. Whatever paint takes from an item must be in its hash or among the values
// markChanged compares, or a change to it goes unpainted.
void CodeField::collectItems(const CodeFieldFrame& f, double shiftY, std::vector<std::pair<std::size_t, QRectF>>& out) const
{
    out.clear();
    const QPointF shift(0, shiftY);
    for (const CodeFieldFrame::Fill& fill : f.fills) {
        const QRectF r = fill.rect.translated(shift);
        out.emplace_back(hashOf(1, r, fill.color.rgba()), r);
    }
    for (const CodeFieldFrame::Guide& g : f.guides) {
        const QLineF l = g.line.translated(shift);
        // The rectangle around a vertical line has no width and would add nothing to a region, so
        // it is widened by the pen width and one pixel more.
        const QRectF r = QRectF(l.p1(), l.p2()).normalized().adjusted(-g.width - 1, -1, g.width + 1, 1);
        out.emplace_back(mix(hashOf(2, QRectF(l.p1(), l.p2()), g.color.rgba()), q(g.width)), r);
    }
    for (const CodeFieldFrame::Text& t : f.texts) {
        const QPointF at = t.at + shift;
        const int rows = t.layout->lineCount();
        // Four pixels on both sides leave room for glyphs that reach past their advance. A layout
        // without rows still counts as one row high.
        const QRectF r(at.x() - 4, at.y() - 1, QtLineMeasurer::longestRow(*t.layout) + 8,
                       std::max(1, rows) * m_lineHeight + 3);
        // The layout's address stands for its content. Both frames hold their layouts by
        // shared_ptr, so during the comparison an address cannot have been reused by another
        // layout. Equal text in a newly made layout counts as a change.
        std::size_t h = mix(hashOf(3, QRectF(at, QSizeF()), t.plain), reinterpret_cast<std::uintptr_t>(t.layout.get()));
        out.emplace_back(h, r);
    }
    for (const CodeFieldFrame::Number& n : f.numbers) {
        const QPointF at = n.at + shift;
        const QRectF r(at - QPointF(1, 1), n.text.size() + QSizeF(2, 2));
        // Numbers are hashed by their text rather than by address, so one dropped from m_numbers
        // and made again still matches.
        out.emplace_back(mix(hashOf(4, QRectF(at, QSizeF()), n.color.rgba()), qHash(n.text.text())), r);
    }
    for (const CodeFieldFrame::FoldIcon& icon : f.icons) {
        const QPointF c = icon.center + shift;
        const QRectF r(c.x() - icon.size, c.y() - icon.size, 2 * icon.size, 2 * icon.size);
        out.emplace_back(mix(hashOf(5, r, icon.color.rgba()), icon.folded), r);
    }
    for (const QRectF& b : f.brackets) {
        const QRectF r = b.translated(shift);
        // The colour is left out because markChanged repaints the whole field when bracketColor
        // differs. The wider rectangle takes in the stroke around the edge.
        out.emplace_back(hashOf(6, r, 0), r.adjusted(-2, -2, 2, 2));
    }
    if (f.composition) {
        const CodeFieldFrame::Composition& c = *f.composition;
        const QRectF r = c.background.translated(shift).united(c.caret.translated(shift)).adjusted(-2, -2, 2, 2);
        // Its layouts are made for every frame: a composition is always painted again.
        out.emplace_back(mix(hashOf(7, r, 0), reinterpret_cast<std::uintptr_t>(c.composing.get())), r);
    }
    if (f.caret) {
        const QRectF r = f.caret->translated(shift);
        // The blink state is not part of the hash, so a caret that only goes on or off is not seen
        // as a change here.
        out.emplace_back(hashOf(8, r, 0), r.adjusted(-2, -1, 2, 1));
    }
    // markChanged walks both lists side by side and needs them in the same order. The order among
    // equal hashes does not matter.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Compares the frame last built with the new one and requests a repaint of the difference. Either
// the whole field is marked, or the pixels still valid are moved first and then only the items
// that differ are marked.
void CodeField::markChanged(bool inPaint)
{
    const CodeFieldFrame& old = m_shown;
    const CodeFieldFrame& now = m_frame;
    m_scrolledBy = 0;
    // These values touch the whole area or are missing from the item hashes, so a difference in
    // one of them repaints everything. Horizontal scrolling is among them: pixels are moved only
    // vertically.
    const bool sameLook = old.size == now.size && old.background == now.background && old.textColor == now.textColor
        && old.gutter == now.gutter && old.gutterBackground == now.gutterBackground && old.caretColor == now.caretColor
        && old.bracketColor == now.bracketColor && old.clip == now.clip && old.scrollX == now.scrollX;
    const double dy = now.scrollY - old.scrollY;
    // Painted pixels can move by 3, but not by 2.5, which would need the glyphs drawn again at
    // other positions. The small tolerance absorbs rounding in the offsets.
    const bool wholePixels = std::abs(dy - std::round(dy)) < 1e-6;
    // A scroll of a full height or more leaves no row to reuse, and an empty old size means there
    // is no earlier frame to compare with.
    if (inPaint || !sameLook || !wholePixels || std::abs(dy) >= height() || old.size.isEmpty()) {
        m_changed = QRegion(rect());
        update();
        return;
    }
    QRect moved = rect();
    if (dy != 0) {
        // The rows still in view move with the pixels already painted. Qt moves none where a
        // sibling (the overlay scrollbar) lies over the area and paints it all again instead, so
        // the part beside such siblings moves and their column is painted.
        m_scrolledBy = -static_cast<int>(std::lround(dy));
        // Siblings are found through the parent, so a field without one moves its whole rectangle.
        if (parentWidget()) {
            for (QObject* child : parentWidget()->children()) {
                auto* sibling = qobject_cast<QWidget*>(child);
                if (!sibling || sibling == this || !sibling->isVisible())
                    continue;
                // A sibling's geometry is in the parent's coordinates; subtracting pos() brings it
                // into this widget's before the overlap is taken.
                const QRect over = sibling->geometry().translated(-pos()) & moved;
                if (over.isEmpty())
                    continue;
                // In a field 800 wide, a sibling over columns 790 to 799 leaves 0 to 789 to move.
                // One that touches neither side edge would split the area, so then nothing is
                // moved.
                if (over.right() >= moved.right())
                    moved.setRight(over.left() - 1);
                else if (over.left() <= moved.left())
                    moved.setLeft(over.right() + 1);
                else
                    moved = QRect();
            }
        }
        // With nothing left to move, the field is painted as a whole and the comparison of items
        // is skipped.
        if (moved.isEmpty()) {
            m_changed = QRegion(rect());
            update();
            return;
        }
        // Going from offset 100 to 140 gives -40: the content moves up by 40 pixels. This has to
        // use the same distance as the shift given to collectItems below.
        scroll(0, m_scrolledBy, moved);
    }
    // After a move of -40, an old item at y 100 is compared at y 60, where its pixels now are.
    collectItems(old, m_scrolledBy, m_shownItems);
    collectItems(now, 0, m_newItems);
    m_changed = QRegion();
    // What is in one list and not in the other changed.
    std::size_t i = 0;
    std::size_t j = 0;
    const auto& a = m_shownItems;
    const auto& b = m_newItems;
    // Merges the two sorted lists. The smaller hash is missing from the other list, so its
    // rectangle is marked: an old item has to be erased, a new one drawn. Equal hashes step both
    // sides and mark nothing; duplicates pair off one to one.
    while (i < a.size() || j < b.size()) {
        if (j >= b.size() || (i < a.size() && a[i].first < b[j].first)) {
            m_changed += a[i++].second.toAlignedRect();
        } else if (i >= a.size() || b[j].first < a[i].first) {
            m_changed += b[j++].second.toAlignedRect();
        } else {
            ++i;
            ++j;
        }
    }
    // Items may reach past the widget, such as a line half scrolled out or a long text, so the
    // region is cut to the visible rectangle.
    m_changed &= rect();
    // Columns left out of the move still show the pixels from before the scroll and have to be
    // painted in full.
    if (moved != rect())
        m_changed += QRegion(rect()) - QRegion(moved);
    if (m_scrolledBy != 0) {
        // The strip the scroll uncovered.
        m_changed += m_scrolledBy < 0 ? QRect(0, height() + m_scrolledBy, width(), -m_scrolledBy)
                                      : QRect(0, 0, width(), m_scrolledBy);
    }
    // An empty region requests no paint, so a build that changed nothing visible costs no repaint.
    if (!m_changed.isEmpty())
        update(m_changed);
}

// Offsets in the document count characters, while a QString counts UTF-16 units. A column taken
// from this start has to go through TextOffsets before it indexes the line's text, or a character
// outside the basic plane shifts everything after it by one.
std::int64_t CodeField::lineStartOf(std::int64_t line) const
{
    return m_controller.getLineStartOffset(line);
}

std::int64_t CodeField::lineAtY(double contentY)
{
    return rows().lineAt(contentY);
}

// Builds in a fixed order: layout, choice of lines, pruning, marks and text, gutter, brackets,
// composition, caret, and last the comparison. The parts read m_frame.lines and append to m_frame,
// so the lines have to be collected before the first of them runs.
void CodeField::buildFrame(bool inPaint)
{
    // Row positions are read throughout the build, so a pending layout is done before anything is
    // placed.
    if (m_layoutDirty)
        relayout();
    // Cleared before the work starts, so a mark set while building is not wiped at the end.
    m_frameDirty = false;
    // Measurements made while building ask for layout after the frame, not for another build.
    m_buildingFrame = true;
    // m_shown now holds the previous frame for markChanged, without a copy. What lands in m_frame
    // is the frame before that, hence the clear.
    std::swap(m_frame, m_shown);
    CodeFieldFrame& f = m_frame;
    f.clear();
    f.size = size();
    // Wrapped text does not scroll sideways, and a scroll controller that is gone counts as offset
    // 0.
    f.scrollX = m_wrap || !m_horizontal ? 0.0 : m_horizontal->offset();
    f.scrollY = m_vertical ? m_vertical->offset() : 0.0;
    f.background = backgroundColor();
    f.textColor = m_textColor;
    f.caretColor = m_caretColor;
    f.bracketColor = m_textColor;

    ViewLineLayout& r = rows();
    const bool folds = m_folding.hasActiveFolds(r);
    const double scrollY = m_vertical ? m_vertical->offset() : 0.0;
    // Converts the scroll offset to text coordinates, which start below the top padding. With a
    // padding of 10, an offset of 50 gives 40, while an offset of 4 gives 0 as the padding is
    // still in view.
    const double viewTop = std::max(0.0, scrollY - m_style.innerPadding.top());
    m_lines->collectPaintLines(viewTop, viewTop + height(), f.lines);
    // The code from here on takes front and back as the first and last line, so the list must be
    // in ascending order and hold at least one line, even for an empty document.
    const std::int64_t first = f.lines.front();
    const std::int64_t last = f.lines.back();
    m_lines->pruneViewportCaches(first, last);
    // These two maps grow as the view moves through the file. Past the limit, entries outside a
    // window around the view are dropped; those lines are worked out again when they come back.
    if (m_guides.size() > EditorLineLayout::kCacheLimit || m_indentLevels.size() > EditorLineLayout::kCacheLimit) {
        const std::int64_t lo = std::max<std::int64_t>(0, first - EditorLineLayout::kPruneWindow);
        const std::int64_t hi = last + EditorLineLayout::kPruneWindow;
        std::erase_if(m_guides, [&](const auto& e) { return e.first < lo || e.first > hi; });
        std::erase_if(m_indentLevels, [&](const auto& e) { return e.first < lo || e.first > hi; });
    }
    if (m_numbers.size() > 512) {
        // Numbers far from the view go a few hundred at a time, never thousands in one frame.
        for (auto it = m_numbers.begin(); it != m_numbers.end();) {
            if (it.key() < first - 100 || it.key() > last + 102)
                it = m_numbers.erase(it);
            else
                ++it;
        }
    }

    if (m_controller.lineCount() > 0) {
        // Comes before the text so that a highlighting pass for these lines starts as early as
        // possible; frameText does not wait for it.
        runBackgroundHighlight();
        // Fills are painted in the order they are added, so the selection lies over the fold
        // bands, those over the flash, and the flash over the search matches.
        frameSearchHighlights();
        frameLineFlash(folds);
        frameFoldedLines(folds);
        frameSelection();
        // This is the span between the outer lines, not the number painted: a closed fold in view
        // can stretch it to thousands, and then the guides are skipped.
        if (last - first < kGuideLineLimit) {
            // The gutter asks for the painted lines' folds anyway; asking first lets the
            // guides of folds opening on those lines show in this frame rather than the next.
            for (const std::int64_t line : f.lines)
                (void)m_folding.getOrComputeFoldRange(line);
            frameIndentGuides(first, last);
        }
        frameText();
    }
    frameGutter();
    // Text that is scrolled left disappears under the gutter, which is painted over it. Brackets,
    // composition and caret are painted after the gutter, so they need this clip to stay off it.
    if (!m_wrap && m_horizontal && m_horizontal->offset() > 0)
        f.clip = QRectF(m_gutterWidth, 0, width() - m_gutterWidth, height());
    if (hasFocus())
        frameBrackets(folds);
    frameComposition(folds);
    frameCaret();
    m_lines->frameDone();
    m_buildingFrame = false;
    // Needs the finished frame, since an item added later would not be marked for painting.
    markChanged(inPaint);
    releaseRetired();
    updateImeGeometry();
}

// --- text ---

void CodeField::frameText()
{
    CodeFieldFrame& f = m_frame;
    const double left = textLeft();
    const std::optional<double> wrap = m_lines->wrapWidth();
    // The same top as in buildFrame, so the slices are chosen for the view the lines were
    // collected for.
    const double viewTop = std::max(0.0, (m_vertical ? m_vertical->offset() : 0.0) - m_style.innerPadding.top());
    for (const std::int64_t line : f.lines) {
        const LineParagraph& p = m_lines->paragraphFor(line);
        const double lineTop = m_lines->lineTop(line);
        const QPointF origin(left, screenY(lineTop));
        // The visible area relative to the line's own origin. With the text's left at -440 and a
        // field 800 wide, columns 440 to 1240 are in view.
        const SliceView view{-left, -left + width(), viewTop - lineTop, viewTop - lineTop + height()};
        // A line that has a slice is drawn from its visible part alone. The part is laid out on
        // its own, starting at 0, so the slice's origin puts it back in its place in the line.
        if (const LineSlice* slice = m_lines->sliceInView(line, view)) {
            f.texts.push_back({m_measurer.layout(slice->text.mid(slice->start, slice->end - slice->start), wrap),
                               origin + QPointF(slice->originX, slice->originY), true});
        } else if (p.layout) {
            f.texts.push_back({p.layout, origin, false});
        }
        // Markers follow the end of the text: its last row when wrapped.
        double markerX = p.maxIntrinsicWidth;
        double markerY = 0;
        // On a line wrapped into three rows 20 high, the markers go at y 40, behind the advance of
        // the third row.
        if (p.layout && p.layout->lineCount() > 1) {
            const QTextLine lastRow = p.layout->lineAt(p.layout->lineCount() - 1);
            markerX = lastRow.horizontalAdvance();
            markerY = (p.layout->lineCount() - 1) * m_lineHeight;
        }
        // The marker layouts are made once and shared by the lines that need them. Sharing also
        // keeps their address, and so their hash, the same from frame to frame.
        if (m_lines->isCut(line)) {
            if (!m_cutMarker)
                m_cutMarker = plainLayout(cutMarkerText());
            f.texts.push_back({m_cutMarker, QPointF(left + markerX, origin.y() + markerY), true});
            // Moves the position on, so a line that is both cut and folded shows the two markers
            // one after the other.
            markerX += QtLineMeasurer::longestRow(*m_cutMarker);
        }
        const EditorFolding::FoldPtr fold = m_folding.getOrComputeFoldRange(line);
        // frameGutter makes the same test on the range before it shows an icon, so the marker and
        // the icon agree about what counts as a fold.
        if (fold && fold->endLine > fold->startLine && fold->isFolded) {
            if (!m_foldMarker)
                m_foldMarker = plainLayout(QStringLiteral(" ..."));
            f.texts.push_back({m_foldMarker, QPointF(left + markerX, origin.y() + markerY), true});
        }
    }
}

void CodeField::runBackgroundHighlight()
{
    // One pass runs at a time. Lines that scroll in meanwhile are looked at by the frame that
    // follows the pass.
    if (m_highlightRunning)
        return;
    bool needed = false;
    for (const std::int64_t line : m_frame.lines) {
        const QString text = m_lines->lineText(line);
        // Such long lines are not taken as a reason for a pass; otherwise one of them in view
        // could start a new pass with every frame.
        if (text.size() > SyntaxHighlighter::kMaxLineLength)
            continue;
        // The lookup goes by the text and not by the line number, so equal lines share a result
        // and an edited line misses.
        if (!m_highlighter->hasLineSpan(text)) {
            needed = true;
            break;
        }
    }
    if (!needed)
        return;
    // Set before the call, because a QCoro task runs at once until it first suspends and may even
    // finish there. Set afterwards, the flag could stay on for good.
    m_highlightRunning = true;
    (void)preHighlight(m_frame.lines);
}

// Takes the lines by value: the task goes on while later frames swap and refill m_frame.lines.
QCoro::Task<void> CodeField::preHighlight(std::vector<std::int64_t> lines)
{
    // Remembered so that a highlighter replaced during the wait can be noticed. The pointer is
    // compared after the wait, not used.
    SyntaxHighlighter* highlighter = m_highlighter.get();
    const runtime::ScopeRef scope = m_scope.ref();
    try {
        // The callback may be called after the field is gone, so it asks the scope before it
        // touches this and hands back an empty text in that case.
        co_await m_scope.guard(highlighter->preHighlightLines(std::move(lines), [this, scope](std::int64_t l) {
            return scope.isGone() ? QString() : m_lines->lineText(l);
        }));
    } catch (const std::exception&) {
        // A failed pass leaves those lines plain; the next frame asks again.
    }
    // Reached after a failed pass too. Left set, it would stop highlighting for the rest of the
    // field's life.
    m_highlightRunning = false;
    // The result belongs to a highlighter no longer in use, so the paragraphs of the new one are
    // left alone.
    if (m_highlighter.get() != highlighter)
        co_return;
    // Plain paragraphs of the lines just highlighted go, so they are built with colours.
    m_lines->dropPlainParagraphs();
    // The paragraphs are built again with their formats, which can change where rows break and so
    // how high lines are.
    if (m_wrap)
        requestLayout();
    requestRepaint();
}

// --- ranges: search, selection, flash, folds ---

void CodeField::fillRange(std::int64_t line, qsizetype from, qsizetype to, const QColor& color)
{
    // The range is half open and in UTF-16 units of the line's text; an empty or reversed one
    // paints nothing.
    if (from >= to)
        return;
    const LineParagraph& p = m_lines->paragraphFor(line);
    const double lineTop = m_lines->lineTop(line);
    const QPointF origin(textLeft(), screenY(lineTop));
    const QString text = m_lines->lineText(line);
    std::vector<LineMeasurer::Box> boxes;
    QPointF shift = origin;
    // Passes the same view as frameText, so the boxes are measured in the very slice that is drawn
    // and line up with its glyphs. Shorter lines skip the lookup and use the full layout.
    if (const LineSlice* slice = text.size() > kSliceThreshold ? m_lines->sliceInView(line, SliceView{
                                                                      -textLeft(), -textLeft() + width(),
                                                                      std::max(0.0, (m_vertical ? m_vertical->offset() : 0.0) - m_style.innerPadding.top()) - lineTop,
                                                                      std::max(0.0, (m_vertical ? m_vertical->offset() : 0.0) - m_style.innerPadding.top()) - lineTop + height()})
                                                                : nullptr) {
        // Cuts the range to the slice and counts from the slice's start: for a slice of 1000 to
        // 1200, the range 900 to 1050 is measured as 0 to 50.
        const qsizetype a = std::max(from, slice->start);
        const qsizetype b = std::min(to, slice->end);
        if (a >= b)
            return;
        boxes = m_measurer.boxes(slice->text.mid(slice->start, slice->end - slice->start), a - slice->start, b - slice->start,
                                 m_lines->wrapWidth());
        shift += QPointF(slice->originX, slice->originY);
    } else if (p.layout) {
        boxes = m_measurer.boxesIn(*p.layout, from, to);
    }
    // Overlapping boxes in one row would lay a translucent colour twice. Merging also fills gaps
    // between the boxes of a row.
    mergeRows(boxes);
    for (const LineMeasurer::Box& b : boxes)
        m_frame.fills.push_back({QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top).translated(shift), color});
}

QPointF CodeField::anchorOf(std::int64_t line, std::int64_t column)
{
    const QString text = m_lines->lineText(line);
    // A column past the end of the text is placed at its end.
    const qsizetype index = std::clamp<qsizetype>(TextOffsets::toUtf16Offset(text, column), 0, text.size());
    double x = 0;
    double rowTop = 0;
    // An insertion point sits at the right edge of the character before it. At the start of a line
    // there is no such box, and x and the row top stay 0. At a wrap this gives the end of the
    // upper row.
    if (const auto box = m_lines->boxBefore(line, text, index)) {
        x = box->right;
        rowTop = m_lines->rowTopForBox(*box);
    }
    return {textLeft() + x, screenY(m_lines->lineTop(line) + rowTop)};
}

void CodeField::frameRangeRows(std::int64_t start, std::int64_t end, std::int64_t startLine, std::int64_t endLine,
                               const QColor& color)
{
    // Goes through the painted lines instead of the range, so selecting a whole large document
    // costs no more than what is in view.
    for (const std::int64_t line : m_frame.lines) {
        if (line < startLine || line > endLine)
            continue;
        const std::int64_t ls = lineStartOf(line);
        const QString text = m_lines->lineText(line);
        // A line that begins inside the range is filled from its first character. For a line
        // starting at 100 and a range of 95 to 103, the fill covers units 0 to 3 of plain ASCII
        // text.
        const qsizetype from = start > ls ? TextOffsets::toUtf16Offset(text, start - ls) : 0;
        const qsizetype to = TextOffsets::toUtf16Offset(text, std::max<std::int64_t>(0, end - ls));
        if (from < to) {
            fillRange(line, from, to, color);
        } else if (line != endLine) {
            // A selected line break: an empty line inside the range, or a range from a line's end.
            const QPointF at = anchorOf(line, start > ls ? start - ls : 0);
            // Eight pixels stand for the break. The range's last line is left out, as its own
            // break is not selected.
            m_frame.fills.push_back({QRectF(at, QSizeF(8, m_lineHeight)), color});
        }
    }
}

void CodeField::frameSelection()
{
    const TextSelection sel = m_controller.selection();
    if (sel.isCollapsed())
        return;
    const std::int64_t s = m_controller.getLineAtOffset(sel.start());
    const std::int64_t e = m_controller.getLineAtOffset(sel.end());
    // Nothing of the selection can be in view, so neither fills nor handles are made.
    if (e < m_frame.lines.front() || s > m_frame.lines.back())
        return;
    frameRangeRows(sel.start(), sel.end(), s, e, m_style.selectionStyle.selectionColor);
    const EditorTextMetrics metrics = EditorTextMetrics::fromStyle(
        m_style.textStyle ? m_style.textStyle->fontSize : std::nullopt, m_style.textStyle ? m_style.textStyle->height : std::nullopt);
    const double size = metrics.handleSize();
    // Looks the line up in the list itself: a line between the first and the last one may be
    // hidden in a closed fold, and a handle there would hang on nothing.
    const auto painted = [&](std::int64_t line) {
        return std::find(m_frame.lines.begin(), m_frame.lines.end(), line) != m_frame.lines.end();
    };
    if (painted(s)) {
        const QPointF a = anchorOf(s, sel.start() - lineStartOf(s));
        // The anchor is the top of the row, so adding the line height and the handle's radius puts
        // the centre below the text. The overhang moves the start handle to the left and the end
        // handle to the right.
        const QPointF c = a + QPointF(-metrics.handleOverhang(), m_lineHeight + metrics.handleRadius());
        m_frame.startHandle = QRectF(c.x() - size / 2, c.y() - size / 2, size, size);
    }
    if (painted(e)) {
        const QPointF a = anchorOf(e, sel.end() - lineStartOf(e));
        const QPointF c = a + QPointF(metrics.handleOverhang(), m_lineHeight + metrics.handleRadius());
        m_frame.endHandle = QRectF(c.x() - size / 2, c.y() - size / 2, size, size);
    }
}

void CodeField::frameSearchHighlights()
{
    const SearchHighlights& hl = m_controller.searchHighlights();
    // The list is flat, with a start and an end for each match: 3, 7, 10, 14 is two matches, and
    // fewer than two values are none.
    if (hl.size() < 2)
        return;
    const std::size_t count = hl.size() / 2;
    const int current = m_controller.currentSearchHighlight();
    const QColor currentColor = QColor::fromRgba(CodeFieldColors::kCurrentMatch);
    const QColor otherColor = QColor::fromRgba(CodeFieldColors::kOtherMatch);
    for (const std::int64_t line : m_frame.lines) {
        const std::int64_t spanStart = lineStartOf(line);
        const QString text = m_lines->lineText(line);
        const std::int64_t spanEnd = spanStart + TextOffsets::scalarLength(text);
        // The first match ending after the line's start; ends ascend like starts.
        std::size_t lo = 0;
        // A binary search keeps the cost per line small with thousands of matches. For a line
        // starting at 12 and matches 3 to 7 and 10 to 14, it stops at index 1, as the second still
        // reaches into the line.
        std::size_t hi = count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (hl[mid * 2 + 1] <= spanStart)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Offsets are converted walking forward from the previous one, so the line is read once.
        std::int64_t walkedChars = 0;
        qsizetype walkedUnits = 0;
        const auto unitOf = [&](std::int64_t chars) {
            // Overlapping matches can ask for a position before the last one; the walk then begins
            // again at the start of the line.
            if (chars < walkedChars) {
                walkedChars = 0;
                walkedUnits = 0;
            }
            walkedUnits = TextOffsets::utf16After(text, walkedUnits, chars - walkedChars);
            walkedChars = chars;
            return std::min(walkedUnits, text.size());
        };
        for (std::size_t k = lo; k < count && hl[k * 2] < spanEnd; ++k) {
            // A match over several lines is cut to the part on this one, and the next line finds
            // the rest through its own search.
            const std::int64_t a = std::max<std::int64_t>(hl[k * 2], spanStart) - spanStart;
            const std::int64_t b = std::min<std::int64_t>(hl[k * 2 + 1], spanEnd) - spanStart;
            // An empty line inside a longer match arrives here with both ends at 0.
            if (a >= b)
                continue;
            const qsizetype from = unitOf(a);
            const qsizetype to = unitOf(b);
            // k counts through the whole list and not within the line, so it compares directly
            // with the current match.
            fillRange(line, from, to, static_cast<int>(k) == current ? currentColor : otherColor);
        }
    }
}

void CodeField::frameLineFlash(bool foldsActive)
{
    if (!m_flashLine)
        return;
    const double opacity = m_flash.value();
    // Once the animation has ended at zero the line is forgotten, and later frames leave at the
    // first check.
    if (!m_flash.animating() && opacity <= 0) {
        m_flashLine.reset();
        return;
    }
    const std::int64_t line = *m_flashLine;
    if (line < m_frame.lines.front() || line > m_frame.lines.back())
        return;
    if (foldsActive && m_folding.isLineFolded(m_lines->rows(), line))
        return;
    // The colour comes from the text style, else from the theme's root entry, else from a fixed
    // fallback.
    QColor color = m_style.textStyle && m_style.textStyle->color ? *m_style.textStyle->color : QColor();
    if (!color.isValid()) {
        const auto root = m_style.editorTheme.find(QStringLiteral("root"));
        color = root != m_style.editorTheme.end() && root->second.color ? *root->second.color
                                                                        : QColor::fromRgba(CodeFieldColors::kFlashFallback);
    }
    // The opacity replaces the colour's own alpha. It is clamped because setAlphaF accepts only 0
    // to 1.
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    const QMarginsF pad = m_style.innerPadding;
    // lineExtent gives the height of the whole line, so a wrapped one flashes over all its rows.
    m_frame.fills.push_back({QRectF(textLeft(), screenY(m_lines->lineTop(line)),
                                    width() - m_gutterWidth - pad.left() - pad.right(), m_lines->lineExtent(line)),
                             color});
}

void CodeField::frameFoldedLines(bool foldsActive)
{
    if (!foldsActive)
        return;
    // The band takes the selection's hue with its own alpha, so changing the selection colour
    // changes the folded lines too.
    QColor band = m_style.selectionStyle.selectionColor;
    band.setAlpha(CodeFieldColors::kFoldBandAlpha);
    const std::int64_t first = m_frame.lines.front();
    const std::int64_t last = m_frame.lines.back();
    for (const auto& [line, range] : m_controller.foldings()) {
        // The controller lists folds of the whole document; only closed ones whose first line lies
        // in the view's range get a band.
        if (!range || !range->isFolded || range->startLine < first || range->startLine > last)
            continue;
        const std::int64_t start = range->startLine;
        m_frame.fills.push_back({QRectF(m_gutterWidth, screenY(m_lines->lineTop(start)), width() - m_gutterWidth,
                                        m_lines->lineExtent(start)),
                                 band});
    }
}

// --- indent guides ---

void CodeField::frameIndentGuides(std::int64_t first, std::int64_t last)
{
    const int tab = m_controller.tabSize;
    const std::int64_t caretLine = m_controller.getLineAtOffset(m_controller.selection().extent);
    const std::int64_t count = m_controller.lineCount();
    GuideWindow& w = m_guideWindow;
    // The native side reads the rope, so typing still in the line buffer cannot change them.
    // Its cost is the context it scans around the window, so a wide window is nearly free.
    const auto recompute = [this, tab](std::int64_t from, std::int64_t to, std::int64_t lines) {
        // Captures this and tab by value and fetches the window again, because the timer below
        // keeps a copy that runs after this call has returned.
        GuideWindow& g = m_guideWindow;
        g.version = m_controller.ropeVersion();
        g.first = std::max<std::int64_t>(0, from - kGuideWindowMargin);
        g.last = std::min(lines - 1, to + kGuideWindowMargin);
        g.blocks = m_controller.rope().guidesComputeViewport(g.first, g.last, tab);
    };
    // A changed rope or a view outside the window cannot wait for the timer, so the blocks are
    // read at once.
    if (w.version != m_controller.ropeVersion() || first < w.first || last > w.last)
        recompute(first, last, count);
    // A window read costs a few milliseconds: once the view nears its edge, the next one is read
    // between frames, so a scroll meets it ready instead of reading it inside a frame.
    const bool nearEdge = (w.first > 0 && first - w.first < kGuideWindowMargin / 2)
        || (w.last < count - 1 && w.last - last < kGuideWindowMargin / 2);
    // Near an edge means fewer than 500 lines left on a side where the document goes on. An active
    // timer is left alone, so continued scrolling does not keep putting the read off.
    if (nearEdge && !m_guideTimer.isActive()) {
        m_guideTimer.start(runtime::Millis(0), [this, recompute, version = w.version] {
            // If the window has been read for another version since, this request is out of date.
            // Otherwise the read is centred on the lines in view now, not on those from when the
            // timer was started.
            if (m_frame.lines.empty() || m_guideWindow.version != version)
                return;
            recompute(m_frame.lines.front(), m_frame.lines.back(), m_controller.lineCount());
        });
    }
    struct Collected {
        std::int64_t start;
        std::int64_t end;
        double x;
    };
    std::vector<Collected> collected;
    std::set<std::int64_t> starts;
    // Takes a header line s and an end e just past the block. Both sources of guides pass through
    // here, so they share the trimming, the cached position and the record of starts.
    const auto add = [&](std::int64_t s, std::int64_t e, int columns, int level, const QString& header) {
        if (s >= e)
            return;
        if (opensGuideBlock(header))
            e = std::max(s + 1, e - 1);
        double x = 0;
        // The position is measured once per header line and then taken from m_guides, so that map
        // must not keep entries whose indentation has changed.
        if (const auto it = m_guides.find(s); it != m_guides.end()) {
            x = it->second.guideX;
        } else if (columns >= 1) {
            // Finds how many characters make up the indentation. A tab jumps to the next stop, so
            // with a tab size of 4 it goes from column 2 to 4, not to 6.
            int col = 0;
            qsizetype i = 0;
            for (; i < header.size() && col < columns; ++i) {
                const QChar c = header[i];
                if (c == QLatin1Char(' '))
                    ++col;
                else if (c == QLatin1Char('\t'))
                    col = tab > 0 ? (col / tab + 1) * tab : col + 1;
                else
                    break;
            }
            // Measures the indentation text itself, so the guide stands where the painted text
            // begins even when tabs and spaces are mixed.
            x = QtLineMeasurer::intrinsicWidth(*plainLayout(header.left(i)));
        }
        // The line is drawn from the top of s + 1 to the top of e, so a smaller end would give it
        // no height.
        e = std::max(e, s + 2);
        m_guides[s] = Guide{s, e, x, level};
        // Recorded even when the block ends above the view, so the loop over folds does not add a
        // second guide for the same header.
        starts.insert(s);
        if (e >= first)
            collected.push_back({s, e, x});
    };
    for (const auto& b : w.blocks) {
        // A block holds its start line, its end line, its level and its indent columns, in that
        // order. Those that begin below the view or end above it are skipped.
        if (b[0] > last || b[1] <= first)
            continue;
        add(b[0], b[1], b[3], b[2], m_controller.getLineText(b[0]));
    }
    // Reaches 500 lines above the view for folds that open there and run into it.
    for (std::int64_t line = std::max<std::int64_t>(0, first - 500); line <= last && line < count; ++line) {
        // Only folds already in the cache are used, so this loop does not start a bracket search
        // for hundreds of lines in one frame.
        if (!m_folding.hasCacheEntry(line) || starts.count(line) != 0)
            continue;
        const EditorFolding::FoldPtr fold = m_folding.getOrComputeFoldRange(line);
        if (!fold)
            continue;
        const QString header = m_controller.getLineText(line);
        const int columns = EditorFolding::leadingIndentColumns(header, tab);
        int level = 0;
        if (const auto it = m_indentLevels.find(line); it != m_indentLevels.end())
            level = it->second;
        else
            level = m_indentLevels[line] = tab > 0 ? columns / tab : columns;
        // A fold's endLine is its last line, while add expects the line after it.
        add(line, fold->endLine + 1, columns, level, header);
    }
    std::optional<std::size_t> active;
    std::int64_t best = 999999;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const Collected& g = collected[i];
        if (g.start <= caretLine && caretLine < g.end && g.end - g.start < best) {
            best = g.end - g.start;
            active = i;
        }
    }
    QColor dim = m_textColor;
    dim.setAlpha(CodeFieldColors::kGuideAlpha);
    const double left = textLeft();
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const Collected& g = collected[i];
        // Starts below the header line, so the guide does not run through its text.
        double top = screenY(m_lines->lineTop(g.start + 1));
        double bottom = screenY(m_lines->lineTop(g.end));
        if (bottom < 0 || top > height())
            continue;
        const double x = left + g.x;
        // Guides scrolled under the gutter or past the right edge are left out.
        if (x < m_gutterWidth || x > width())
            continue;
        // Cutting to the view keeps the fills small. It also means that a guide crossing the whole
        // view differs after a scroll: the old one, 0 to 600 moved by -40, no longer matches the
        // new 0 to 600, and its narrow column is painted again.
        top = std::clamp(top, 0.0, static_cast<double>(height()));
        bottom = std::clamp(bottom, 0.0, static_cast<double>(height()));
        // Without an active block the optional is empty and equals no index, so the guides all
        // stay dim.
        const bool strong = active == i;
        m_frame.guides.push_back({QLineF(x, top, x, bottom), strong ? m_textColor : dim, strong ? 1.0 : 0.5});
    }
}

// --- gutter ---

const QStaticText& CodeField::lineNumberText(std::int64_t number)
{
    // The reference points into the hash and can be invalidated by the next insertion, so a caller
    // has to copy the text before asking for another number.
    auto it = m_numbers.find(number);
    if (it == m_numbers.end()) {
        QStaticText text(QString::number(number));
        text.setTextFormat(Qt::PlainText);
        // Laid out ahead with the font that paintEvent sets for the gutter. With a different font
        // there, Qt would lay the text out again while painting.
        text.prepare(QTransform(), m_numberFont);
        it = m_numbers.insert(number, text);
    }
    return *it;
}

void CodeField::frameGutter()
{
    CodeFieldFrame& f = m_frame;
    f.gutter = QRectF(0, 0, m_gutterWidth, height());
    f.gutterBackground = m_style.gutterStyle.backgroundColor.value_or(f.background);
    const auto& numberStyle = m_style.gutterStyle.lineNumberStyle;
    // A number style without a colour falls back to the text colour. Without a number style the
    // theme's root colour is used, and that may be missing too.
    std::optional<QColor> base;
    if (numberStyle)
        base = numberStyle->color ? numberStyle->color : std::optional<QColor>(m_textColor);
    else
        base = m_style.editorTheme.count(QStringLiteral("root")) ? m_style.editorTheme.at(QStringLiteral("root")).color
                                                                 : std::nullopt;
    const QColor bright = base.value_or(QColor(Qt::white));
    QColor dim = QColor::fromRgba(CodeFieldColors::kDimLineNumber);
    // With a base colour, the dim shade is that colour made translucent; the fixed dim colour
    // remains only where there is none.
    if (base) {
        dim = *base;
        dim.setAlpha(CodeFieldColors::kDimLineNumberAlpha);
    }
    const TextSelection sel = m_controller.selection();
    const std::int64_t s = m_controller.getLineAtOffset(sel.start());
    std::int64_t e = m_controller.getLineAtOffset(sel.end());
    if (e > s && sel.end() == lineStartOf(e))
        --e;
    const double numberHeight = QFontMetricsF(m_numberFont).height();
    const double strip = foldIconStripWidth();
    const bool hasLines = m_controller.lineCount() > 0;
    for (const std::int64_t line : f.lines) {
        const QColor color = line >= s && line <= e ? bright : dim;
        const QStaticText& number = lineNumberText(line + 1);
        const double top = screenY(m_lines->lineTop(line));
        // Centres the number both ways: 20 wide in a gutter of 60 starts at x 20, and 14 high in a
        // line of 20 starts 3 below the top.
        f.numbers.push_back({number, QPointF((m_gutterWidth - number.size().width()) / 2, top + (m_lineHeight - numberHeight) / 2),
                             color});
        if (!hasLines)
            continue;
        const EditorFolding::FoldPtr fold = m_folding.getOrComputeFoldRange(line);
        // The icon is shown for open and closed folds alike, but not for a line that is itself
        // hidden inside a fold.
        if (fold && fold->endLine > fold->startLine && !m_folding.isLineFolded(m_lines->rows(), line)) {
            f.icons.push_back({QPointF(m_gutterWidth - strip / 2, top + m_lineHeight / 2), fold->isFolded,
                               m_style.gutterStyle.foldIconColor.value_or(color), foldIconSize()});
        }
    }
}

// --- brackets, composition, caret ---

std::optional<std::pair<std::int64_t, std::int64_t>> CodeField::bracketPair()
{
    const std::int64_t len = m_controller.length();
    if (m_bracketPaused || len == 0)
        return std::nullopt;
    const std::int64_t caret = m_controller.selection().extent;
    // The bracket before the caret has priority. In "(a)" with the caret at the end, the pair is 2
    // and 0.
    if (caret > 0) {
        const QString before = m_controller.charAt(caret - 1);
        if (before.size() == 1 && isBracket(before[0])) {
            // Without a partner the search goes on to the character after the caret instead of
            // giving up.
            if (const auto partner = m_folding.findMatchingBracket(caret - 1))
                return std::make_pair(caret - 1, *partner);
        }
    }
    if (caret < len) {
        const QString at = m_controller.charAt(caret);
        // A closing bracket right after the caret does not count: in "(a)" with the caret at 2
        // there is no pair, and at 0 the pair is 0 and 2. The size check passes over characters
        // made of two UTF-16 units.
        if (at.size() == 1 && isOpeningBracket(at[0])) {
            if (const auto partner = m_folding.findMatchingBracket(caret))
                return std::make_pair(caret, *partner);
        }
    }
    return std::nullopt;
}

void CodeField::frameBrackets(bool foldsActive)
{
    if (!m_controller.selection().isCollapsed())
        return;
    const auto pair = bracketPair();
    if (!pair)
        return;
    // The two ends are handled separately, so one in view is framed even when its partner is
    // scrolled out or folded away.
    for (const std::int64_t offset : {pair->first, pair->second}) {
        const std::int64_t line = m_controller.getLineAtOffset(offset);
        if (line < m_frame.lines.front() || line > m_frame.lines.back())
            continue;
        if (foldsActive && m_folding.isLineFolded(m_lines->rows(), line))
            continue;
        const QString text = m_lines->lineText(line);
        const std::int64_t column = offset - lineStartOf(line);
        // Leaves out a position that the line's text does not hold, which would have no glyph to
        // frame.
        if (column < 0 || column >= TextOffsets::scalarLength(text))
            continue;
        const qsizetype u = TextOffsets::toUtf16Offset(text, column);
        const LineParagraph& p = m_lines->paragraphFor(line);
        if (!p.layout)
            continue;
        const auto boxes = m_measurer.boxesIn(*p.layout, u, u + 1);
        if (boxes.empty())
            continue;
        const LineMeasurer::Box& b = boxes.front();
        // A little larger than the glyph: a box 8 wide gives a frame 11 wide, so the stroke does
        // not touch the character.
        m_frame.brackets.push_back(QRectF(textLeft() + b.left - 1.5, screenY(m_lines->lineTop(line) + b.top) - 1,
                                          b.right - b.left + 3, m_lineHeight + 2.5));
    }
}

void CodeField::frameComposition(bool foldsActive)
{
    // Reset before the early returns, so that no numbers of a finished composition remain.
    m_compositionCaretX = 0;
    m_compositionWidth = 0;
    const auto& comp = m_controller.composition();
    if (!comp || comp->text.isEmpty())
        return;
    const std::int64_t line = m_controller.getLineAtOffset(comp->offset);
    if (foldsActive && m_folding.isLineFolded(m_lines->rows(), line))
        return;
    const double y = screenY(m_lines->lineTop(line));
    // The line is out of view above or below, so no layouts are made for it.
    if (y + m_lineHeight < 0 || y > height())
        return;
    const QString text = m_lines->lineText(line);
    const qsizetype u = std::clamp<qsizetype>(TextOffsets::toUtf16Offset(text, comp->offset - lineStartOf(line)), 0, text.size());
    double x0 = 0;
    double r = 0;
    if (const auto box = m_lines->boxBefore(line, text, u)) {
        x0 = box->right;
        r = m_lines->rowTopForBox(*box);
    }
    const double X = textLeft() + x0;
    QColor fg = m_style.textStyle && m_style.textStyle->color ? *m_style.textStyle->color : QColor();
    if (!fg.isValid()) {
        const auto root = m_style.editorTheme.find(QStringLiteral("root"));
        fg = root != m_style.editorTheme.end() && root->second.color ? *root->second.color : QColor(Qt::white);
    }
    // This colour has to hide the line's own text below the composition, so it falls back to black
    // rather than to nothing.
    const QColor bg = [&] {
        const auto root = m_style.editorTheme.find(QStringLiteral("root"));
        return root != m_style.editorTheme.end() && root->second.backgroundColor ? *root->second.backgroundColor
                                                                                 : QColor(Qt::black);
    }();
    QTextLayout::FormatRange underline;
    underline.start = 0;
    underline.length = static_cast<int>(comp->text.size());
    underline.format.setForeground(fg);
    underline.format.setFontUnderline(true);
    QColor lineColor = fg;
    lineColor.setAlpha(CodeFieldColors::kUnderlineAlpha);
    underline.format.setUnderlineColor(lineColor);
    auto composing = std::make_shared<QTextLayout>(comp->text, m_font);
    composing->setFormats({underline});
    composing->beginLayout();
    QTextLine row = composing->createLine();
    // A width no composition reaches keeps it on a single row, which the code after this relies
    // on.
    row.setLineWidth(16'000'000);
    // Puts the composition on the baseline of the text around it, even if its characters come from
    // a font with another ascent: a baseline of 15 and an ascent of 12 give y 3.
    row.setPosition(QPointF(0, m_measurer.baseline() - row.ascent()));
    composing->endLayout();
    const double W = row.horizontalAdvance();
    const LineParagraph& p = m_lines->paragraphFor(line);
    const double rest = std::max(0.0, (p.layout ? QtLineMeasurer::longestRow(*p.layout) : 0.0) - x0);

    CodeFieldFrame::Composition c;
    // Covers the tail of the line, the composition that pushes it right, and two pixels for the
    // caret. A tail of 120 and a composition of 30 make 152.
    c.background = QRectF(X, y + r, rest + W + 2, m_lineHeight);
    c.backgroundColor = bg;
    c.composing = composing;
    c.at = QPointF(X, y + r);
    // The composition is not in the line's text yet, so the text after it is drawn a second time,
    // moved right by the composition's width.
    if (u < text.size()) {
        qsizetype end = text.size();
        // On a very long line the tail is cut near the glyph one field width further on, as what
        // follows would fall outside the view.
        if (text.size() > kSliceThreshold && p.layout) {
            if (const auto g = m_measurer.glyphIn(*p.layout, x0 + width(), m_lineHeight / 2))
                end = g->clusterEnd;
        }
        // Keeps the length from going negative: QString::mid takes -1 as everything up to the end.
        c.rest = plainLayout(text.mid(u, std::max(end, u) - u));
        c.restAt = QPointF(X + W, y + r);
    }
    const qsizetype caret = std::clamp<qsizetype>(comp->caret, 0, comp->text.size());
    m_compositionCaretX = caret >= 1 ? row.cursorToX(static_cast<int>(caret)) : 0.0;
    m_compositionWidth = W;
    c.caret = QRectF(X + m_compositionCaretX, y + r, kCaretWidth, m_lineHeight);
    m_frame.composition = std::move(c);
}

void CodeField::frameCaret()
{
    // The caret is placed whether or not it is shown. Focus, blink and read-only state are checked
    // in paintEvent, so a blink needs no new frame.
    const CaretInfo caret = m_lines->caretInfo(m_controller.selection().extent);
    m_frame.caret = QRectF(toLocal({caret.x, caret.y}), QSizeF(kCaretWidth, caret.height));
}

std::optional<QRectF> CodeField::visibleSelectionRect()
{
    const TextSelection sel = m_controller.selection();
    const auto global = [this](const QRectF& r) { return QRectF(mapToGlobal(r.topLeft()), mapToGlobal(r.bottomRight())); };
    if (sel.isCollapsed()) {
        const QRectF c = caretRect();
        // For a bare caret the answer depends on it being fully inside the text area from top to
        // bottom.
        if (c.left() < m_gutterWidth || c.left() > width() || c.top() < 0 || c.bottom() > height())
            return std::nullopt;
        return global(c);
    }
    const auto rowTop = [&](std::int64_t offset) {
        const std::int64_t line = m_controller.getLineAtOffset(offset);
        return anchorOf(line, offset - lineStartOf(line));
    };
    const QPointF a = rowTop(sel.start());
    // Uses the last selected character rather than the end, so a selection that stops at the start
    // of a line does not take in that line's row.
    const QPointF b = rowTop(std::max(sel.start(), sel.end() - 1));
    double left = a.x();
    double right = anchorOf(m_controller.getLineAtOffset(sel.end()), sel.end() - lineStartOf(m_controller.getLineAtOffset(sel.end()))).x();
    // Over several rows the selection has no single left and right edge, so the full width beside
    // the gutter is taken.
    if (a.y() != b.y() || left >= right) {
        left = m_gutterWidth;
        right = width();
    }
    const QRectF r = QRectF(QPointF(left, a.y()), QPointF(right, b.y() + m_lineHeight))
                         .intersected(QRectF(m_gutterWidth, 0, width() - m_gutterWidth, height()));
    // The selection lies outside the visible text area.
    if (r.isEmpty())
        return std::nullopt;
    return global(r);
}

// --- paint ---

void CodeField::paintEvent(QPaintEvent* event)
{
    // A paint the window did not announce (an expose): the frame is built here and the whole
    // field painted again after.
    if (m_frameDirty)
        buildFrame(true);
    const CodeFieldFrame& f = m_frame;
    QPainter p(this);
    // Only what meets the region is drawn: a scroll repaints a strip, a keystroke a line.
    const QRegion& region = event->region();
    // The bounding rectangle can be larger than the region. Qt clips the painter to the region, so
    // the background fill does not wipe pixels that will not be drawn again.
    const QRectF clip = event->rect();
    const auto meets = [&region](const QRectF& r) { return region.intersects(r.toAlignedRect()); };
    const double dpr = devicePixelRatioF();
    fillInBands(p, clip, f.background, dpr);
    for (const CodeFieldFrame::Fill& fill : f.fills) {
        if (meets(fill.rect))
            fillInBands(p, fill.rect, fill.color, dpr);
    }
    // Guides are vertical: thin rectangles fill faster than stroked lines.
    for (const CodeFieldFrame::Guide& g : f.guides) {
        // At least one device pixel wide, on device pixels.
        const double w = std::max(g.width, 1.0 / dpr);
        // Rounds the left edge to a device pixel, so the guide does not smear over two. At a ratio
        // of 1 and a width of 1, x 100.3 becomes 100.
        const QRectF r(std::floor((g.line.x1() - w / 2) * dpr + 0.5) / dpr, std::min(g.line.y1(), g.line.y2()), w,
                       std::abs(g.line.y2() - g.line.y1()));
        if (meets(r))
            fillInBands(p, r, g.color, dpr);
    }
    p.setPen(f.textColor);
    for (const CodeFieldFrame::Text& t : f.texts) {
        // Tests the rows over the full width of the area, so text is chosen by height alone; draw
        // gets the area and can narrow it further.
        const QRectF r(clip.left(), t.at.y() - 1, clip.width(), QtLineMeasurer::rowCount(*t.layout) * m_lineHeight + 3);
        if (meets(r))
            m_measurer.draw(p, *t.layout, t.at, clip);
    }

    // Painted after the text, so the gutter covers what has been scrolled to the left beneath it.
    if (meets(f.gutter)) {
        fillInBands(p, f.gutter, f.gutterBackground, dpr);
        p.setFont(m_numberFont);
        for (const CodeFieldFrame::Number& n : f.numbers) {
            if (!meets(QRectF(n.at, n.text.size()).adjusted(-1, -1, 1, 1)))
                continue;
            p.setPen(n.color);
            p.drawStaticText(n.at, n.text);
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (const CodeFieldFrame::FoldIcon& icon : f.icons) {
        if (!meets(QRectF(icon.center.x() - icon.size, icon.center.y() - icon.size, 2 * icon.size, 2 * icon.size)))
            continue;
        // Half the chevron's long side; h is half its short one. At a size of 20 these are 4.4 and
        // 2.2. A closed fold points right, an open one down.
        const double e = 0.22 * icon.size;
        const double h = e / 2;
        const QPointF c = icon.center;
        QPen pen(icon.color, 0.1 * icon.size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF folded[3] = {c + QPointF(-h, -e), c + QPointF(h, 0), c + QPointF(-h, e)};
        const QPointF open[3] = {c + QPointF(-e, -h), c + QPointF(0, h), c + QPointF(e, -h)};
        p.drawPolyline(icon.folded ? folded : open, 3);
    }

    p.save();
    // Set between save and restore so that it holds only for what may not cross into the gutter.
    if (f.clip)
        p.setClipRect(*f.clip);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(f.bracketColor, 1.2));
    for (const QRectF& r : f.brackets)
        p.drawRoundedRect(r, 2, 2);
    // The caret and the composition's background are plain rectangles and keep sharp edges without
    // smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool caretShown = hasFocus() && m_caretOn && !m_readOnly;
    if (f.composition) {
        const CodeFieldFrame::Composition& c = *f.composition;
        // Hides the line's original tail first, so the composition and the moved tail are not
        // drawn over old glyphs.
        p.fillRect(c.background, c.backgroundColor);
        c.composing->draw(&p, c.at);
        if (c.rest) {
            p.setPen(f.textColor);
            m_measurer.draw(p, *c.rest, c.restAt);
        }
        // While composing, the caret inside the composition takes the place of the document's
        // caret, so the two do not show together.
        if (caretShown)
            p.fillRect(c.caret, f.caretColor);
    } else if (caretShown && f.caret) {
        p.fillRect(*f.caret, f.caretColor);
    }
    p.restore();
}

} // namespace kolven::edrovin
