#pragma once

// The compiled catalogue tables (written by gen_catalogue.py into the build directory).
// Texts are UTF-8; in a message template "\001" + digit inserts an argument and
// "\002" + digit a plural phrase, both by index.

namespace kolven::l10n {

struct PhraseData {
    int byArg;           // index of the number argument that chooses the form
    const char* one;     // absent forms are nullptr; "other" is always present
    const char* few;
    const char* many;
    const char* other;
};

struct EntryData {
    const char* text;    // fixed text or template; nullptr: not translated in this locale
    const PhraseData* phrases;
    int phraseCount;
};

namespace tables {
int keyCount();
const char* key(int id);
// Locales in table order: en, es, fr, ja, ko, ru, zh_CN.
int localeCount();
const char* localeName(int localeIndex);
const EntryData* entries(int localeIndex);
} // namespace tables

} // namespace kolven::l10n
