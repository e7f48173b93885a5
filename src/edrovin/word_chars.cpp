/*
 * Sorts characters into word, whitespace and other by a range table, and finds the ends of runs of
 * one class for moves and deletions. The run functions share wordRunOf and work in UTF-16 units,
 * while isWordChar takes whole code points.
 */
#include "edrovin/word_chars.h"

namespace kolven::edrovin {

const std::array<WordCharRange, 13> kWordCharRanges = {{
    {48, 57},       // digits
    {65, 90},       // A-Z
    {95, 95},       // underscore
    {97, 122},      // a-z
    {1424, 1535},   // Hebrew
    {1536, 1791},   // Arabic
    {2208, 2303},   // Arabic Extended-A
    {12352, 12447}, // Hiragana
    {12448, 12543}, // Katakana
    {13312, 19903}, // CJK Extension A
    {19968, 40959}, // CJK Unified Ideographs
    {44032, 55215}, // Hangul Syllables
    {63744, 64255}, // CJK Compatibility Ideographs
}};

bool isWordChar(char32_t c)
{
    // The early exit relies on the table's ascending order: '@' (64) is past 48-57 and before 65,
    // so the search stops at the second range.
    for (const WordCharRange& r : kWordCharRanges) {
        if (r.from > c)
            return false;
        if (c <= r.to)
            return true;
    }
    return false;
}

bool isWordStartChar(char32_t c)
{
    return isWordChar(c) && !(c >= 48 && c <= 57);
}

bool isEditorWhitespace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

WordRun wordRunOf(QChar c)
{
    // Surrogates lie in no range of the table, so both halves of a pair count as other and stay in
    // one run.
    if (isEditorWhitespace(c.unicode()))
        return WordRun::space;
    return isWordChar(c.unicode()) ? WordRun::word : WordRun::other;
}

qsizetype leadingWordRunEnd(const QString& text)
{
    // For "  foo.bar" this skips two spaces and returns 5, before the dot.
    qsizetype i = 0;
    while (i < text.size() && wordRunOf(text[i]) == WordRun::space)
        ++i;
    if (i == text.size())
        return -1;
    const WordRun run = wordRunOf(text[i]);
    while (i < text.size() && wordRunOf(text[i]) == run)
        ++i;
    return i;
}

qsizetype trailingWordRunStart(const QString& text)
{
    // For "foo.bar  " this returns 4, the start of "bar".
    qsizetype i = text.size();
    while (i > 0 && wordRunOf(text[i - 1]) == WordRun::space)
        --i;
    if (i == 0)
        return -1;
    const WordRun run = wordRunOf(text[i - 1]);
    while (i > 0 && wordRunOf(text[i - 1]) == run)
        --i;
    return i;
}

qsizetype nextRunStart(const QString& text, qsizetype pos)
{
    if (pos >= text.size())
        return -1;
    // Whitespace is a run too: from 0 in "ab  c" the result is 2.
    const WordRun run = wordRunOf(text[pos]);
    qsizetype i = pos + 1;
    while (i < text.size() && wordRunOf(text[i]) == run)
        ++i;
    return i < text.size() ? i : -1;
}

const QString& wordCharClass()
{
    // Built on the first call and kept. The digits become \x{0030}-\x{0039}; the caller adds the
    // brackets.
    static const QString body = [] {
        QString out;
        for (const WordCharRange& r : kWordCharRanges)
            out += QStringLiteral("\\x{%1}-\\x{%2}").arg(uint(r.from), 4, 16, QLatin1Char('0')).arg(uint(r.to), 4, 16, QLatin1Char('0'));
        return out;
    }();
    return body;
}

} // namespace kolven::edrovin
