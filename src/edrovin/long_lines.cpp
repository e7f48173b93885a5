/*
 * Limits how much of a very long line has to be shown and laid out. shownLineText cuts a line to a
 * number of characters, while LongLineSlicer picks the piece around the view: a span of columns
 * without wrapping, a span of rows with it. sliceInView returns the cached slice of a line while
 * its cover bounds still enclose the view, and otherwise builds a new one. The old slice of the
 * same text serves as an anchor, which spares counting or measuring from the start of the line.
 */
#include "edrovin/long_lines.h"

#include "edrovin/text_offsets.h"

#include <algorithm>
#include <cmath>

namespace kolven::edrovin {

QString shownLineText(const QString& text, bool cutting)
{
    if (!cutting || text.size() < kCutLength)
        return text;
    // The check above compares UTF-16 units, which are never fewer than the characters, so it lets
    // short texts pass without counting. The cut itself is made by characters.
    const qsizetype limit = TextOffsets::toUtf16Offset(text, kCutLength);
    return limit < text.size() ? text.left(limit) : text;
}

void LongLineSlicer::retain(std::int64_t first, std::int64_t last)
{
    std::erase_if(m_cache, [&](const auto& e) { return e.first < first || e.first > last; });
}

// Returns null for a line short enough to be laid out whole. The pointer leads into the cache: it
// holds until retain drops the line, and a later call for the same line may overwrite the slice
// behind it.
const LineSlice* LongLineSlicer::sliceInView(std::int64_t line, const QString& text, const SliceView& view,
                                             std::optional<double> wrapWidth)
{
    if (text.size() <= kSliceThreshold)
        return nullptr;
    const auto it = m_cache.find(line);
    // A slice of a different text is no use even as an anchor, since its offsets and positions
    // belong to the old content.
    const LineSlice* previous = it != m_cache.end() && it->second.text == text ? &it->second : nullptr;
    if (previous && previous->coverLeft <= view.left && previous->coverRight >= view.right && previous->coverTop <= view.top
        && previous->coverBottom >= view.bottom)
        return previous;
    // Built in full before it is stored, because previous points to the very entry that is
    // overwritten next.
    LineSlice next = wrapWidth ? sliceRows(text, view, previous, *wrapWidth) : sliceColumns(text, view, previous);
    LineSlice& stored = m_cache[line];
    stored = std::move(next);
    return &stored;
}

// Finds the cluster at a position of the line by measuring only the slice's piece. With originX
// 5000, x = 5200 is looked up at 200, and the answer is moved back into the line's offsets and
// coordinates.
std::optional<LineMeasurer::Glyph> LongLineSlicer::clusterIn(const LineSlice& slice, double x) const
{
    const QString piece = slice.text.mid(slice.start, slice.end - slice.start);
    auto g = m_measurer.glyphClosest(piece, x - slice.originX, m_lineHeight / 2);
    if (!g)
        return std::nullopt;
    g->clusterStart += slice.start;
    g->clusterEnd += slice.start;
    g->left += slice.originX;
    g->right += slice.originX;
    return g;
}

LineSlice LongLineSlicer::makeSlice(const QString& text, qsizetype start, qsizetype end, const LineSlice* previous,
                                    std::optional<double> pieceWidth, std::optional<double> wrapWidth) const
{
    LineSlice s;
    s.start = start;
    s.end = end;
    s.text = text;
    const QString piece = text.mid(start, end - start);
    // Counts characters only between the two starts when there is an earlier slice: from 4000 to
    // 5000 it looks at 1000 units instead of 5000.
    if (!previous) {
        s.scalarStart = TextOffsets::toScalarOffset(text, start);
    } else if (start < previous->start) {
        s.scalarStart = previous->scalarStart - TextOffsets::scalarLength(text.mid(start, previous->start - start));
    } else {
        s.scalarStart = previous->scalarStart + TextOffsets::scalarLength(text.mid(previous->start, start - previous->start));
    }
    s.scalarEnd = s.scalarStart + TextOffsets::scalarLength(piece);
    s.pieceWidth = pieceWidth ? *pieceWidth : m_measurer.width(piece, wrapWidth);
    return s;
}

// Aims at the view plus one view width on each side, so a view of 1000-1800 asks for 200-2600. If
// one wanted edge lies in the previous slice, the new piece grows from the cluster there;
// otherwise the full line is measured.
LineSlice LongLineSlicer::sliceColumns(const QString& text, const SliceView& view, const LineSlice* previous) const
{
    const double width = view.right - view.left;
    const double wantedLeft = view.left - width;
    const double wantedRight = view.right + width;
    const qsizetype length = text.size();
    // Moves a boundary that falls between the halves of a surrogate pair to just after the pair.
    auto stepOverPair = [&](qsizetype i) {
        return i > 0 && i < length && text[i].isLowSurrogate() ? i + 1 : i;
    };
    if (previous) {
        const double prevEnd = previous->originX + previous->pieceWidth;
        // Average width of a unit in the previous piece, used to guess how many units to add. The
        // lower bound of 1 keeps the division below from blowing up on pieces of no width.
        const double advance = std::max(1.0, previous->pieceWidth / std::max<qsizetype>(1, previous->end - previous->start));
        if (wantedLeft > 0 && wantedLeft >= previous->originX && wantedLeft < prevEnd) {
            if (const auto cluster = clusterIn(*previous, wantedLeft)) {
                const qsizetype start = cluster->clusterStart;
                qsizetype end = start;
                double pieceWidth = 0;
                for (;;) {
                    // A gap of 2400 at an advance of 8 adds 300 units. If the measured piece is
                    // still too narrow, the loop adds as many again, and never fewer than
                    // kMinGrowth, until it reaches the target or the line's end.
                    const auto count = static_cast<qsizetype>(std::ceil((wantedRight - cluster->left) / advance));
                    end = stepOverPair(std::clamp<qsizetype>(end + std::max(count, kMinGrowth), 0, length));
                    pieceWidth = m_measurer.width(text.mid(start, end - start));
                    if (end >= length || pieceWidth - m_margin >= wantedRight - cluster->left)
                        break;
                }
                LineSlice s = makeSlice(text, start, end, previous, pieceWidth, std::nullopt);
                s.originX = cluster->left;
                s.coverLeft = cluster->left;
                // The loop stops only when the piece less the margin reaches wantedRight, so the
                // cover does too. At the end of the line nothing more can come into view, and the
                // cover is unbounded.
                s.coverRight = end < length ? pieceWidth + cluster->left - m_margin : std::numeric_limits<double>::infinity();
                return s;
            }
        } else if (wantedRight > previous->originX && wantedRight < prevEnd) {
            if (const auto cluster = clusterIn(*previous, wantedRight)) {
                const qsizetype end = cluster->clusterEnd;
                qsizetype start = end;
                double pieceWidth = 0;
                for (;;) {
                    const auto count = static_cast<qsizetype>(std::ceil((cluster->right - wantedLeft) / advance));
                    // The mirror case grows to the left from a fixed right edge; the clamp stops
                    // it at the start of the line.
                    start = stepOverPair(std::clamp<qsizetype>(start - std::max(count, kMinGrowth), 0, length));
                    pieceWidth = m_measurer.width(text.mid(start, end - start));
                    if (start < 1 || pieceWidth - m_margin >= cluster->right - wantedLeft)
                        break;
                }
                LineSlice s = makeSlice(text, start, end, previous, pieceWidth, std::nullopt);
                // The right edge is the known position here, so the origin follows from the
                // measured width.
                s.originX = cluster->right - pieceWidth;
                s.coverLeft = start != 0 ? s.originX + m_margin : -std::numeric_limits<double>::infinity();
                s.coverRight = cluster->right;
                return s;
            }
        }
    }
    const double y = m_lineHeight / 2;
    // No usable anchor, as on the first slice or after a far jump, so the positions come from the
    // whole line. A missing glyph stands for that end of the line.
    const auto leftGlyph = wantedLeft > 0 ? m_measurer.glyphClosest(text, wantedLeft, y) : std::nullopt;
    const auto rightGlyph = wantedRight < m_measurer.width(text) ? m_measurer.glyphClosest(text, wantedRight, y) : std::nullopt;
    const qsizetype start = leftGlyph ? leftGlyph->clusterStart : 0;
    const qsizetype end = std::max(start, rightGlyph ? rightGlyph->clusterEnd : length);
    LineSlice s = makeSlice(text, start, end, previous, std::nullopt, std::nullopt);
    // start is nonzero only if leftGlyph was found; likewise end is below length only if
    // rightGlyph was found.
    s.originX = start != 0 ? leftGlyph->left : 0;
    s.coverLeft = start != 0 ? s.originX : -std::numeric_limits<double>::infinity();
    s.coverRight = end < length ? rightGlyph->right : std::numeric_limits<double>::infinity();
    return s;
}

// Takes the rows in view plus one view height above and below. With rows of 20 and a view of
// 400-600, it wants rows 10 to 40 and, if the line has more, covers 200 to 820.
LineSlice LongLineSlicer::sliceRows(const QString& text, const SliceView& view, const LineSlice* previous,
                                    double wrapWidth) const
{
    const auto rows = static_cast<std::int64_t>(std::round(m_measurer.height(text, wrapWidth) / m_lineHeight));
    const std::int64_t lastRow = rows < 2 ? 0 : rows - 1;
    const double height = view.bottom - view.top;
    const auto firstWanted = static_cast<std::int64_t>(std::floor((view.top - height) / m_lineHeight));
    const std::int64_t lastWanted = std::min(lastRow, static_cast<std::int64_t>(std::ceil((view.bottom + height) / m_lineHeight)));
    auto rowStart = [&](std::int64_t r) {
        // Asks at the middle of the row, as a point on the border could be given to the
        // neighbouring row.
        const auto g = m_measurer.glyphClosest(text, 0, (static_cast<double>(r) + 0.5) * m_lineHeight, wrapWidth);
        return g ? g->clusterStart : text.size();
    };
    const std::int64_t firstRow = std::max<std::int64_t>(0, firstWanted);
    const qsizetype start = firstWanted > 0 ? rowStart(firstRow) : 0;
    // The piece ends where the row after the last wanted one begins; the last row has no successor
    // and ends with the text.
    const qsizetype end = std::max(start, lastWanted == lastRow ? text.size() : rowStart(lastWanted + 1));
    LineSlice s = makeSlice(text, start, end, previous, std::nullopt, wrapWidth);
    s.originY = static_cast<double>(firstRow) * m_lineHeight;
    s.coverTop = firstWanted > 0 ? s.originY : -std::numeric_limits<double>::infinity();
    s.coverBottom = lastWanted == lastRow ? std::numeric_limits<double>::infinity()
                                          : static_cast<double>(lastWanted + 1) * m_lineHeight;
    return s;
}

} // namespace kolven::edrovin
