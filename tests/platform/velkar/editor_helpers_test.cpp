/*
 * Checks the editor's text helpers on small ropes: folds, bracket matching, indentation guides and
 * word extraction. Each test builds its text through rope() and compares the result with line
 * numbers, character offsets or words worked out by hand. Lines and offsets count from 0. Folds
 * name their last line, whereas guide blocks end one line past it.
 */
#include "platform/velkar/editor_helpers.h"
#include "velkar_test_init.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::velkar;
using kolven::runtime::blockOn;

namespace {
// Initializes the library before creating the rope, so tests need no setup of their own.
std::shared_ptr<RopeBridge> rope(const char* utf8)
{
    test_support::ensureVelkarInit();
    return RopeBridge::create(QString::fromUtf8(utf8));
}
} // namespace

namespace {

struct FoldCase {
    const char* name;
    const char* text;
    std::vector<NativeFoldRange> folds;
    friend void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class EditorHelpersFolds : public ::testing::TestWithParam<FoldCase> { };

TEST_P(EditorHelpersFolds, FromIndentationAndBrackets)
{
    EXPECT_EQ(blockOn(foldsComputeAll(rope(GetParam().text), 2)), GetParam().folds);
}

INSTANTIATE_TEST_SUITE_P(
    EditorHelpers, EditorHelpersFolds,
    ::testing::Values(
        FoldCase{"empty", "", {}}, FoldCase{"flat keys", "mode: rule\nport: 7890\n", {}},
        // Blank lines inside a block do not end it; trailing blank lines are not folded.
        FoldCase{"blank lines inside and after blocks", "proxies:\n  - name: a\n\n    type: ss\nrules:\n  - MATCH\n\n",
                 {{0, 3}, {1, 3}, {4, 5}}},
        FoldCase{"tab indents", "a:\n\tb:\n\t\tc: 1\n", {{0, 2}, {1, 2}}},
        FoldCase{"braces", "function main(c) {\n  return c;\n}\n", {{0, 2}}},
        // Brackets on one line fold nothing; an unclosed one folds nothing; a stray closer is ignored.
        FoldCase{"one line and unclosed brackets", "const x = [1, 2];\nconst y = (3;\n)\n", {{1, 2}}},
        FoldCase{"stray closer", "let a = {\n]\n};", {{0, 2}}},
        // A closer unwinds the other kinds opened after its partner; their closers are then stray.
        FoldCase{"closer unwinds other kinds", "{\n(\n}\n)\n", {{0, 2}}}),
    kolven::case_tables::CaseName());

namespace {

struct BracketCase {
    const char* name;
    std::uint64_t at;
    // No value means that there is no partner, whether the bracket is unclosed, the character is
    // no bracket or the offset lies past the end.
    std::optional<std::uint64_t> match;
    friend void PrintTo(const BracketCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class EditorHelpersMatchingBracket : public ::testing::TestWithParam<BracketCase> { };

// Offsets count characters: the emoji is one.
TEST_P(EditorHelpersMatchingBracket, BothWaysCountingNesting)
{
    // The offsets run f 0, ( 1, emoji 2, { 3, a 4, [ 5, b 6, ] 7, { 8, c 9, } 10, } 11, ) 12,
    // space 13, ( 14. Counted in UTF-16 units, everything after the emoji would move up by one.
    auto r = rope("f(😀{a[b]{c}}) (");
    EXPECT_EQ(foldsFindMatchingBracket(*r, GetParam().at), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(EditorHelpers, EditorHelpersMatchingBracket,
                         ::testing::Values(BracketCase{"outer parenthesis forward", 1, 12},
                                           BracketCase{"outer parenthesis back", 12, 1},
                                           BracketCase{"brace after the emoji forward", 3, 11},
                                           BracketCase{"brace after the emoji back", 11, 3},
                                           BracketCase{"square bracket forward", 5, 7},
                                           BracketCase{"square bracket back", 7, 5},
                                           BracketCase{"inner brace forward", 8, 10},
                                           BracketCase{"inner brace back", 10, 8},
                                           BracketCase{"opening bracket without a partner", 14, std::nullopt},
                                           BracketCase{"not a bracket", 0, std::nullopt},
                                           BracketCase{"past the end", 99, std::nullopt}),
                         kolven::case_tables::CaseName());

TEST(EditorHelpers, GuidesForTheViewportIncludeEnclosingBlocks)
{
    auto r = rope("root:\n  a:\n    x: 1\n\n    y: 2\n  b: 3\nnext: 4\n");
    const std::vector<GuideBlock> all{{0, 6, 0, 0}, {1, 5, 1, 2}};
    EXPECT_EQ(guidesComputeViewport(*r, 0, 7, 2), all);
    // A viewport inside the nested block still gets the block that opened above it.
    EXPECT_EQ(guidesComputeViewport(*r, 3, 4, 2), all);
    EXPECT_EQ(guidesComputeViewport(*r, 6, 7, 2), std::vector<GuideBlock>{});

    auto tabs = rope("a:\n\t b: 1\nc:\n");
    EXPECT_EQ(guidesComputeViewport(*tabs, 0, 2, 4), (std::vector<GuideBlock>{{0, 2, 0, 0}}));
    // The header is indented by two spaces and its child by one tab, so the child is nested only
    // if a tab counts for more than two columns.
    auto nestedTab = rope("  a:\n\tb: 1\n");
    EXPECT_EQ(guidesComputeViewport(*nestedTab, 0, 1, 4), (std::vector<GuideBlock>{{0, 2, 0, 2}}));
}

TEST(EditorHelpers, ABracketBlockHoldsItsClosingLine)
{
    // 0 "function f() {", 1 "  if (a) {", 2 "    b();", 3 "", 4 "  } else {", 5 "    c();",
    // 6 "  }", 7 "  return [", 8 "    1", 9 "  ];", 10 "}", 11 "tail:", 12 "  x: {", 13 "    y: 1"
    auto r = rope("function f() {\n  if (a) {\n    b();\n\n  } else {\n    c();\n  }\n  return [\n    1\n  ];\n}\n"
                  "tail:\n  x: {\n    y: 1\n");
    const std::vector<GuideBlock> expected{
        {0, 11, 0, 0}, {1, 5, 1, 2}, {4, 7, 1, 2}, {7, 10, 1, 2},
        // A header without a closing line, and one that opens no bracket, end at their last line.
        {11, 14, 0, 0}, {12, 14, 1, 2}};
    EXPECT_EQ(guidesComputeViewport(*r, 0, 13, 2), expected);
}

TEST(EditorHelpers, WordsAreIdentifiersOnceEach)
{
    // The second "name" is dropped as a duplicate, and the single letters "x" and "a" are left
    // out. A word cannot start with a digit, so "1st" yields "st", while the hyphen in
    // "proxy-groups" does not split it. The words keep the order of their first appearance.
    const QStringList words = blockOn(wordsExtract(rope("proxy-groups:\n  - name: Auto 日本\n    url: http://x.io/9 name _id a 1st\n")));
    EXPECT_EQ(words, (QStringList{QStringLiteral("proxy-groups"), QStringLiteral("name"), QStringLiteral("Auto"),
                                  QString::fromUtf8("日本"), QStringLiteral("url"), QStringLiteral("http"),
                                  QStringLiteral("io"), QStringLiteral("_id"), QStringLiteral("st")}));
    EXPECT_TRUE(blockOn(wordsExtract(rope(""))).isEmpty());
}
