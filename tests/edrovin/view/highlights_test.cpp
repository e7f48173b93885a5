/*
 * Checks the selection, find, fold, bracket and guide decorations by reading the frame the code
 * field has built, without looking at pixels. The tests change the selection, the search, the
 * folds or the text, and mostly let the stage settle before they read the frame. Fills are told
 * apart by their exact colour, and expected rows come from the field's own line layout, so
 * scrolling and font metrics are already accounted for. The bracket test that types also depends
 * on time, because it reads the frame on both sides of the pause.
 */
#include "view_test_support.h"

#include "support/case_names.h"

namespace kolven::edrovin::test {
namespace {

// Compares alpha as well, so a translucent variant of a colour counts as a different fill. The
// result holds copies and stays usable after the frame is rebuilt.
std::vector<CodeFieldFrame::Fill> fillsOf(EditorStage& s, const QColor& color)
{
    std::vector<CodeFieldFrame::Fill> out;
    for (const CodeFieldFrame::Fill& f : s.field()->frame().fills) {
        if (f.color.rgba() == color.rgba())
            out.push_back(f);
    }
    return out;
}

// lineTop() is in the text's coordinates. toLocal() maps it into the widget, where the frame's
// rectangles are.
double screenTop(EditorStage& s, std::int64_t line)
{
    return s.field()->toLocal({0, s.field()->lineLayout().lineTop(line)}).y();
}

QColor selectionColor(EditorStage& s) { return s.field()->style().selectionStyle.selectionColor; }

TEST(EditorHighlights, SelectionRowsMarkEmptyLinesAndStopAtTheEndColumn)
{
    // "abc" 0..3, "" 4, "def" 5..8, "ghi" 9..12.
    EditorStage stage(QStringLiteral("abc\n\ndef\nghi"));
    // From inside "abc" to the very start of "ghi".
    stage.controller->setSelection({1, 9});
    stage.settle();
    const std::vector<CodeFieldFrame::Fill> fills = fillsOf(stage, selectionColor(stage));
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_NEAR(fills[0].rect.top(), screenTop(stage, 0), 1.0);
    // The empty line's break is an 8-pixel block; nothing is drawn on "ghi".
    EXPECT_NEAR(fills[1].rect.top(), screenTop(stage, 1), 1.0);
    EXPECT_DOUBLE_EQ(fills[1].rect.width(), 8);
    EXPECT_NEAR(fills[2].rect.top(), screenTop(stage, 2), 1.0);
    for (const auto& f : fills)
        EXPECT_LT(f.rect.top(), screenTop(stage, 3) - 1);

    // The numbers of the lines the selection touches are bright, "ghi" (ending at its start) is not.
    const CodeFieldFrame& frame = stage.field()->frame();
    ASSERT_GE(frame.numbers.size(), 4u);
    const QColor bright = frame.numbers[0].color;
    EXPECT_EQ(frame.numbers[1].color, bright);
    EXPECT_EQ(frame.numbers[2].color, bright);
    EXPECT_NE(frame.numbers[3].color, bright);
}

TEST(EditorHighlights, FindMatchesWithTheCurrentOneStronger)
{
    EditorStage stage(QStringLiteral("one two\ntwo three\nfour two"));
    stage.find->show(false);
    stage.find->find(QStringLiteral("two"), false);
    // The matches have to be there before next() can move among them, hence the wait. "two" occurs
    // three times, which leaves one current match and two others.
    stage.settle(400);
    stage.find->next();
    stage.settle(400);
    // fromRgba reads 0xAARRGGBB, so the current match is opaque and the others are translucent.
    const QColor current = QColor::fromRgba(0xFF01A2FF);
    const QColor other = QColor::fromRgba(0xA348D7FF);
    const auto currentFills = fillsOf(stage, current);
    const auto otherFills = fillsOf(stage, other);
    ASSERT_EQ(currentFills.size(), 1u);
    EXPECT_EQ(otherFills.size(), 2u);
    // Measures with the font the field itself reports. The call goes through QWidget, where
    // inputMethodQuery is public.
    const QFontMetricsF metrics(static_cast<QWidget*>(stage.field())->inputMethodQuery(Qt::ImFont).value<QFont>());
    EXPECT_NEAR(currentFills[0].rect.width(), metrics.horizontalAdvance(QStringLiteral("two")), 1.0);

    // Hiding the find bar takes the matches away.
    stage.find->hide();
    stage.settle(400);
    EXPECT_TRUE(fillsOf(stage, current).empty());
    EXPECT_TRUE(fillsOf(stage, other).empty());
}

TEST(EditorHighlights, AFoldedHeaderGetsABandOnlyWhileFolded)
{
    EditorStage stage(QStringLiteral("root:\n  a: 1\n  b: 2\nnext: 3"));
    // The band is the selection colour at alpha 60, which is how fillsOf finds it.
    QColor band = selectionColor(stage);
    band.setAlpha(60);
    EXPECT_TRUE(fillsOf(stage, band).empty());

    EditorFolding& folding = stage.field()->folding();
    // The range is asked for again before each toggle. The first call folds the block under
    // "root:" and the second one opens it.
    ASSERT_TRUE(folding.toggleFold(folding.getOrComputeFoldRange(0)));
    stage.settle();
    const auto bands = fillsOf(stage, band);
    ASSERT_EQ(bands.size(), 1u);
    // The band runs from the gutter's edge to the widget's right edge, however short the header
    // text is.
    EXPECT_DOUBLE_EQ(bands[0].rect.left(), stage.field()->gutterWidth());
    EXPECT_DOUBLE_EQ(bands[0].rect.right(), stage.field()->width());
    EXPECT_NEAR(bands[0].rect.top(), screenTop(stage, 0), 1.0);

    ASSERT_TRUE(folding.toggleFold(folding.getOrComputeFoldRange(0)));
    stage.settle();
    EXPECT_TRUE(fillsOf(stage, band).empty());
}

// "f(a) {" 0..6, "  g()" 7..12, "}" 13.
const QString kBracketText = QStringLiteral("f(a) {\n  g()\n}");

// The pair names the bracket beside the caret first and its partner second. Caret 14 stands right
// after the "}" at 13, whose "{" is at 5, so the pair is {13, 5}. Caret 1 has a letter before it
// and "(" after it, which gives {1, 3}.
struct BracketCaret {
    const char* name;
    std::int64_t caret;
    std::optional<std::pair<std::int64_t, std::int64_t>> pair;
    friend void PrintTo(const BracketCaret& c, std::ostream* os) { *os << c.name; }
};

class EditorHighlightsBracketBoxes : public ::testing::TestWithParam<BracketCaret> { };

TEST_P(EditorHighlightsBracketBoxes, FollowTheCaret)
{
    EditorStage stage(kBracketText);
    stage.controller->setSelection(at(GetParam().caret));
    stage.settle();
    EXPECT_EQ(stage.field()->bracketPair(), GetParam().pair);
    // A pair gives two boxes, and without one there are none.
    EXPECT_EQ(stage.field()->frame().brackets.size(), GetParam().pair ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(EditorHighlights, EditorHighlightsBracketBoxes,
                         ::testing::Values(BracketCaret{"after the closing brace", 14, std::make_pair(13, 5)},
                                           BracketCaret{"between two brackets the one before wins", 4, std::make_pair(3, 1)},
                                           BracketCaret{"before an opening bracket only", 1, std::make_pair(1, 3)},
                                           BracketCaret{"between letters", 9, std::nullopt}),
                         kolven::case_tables::CaseName());

TEST(EditorHighlights, BracketBoxesPauseWhileTyping)
{
    EditorStage stage(kBracketText);
    // Typing hides them; they come back 500 ms after the last key.
    stage.controller->setSelection(at(14));
    stage.settle();
    // The space and the Backspace cancel out, so text and caret are back where a pair exists. Only
    // the pause can then keep the boxes away.
    stage.type(QStringLiteral(" "));
    stage.key(Qt::Key_Backspace);
    EXPECT_TRUE(stage.field()->bracketsPaused());
    EXPECT_TRUE(stage.field()->frame().brackets.empty());
    // The two waits fall on either side of the 500 ms limit: after 300 ms the boxes are still
    // hidden, after 600 ms they are back.
    stage.settle(300);
    EXPECT_TRUE(stage.field()->frame().brackets.empty());
    stage.settle(300);
    EXPECT_FALSE(stage.field()->bracketsPaused());
    EXPECT_EQ(stage.field()->frame().brackets.size(), 2u);
}

TEST(EditorHighlights, AGuideOfABraceBlockStopsAboveItsClosingLine)
{
    // 0 "function f() {", 1 "  a();", 2 "  b();", 3 "}", 4 "x".
    EditorStage stage(QStringLiteral("function f() {\n  a();\n  b();\n}\nx"));
    stage.controller->setSelection(at(17));
    stage.settle();
    const CodeFieldFrame& frame = stage.field()->frame();
    ASSERT_EQ(frame.guides.size(), 1u);
    const QLineF guide = frame.guides.front().line;
    EXPECT_NEAR(guide.y1(), screenTop(stage, 1), 0.5);
    EXPECT_NEAR(guide.y2(), screenTop(stage, 3), 0.5);
    // The caret is inside the block: its guide is the strong one.
    EXPECT_DOUBLE_EQ(frame.guides.front().width, 1.0);
}

} // namespace
} // namespace kolven::edrovin::test
