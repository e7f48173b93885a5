/*
 * Translates between UTF-16 unit indexes and character positions by walking a string from a known
 * point, one character per step. The walks in both directions advance through the same pair-aware
 * step, so they agree on what counts as one character. Nothing is cached between calls, so a
 * conversion costs time in proportion to the distance walked.
 */
#include "edrovin/text_offsets.h"

namespace kolven::edrovin::TextOffsets {

namespace {

inline qsizetype stepAt(const QChar* d, qsizetype n, qsizetype i)
{
    return (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) ? 2 : 1;
}

} // namespace

std::int64_t toScalarOffset(const QString& s, qsizetype u)
{
    const QChar* d = s.constData();
    const qsizetype n = s.size();
    std::int64_t count = 0;
    for (qsizetype i = 0; i < u && i < n; i += stepAt(d, n, i))
        ++count;
    return count;
}

qsizetype utf16After(const QString& s, qsizetype start, std::int64_t count)
{
    const QChar* d = s.constData();
    const qsizetype n = s.size();
    qsizetype i = std::max<qsizetype>(0, start);
    for (std::int64_t k = 0; k < count && i < n; ++k)
        i += stepAt(d, n, i);
    return std::min(i, n);
}

qsizetype toUtf16Offset(const QString& s, std::int64_t scalarOffset)
{
    // A character takes at least one unit, so a position at or past the unit count must be the
    // end, and the walk can be skipped.
    if (scalarOffset >= s.size())
        return s.size();
    return utf16After(s, 0, scalarOffset);
}

QString scalarSubstring(const QString& s, std::int64_t start, std::optional<std::int64_t> end)
{
    const qsizetype a = toUtf16Offset(s, start);
    const qsizetype b = end ? toUtf16Offset(s, *end) : s.size();
    return b > a ? s.mid(a, b - a) : QString();
}

std::vector<std::int32_t> toScalarRanges(const QString& s, const std::vector<std::pair<qsizetype, qsizetype>>& ranges)
{
    const QChar* d = s.constData();
    const qsizetype n = s.size();
    qsizetype index = 0;
    std::int64_t chars = 0;
    auto convert = [&](qsizetype p) {
        // In "a", a surrogate pair, "b", the range (1, 3) gives 1, 2: the second bound continues
        // from unit 1.
        if (p < index) {
            index = 0;
            chars = 0;
        }
        while (index < p && index < n) {
            index += stepAt(d, n, index);
            ++chars;
        }
        return static_cast<std::int32_t>(chars);
    };
    std::vector<std::int32_t> out;
    out.reserve(ranges.size() * 2);
    for (const auto& [start, end] : ranges) {
        out.push_back(convert(start));
        out.push_back(convert(end));
    }
    return out;
}

} // namespace kolven::edrovin::TextOffsets
