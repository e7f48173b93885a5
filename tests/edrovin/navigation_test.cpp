/*
 * Checks where the caret lands after word moves, arrow keys, Home and End, with and without folds.
 * Tests load a text, place the caret or a selection, call the controller's move methods and read
 * the selection back. Offsets count characters, a surrogate pair being one, and a line break takes
 * one offset of its own. Folds are put straight into the controller's map here, so no folding
 * object is involved.
 */
#include "editor_test_support.h"
#include "support/case_names.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;

namespace {

class NavigationTest : public EditorFixture {
protected:
    // Repeats one move without extending the selection and records the caret after each step. The
    // controller is held in a smart pointer that has no ->* operator, hence the get().
    std::vector<std::int64_t> stops(void (EdrovinController::*move)(bool), int count)
    {
        std::vector<std::int64_t> out;
        for (int i = 0; i < count; ++i) {
            (controller.get()->*move)(false);
            out.push_back(controller->selection().extent);
        }
        return out;
    }
    // Works on a copy of the map and sets it back, so folds already there are kept. The key is the
    // header line, which stays visible; start + 1 to end are hidden.
    void fold(std::int64_t start, std::int64_t end)
    {
        auto range = std::make_shared<FoldRange>(FoldRange{start, end, true, {}});
        auto map = controller->foldings();
        map[start] = range;
        controller->setFoldings(map);
    }
};

TEST_F(NavigationTest, WordMovesStopAtRunBoundariesAndLineEnds)
{
    load(QStringLiteral("foo bar\nnext"));
    caret(0);
    // The stops are the end of "foo", the start of "bar", the end of the line and the start of the
    // next line.
    EXPECT_EQ(stops(&EdrovinController::moveWordRight, 4), (std::vector<std::int64_t>{3, 4, 7, 8}));
    caret(7);
    EXPECT_EQ(stops(&EdrovinController::moveWordLeft, 2), (std::vector<std::int64_t>{4, 0}));

    load(QStringLiteral("x\nfoo bar"));
    caret(9);
    EXPECT_EQ(stops(&EdrovinController::moveWordLeft, 3), (std::vector<std::int64_t>{6, 2, 1}));

    // From trailing blanks, over an empty line, to the next word.
    load(QStringLiteral("foo  \n\nx"));
    caret(3);
    // One move crosses two blanks and both line breaks, with no stop at the line end or on the
    // empty line.
    EXPECT_EQ(stops(&EdrovinController::moveWordRight, 1), (std::vector<std::int64_t>{7}));
}

// The number of expected stops also sets how many moves are made.
struct TokenCase {
    const char* name;
    QString text;
    std::vector<std::int64_t> stops;
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

// Letters, digits and underscores form one run, symbols another, and blanks separate them. In
// "foo.bar" the dot is a run of its own, from 3 to 4. An accented letter breaks a word: "caf" ends
// at 3, the symbol at 4 and "x" at 5.
const TokenCase kTokenCases[] = {
    {"mixed word", "a1_b x", {4, 5, 6}},
    {"dotted", "foo.bar", {3, 4, 7}},
    {"arrow is one token", "a->b", {1, 3, 4}},
    {"Hebrew and kana are words", "שלום かな", {4, 5, 7}},
    {"accented letters are symbols", "caf\u00e9x", {3, 4, 5}},
    {"Cyrillic is a symbol run", "ab\u0436\u0436", {2, 4}},
    {"surrogate pair is one position", "\U0001F600\U0001F600 a", {2, 3, 4}},
};

class NavigationTokens : public NavigationTest, public ::testing::WithParamInterface<TokenCase> { };

TEST_P(NavigationTokens, FollowTheWordTable)
{
    const TokenCase& c = GetParam();
    load(c.text);
    caret(0);
    EXPECT_EQ(stops(&EdrovinController::moveWordRight, static_cast<int>(c.stops.size())), c.stops);
}

INSTANTIATE_TEST_SUITE_P(NavigationTest, NavigationTokens, ::testing::ValuesIn(kTokenCases),
                         kolven::case_tables::CaseName());

TEST_F(NavigationTest, ArrowsCollapseClampAndExtend)
{
    load(QStringLiteral("abc\ndefgh\nij"));
    // With a selection an arrow key goes to the edge on its side without moving further: 2 for
    // left, 6 for right.
    select(2, 6);
    controller->pressLeftArrowKey();
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(2));
    select(2, 6);
    controller->pressRightArrowKey();
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(6));
    controller->pressRightArrowKey(true);
    EXPECT_EQ(controller->selection(), (TextSelection{6, 7}));

    caret(1);
    controller->pressUpArrowKey();
    // There is no line above, so Up goes to the start of the document.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(0));
    caret(8); // column 4 of "defgh"
    controller->pressDownArrowKey();
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(12)); // clamped to the end of "ij"
    controller->pressDownArrowKey();
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(12));
    controller->pressUpArrowKey(true);
    // Up goes by column 2, where the caret now stands, and not by the earlier column 4: 4 + 2 = 6.
    // The base stays at 12.
    EXPECT_EQ(controller->selection(), (TextSelection{12, 6}));

    caret(6);
    controller->pressHomeKey();
    EXPECT_EQ(controller->selection().extent, 4);
    controller->pressEndKey(true);
    // End stops before the line break, at 9, and extends from the base 4 that Home left.
    EXPECT_EQ(controller->selection(), (TextSelection{4, 9}));
    controller->pressDocumentEndKey();
    EXPECT_EQ(controller->selection().extent, 12);
    controller->pressDocumentHomeKey(true);
    EXPECT_EQ(controller->selection(), (TextSelection{12, 0}));
    controller->selectAll();
    EXPECT_EQ(controller->selection(), (TextSelection{0, 12}));
}

TEST_F(NavigationTest, MovesStepOverFolds)
{
    load(QStringLiteral("head {\n  a\n  b\n}\ntail\nend"));
    fold(0, 3); // lines 1..3 hidden
    caret(2);
    controller->pressDownArrowKey();
    EXPECT_EQ(controller->getLineAtOffset(controller->selection().extent), 4);
    controller->pressUpArrowKey();
    EXPECT_EQ(controller->getLineAtOffset(controller->selection().extent), 0);

    // Right from the header's end lands after the fold.
    caret(6);
    controller->pressRightArrowKey();
    EXPECT_EQ(controller->selection().extent, controller->getLineStartOffset(4));
    // Left from the line after the fold lands at the header's end.
    controller->pressLeftArrowKey();
    EXPECT_EQ(controller->selection().extent, 6);

    // A fold that runs to the last line keeps the caret on its header.
    load(QStringLiteral("a:\n  b\n  c"));
    // Nothing is visible after this header, so there is no line to step to.
    fold(0, 2);
    caret(2);
    controller->pressRightArrowKey();
    EXPECT_EQ(controller->selection().extent, 2);
    // Down finds no visible line after the fold; the document end is hidden, so the header's end.
    controller->pressDownArrowKey();
    EXPECT_EQ(controller->selection().extent, 2);
}

} // namespace
