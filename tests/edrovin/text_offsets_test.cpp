/*
 * Checks the conversion between UTF-16 offsets and character offsets, where a surrogate pair is
 * two units but one character, and the rules for which characters form words. The word rules are
 * tested twice, per code point from a table and as a character class inside a regular expression,
 * and both must agree.
 */
#include "edrovin/text_offsets.h"
#include "support/case_names.h"
#include "edrovin/word_chars.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kolven::edrovin;

namespace {

// A letter, U+1F600 (two units) and a letter.
const QString kEmojiText = QStringLiteral("a\U0001F600b");

TEST(TextOffsetsTest, SurrogatePairCountsAsOneCharacter)
{
    // Indexed by UTF-16 offset. Offset 2 lies inside the pair and maps to 2, the position after
    // the emoji, the same as offset 3.
    const std::int64_t scalar[] = {0, 1, 2, 2, 3};
    for (int u = 0; u <= 4; ++u)
        EXPECT_EQ(TextOffsets::toScalarOffset(kEmojiText, u), scalar[u]) << "units " << u;
    const qsizetype units[] = {0, 1, 3, 4};
    for (int s = 0; s <= 3; ++s)
        EXPECT_EQ(TextOffsets::toUtf16Offset(kEmojiText, s), units[s]) << "chars " << s;
    // An offset past the end stops at the length, 4 units.
    EXPECT_EQ(TextOffsets::toUtf16Offset(kEmojiText, 9), 4);
    // The last argument is an exclusive end, not a count: 1 to 2 is the emoji alone.
    EXPECT_EQ(TextOffsets::scalarSubstring(kEmojiText, 1, 2), QStringLiteral("\U0001F600"));
    EXPECT_EQ(TextOffsets::scalarSubstring(kEmojiText, 2), QStringLiteral("b"));
}

TEST(TextOffsetsTest, UnpairedSurrogatesCountOnceEach)
{
    // A lone high surrogate before a letter, and a lone low surrogate at the end.
    const QString s = QString(QChar(0xD83D)) + QLatin1Char('x') + QChar(0xDE00);
    EXPECT_EQ(TextOffsets::scalarLength(s), 3);
    EXPECT_EQ(TextOffsets::toUtf16Offset(s, 1), 1);
    EXPECT_EQ(TextOffsets::utf16After(s, 1, 5), 3);
}

TEST(TextOffsetsTest, ScalarRangesRestartWhenOutOfOrder)
{
    const QString s = kEmojiText + kEmojiText; // units: a(0) pair(1,2) b(3) a(4) pair(5,6) b(7)
    // The result is a flat list of start and end pairs in the order of the input. Units 4 to 7
    // become characters 3 to 5; the next range starts back at 0, behind the point already reached.
    const auto packed = TextOffsets::toScalarRanges(s, {{4, 7}, {0, 3}, {7, 8}});
    EXPECT_EQ(packed, (std::vector<std::int32_t>{3, 5, 0, 2, 5, 6}));
}

// The digit is the one row where word and start differ: it may continue a word but not begin one.
struct WordCase {
    char32_t codePoint;
    bool word;
    bool start;
    const char* name;
    friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
};

const WordCase kWordCases[] = {
    {U'7', true, false, "digit"},     {U'Q', true, true, "upper"},        {U'_', true, true, "underscore"},
    {U'q', true, true, "lower"},      {U'-', false, false, "hyphen"},     {0x05D0, true, true, "Hebrew alef"},
    {0x0628, true, true, "Arabic"},   {0x3042, true, true, "hiragana"},   {0x30AB, true, true, "katakana"},
    {0x4E2D, true, true, "CJK"},      {0xAC00, true, true, "Hangul"},     {0xF900, true, true, "CJK compat"},
    {0x00E9, false, false, "e acute"}, {0x0436, false, false, "Cyrillic"}, {0x1F600, false, false, "emoji"},
    {U' ', false, false, "space"},
};

class WordCharsOf : public ::testing::TestWithParam<WordCase> { };

TEST_P(WordCharsOf, FollowTheTableOfScripts)
{
    const WordCase& c = GetParam();
    EXPECT_EQ(isWordChar(c.codePoint), c.word);
    EXPECT_EQ(isWordStartChar(c.codePoint), c.start);
}

INSTANTIATE_TEST_SUITE_P(WordCharsTest, WordCharsOf, ::testing::ValuesIn(kWordCases),
                         kolven::case_tables::CaseName());

TEST(WordCharsTest, CharacterClassWorksInRegularExpressions)
{
    const QRegularExpression word(QStringLiteral("^[") + wordCharClass() + QStringLiteral("]+$"));
    // An invalid pattern matches nothing, so without this stop the two negative checks below would
    // pass for the wrong reason.
    ASSERT_TRUE(word.isValid()) << word.errorString().toStdString();
    EXPECT_TRUE(word.match(QStringLiteral("a1_שלום")).hasMatch());
    EXPECT_FALSE(word.match(QStringLiteral("café")).hasMatch());
    EXPECT_FALSE(word.match(QStringLiteral("привет")).hasMatch());
}

} // namespace
