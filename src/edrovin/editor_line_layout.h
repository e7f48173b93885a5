#pragma once

#include "edrovin/editor_types.h"
#include "edrovin/long_lines.h"
#include "edrovin/view_line_layout.h"

#include <QString>
#include <QTextLayout>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::edrovin {

// The document as the line layout reads it: positions in characters, texts as the rope holds
// them, and the line still in the edit pipeline's buffer.
class LayoutLineSource {
public:
    virtual ~LayoutLineSource() = default;
    [[nodiscard]] virtual std::int64_t lineCount() const = 0;
    [[nodiscard]] virtual std::int64_t length() const = 0;
    [[nodiscard]] virtual std::int64_t lineStart(std::int64_t line) const = 0;
    [[nodiscard]] virtual std::int64_t lineAtOffset(std::int64_t offset) const = 0;
    [[nodiscard]] virtual QString lineText(std::int64_t line) const = 0;
    // The first chars characters of the line, read without taking the whole line.
    [[nodiscard]] virtual QString lineHead(std::int64_t line, std::int64_t chars) const = 0;
    // The buffered line and its text while the buffer holds text not yet in the rope.
    [[nodiscard]] virtual std::optional<std::int64_t> unflushedLine() const = 0;
    [[nodiscard]] virtual QString unflushedText() const = 0;
};

// Where the caret is drawn, in content coordinates.
struct CaretInfo {
    std::int64_t columnIndex = 0;
    double height = 0;
    std::int64_t lineIndex = 0;
    double x = 0;
    double y = 0;
    bool operator==(const CaretInfo&) const = default;
};

// Sizes that follow from the text style: a row is font size x height factor high (14 and 1.2
// when the style leaves them open), and the selection handles scale with the row.
struct EditorTextMetrics {
    double fontSize = 14;
    double heightFactor = 1.2;
    // The handle overhang keeps 7 when the style names no font size.
    bool styleHasFontSize = false;

    static EditorTextMetrics fromStyle(std::optional<double> fontSize, std::optional<double> height)
    {
        return {fontSize.value_or(14), height.value_or(1.2), fontSize.has_value()};
    }
    [[nodiscard]] double lineHeight() const { return fontSize * heightFactor; }
    [[nodiscard]] double gutterPadding() const { return fontSize; }
    [[nodiscard]] double handleRadius() const { return std::clamp(lineHeight() / 2, 6.0, 12.0); }
    [[nodiscard]] double handleSize() const { return handleRadius() * 2 * 1.2; }
    [[nodiscard]] double handleOverhang() const { return styleHasFontSize ? fontSize / 2 : 7; }
};

// Where the text area's content lies in the render object: right of the gutter and the left
// padding, below the top padding, moved by scrolling (horizontally only while not wrapping).
struct ContentFrame {
    double leftPadding = 0;
    double gutterWidth = 0;
    double topPadding = 0;
    double scrollX = 0;
    double scrollY = 0;
    bool wrapping = false;

    [[nodiscard]] double textLeft() const { return leftPadding + gutterWidth - (wrapping ? 0 : scrollX); }
    [[nodiscard]] double screenX(double originX, double x) const { return originX + textLeft() + x; }
    [[nodiscard]] double screenY(double originY, double y) const { return originY + topPadding + y - scrollY; }
    [[nodiscard]] std::pair<double, double> toContent(double localX, double localY) const
    {
        return {localX - textLeft(), localY - topPadding + scrollY};
    }
    // Content y at the top of the viewport.
    [[nodiscard]] double paintViewTop() const { return std::max(0.0, scrollY - topPadding); }
    // The viewport in the coordinates of a line whose top is at content y lineTop.
    [[nodiscard]] SliceView viewOfLine(double lineTop, double viewportWidth, double viewportHeight) const
    {
        const double left = -textLeft();
        const double top = paintViewTop() - lineTop;
        return {left, left + viewportWidth, top, top + viewportHeight};
    }
};

// What the view keeps of a laid-out line: enough to measure it and to tell when it must be
// laid out again (other text, or spans that became ready).
struct LineParagraph {
    bool highlighted = false;
    QString text;
    double height = 0;
    double maxIntrinsicWidth = 0;
    // The laid-out paragraph the view draws, when a view built it.
    std::shared_ptr<const QTextLayout> layout;
};

// The arithmetic of the editor's line layout: which text a line shows (cut long lines), its
// cached paragraph, rows of wrapped lines, the widest line, caret geometry, the offset under a
// point, the lines a frame paints and the caches pruned around the viewport. Content
// coordinates: x = 0 at the text's left edge, y = 0 at the top of line 0. Drawing is left to
// the view. UI thread only.
class EditorLineLayout final {
public:
    static constexpr std::size_t kCacheLimit = 3000;
    static constexpr std::int64_t kPruneWindow = 400;
    // Paragraphs a prune let go of that one frame frees.
    static constexpr int kPrunedPerFrame = 200;
    static constexpr std::int64_t kWidthScanMargin = 50;

    EditorLineLayout(const LayoutLineSource& lines, const LineMeasurer& measurer, double fontSize, double lineHeight);

    // Whether the highlighter already holds spans of a text; the view passes its highlighter.
    std::function<bool(const QString&)> hasSpans = [](const QString&) { return false; };
    // Asked once per frame when a measurement changed the layout; the view requests layout
    // after the frame (never from inside paint).
    std::function<void()> relayoutAfterFrame;
    // Takes the paragraphs' layouts the caches let go of in bulk (a prune, a reset), so the view
    // can free them a few at a time instead of all inside one frame; without it they go at once.
    std::function<void(std::shared_ptr<const QTextLayout>)> retireLayout;
    // Builds a line's paragraph with the view's text engine (highlighted when highlightNow, or
    // from spans already made when ready); without it the measurer's numbers stand alone.
    std::function<LineParagraph(const QString& text, bool highlightNow, bool ready, std::optional<double> wrapWidth)>
        buildParagraph;

    // --- modes ---
    void setWrapWidth(std::optional<double> width);
    [[nodiscard]] bool wrapping() const { return m_wrapWidth.has_value(); }
    [[nodiscard]] bool cutsLongLines() const { return !wrapping() && !m_wholeLines; }
    [[nodiscard]] bool wholeLinesShown() const { return m_wholeLines; }
    void showWholeLines();
    // After a frame that asked for relayout: the mark is cleared and the next change asks again.
    void frameDone() { m_relayoutScheduled = false; }

    // --- lines ---
    [[nodiscard]] ViewLineLayout& rows() { return m_layout; }
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    [[nodiscard]] QString lineText(std::int64_t line);
    [[nodiscard]] const LineParagraph& paragraphFor(std::int64_t line);
    [[nodiscard]] bool isCut(std::int64_t line);
    [[nodiscard]] double cutMarkerWidth(std::int64_t line);
    [[nodiscard]] double lineTop(std::int64_t line) const { return m_layout.lineTop(line); }
    [[nodiscard]] double lineExtent(std::int64_t line);
    [[nodiscard]] double lineWidth(std::int64_t line);
    [[nodiscard]] double widestLineWidth() const { return m_widest; }
    // An edit measured a line: its width replaces the widest (0 rescans at the next layout).
    void setWidestLineWidth(double width) { m_widest = width; }
    // Rescans the viewport's lines (± 50) after the widest width was reset; top and height
    // are the viewport in content y.
    void updateLongLineWidth(double top, double height);
    void estimateWrappedRows();
    const LineSlice* sliceInView(std::int64_t line, const SliceView& view);

    // --- edits ---
    void invalidateAll(bool layout = false);
    void invalidateFrom(const LineEdit& edit);
    void invalidateCaret();
    // After a background highlight pass: plain paragraphs go, so their lines are built again
    // with the new spans.
    void dropPlainParagraphs()
    {
        for (auto it = m_paragraphs.begin(); it != m_paragraphs.end();) {
            if (it->second.highlighted) {
                ++it;
                continue;
            }
            retire(it->second);
            it = m_paragraphs.erase(it);
        }
    }
    void resetLineLayout();
    bool spliceLayout(const LineEdit& edit);

    // --- positions ---
    [[nodiscard]] CaretInfo caretInfo(std::int64_t extent);
    [[nodiscard]] std::optional<LineMeasurer::Box> boxBefore(std::int64_t line, const QString& text, qsizetype index);
    [[nodiscard]] double rowTopForBox(const LineMeasurer::Box& box) const;
    [[nodiscard]] std::int64_t textOffsetAt(double x, double y);
    // Whether a click at a content point lands on or beyond a cut line's marker.
    [[nodiscard]] bool pastCut(double x, double y);
    // Run after every controller change: a new collapsed caret beyond character 10000 of a cut
    // line turns whole lines on and measures that line; true when it did, and the view then
    // brings the caret into view after the frame.
    bool showWholeLinesPastCaret(const TextSelection& selection);
    [[nodiscard]] std::int64_t scrollbarLineNumber(std::optional<double> scrollOffset);

    // --- frames ---
    [[nodiscard]] std::vector<std::int64_t> collectPaintLines(double top, double bottom);
    // The same into a list the caller keeps between frames.
    void collectPaintLines(double top, double bottom, std::vector<std::int64_t>& out);
    [[nodiscard]] std::optional<double> wrapWidth() const { return m_wrapWidth; }
    void pruneViewportCaches(std::int64_t first, std::int64_t last);

    [[nodiscard]] std::size_t cachedLineTexts() const { return m_texts.size(); }
    [[nodiscard]] std::size_t cachedParagraphs() const { return m_paragraphs.size(); }
    [[nodiscard]] const std::map<std::int64_t, LineParagraph>& paragraphs() const { return m_paragraphs; }

private:
    void retire(LineParagraph& paragraph)
    {
        if (retireLayout && paragraph.layout)
            retireLayout(std::move(paragraph.layout));
    }
    void retireParagraphs(std::map<std::int64_t, LineParagraph>::iterator from,
                          std::map<std::int64_t, LineParagraph>::iterator to);
    [[nodiscard]] std::int64_t lineChars(std::int64_t line) const;
    [[nodiscard]] QString fetchLineText(std::int64_t line) const;
    [[nodiscard]] QString shownBufferLine(const QString& buffer);
    void recordExtent(std::int64_t line, const LineParagraph& paragraph);
    [[nodiscard]] std::optional<std::vector<LineMeasurer::Box>> sliceBoxes(std::int64_t line, const QString& text,
                                                                            qsizetype start, qsizetype end) const;
    [[nodiscard]] std::int64_t nextPaintedLine(std::int64_t line, std::int64_t last) const;

    const LayoutLineSource& m_lines;
    const LineMeasurer& m_measurer;
    double m_lineHeight;
    ViewLineLayout m_layout;
    LongLineSlicer m_slicer;
    std::optional<double> m_wrapWidth;
    bool m_wholeLines = false;
    double m_widest = 0;
    bool m_rowEstimateNeeded = true;
    bool m_relayoutScheduled = false;
    std::optional<double> m_cutMarkerWidth;
    std::optional<std::pair<QString, QString>> m_shownBuffer; // source, shown
    std::optional<TextSelection> m_seenSelection;
    std::int64_t m_lastCaret = -1;
    std::int64_t m_lastCaretLine = 0;
    std::int64_t m_lastCaretLineStart = 0;

    std::map<std::int64_t, QString> m_texts;
    std::map<std::int64_t, double> m_widths;
    std::map<std::int64_t, LineParagraph> m_paragraphs;
    // What prunes took out of the paragraphs, freed a share per frame: a prune takes thousands,
    // which freed at once cost a frame two milliseconds.
    std::vector<std::map<std::int64_t, LineParagraph>> m_pruned;
    std::map<std::int64_t, CaretInfo> m_carets;
};

} // namespace kolven::edrovin
