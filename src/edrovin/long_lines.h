#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace kolven::edrovin {

// What the long-line arithmetic needs of the text layout: widths, heights and the glyph (with
// its grapheme cluster) closest to a point of a laid-out paragraph. The view passes its
// paragraph engine; tests pass a fixed-advance one.
class LineMeasurer {
public:
    struct Glyph {
        qsizetype clusterStart = 0;
        qsizetype clusterEnd = 0;
        double left = 0;
        double right = 0;
    };
    // A box of laid-out text in the paragraph's coordinates.
    struct Box {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };
    virtual ~LineMeasurer() = default;
    // Width of the text on one row (its longest row when wrapped at wrapWidth).
    [[nodiscard]] virtual double width(const QString& text, std::optional<double> wrapWidth = std::nullopt) const = 0;
    [[nodiscard]] virtual double height(const QString& text, std::optional<double> wrapWidth = std::nullopt) const = 0;
    [[nodiscard]] virtual std::optional<Glyph> glyphClosest(const QString& text, double x, double y,
                                                            std::optional<double> wrapWidth = std::nullopt) const = 0;
    // Boxes of the UTF-16 range [start, end), one per row it spans, in visual order.
    [[nodiscard]] virtual std::vector<Box> boxes(const QString& text, qsizetype start, qsizetype end,
                                                 std::optional<double> wrapWidth = std::nullopt) const = 0;
    // The UTF-16 caret position nearest to a point.
    [[nodiscard]] virtual qsizetype positionAt(const QString& text, double x, double y,
                                               std::optional<double> wrapWidth = std::nullopt) const = 0;
};

// Lines longer than this many characters are cut while lines are not wrapped.
inline constexpr std::int64_t kCutLength = 10000;
// Lines whose shown text is longer than this many UTF-16 units are drawn from slices.
inline constexpr qsizetype kSliceThreshold = 4096;
// The marker drawn after a cut line's text.
[[nodiscard]] inline QString cutMarkerText() { return QStringLiteral(" \u2026"); }

// The text shown for a line: its first 10000 characters while cutting, else all of it.
[[nodiscard]] QString shownLineText(const QString& text, bool cutting);
// Whether a line of that many characters is cut (a line of exactly 10000 is shown whole).
[[nodiscard]] inline bool isCutLength(std::int64_t lineChars, bool cutting) { return cutting && lineChars > kCutLength; }
// Whether a collapsed caret at that column of a cut line asks for whole lines.
[[nodiscard]] inline bool caretPastCut(std::int64_t column, bool collapsed, bool lineIsCut)
{
    return collapsed && lineIsCut && column > kCutLength;
}

// The part of a long line near the viewport that is drawn instead of the whole line.
// Indexes count UTF-16 units of the line's shown text; positions are in the line's own
// coordinates (origin at its top left); an open side of the cover is infinite.
struct LineSlice {
    qsizetype start = 0;
    qsizetype end = 0;
    std::int64_t scalarStart = 0;
    std::int64_t scalarEnd = 0;
    QString text;
    double pieceWidth = 0;
    double originX = 0;
    double originY = 0;
    double coverLeft = -std::numeric_limits<double>::infinity();
    double coverTop = -std::numeric_limits<double>::infinity();
    double coverRight = std::numeric_limits<double>::infinity();
    double coverBottom = std::numeric_limits<double>::infinity();
};

// The viewport in a line's coordinates.
struct SliceView {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

// Chooses and caches the slices of long lines: about a viewport to either side (or above and
// below when wrapping), reused while the view stays inside the slice's cover, and grown from a
// cluster of the previous slice by its average advance. UI thread only.
class LongLineSlicer final {
public:
    static constexpr qsizetype kMinGrowth = 64;

    LongLineSlicer(const LineMeasurer& measurer, double fontSize, double lineHeight)
        : m_measurer(measurer), m_margin(2 * fontSize), m_lineHeight(lineHeight) { }

    // None for lines of 4096 units or fewer.
    [[nodiscard]] const LineSlice* sliceInView(std::int64_t line, const QString& text, const SliceView& view,
                                               std::optional<double> wrapWidth);
    void clear() { m_cache.clear(); }
    // The line's cached slice, when it was made from this text.
    [[nodiscard]] const LineSlice* cached(std::int64_t line, const QString& text) const
    {
        const auto it = m_cache.find(line);
        return it != m_cache.end() && it->second.text == text ? &it->second : nullptr;
    }
    // Keeps only the slices of the painted lines [first, last].
    void retain(std::int64_t first, std::int64_t last);

private:
    LineSlice sliceColumns(const QString& text, const SliceView& view, const LineSlice* previous) const;
    LineSlice sliceRows(const QString& text, const SliceView& view, const LineSlice* previous, double wrapWidth) const;
    LineSlice makeSlice(const QString& text, qsizetype start, qsizetype end, const LineSlice* previous,
                        std::optional<double> pieceWidth, std::optional<double> wrapWidth) const;
    [[nodiscard]] std::optional<LineMeasurer::Glyph> clusterIn(const LineSlice& slice, double x) const;

    const LineMeasurer& m_measurer;
    double m_margin;
    double m_lineHeight;
    std::map<std::int64_t, LineSlice> m_cache;
};

} // namespace kolven::edrovin
