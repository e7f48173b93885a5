#pragma once

#include <cstdint>

// The compiled catalogue tables (written by gen_catalogue.py into the build directory).
// Texts are UTF-8; in a message template "\001" + digit inserts an argument and
// "\002" + digit a plural phrase, both by index.
// Rows hold byte offsets into their locale's block of texts instead of pointers, so the tables
// stay plain read-only data that a start neither relocates nor copies.

namespace kolven::l10n {

inline constexpr std::uint32_t kNoText = 0xFFFFFFFFu;

struct PhraseRow {
    std::uint32_t byArg;  // index of the number argument that chooses the form
    std::uint32_t one;    // absent forms are kNoText; "other" is always present
    std::uint32_t few;
    std::uint32_t many;
    std::uint32_t other;
};

struct EntryRow {
    std::uint32_t text;  // fixed text or template; kNoText: not translated in this locale
    std::uint16_t phraseStart;
    std::uint16_t phraseCount;
};

// One entry as read from its locale's tables.
struct EntryData {
    const char* text = nullptr;  // nullptr: not translated in this locale
    const PhraseRow* phrases = nullptr;
    int phraseCount = 0;
    const char* texts = nullptr;  // the block the phrases' offsets point into

    [[nodiscard]] const char* at(std::uint32_t offset) const { return offset == kNoText ? nullptr : texts + offset; }
};

namespace tables {
int keyCount();
const char* key(int id);
// Locales in table order: en, es, fr, ja, ko, ru, zh_CN.
int localeCount();
const char* localeName(int localeIndex);
// A key's entry in a locale; its text is nullptr when the locale has none.
EntryData entry(int localeIndex, int id);
} // namespace tables

} // namespace kolven::l10n
