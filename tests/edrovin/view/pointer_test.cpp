#include "view_test_support.h"

#include "edrovin/editor_test_support.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace kolven::edrovin::test {
namespace {

// "root:" 0..5, "  child: one" 6..18, "  other: two" 19..31, "last word here" 32..46.
const QString kPointerText = QStringLiteral("root:\n  child: one\n  other: two\nlast word here");


class EditorPointer : public ::testing::Test {
protected:
    EditorStage stage{kPointerText};

    // A point in the gutter's line numbers on a line.
    QPointF gutterPoint(std::int64_t line)
    {
        const double y = stage.field()->toLocal({0, stage.field()->lineLayout().lineTop(line)}).y();
        return {4, y + stage.field()->lineHeight() / 2};
    }
    QPointF foldIconPoint(std::int64_t line)
    {
        const double strip = stage.field()->foldIconStripWidth();
        return {stage.field()->gutterWidth() - strip / 2, gutterPoint(line).y()};
    }
};

TEST_F(EditorPointer, ClickPlacesTheCaretAndDragSelects)
{
    stage.click(stage.pointAt(40));
    EXPECT_EQ(stage.selection(), at(40));
    EXPECT_TRUE(stage.field()->hasFocus());

    // Dragging forward and back: the base stays where the press was.
    stage.time.advance(1000);
    stage.press(stage.pointAt(8));
    stage.move(stage.pointAt(12));
    EXPECT_EQ(stage.selection(), (TextSelection{8, 12}));
    stage.move(stage.pointAt(37));
    EXPECT_EQ(stage.selection(), (TextSelection{8, 37}));
    stage.move(stage.pointAt(2));
    stage.release(stage.pointAt(2));
    EXPECT_EQ(stage.selection(), (TextSelection{8, 2}));
    // A move without a button only changes the cursor.
    stage.move(stage.pointAt(30));
    EXPECT_EQ(stage.selection(), (TextSelection{8, 2}));

    // A click past the end of a line puts the caret at its end.
    stage.time.advance(1000);
    stage.click(QPointF(stage.field()->width() - 20, stage.pointAt(8).y()));
    EXPECT_EQ(stage.selection(), at(18));
}

TEST_F(EditorPointer, ShiftClickExtendsFromTheBase)
{
    stage.click(stage.pointAt(10));
    stage.time.advance(1000);
    stage.click(stage.pointAt(36), Qt::ShiftModifier);
    EXPECT_EQ(stage.selection(), (TextSelection{10, 36}));
    stage.time.advance(1000);
    stage.click(stage.pointAt(3), Qt::ShiftModifier);
    EXPECT_EQ(stage.selection(), (TextSelection{10, 3}));
}

TEST_F(EditorPointer, DoubleClickSelectsAWordAndTripleClickTheLine)
{
    // "last |word here": the second press arrives as Qt's double-click event.
    const QPointF word = stage.pointAt(39);
    stage.press(word);
    stage.release(word);
    stage.time.advance(50);
    stage.doubleClickEvent(word);
    stage.release(word);
    EXPECT_EQ(stage.selection(), (TextSelection{37, 41}));
    stage.time.advance(50);
    stage.click(word);
    EXPECT_EQ(stage.selection(), (TextSelection{32, 46}));

    // A middle line takes its line break with it.
    stage.time.advance(1000);
    const QPointF child = stage.pointAt(10);
    for (int i = 0; i < 3; ++i) {
        stage.click(child);
        stage.time.advance(50);
    }
    EXPECT_EQ(stage.selection(), (TextSelection{6, 19}));

    // Two clicks further apart than the double-click time are two single clicks.
    stage.time.advance(1000);
    stage.click(word);
    stage.time.advance(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    stage.click(word);
    EXPECT_EQ(stage.selection(), at(39));
}

TEST_F(EditorPointer, GutterSelectsWholeLinesAndDragsOverThem)
{
    // The folded-away check needs the gutter to have line numbers left of the fold strip.
    ASSERT_GT(stage.field()->gutterWidth() - stage.field()->foldIconStripWidth(), 4);
    stage.click(gutterPoint(1));
    EXPECT_EQ(stage.selection(), (TextSelection{6, 19}));
    EXPECT_EQ(stage.text(), kPointerText);

    stage.time.advance(1000);
    stage.click(gutterPoint(3), Qt::ShiftModifier);
    EXPECT_EQ(stage.selection(), (TextSelection{6, 46}));

    // Down from line 1: its start to the end of the line under the pointer.
    stage.time.advance(1000);
    stage.press(gutterPoint(1));
    stage.move(gutterPoint(2));
    EXPECT_EQ(stage.selection(), (TextSelection{6, 32}));
    // Up: line 1 stays whole and the selection runs to the start of line 0.
    stage.move(gutterPoint(0));
    EXPECT_EQ(stage.selection(), (TextSelection{19, 0}));
    stage.release(gutterPoint(0));
    stage.move(gutterPoint(3));
    EXPECT_EQ(stage.selection(), (TextSelection{19, 0}));
}

TEST_F(EditorPointer, FoldIconsAndTheFoldMarkerToggleAFold)
{
    stage.controller->setSelection(at(40));
    stage.settle();
    const double lastLineTop = stage.field()->lineLayout().lineTop(3);
    const CodeFieldFrame& before = stage.field()->frame();
    ASSERT_FALSE(before.icons.empty());
    EXPECT_FALSE(before.icons.front().folded);

    stage.click(foldIconPoint(0));
    stage.settle();
    EXPECT_EQ(stage.selection(), at(40));
    EXPECT_EQ(stage.text(), kPointerText);
    EXPECT_LT(stage.field()->lineLayout().lineTop(3), lastLineTop);
    EXPECT_TRUE(stage.field()->folding().isLineFolded(stage.field()->lineLayout().rows(), 1));
    const CodeFieldFrame& folded = stage.field()->frame();
    ASSERT_FALSE(folded.icons.empty());
    EXPECT_TRUE(folded.icons.front().folded);

    // The " ..." after the folded line's text opens it again.
    stage.time.advance(1000);
    const QPointF marker = stage.pointAt(5) + QPointF(stage.field()->fontMetrics().horizontalAdvance(QStringLiteral(" ..")), 0);
    stage.click(marker);
    stage.settle();
    EXPECT_FALSE(stage.field()->folding().isLineFolded(stage.field()->lineLayout().rows(), 1));
    EXPECT_DOUBLE_EQ(stage.field()->lineLayout().lineTop(3), lastLineTop);
    EXPECT_EQ(stage.selection(), at(40));

    // A line that opens no fold has no icon to hit: a click there selects the line.
    stage.time.advance(1000);
    stage.click(foldIconPoint(3));
    EXPECT_EQ(stage.selection(), (TextSelection{32, 46}));
}

TEST_F(EditorPointer, SecondaryPressAsksForTheContextMenu)
{
    FakeClipboard clipboard;
    std::optional<EdrovinContextMenuRequest> asked;
    stage.editor->onContextMenu = [&](const EdrovinContextMenuRequest& r) { asked = r; };
    stage.controller->setSelection({0, 4});
    stage.settle();
    stage.press(stage.pointAt(40), Qt::NoModifier, Qt::RightButton);
    stage.release(stage.pointAt(40));
    ASSERT_TRUE(asked);
    EXPECT_EQ(stage.selection(), (TextSelection{0, 4}));
    EXPECT_TRUE(asked->hasSelection());
    EXPECT_FALSE(asked->isAllSelected());
    ASSERT_TRUE(asked->selectionRect());
    EXPECT_GT(asked->selectionRect()->width(), 0);
    asked->copy();
    EXPECT_EQ(clipboard.text, QStringLiteral("root"));
    asked->selectAll();
    EXPECT_TRUE(asked->isAllSelected());
}

} // namespace
} // namespace kolven::edrovin::test
