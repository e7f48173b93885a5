/*
 * Checks how text is split into emoji and plain runs, and how EmojiText cuts a line that is too
 * wide. emojiRunsOf is tried on bare strings; the widget gets its emoji font from the window,
 * installed before it is built, and is asked for its lines at chosen widths.
 */
#include "controls_window.h"

#include "vantor_ui/controls/emoji_text.h"
#include "vantor_ui/theme/font_fallback.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;

TEST(EmojiTextTest, RunsSplitEmojiFromTheRest)
{
    const auto pattern = EmojiFont::defaultPattern();
    // A flag is two code points, each a surrogate pair in UTF-16, so it takes 4 QChars.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"); // JP
    struct Case {
        QString text;
        std::vector<EmojiRun> runs;
    };
    // Runs hold start, length and whether they are emoji, counted in QChars. Neighbouring flags
    // join into one run of 8.
    const std::vector<Case> cases{
        {QString(), {}},
        {QStringLiteral("Tokyo 01"), {{0, 8, false}}},
        {flag + QStringLiteral(" Tokyo"), {{0, 4, true}, {4, 6, false}}},
        {QStringLiteral("HK ") + flag, {{0, 3, false}, {3, 4, true}}},
        {flag + flag, {{0, 8, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emojiRunsOf(c.text, pattern.get()), c.runs) << c.text.toStdString();
    // Without a pattern nothing counts as emoji.
    EXPECT_EQ(emojiRunsOf(flag, nullptr), (std::vector<EmojiRun>{{0, 4, false}}));
}

TEST(EmojiTextTest, CutsWithAnEllipsisAndReportsTheOverflow)
{
    ControlsWindow w;
    EmojiFont::install(&w.root, {EmojiFont::defaultFamily(), EmojiFont::defaultPattern()});
    const QString name = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Tokyo premium relay 01");
    auto* text = new EmojiText(name, std::nullopt, 1, true, &w.root);
    const double full = EmojiText::widthOf(text, name, TextStyle{});
    EXPECT_GT(full, 0.0);
    const QStringList fits = text->linesAt(full + 2);
    EXPECT_EQ(fits, QStringList{name});
    EXPECT_FALSE(text->didExceedMaxLines());
    const QStringList cut = text->linesAt(full / 2);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.front().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(cut.front().startsWith(name.left(4))); // the flag stays whole
    // The answer belongs to the latest linesAt call: it was false after the wide layout.
    EXPECT_TRUE(text->didExceedMaxLines());
    // Never a broken surrogate pair, however narrow.
    for (double width : {1.0, 12.0, 20.0}) {
        for (const QString& line : text->linesAt(width)) {
            // This stops the test before back() is called on an empty string.
            ASSERT_FALSE(line.isEmpty());
            EXPECT_FALSE(line.back().isHighSurrogate());
        }
    }
}

} // namespace
} // namespace vantor_ui
