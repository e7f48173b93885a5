// The editor given another controller or another undo history while it is shown: the old one
// is let go of, the new one takes the keys and records the edits.
#include "view_test_support.h"

#include <QPointer>

namespace kolven::edrovin::test {
namespace {

TEST(EditorSwap, AnotherControllerOrHistoryTakesTheKeysAndTheOldOneIsLetGo)
{
    EditorStage stage(QStringLiteral("first"));
    ASSERT_EQ(stage.controller->view(), stage.editor);
    QPointer<CodeField> before = stage.field();

    EdrovinController other;
    FindController otherFind(other);
    UndoRedoController otherUndo;
    other.load(runtime::blockOn(EdrovinDocument::fromText(QStringLiteral("second"))));
    stage.editor->setController(other, otherFind, otherUndo);
    stage.field()->setFocus(Qt::OtherFocusReason);
    stage.settle();
    EXPECT_EQ(stage.controller->view(), nullptr) << "the old controller is detached";
    EXPECT_EQ(other.view(), stage.editor);
    EXPECT_TRUE(before.isNull()) << "a fresh text area for the new document";

    other.setSelection(at(0));
    stage.type(QStringLiteral("x"));
    EXPECT_EQ(other.text(), QStringLiteral("xsecond"));
    EXPECT_EQ(stage.controller->text(), QStringLiteral("first"));
    stage.settle(600);
    EXPECT_TRUE(otherUndo.canUndo());
    EXPECT_FALSE(stage.undo.canUndo());

    // Only the history changes: the next edit is recorded in the new one.
    UndoRedoController third;
    stage.editor->setController(other, otherFind, third);
    stage.type(QStringLiteral("y"));
    stage.settle(600);
    EXPECT_TRUE(third.canUndo());
    third.undo();
    stage.settle();
    EXPECT_EQ(other.text(), QStringLiteral("xsecond"));

    // The editor lets go of these before they go.
    stage.editor->setController(*stage.controller, *stage.find, stage.undo);
    stage.settle();
    EXPECT_EQ(other.view(), nullptr);
    otherFind.dispose();
    other.dispose();
}

} // namespace
} // namespace kolven::edrovin::test
