/*
 * Scans a text once from left to right and gathers its colour emoji into ranges, stepping by whole
 * code points so that no surrogate pair is split.
 */
#include "vantor_ui/theme/emoji_runs.h"

namespace vantor_ui {

namespace {

bool isColourPictograph(char32_t c)
{
    return c >= 0x1F000 && c <= 0x1FAFF;
}

bool joinsEmoji(char32_t c)
{
    return c == 0x200D || c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

// Sets units to 2 for a full surrogate pair. A lone surrogate counts as one unit, so the scan
// still moves on.
char32_t codePointAt(const QString& text, qsizetype i, qsizetype& units)
{
    units = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    return text[i].unicode();
}

} // namespace

std::vector<std::pair<qsizetype, qsizetype>> colourEmojiRuns(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        // Every colour pictograph lies above the basic plane: plain text is passed over quickly.
        if (!text[i].isHighSurrogate()) {
            ++i;
            continue;
        }
        qsizetype n = 0;
        if (!isColourPictograph(codePointAt(text, i, n))) {
            i += n;
            continue;
        }
        const qsizetype start = i;
        i += n;
        while (i < text.size()) {
            const char32_t c = codePointAt(text, i, n);
            // Neighbouring pictographs share one run: "a", two faces and "b" give [1, 5). Joiners
            // extend a run but cannot start one.
            if (!isColourPictograph(c) && !joinsEmoji(c))
                break;
            i += n;
        }
        runs.emplace_back(start, i);
    }
    return runs;
}

} // namespace vantor_ui
