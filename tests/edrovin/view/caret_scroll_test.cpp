#include "view_test_support.h"

#include <QInputMethodEvent>
#include <QWheelEvent>

namespace kolven::edrovin::test {
namespace {

// "line 0" … "line 99", one per line.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

QMarginsF padding(EditorStage& s) { return s.field()->style().innerPadding; }

TEST(EditorCaretScroll, TheCaretIsKeptInsideThePaddedViewport)
{
    EditorStage stage(numberedLines(100));
    CodeField* f = stage.field();
    const QMarginsF pad = padding(stage);

    // Below the viewport: its bottom lands on the bottom padding line.
    stage.controller->setSelection(at(stage.controller->getLineStartOffset(60)));
    stage.settle();
    QRectF caret = f->caretRect();
    EXPECT_GT(stage.vertical.offset(), 0);
    EXPECT_NEAR(caret.bottom(), f->height() - pad.bottom(), 1.0);

    // Back on the first line: the top padding shows again, the offset is 0.
    stage.controller->setSelection(at(2));
    stage.settle();
    EXPECT_EQ(stage.vertical.offset(), 0);
    EXPECT_DOUBLE_EQ(f->caretRect().top(), pad.top());

    // A caret already in view moves nothing.
    stage.controller->setSelection(at(stage.controller->getLineStartOffset(5)));
    stage.settle();
    EXPECT_EQ(stage.vertical.offset(), 0);
}

TEST(EditorCaretScroll, ALongLineScrollsSidewaysToTheCaretAndBack)
{
    const QString longLine = QString(300, QLatin1Char('x'));
    EditorStage stage(QStringLiteral("short\n") + longLine + QStringLiteral("\nend"));
    CodeField* f = stage.field();
    const QMarginsF pad = padding(stage);
    const std::int64_t lineStart = stage.controller->getLineStartOffset(1);

    // Past the right edge: 1.5 pixels right of the caret stay visible.
    stage.controller->setSelection(at(lineStart + 250));
    stage.settle();
    EXPECT_GT(stage.editor->horizontalScroll().offset(), 0);
    EXPECT_NEAR(f->caretRect().left() + CodeField::kCaretWidth, f->width() - pad.right(), 0.5);

    // At the end of the widest line the range stops the scroll: the caret stays in the padding.
    stage.controller->setSelection(at(lineStart + 300));
    stage.settle();
    EXPECT_EQ(stage.editor->horizontalScroll().offset(), stage.editor->horizontalScroll().maxExtent());
    EXPECT_LT(f->caretRect().left() + CodeField::kCaretWidth, f->width());

    // Left of the text area: the caret sits exactly at the text's left edge.
    stage.controller->setSelection(at(lineStart + 20));
    stage.settle();
    EXPECT_NEAR(f->caretRect().left(), f->gutterWidth() + pad.left(), 0.5);

    // Wrapped lines never scroll sideways.
    stage.editor->setLineWrap(true);
    stage.settle(200);
    stage.controller->setSelection(at(lineStart + 300));
    stage.settle();
    EXPECT_EQ(stage.editor->horizontalScroll().offset(), 0);
    EXPECT_LE(f->caretRect().left(), f->width() - pad.right());
}

TEST(EditorCaretScroll, ScrollingToAFoldedLineOpensTheFoldCentresItAndFlashesIt)
{
    QString text = QStringLiteral("root:\n");
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("  key%1: %1\n").arg(i);
    text += QStringLiteral("tail: 1\n");
    EditorStage stage(text);
    CodeField* f = stage.field();
    EditorFolding& folding = f->folding();
    ASSERT_TRUE(folding.toggleFold(folding.getOrComputeFoldRange(0)));
    stage.settle();
    ASSERT_TRUE(folding.isLineFolded(f->lineLayout().rows(), 50));

    stage.controller->scrollToLine(50);
    stage.settle();
    EXPECT_FALSE(folding.isLineFolded(f->lineLayout().rows(), 50));
    EXPECT_FALSE(f->flashLine());
    stage.settle(400);

    const QMarginsF pad = padding(stage);
    const double view = f->height() - pad.top() - pad.bottom();
    const double expected = f->lineLayout().lineTop(50) + f->lineHeight() / 2 - view / 2;
    EXPECT_NEAR(stage.vertical.offset(), expected, 1.0);
    EXPECT_EQ(f->flashLine(), 50);
    // The flash fades out and leaves the line.
    stage.settle(1000);
    (void)f->frame();
    EXPECT_FALSE(f->flashLine());

    // Lines outside the document are ignored.
    const double before = stage.vertical.offset();
    stage.editor->scrollToLine(-1);
    stage.editor->scrollToLine(stage.controller->lineCount());
    stage.settle(400);
    EXPECT_EQ(stage.vertical.offset(), before);
}

bool wheel(EditorStage& s, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(s.field()->width() / 2.0, s.field()->height() / 2.0);
    QWheelEvent e(at, s.field()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    e.ignore();
    QApplication::sendEvent(s.field(), &e);
    s.settle();
    return e.isAccepted();
}

TEST(EditorCaretScroll, TheWheelScrollsAndHandsOnWhatItCannotUse)
{
    EditorStage stage(QString(400, QLatin1Char('y')) + QStringLiteral("\n") + numberedLines(100));
    const double step = QApplication::wheelScrollLines() * stage.field()->lineHeight();
    stage.controller->setSelection(at(0));
    stage.settle();
    ASSERT_EQ(stage.editor->horizontalScroll().offset(), 0);

    // At the top an upward turn is the enclosing page's to use.
    EXPECT_FALSE(wheel(stage, {0, 120}));
    EXPECT_TRUE(wheel(stage, {0, -120}));
    EXPECT_NEAR(stage.vertical.offset(), step, 1.0);
    EXPECT_EQ(stage.selection(), at(0));

    // Shift turns the wheel sideways.
    EXPECT_TRUE(wheel(stage, {0, -120}, Qt::ShiftModifier));
    EXPECT_NEAR(stage.editor->horizontalScroll().offset(), step, 1.0);
    EXPECT_NEAR(stage.vertical.offset(), step, 1.0);

    // Far past the end the offset stops at its range.
    EXPECT_TRUE(wheel(stage, {0, -120 * 1000}));
    EXPECT_EQ(stage.vertical.offset(), stage.vertical.maxExtent());
}

TEST(EditorCaretScroll, TheInputMethodIsToldWhereTheCompositionAndItsCaretAre)
{
    EditorStage stage(QStringLiteral("ab\ncd"));
    stage.controller->setSelection(at(1));
    stage.settle();
    const QRectF plain = stage.field()->caretRect();
    EXPECT_DOUBLE_EQ(stage.field()->imeCursorRect().left(), plain.left());
    EXPECT_DOUBLE_EQ(stage.field()->imeComposingRect().left(), plain.left());

    // Three characters with the input method's caret after the second.
    QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, 2, 1, QVariant()}};
    QInputMethodEvent e(QStringLiteral("xyz"), attributes);
    QApplication::sendEvent(stage.field(), &e);
    stage.settle();
    (void)stage.field()->grab();

    const QFontMetricsF metrics(static_cast<QWidget*>(stage.field())->inputMethodQuery(Qt::ImFont).value<QFont>());
    const QRectF cursor = stage.field()->imeCursorRect();
    const QRectF composing = stage.field()->imeComposingRect();
    EXPECT_NEAR(cursor.left(), plain.left() + metrics.horizontalAdvance(QStringLiteral("xy")), 1.0);
    EXPECT_DOUBLE_EQ(cursor.width(), 2);
    EXPECT_NEAR(composing.left(), plain.left(), 0.5);
    EXPECT_NEAR(composing.width(), metrics.horizontalAdvance(QStringLiteral("xyz")), 1.0);
    EXPECT_EQ(static_cast<QWidget*>(stage.field())->inputMethodQuery(Qt::ImCursorRectangle).toRectF(), cursor);
    EXPECT_EQ(stage.text(), QStringLiteral("ab\ncd"));
}

} // namespace
} // namespace kolven::edrovin::test
