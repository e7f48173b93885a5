#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::edrovin {

// Converts between UTF-16 positions of a string and character positions (Unicode scalar
// values; a surrogate pair is one character, an unpaired surrogate counts once).
namespace TextOffsets {

// Characters among the first utf16Offset units; a pair starting at utf16Offset - 1 counts whole.
[[nodiscard]] std::int64_t toScalarOffset(const QString& s, qsizetype utf16Offset);
// The unit index reached by stepping count characters forward from unit index start.
[[nodiscard]] qsizetype utf16After(const QString& s, qsizetype start, std::int64_t count);
// The unit index of a character position; the string's length when past its end.
[[nodiscard]] qsizetype toUtf16Offset(const QString& s, std::int64_t scalarOffset);
[[nodiscard]] QString scalarSubstring(const QString& s, std::int64_t start, std::optional<std::int64_t> end = std::nullopt);
// Character positions of (start, end) unit pairs, packed as start0, end0, start1, end1, ...
// Ascending input is converted in one pass; a range before the previous one restarts the count.
[[nodiscard]] std::vector<std::int32_t> toScalarRanges(const QString& s, const std::vector<std::pair<qsizetype, qsizetype>>& ranges);
// Number of characters of the string.
[[nodiscard]] inline std::int64_t scalarLength(const QString& s) { return toScalarOffset(s, s.size()); }

} // namespace TextOffsets

} // namespace kolven::edrovin
