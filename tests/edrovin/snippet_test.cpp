/*
 * Tests snippets in two stages: expanding a template into text and stops, then walking those stops
 * in the editor. Expansion works on strings alone and gives ranges relative to the expanded text.
 * On insertion the controller selects the first stop and keeps the snippet active while later
 * stops remain. Edits inside the current stop shift the later ones; edits or selections elsewhere
 * end the snippet.
 */
#include "edrovin/snippet_expansion.h"
#include "support/case_names.h"
#include "editor_test_support.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;

namespace {

// The stops are listed in the order they are visited, as start and end in characters of the
// expanded text.
struct ExpansionCase {
    const char* name;
    QString templ;
    QString text;
    std::vector<SnippetRange> stops;
    friend void PrintTo(const ExpansionCase& c, std::ostream* os) { *os << c.name; }
};

// Stops go by ascending number with $0 last, wherever they stand: "$2-$0-$1" visits 2, then 0,
// then 1. Without a $0 a final empty stop is added at the end of the text. A repeated number keeps
// its text but adds no stop, so "one two" has only the first range and the end. Dollars that do
// not form a valid stop remain as typed.
const ExpansionCase kSnippetTemplateCases[] = {
    {"empty final stop", "print($0)", "print()", {{6, 6}}},
    {"no stops ends at the end", "plain", "plain", {{5, 5}}},
    {"placeholder then final", "${1:name}: $0", "name: ", {{0, 4}, {6, 6}}},
    {"ascending order, zero last", "$2-$0-$1", "--", {{2, 2}, {0, 0}, {1, 1}}},
    {"braced empty stop", "a${3}b", "ab", {{1, 1}, {2, 2}}},
    {"nested placeholder", "${1:a${2:b}c}", "abc", {{0, 3}, {1, 2}, {3, 3}}},
    {"escaped dollar is plain", "\\$1 and \\} and \\\\", "$1 and } and \\", {{14, 14}}},
    {"other dollars stay", "$x ${y} ${1x", "$x ${y} ${1x", {{12, 12}}},
    {"outside braces are plain", "a}b", "a}b", {{3, 3}}},
    {"repeated number keeps the first", "${1:one} ${1:two}", "one two", {{0, 3}, {7, 7}}},
    {"unclosed placeholder runs to the end", "${1:abc", "abc", {{0, 3}, {3, 3}}},
    {"surrogate pair counts once", "\U0001F600$1", "\U0001F600", {{1, 1}, {1, 1}}},
};

class SnippetTemplateSyntax : public ::testing::TestWithParam<ExpansionCase> { };

TEST_P(SnippetTemplateSyntax, Expands)
{
    const ExpansionCase& c = GetParam();
    // Empty indentation and a real tab as the tab text leave the template's own characters
    // unchanged.
    const SnippetExpansion e(c.templ, QString(), QStringLiteral("\t"));
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.stops(), c.stops);
}

INSTANTIATE_TEST_SUITE_P(SnippetExpansionTest, SnippetTemplateSyntax, ::testing::ValuesIn(kSnippetTemplateCases),
                         kolven::case_tables::CaseName());

TEST(SnippetExpansionTest, LineBreaksRepeatTheIndentationAndTabsUseTheTabText)
{
    const SnippetExpansion e(QStringLiteral("a:\n\t${1:b}"), QStringLiteral(" \t"), QStringLiteral("  "));
    EXPECT_EQ(e.text(), QStringLiteral("a:\n \t  b"));
    // Three characters for "a:" and the break, two of indentation and two for the tab put "b" at
    // 7. The tab inside the indentation itself is not replaced.
    EXPECT_EQ(e.stops().front(), (SnippetRange{7, 8}));
}

class SnippetTest : public EditorFixture {
protected:
    // Inserts at the selection's extent, so a test that needs another place has to move the caret
    // first. After load() the caret is at the end of the text.
    void insert(const QString& templ)
    {
        controller->insertSnippet(EdrovinSnippet{templ}, controller->selection().extent);
    }
};

TEST_F(SnippetTest, SingleStopPutsTheCaretWithoutActiveSnippet)
{
    load(QStringLiteral("x = "));
    insert(QStringLiteral("print($0)"));
    EXPECT_EQ(text(), QStringLiteral("x = print()"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(10));
    // The only stop is also the last, so there is nothing left to step through.
    EXPECT_FALSE(controller->activeSnippet().has_value());
    EXPECT_FALSE(controller->nextSnippetStop());
}

TEST_F(SnippetTest, TypingInAStopMovesTheLaterStops)
{
    load(QStringLiteral("  "));
    insert(QStringLiteral("name: ${1:value}\n$0"));
    EXPECT_EQ(text(), QStringLiteral("  name: value\n  "));
    // The value starts after two blanks and "name: ", at 8, and spans five characters.
    EXPECT_EQ(controller->selection(), (TextSelection{8, 13}));
    type(QStringLiteral("v"));
    type(QStringLiteral("s"));
    ASSERT_TRUE(controller->activeSnippet().has_value());
    EXPECT_EQ(text(), QStringLiteral("  name: vs\n  "));
    EXPECT_TRUE(controller->previousSnippetStop()); // stays on the first stop
    EXPECT_EQ(controller->selection(), (TextSelection{8, 10}));
    EXPECT_TRUE(controller->nextSnippetStop());
    // "vs" ends at 10; the break and two blanks of repeated indentation put the final stop at 13.
    // Reaching it succeeds and ends the snippet in the same call.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(13));
    EXPECT_FALSE(controller->activeSnippet().has_value());
}

TEST_F(SnippetTest, EditOutsideTheStopEndsTheSnippet)
{
    load(QStringLiteral("z"));
    caret(0);
    insert(QStringLiteral("${1:a} ${2:b}"));
    ASSERT_TRUE(controller->activeSnippet().has_value());
    // The text is now "a bz" and stop 1 covers 0 to 1, so offset 4 is far outside it.
    controller->replaceRange(4, 4, QStringLiteral("q")); // after the text, outside stop 1
    EXPECT_FALSE(controller->activeSnippet().has_value());
    EXPECT_FALSE(controller->nextSnippetStop());

    // Tab with the selection moved away from the current stop also ends it.
    caret(0);
    insert(QStringLiteral("${1:a} ${2:b}"));
    // Stop 1 is at 0 to 1 again. The snippet ends when the next stop is asked for, and that call
    // returns false.
    caret(6);
    EXPECT_FALSE(controller->nextSnippetStop());
    EXPECT_FALSE(controller->activeSnippet().has_value());
}

TEST_F(SnippetTest, SuggestionWithASnippetInsertsIt)
{
    controller->completionSource = [](const EdrovinCompletionRequest&) {
        return EdrovinCompletion{QStringLiteral("pr"), {{"proxy", {}, EdrovinSnippet{"proxies:\n\t- ${1:name}"}}}};
    };
    controller->tabSize = 2;
    controller->insertSpaces = true;
    load(QStringLiteral("  "));
    type(QStringLiteral("p"));
    type(QStringLiteral("r"));
    // Both delays have to pass: the typed letters are flushed first, and the completion is
    // requested after the pause.
    clock.advance(EdrovinController::kFlushDelay + EdrovinController::kCompletionPause);
    controller->acceptSuggestion();
    // The typed "pr" is replaced, not kept. The second line gets two blanks of indentation and two
    // for the tab, so "name" starts at 11 + 4 + 2 = 17.
    EXPECT_EQ(text(), QStringLiteral("  proxies:\n    - name"));
    EXPECT_EQ(controller->selection(), (TextSelection{17, 21}));
    EXPECT_TRUE(controller->activeSnippet().has_value());
    ASSERT_TRUE(undo.undo());
}

} // namespace
