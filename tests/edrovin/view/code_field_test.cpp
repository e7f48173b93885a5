// The text area's own rules: the gutter's width follows the digits of the line count, the
// caret is drawn only where the user can type, and wrapping keeps a usable width and waits
// for a dragged window edge to hold still.
#include "view_test_support.h"

#include <QInputMethodEvent>

#include <cmath>

namespace kolven::edrovin::test {
namespace {

QString lines(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("line %1").arg(i);
    return out.join(QLatin1Char('\n'));
}

TEST(EditorCodeField, TheGutterGrowsByOneDigitAtTheHundredthLine)
{
    EditorStage stage(lines(99));
    const double narrow = stage.field()->gutterWidth();
    stage.controller->setSelection(at(stage.controller->length()));
    stage.settle();
    stage.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\n"));
    ASSERT_EQ(stage.controller->lineCount(), 100);
    EXPECT_NEAR(stage.field()->gutterWidth() - narrow, 0.6 * stage.field()->lineNumberFontSize(), 1e-9);
    stage.key(Qt::Key_Backspace);
    EXPECT_DOUBLE_EQ(stage.field()->gutterWidth(), narrow);
}

TEST(EditorCodeField, TheCaretIsDrawnOnlyInAFocusedEditableEditorWithoutAComposition)
{
    // Spaces around the caret, and a caret colour no text has.
    EditorStage stage(QStringLiteral("al    pha\nbeta"));
    const QColor caret(255, 0, 0);
    stage.editor->setSelectionStyle(CodeSelectionStyle{.cursorColor = caret});
    stage.controller->setSelection(at(4));
    stage.settle();
    const auto caretDrawn = [&stage, caret] {
        const QRectF r = stage.field()->caretRect();
        const QImage shot = stage.grab();
        // The caret is 1.5 pixels wide: its first whole pixel column, halfway down.
        const QPoint p(static_cast<int>(std::ceil(r.left())), static_cast<int>(r.center().y()));
        return shot.pixelColor(p) == caret;
    };
    ASSERT_TRUE(stage.field()->hasFocus());
    stage.field()->resetCaretBlink();
    EXPECT_TRUE(caretDrawn()) << "focused and editable";

    // An open composition draws its own caret, after the composed text, not the plain one.
    QInputMethodEvent preedit(QStringLiteral("  "), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QApplication::sendEvent(stage.field(), &preedit);
    stage.settle();
    ASSERT_TRUE(stage.field()->frame().composition);
    EXPECT_GT(stage.field()->frame().composition->caret.left(), stage.field()->frame().caret->left() + 1);
    stage.field()->resetCaretBlink();
    EXPECT_FALSE(caretDrawn()) << "the plain caret under a composition";
    QInputMethodEvent cancel(QString(), {});
    QApplication::sendEvent(stage.field(), &cancel);
    stage.settle();

    stage.editor->setReadOnly(true);
    stage.settle();
    stage.field()->resetCaretBlink();
    EXPECT_FALSE(caretDrawn()) << "read-only";
    EXPECT_FALSE(stage.field()->caretBlinkVisible());

    stage.editor->setReadOnly(false);
    stage.controller->setSelection(at(10));
    stage.field()->clearFocus();
    stage.settle();
    EXPECT_FALSE(caretDrawn()) << "without focus";
}

TEST(EditorCodeField, NoBracketBoxesWithoutTheFocus)
{
    EditorStage stage(QStringLiteral("f(a)"));
    stage.controller->setSelection(at(4));
    stage.settle(600);
    ASSERT_EQ(stage.field()->frame().brackets.size(), 2u);
    stage.field()->clearFocus();
    stage.settle();
    EXPECT_TRUE(stage.field()->frame().brackets.empty());
}

TEST(EditorCodeField, WrappingKeepsAHundredPixelsAndWaitsForTheWidthToHoldStill)
{
    EditorStage stage(QString(400, QLatin1Char('x')));
    stage.editor->setLineWrap(true);
    stage.settle();
    const auto wrap = [&stage] { return stage.field()->lineLayout().wrapWidth().value_or(-1); };
    const double first = wrap();
    ASSERT_GT(first, 100);
    const double chrome = stage.field()->width() - first; // gutter and paddings

    // A pixel more never rewraps.
    stage.editor->resize(stage.editor->width() + 1, stage.editor->height());
    stage.settle(200);
    EXPECT_DOUBLE_EQ(wrap(), first);

    // A real change waits until the size has held for 150 ms.
    const auto hold = [&stage](int ms) {
        stage.time.advance(ms);
        QCoreApplication::processEvents();
    };
    stage.editor->resize(400, stage.editor->height());
    hold(100);
    EXPECT_DOUBLE_EQ(wrap(), first);
    hold(100);
    EXPECT_NEAR(wrap(), stage.field()->width() - chrome, 0.5);

    // Narrower than the gutter and paddings allow: still wrapped at 100.
    stage.editor->resize(static_cast<int>(chrome) + 30, stage.editor->height());
    hold(200);
    stage.settle();
    EXPECT_DOUBLE_EQ(wrap(), 100);
    EXPECT_GT(stage.field()->lineLayout().lineExtent(0), 2 * stage.field()->lineHeight());
}

} // namespace
} // namespace kolven::edrovin::test
