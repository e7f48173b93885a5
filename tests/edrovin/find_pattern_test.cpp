/*
 * Checks the matching engine behind the find bar on plain strings, without an editor. A table
 * compares regular expressions with what ECMAScript finds, and separate tests pin down the places
 * where results differ on purpose. The rest covers literal queries, character offsets, the cap on
 * reported matches, replacing past that cap, and a pattern prone to runaway backtracking.
 * findAll() reports UTF-16 offsets, while findPacked() counts whole characters.
 */
#include "edrovin/find_pattern.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::edrovin;

namespace {

using Matches = std::vector<std::pair<qsizetype, qsizetype>>;

// One row: a pattern, the text it runs on and the matches it must give, as start and end pairs
// with the end excluded.
struct DialectCase {
    const char* name;
    const char* pattern;
    QString subject;
    Matches expected; // as ECMAScript finds them (multi-line, no Unicode mode)
    // Last and defaulted, so a row names it only to turn case sensitivity off.
    bool caseSensitive = true;
    // GoogleTest finds this by argument lookup and prints the row's name instead of a dump of its
    // bytes.
    friend void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }
};

std::string describe(const DialectCase& c)
{
    return std::string("pattern ") + c.pattern + " on \"" + c.subject.toStdString() + "\"";
}

std::vector<DialectCase> dialectCases()
{
    return {
        {"dot stops at a line feed", "a.b", QStringLiteral("axb a\nb"), {{0, 3}}},
        {"dot stops at a carriage return", "a.b", QStringLiteral("a\rb"), {}},
        {"dot stops at line and paragraph separators", ".", QStringLiteral("\u2028\u2029"), {}},
        {"caret at every line start", "^", QStringLiteral("a\nb"), {{0, 0}, {2, 2}}},
        {"caret after a carriage return", "^b", QStringLiteral("a\rb"), {{2, 3}}},
        {"caret after a line separator", "^b", QStringLiteral("a\u2028b"), {{2, 3}}},
        {"caret after a paragraph separator", "^b", QStringLiteral("a\u2029b"), {{2, 3}}},
        {"caret between carriage return and line feed", "^\\n", QStringLiteral("a\r\nb"), {{2, 3}}},
        {"dollar before a carriage return", "a$", QStringLiteral("a\rb"), {{0, 1}}},
        {"dollar before a line separator", "a$", QStringLiteral("a\u2028"), {{0, 1}}},
        {"dollar at the end", "$", QStringLiteral("ab"), {{2, 2}}},
        {"empty line", "^$", QStringLiteral("a\n\nb"), {{2, 2}}},
        {"space class takes a no-break space", "\\s", QStringLiteral("x\u00a0y"), {{1, 2}}},
        {"space class takes a byte-order mark", "\\s", QStringLiteral("x\ufeffy"), {{1, 2}}},
        {"space class takes ideographic and figure spaces", "\\s", QStringLiteral("\u3000\u2007"), {{0, 1}, {1, 2}}},
        {"space class leaves next line and zero-width space", "\\s", QStringLiteral("\u0085\u200b"), {}},
        {"non-space class stops at a no-break space", "\\S+", QStringLiteral("a\u00a0b"), {{0, 1}, {2, 3}}},
        {"space class inside a set", "[\\s]", QStringLiteral("\ufeff"), {{0, 1}}},
        {"space class in a set with others", "[x\\s]+", QStringLiteral("x\u2028x"), {{0, 3}}},
        {"unicode escape", "\\u0041", QStringLiteral("bA"), {{1, 2}}},
        {"unicode escape range", "[\\u0041-\\u0043]+", QStringLiteral("ABCD"), {{0, 3}}},
        {"cut unicode escape is literal", "\\u00", QStringLiteral("u00"), {{0, 3}}},
        {"negated empty set takes a line feed", "[^]", QStringLiteral("\n"), {{0, 1}}},
        {"empty set matches nothing", "[]", QStringLiteral("a"), {}},
        {"negated set takes line feeds", "[^a]", QStringLiteral("a\nb"), {{1, 2}, {2, 3}}},
        {"digits are ASCII only", "\\d+", QStringLiteral("12\u0663"), {{0, 2}}},
        {"word characters are ASCII only", "\\w+", QStringLiteral("abc\u00e9"), {{0, 3}}},
        {"word boundary at an underscore", "\\bfoo\\b", QStringLiteral("foo_bar foo"), {{8, 11}}},
        {"case-insensitive", "foo", QStringLiteral("FOO foo"), {{0, 3}, {4, 7}}, false},
        {"named group back reference", "(?<y>\\d{2})-\\k<y>", QStringLiteral("24-24 24-25"), {{0, 5}}},
        {"look-behind", "(?<=\\$)\\d+", QStringLiteral("$42"), {{1, 3}}},
        {"look-ahead", "a(?=b)", QStringLiteral("ab ac"), {{0, 1}}},
        {"negative look-ahead", "a(?!b)", QStringLiteral("ab ac"), {{3, 4}}},
        {"numbered back reference", "(a)\\1", QStringLiteral("aa"), {{0, 2}}},
        {"empty matches advance", "x*", QStringLiteral("ab"), {{0, 0}, {1, 1}, {2, 2}}},
        {"lazy quantifier", "a+?", QStringLiteral("aaa"), {{0, 1}, {1, 2}, {2, 3}}},
        {"open-ended count", "a{2,}", QStringLiteral("aaaa"), {{0, 4}}},
        {"escaped dot", "\\.", QStringLiteral("a.b"), {{1, 2}}},
        {"escaped slash", "\\/", QStringLiteral("a/b"), {{1, 2}}},
        {"escaped bracket in a set", "[\\]]", QStringLiteral("]"), {{0, 1}}},
        {"dot and anchors in a set are literal", "[.^$]+", QStringLiteral("a.^$b"), {{1, 4}}},
        {"alternation", "a|b", QStringLiteral("cab"), {{1, 2}, {2, 3}}},
        {"tab escape", "\\t", QStringLiteral("a\tb"), {{1, 2}}},
        {"unclosed group matches nothing", "(", QStringLiteral("("), {}},
        {"hex escape", "\\x41", QStringLiteral("A"), {{0, 1}}},
    };
}

// Runs once per table row, so one wrong pattern fails alone and the others still report.
class FindPatternDialect : public ::testing::TestWithParam<DialectCase> { };

// What an ECMAScript engine gives for each pattern, with the find bar's flags.
TEST_P(FindPatternDialect, FollowsTheEcmaScriptDialect)
{
    const DialectCase& c = GetParam();
    // The second argument selects regular expressions, the third case sensitivity.
    const FindPattern p(QString::fromUtf8(c.pattern), true, c.caseSensitive);
    // The message includes the translated pattern, which shows whether a mismatch comes from the
    // translation or from the engine.
    EXPECT_EQ(p.findAll(c.subject), c.expected) << describe(c) << " as " << FindPattern::translate(QString::fromUtf8(c.pattern)).toStdString();
}

// Adding a row to dialectCases() is enough to get a new test.
INSTANTIATE_TEST_SUITE_P(FindPatternTest, FindPatternDialect, ::testing::ValuesIn(dialectCases()), kolven::case_tables::CaseName());

// ECMAScript without Unicode mode matches each half of a surrogate pair; here a pair is one character.
TEST(FindPatternTest, AcceptedDifferenceDotMatchesAWholeSurrogatePair)
{
    // The character takes two UTF-16 units, so one match covers 0 to 2. ECMAScript would give {0,
    // 1} and {1, 2}.
    EXPECT_EQ(FindPattern(QStringLiteral("."), true, true).findAll(QStringLiteral("\U0001F600")), (Matches{{0, 2}}));
}

// ECMAScript rejects these; the engine here accepts its own extensions.
TEST(FindPatternTest, AcceptedDifferenceEngineExtensionsAreAccepted)
{
    // The second plus makes the quantifier possessive: it takes all three letters and gives none
    // back.
    EXPECT_EQ(FindPattern(QStringLiteral("a++"), true, true).findAll(QStringLiteral("aaa")), (Matches{{0, 3}}));
    // The braced form names the character by its hexadecimal code, 41 being "A".
    EXPECT_EQ(FindPattern(QStringLiteral("\\x{41}"), true, true).findAll(QStringLiteral("A")), (Matches{{0, 1}}));
}

// ECMAScript's simple case mapping keeps U+017F apart from "s"; Unicode case folding joins them.
TEST(FindPatternTest, AcceptedDifferenceCaseFoldingIsUnicodes)
{
    // The last argument turns case sensitivity off; the match depends on it.
    EXPECT_EQ(FindPattern(QStringLiteral("s"), true, false).findAll(QStringLiteral("\u017f")), (Matches{{0, 1}}));
}

// "\S" inside a class keeps the engine's (ASCII) meaning.
TEST(FindPatternTest, AcceptedDifferenceNonSpaceInsideAClassIsAscii)
{
    // Outside a set, "\S" does stop at this same character, as the table's "\\S+" row shows. A
    // change that makes both agree has to update this test.
    EXPECT_EQ(FindPattern(QStringLiteral("[\\S]"), true, true).findAll(QStringLiteral("\u00a0")), (Matches{{0, 1}}));
}

TEST(FindPatternTest, LiteralQueriesEscapeEverything)
{
    // Neither the dot nor the open bracket acts as syntax here: "axb(" is not matched, and the
    // unclosed bracket does not void the query. Case is ignored, so "A.B(" is found at 0 to 4.
    const FindPattern literal(QStringLiteral("a.b("), false, false);
    EXPECT_EQ(literal.findAll(QStringLiteral("A.B( axb(")), (Matches{{0, 4}}));
    // The replacement is literal as well: "$1" is inserted as written, not read as a group
    // reference.
    EXPECT_EQ(literal.replaceAll(QStringLiteral("a.b(|a.b("), QStringLiteral("$1")), QStringLiteral("$1|$1"));
}

TEST(FindPatternTest, PackedMatchesCountCharacters)
{
    const FindPattern p(QStringLiteral("b"), false, true);
    // The second argument is added to each offset, which lets a part of a document report
    // positions in the whole. Each emoji counts as one character, so the two letters sit at 1 and
    // 3 and come out as 11 to 12 and 13 to 14. In UTF-16 units they would be at 2 and 5.
    EXPECT_EQ(p.findPacked(QStringLiteral("\U0001F600b\U0001F600b"), 10), (PackedMatches{11, 12, 13, 14}));
}

TEST(FindPatternTest, MatchesAreCappedAndReported)
{
    // Five matches more than the cap, so the search has to stop early and say so.
    const QString text(FindPattern::kMaxMatches + 5, QLatin1Char('a'));
    bool capped = false;
    const auto found = FindPattern(QStringLiteral("a"), false, true).findAll(text, &capped);
    EXPECT_EQ(found.size(), FindPattern::kMaxMatches);
    EXPECT_TRUE(capped);
    // An empty-matching pattern cannot run away either.
    const auto empty = FindPattern(QStringLiteral("x*"), true, true).findAll(text, &capped);
    // "x*" matches emptily at each position of this text, which is again more than the cap allows.
    EXPECT_EQ(empty.size(), FindPattern::kMaxMatches);
    EXPECT_TRUE(capped);
}

TEST(FindPatternTest, ReplaceAllReachesEveryMatchPastTheHighlightCap)
{
    // One match more than the highlight list holds, literal and regular expression alike.
    const qsizetype n = static_cast<qsizetype>(FindPattern::kMaxMatches) + 3;
    // The trailing "!" shows that text after the last match is kept.
    const QString text = QString(n, QLatin1Char('a')) + QStringLiteral("!");
    const QString expected = QString(n, QLatin1Char('b')) + QStringLiteral("!");
    EXPECT_EQ(FindPattern(QStringLiteral("a"), false, true).replaceAll(text, QStringLiteral("b")), expected);
    // The set "[a]" matches the same letters, but as a regular expression, so both modes must
    // replace the three matches past the cap.
    EXPECT_EQ(FindPattern(QStringLiteral("[a]"), true, true).replaceAll(text, QStringLiteral("b")), expected);
}

TEST(FindPatternTest, CatastrophicPatternEndsWithoutMatchesInsteadOfHanging)
{
    // The nested quantifiers can split 40 letters in 2^39 ways, and the "!" makes the end anchor
    // fail for each of them. An engine that tried them all would not finish in practical time.
    const QString text = QString(40, QLatin1Char('a')) + QLatin1Char('!');
    const auto found = FindPattern(QStringLiteral("(a+)+$"), true, true).findAll(text);
    // Either the engine finds the honest answer (none) or stops at its limit; never a wrong match.
    EXPECT_TRUE(found.empty());
}

} // namespace
