/*
 * Replaces real text layout with plain arithmetic, so that tests can work out pixel positions by
 * hand. Offsets come in and go out as UTF-16 units but are converted to characters for the sums,
 * which keeps surrogate pairs whole. Without a wrap width a text is one row; with one, character i
 * sits in row i / perRow and column i % perRow, and hit tests and boxes share that grid.
 */
#pragma once

#include "edrovin/long_lines.h"
#include "edrovin/text_offsets.h"

#include <algorithm>
#include <cmath>

namespace kolven::edrovin::test {

// Every character (a surrogate pair included) advances 8 pixels and rows are 20 pixels high;
// wrapped rows hold wrapWidth / 8 characters.
class FixedAdvanceMeasurer final : public LineMeasurer {
public:
    static constexpr double kAdvance = 8;
    static constexpr double kLineHeight = 20;

    double width(const QString& text, std::optional<double> wrap) const override
    {
        const double w = static_cast<double>(TextOffsets::scalarLength(text)) * kAdvance;
        return wrap ? std::min(w, *wrap) : w;
    }
    double height(const QString& text, std::optional<double> wrap) const override
    {
        const double chars = static_cast<double>(TextOffsets::scalarLength(text));
        // An empty text still takes one row. Wrapped at 800 pixels, 20000 characters give 160000 /
        // 800 = 200 rows.
        return wrap ? kLineHeight * std::max(1.0, std::ceil(chars * kAdvance / *wrap)) : kLineHeight;
    }
    std::optional<Glyph> glyphClosest(const QString& text, double x, double y, std::optional<double> wrap) const override
    {
        const std::int64_t chars = TextOffsets::scalarLength(text);
        if (chars == 0)
            return std::nullopt;
        std::int64_t index = static_cast<std::int64_t>(std::floor(x / kAdvance));
        double left = 0;
        if (wrap) {
            const auto perRow = perRowFor(*wrap);
            const auto row = static_cast<std::int64_t>(std::floor(y / kLineHeight));
            // The column is clamped before the row is added, so an x beyond the right edge stays
            // in its row. At wrap 80, x = 20 and y = 45 give 2 * 10 + 2 = 22.
            index = row * perRow + std::clamp<std::int64_t>(index, 0, perRow - 1);
            index = std::clamp<std::int64_t>(index, 0, chars - 1);
            left = static_cast<double>(index % perRow) * kAdvance;
        } else {
            index = std::clamp<std::int64_t>(index, 0, chars - 1);
            left = static_cast<double>(index) * kAdvance;
        }
        const qsizetype start = TextOffsets::toUtf16Offset(text, index);
        return Glyph{start, TextOffsets::utf16After(text, start, 1), left, left + kAdvance};
    }
    std::vector<Box> boxes(const QString& text, qsizetype start, qsizetype end, std::optional<double> wrap) const override
    {
        std::int64_t from = TextOffsets::toScalarOffset(text, start);
        const std::int64_t to = TextOffsets::toScalarOffset(text, end);
        std::vector<Box> out;
        // Unwrapped, a row as long as the range's end keeps the whole range in row 0.
        const std::int64_t perRow = wrap ? perRowFor(*wrap) : std::max<std::int64_t>(1, to);
        while (from < to) {
            const std::int64_t row = from / perRow;
            // Characters 5 to 25 at 10 a row become three boxes, spanning 40 to 80, 0 to 80 and 0
            // to 40 pixels.
            const std::int64_t rowEnd = std::min(to, (row + 1) * perRow);
            const double top = static_cast<double>(row) * kLineHeight;
            out.push_back({static_cast<double>(from - row * perRow) * kAdvance, top,
                           static_cast<double>(rowEnd - row * perRow) * kAdvance, top + kLineHeight});
            from = rowEnd;
        }
        return out;
    }
    qsizetype positionAt(const QString& text, double x, double y, std::optional<double> wrap) const override
    {
        const std::int64_t chars = TextOffsets::scalarLength(text);
        // Rounds to the nearest gap between characters, where glyphClosest takes the floor: x = 11
        // gives 1, x = 12 gives 2.
        auto column = static_cast<std::int64_t>(std::llround(std::max(0.0, x) / kAdvance));
        std::int64_t index = std::min(column, chars);
        if (wrap) {
            const auto perRow = perRowFor(*wrap);
            const std::int64_t rows = std::max<std::int64_t>(1, (chars + perRow - 1) / perRow);
            const auto row = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(y / kLineHeight)), 0, rows - 1);
            // The column may equal perRow, which is the gap after the row's last character and the
            // same offset as the next row's start.
            index = std::min(chars, row * perRow + std::min(column, perRow));
        }
        return TextOffsets::toUtf16Offset(text, index);
    }

private:
    // At least one character a row, so that a wrap width under 8 pixels never leads to a division
    // by zero.
    static std::int64_t perRowFor(double wrap) { return std::max<std::int64_t>(1, static_cast<std::int64_t>(wrap / kAdvance)); }
};

} // namespace kolven::edrovin::test
