#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace kolven::edrovin {

// Inclusive code-point ranges of the characters that make up words in the editor (word moves,
// word deletion, completion prefixes, quote pairing). One table, in ascending order.
struct WordCharRange {
    char32_t from;
    char32_t to;
};
extern const std::array<WordCharRange, 13> kWordCharRanges;

[[nodiscard]] bool isWordChar(char32_t codePoint);
// A word character that may start a word: every one but the ASCII digits.
[[nodiscard]] bool isWordStartChar(char32_t codePoint);
// Whitespace as the string trimming of the editor counts it.
[[nodiscard]] bool isEditorWhitespace(char32_t codePoint);
// The run a UTF-16 unit belongs to when text is split into word runs, runs of other symbols and
// whitespace (word moves and word deletion).
enum class WordRun { word, space, other };
[[nodiscard]] WordRun wordRunOf(QChar unit);
// End of the run "\s*(word+|other+)" at the start of text, or -1 when only whitespace is there.
[[nodiscard]] qsizetype leadingWordRunEnd(const QString& text);
// Start of the run "(word+|other+)\s*" at the end of text, or -1 when only whitespace is there.
[[nodiscard]] qsizetype trailingWordRunStart(const QString& text);
// Start of the first run (of any kind) after the one at unit pos, or -1 when none follows.
[[nodiscard]] qsizetype nextRunStart(const QString& text, qsizetype pos);

// Body of a regular-expression character class of the word characters, in the escape form of
// QRegularExpression (\x{hhhh}-\x{hhhh} per range).
[[nodiscard]] const QString& wordCharClass();

} // namespace kolven::edrovin
