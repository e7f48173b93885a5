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
// Body of a regular-expression character class of the word characters, in the escape form of
// QRegularExpression (\x{hhhh}-\x{hhhh} per range).
[[nodiscard]] const QString& wordCharClass();

} // namespace kolven::edrovin
