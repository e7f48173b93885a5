#include "view_test_support.h"

#include <QInputMethodEvent>

namespace kolven::edrovin::test {
namespace {

// "abc" 0..3, "" 4, "xyz" 5..8.
const QString kComposeText = QStringLiteral("abc\n\nxyz");

void sendPreedit(EditorStage& stage, const QString& preedit, std::optional<int> caret = std::nullopt)
{
    QList<QInputMethodEvent::Attribute> attributes;
    attributes.append({QInputMethodEvent::Cursor, caret.value_or(static_cast<int>(preedit.size())), 1, QVariant()});
    QInputMethodEvent e(preedit, attributes);
    QApplication::sendEvent(stage.field(), &e);
    stage.settle();
}

void sendCommit(EditorStage& stage, const QString& commit, int replaceFrom = 0, int replaceLength = 0)
{
    QInputMethodEvent e;
    e.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(stage.field(), &e);
    stage.settle();
}

// What the platform's input method reads of the widget.
QVariant query(QWidget* widget, Qt::InputMethodQuery q) { return widget->inputMethodQuery(q); }

// Pixels clearly darker than the light editor background inside a rectangle.
int inkIn(const QImage& image, const QRectF& rect)
{
    const QColor background = image.pixelColor(image.width() - 3, image.height() - 3);
    int ink = 0;
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (background.lightness() - image.pixelColor(x, y).lightness() > 80)
                ++ink;
        }
    }
    return ink;
}

TEST(EditorComposition, APreeditPaintsInPlaceAndOnlyTheCommitEditsTheDocument)
{
    EditorStage stage(kComposeText);
    stage.controller->setSelection(at(4));
    stage.settle();
    const double lineTop = stage.field()->toLocal({0, stage.field()->lineLayout().lineTop(1)}).y();
    const QRectF emptyLine(stage.field()->textLeft() + 3, lineTop, 60, stage.field()->lineHeight());
    ASSERT_EQ(inkIn(stage.grab(), emptyLine), 0);

    sendPreedit(stage, QStringLiteral("nihao"));
    EXPECT_EQ(stage.text(), kComposeText);
    ASSERT_TRUE(stage.controller->composition());
    EXPECT_EQ(stage.controller->composition()->offset, 4);
    EXPECT_EQ(stage.controller->composition()->text, QStringLiteral("nihao"));
    EXPECT_FALSE(stage.undo.canUndo());

    // The overlay sits on the composition's line, from the caret's place, and is painted there.
    const CodeFieldFrame& frame = stage.field()->frame();
    ASSERT_TRUE(frame.composition);
    EXPECT_NEAR(frame.composition->at.x(), stage.field()->textLeft(), 0.5);
    EXPECT_NEAR(frame.composition->at.y(), lineTop, 0.5);
    const double width = frame.composition->composing->lineAt(0).horizontalAdvance();
    EXPECT_GT(width, 20);
    const QImage painted = stage.grab();
    EXPECT_GT(inkIn(painted, emptyLine.adjusted(0, 0, width - emptyLine.width() - 4, 0)), 20);
    // The other lines are painted as before.
    const double firstTop = stage.field()->toLocal({0, 0}).y();
    EXPECT_GT(inkIn(painted, QRectF(stage.field()->textLeft(), firstTop, 40, stage.field()->lineHeight())), 0);

    // The input method is told where the composition's caret is: after "nihao" on that line.
    const QRectF cursor = query(stage.field(), Qt::ImCursorRectangle).toRectF();
    EXPECT_NEAR(cursor.left(), stage.field()->textLeft() + width, 1.0);
    EXPECT_NEAR(cursor.top(), lineTop, 0.5);

    // The commit goes in once and is one undo step.
    sendCommit(stage, QStringLiteral("你好"));
    EXPECT_EQ(stage.text(), QStringLiteral("abc\n你好\nxyz"));
    EXPECT_FALSE(stage.controller->hasComposition());
    EXPECT_FALSE(stage.field()->frame().composition);
    EXPECT_EQ(stage.selection(), at(6));
    stage.settle(300);
    stage.undo.undo();
    stage.settle();
    EXPECT_EQ(stage.text(), kComposeText);
    EXPECT_FALSE(stage.undo.canUndo());
}

TEST(EditorComposition, PreeditInsideALineShiftsTheRestAndCaretFollowsTheCursorAttribute)
{
    EditorStage stage(QStringLiteral("abcd"));
    stage.controller->setSelection(at(2));
    stage.settle();
    sendPreedit(stage, QStringLiteral("xyz"), 1);
    const CodeFieldFrame& frame = stage.field()->frame();
    ASSERT_TRUE(frame.composition);
    ASSERT_TRUE(frame.composition->rest);
    EXPECT_EQ(frame.composition->rest->text(), QStringLiteral("cd"));
    const QTextLine composing = frame.composition->composing->lineAt(0);
    EXPECT_NEAR(frame.composition->restAt.x(), frame.composition->at.x() + composing.horizontalAdvance(), 0.5);
    EXPECT_NEAR(frame.composition->caret.left(), frame.composition->at.x() + composing.cursorToX(1), 0.5);
    EXPECT_EQ(stage.text(), QStringLiteral("abcd"));
}

TEST(EditorComposition, AtTheEndOfALineItsBackgroundIsTwoPixelsWiderAndOutOfSightNothingIsPainted)
{
    QStringList lines{QStringLiteral("ab")};
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    EditorStage stage(lines.join(QLatin1Char('\n')));
    stage.controller->setSelection(at(2));
    stage.settle();
    sendPreedit(stage, QStringLiteral("ka"), 0);
    const CodeFieldFrame& frame = stage.field()->frame();
    ASSERT_TRUE(frame.composition);
    EXPECT_FALSE(frame.composition->rest) << "nothing after it on the line";
    const double width = frame.composition->composing->lineAt(0).horizontalAdvance();
    EXPECT_NEAR(frame.composition->background.width(), width + 2, 0.5);
    EXPECT_NEAR(frame.composition->caret.left(), frame.composition->at.x(), 0.5) << "its caret at 0: at its start";

    // Scrolled away, the composition stays open but nothing of it is drawn.
    stage.vertical.jumpTo(stage.field()->lineHeight() * 100);
    stage.settle();
    EXPECT_TRUE(stage.controller->hasComposition());
    EXPECT_FALSE(stage.field()->frame().composition);
    stage.vertical.jumpTo(0);
    stage.settle();
    EXPECT_TRUE(stage.field()->frame().composition);
}

TEST(EditorComposition, CancelLeavesNothingAndEndingItFromTheEditorKeepsIt)
{
    EditorStage stage(kComposeText);
    stage.controller->setSelection(at(1));
    stage.settle();
    sendPreedit(stage, QStringLiteral("QQ"));
    // An empty update while composing: the input method dropped it.
    sendCommit(stage, QString());
    EXPECT_FALSE(stage.controller->hasComposition());
    EXPECT_EQ(stage.text(), kComposeText);
    EXPECT_FALSE(stage.undo.canUndo());

    // A click elsewhere keeps what was composed and lands where it was aimed in the text.
    sendPreedit(stage, QStringLiteral("QQ"));
    stage.click(stage.pointAt(6));
    EXPECT_FALSE(stage.controller->hasComposition());
    EXPECT_EQ(stage.text(), QStringLiteral("aQQbc\n\nxyz"));
    EXPECT_EQ(stage.selection(), at(8));

    // So does losing focus.
    sendPreedit(stage, QStringLiteral("ww"));
    stage.field()->clearFocus();
    stage.settle();
    EXPECT_FALSE(stage.controller->hasComposition());
    EXPECT_EQ(stage.text(), QStringLiteral("aQQbc\n\nxwwyz"));
}

TEST(EditorComposition, TheInputMethodReadsTheTextAroundTheCaretAndEditsIt)
{
    EditorStage stage(QStringLiteral("one\ntwo 😀x\nthree"));
    stage.controller->setSelection({8, 10}); // "two |😀x|"
    stage.settle();
    CodeField* f = stage.field();
    EXPECT_TRUE(query(f, Qt::ImEnabled).toBool());
    EXPECT_EQ(query(f, Qt::ImSurroundingText).toString(), QStringLiteral("one\ntwo 😀x\nthree"));
    // Positions in UTF-16 units: the emoji is two.
    EXPECT_EQ(query(f, Qt::ImAnchorPosition).toInt(), 8);
    EXPECT_EQ(query(f, Qt::ImCursorPosition).toInt(), 11);
    EXPECT_EQ(query(f, Qt::ImCurrentSelection).toString(), QStringLiteral("😀x"));

    // A commit over the selection, then one that deletes the two units before the caret.
    sendCommit(stage, QStringLiteral("ab"));
    EXPECT_EQ(stage.text(), QStringLiteral("one\ntwo ab\nthree"));
    sendCommit(stage, QString(), -2, 2);
    EXPECT_EQ(stage.text(), QStringLiteral("one\ntwo \nthree"));
    EXPECT_EQ(stage.selection(), at(8));

    // A selection the input method sets, in the units of the text it read.
    QInputMethodEvent select(QString(), {{QInputMethodEvent::Selection, 4, 3, QVariant()}});
    QApplication::sendEvent(f, &select);
    stage.settle();
    EXPECT_EQ(stage.selection(), (TextSelection{4, 7}));

    // Read-only: the input method is off and its updates change nothing.
    stage.editor->setReadOnly(true);
    stage.settle();
    EXPECT_FALSE(query(f, Qt::ImEnabled).toBool());
    sendCommit(stage, QStringLiteral("zz"));
    sendPreedit(stage, QStringLiteral("zz"));
    EXPECT_EQ(stage.text(), QStringLiteral("one\ntwo \nthree"));
    EXPECT_FALSE(stage.controller->hasComposition());
}

} // namespace
} // namespace kolven::edrovin::test
