/*
 * Checks how edits are gathered into undo steps and replayed. Edits made through the controller
 * are recorded on the undo stack, where neighbouring ones merge by kind and by time, and groups
 * fold several into one compound step. Time comes from the fixture's clock, which the tests
 * advance by hand, so merging does not depend on how fast they run. Two tests use a bare history
 * to see what happens with no editor attached or when a replay throws, and the last one runs
 * random edits back and forth.
 */
#include "editor_test_support.h"

#include <random>

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::Millis;

namespace {

class UndoRedoTest : public EditorFixture {
protected:
    // Types each character of text with the given pause before it.
    void typeSlowly(const QString& text, int pauseMs)
    {
        // Goes by UTF-16 unit, so a character outside the basic plane would be typed as two
        // separate halves.
        for (QChar c : text) {
            clock.advance(Millis(pauseMs));
            type(QString(c));
        }
    }
    void undoAll()
    {
        // Relies on undo() returning false once nothing is left.
        while (undo.undo()) { }
    }
};

TEST_F(UndoRedoTest, TypingMergesIntoWordsAndBlanks)
{
    load(QString());
    typeSlowly(QStringLiteral("foo bar"), 100);
    // The steps are "foo", " " and "bar": a change between letters and blanks starts a new step
    // even within the time limit.
    ASSERT_EQ(undo.undoStack().size(), 3u);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("foo "));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("foo"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QString());
    EXPECT_FALSE(undo.undo());
}

TEST_F(UndoRedoTest, MergingFollowsTheClock)
{
    load(QStringLiteral("abcdefgh"));
    caret(0);
    // A pause of 600 ms is too long to merge, so x and y are two steps.
    typeSlowly(QStringLiteral("xy"), 600);
    EXPECT_EQ(undo.undoStack().size(), 2u);

    // Four Backspaces within 500 ms of each other, then four Deletes at one position.
    caret(10);
    clock.advance(Millis(1000));
    for (int i = 0; i < 4; ++i) {
        clock.advance(Millis(400));
        controller->backspace();
    }
    EXPECT_EQ(undo.undoStack().size(), 3u);
    caret(0);
    clock.advance(Millis(1000));
    for (int i = 0; i < 4; ++i) {
        // Exactly 500 ms still merges. The four Deletes remove "xyab" from "xyabcd" and leave
        // "cd".
        clock.advance(Millis(500));
        controller->deleteForward();
    }
    EXPECT_EQ(undo.undoStack().size(), 4u);
    EXPECT_EQ(text(), QStringLiteral("cd"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("xyabcd"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("xyabcdefgh"));
}

TEST_F(UndoRedoTest, LineBreaksNeverMerge)
{
    load(QString());
    type(QStringLiteral("a"));
    type(QStringLiteral("\n"));
    type(QStringLiteral("b"));
    EXPECT_EQ(undo.undoStack().size(), 3u);
}

TEST_F(UndoRedoTest, HistoryKeepsTheLastThousandSteps)
{
    load(QString());
    // Line breaks never merge, so this records 1001 steps. The oldest is dropped, and its line
    // break is the one that undoing cannot remove.
    for (int i = 0; i < 1001; ++i)
        controller->replaceRange(0, 0, QStringLiteral("\n"));
    EXPECT_TRUE(undo.canUndo());
    int undone = 0;
    while (undo.undo())
        ++undone;
    EXPECT_EQ(undone, 1000);
    EXPECT_EQ(text(), QStringLiteral("\n"));
}

TEST_F(UndoRedoTest, GroupSurvivesTrimmingOfOldEntries)
{
    load(QString());
    for (int i = 0; i < 1000; ++i)
        controller->replaceRange(0, 0, QStringLiteral("\n"));
    // The history is full here, so the five edits push out the five oldest steps while the group
    // is open. The group must still find its own first edit: 995 old steps plus one compound make
    // 996.
    CompoundOperationHandle group = undo.beginCompoundOperation();
    for (int i = 0; i < 5; ++i)
        controller->replaceRange(0, 0, QStringLiteral("\n"));
    group.end();
    ASSERT_EQ(undo.undoStack().size(), 996u);
    const auto& last = *undo.undoStack().back();
    // The cast below is valid only for a compound, so a wrong kind has to stop the test here.
    ASSERT_EQ(last.kind(), EditOperation::Kind::compound);
    EXPECT_EQ(static_cast<const CompoundOperation&>(last).operations.size(), 5u);
    EXPECT_EQ(last.toString(), QStringLiteral("Compound(5 operations)"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(controller->lineCount(), 1001);
}

TEST_F(UndoRedoTest, GroupsAndResumeFoldEditsIntoOneStep)
{
    load(QString());
    type(QStringLiteral("a"));
    // Reopens the last step as a group, so the replacement joins the typed "a" and one undo
    // removes both.
    auto resumed = undo.resumeLast();
    ASSERT_TRUE(resumed.has_value());
    controller->replaceRange(1, 1, QStringLiteral("b"));
    resumed->end();
    resumed->end(); // a second end does nothing
    EXPECT_EQ(undo.undoStack().size(), 1u);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QString());

    // An empty group leaves the barrier: the next typing starts a new step.
    type(QStringLiteral("x"));
    undo.beginCompoundOperation().end();
    type(QStringLiteral("y"));
    EXPECT_EQ(undo.undoStack().size(), 2u);
}

TEST_F(UndoRedoTest, RedoIsLostAfterANewEdit)
{
    load(QString());
    type(QStringLiteral("a"));
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(undo.canRedo());
    type(QStringLiteral("b"));
    EXPECT_FALSE(undo.redo());
    EXPECT_EQ(text(), QStringLiteral("b"));
}

TEST_F(UndoRedoTest, WithoutAnEditorUndoChangesNothing)
{
    UndoRedoController detached;
    detached.recordEdit(std::make_shared<InsertOperation>(0, QStringLiteral("a"), 1, TextSelection{}, TextSelection{}));
    // With no callback to apply the edit, undo reports false and keeps the step.
    EXPECT_FALSE(detached.undo());
    EXPECT_TRUE(detached.canUndo());
}

TEST_F(UndoRedoTest, FailingReplayDropsTheStep)
{
    UndoRedoController history;
    history.recordEdit(std::make_shared<InsertOperation>(0, QStringLiteral("a"), 1, TextSelection{}, TextSelection{}));
    // Only the address is used, as the owner passed along with the callback.
    int owner = 0;
    history.setApplyEditCallback(&owner, [](const EditOperation&) { throw std::runtime_error("boom"); }, nullptr);
    // The exception reaches the caller, the applying flag is reset, and the step is on neither
    // stack afterwards.
    EXPECT_THROW(history.undo(), std::runtime_error);
    EXPECT_FALSE(history.isApplying());
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

// Random edits of every kind, then undo to the start: the text is back byte for byte, and
// redo to the end gives the edited text again.
TEST_F(UndoRedoTest, RandomEditsUndoneRestoreTheDocument)
{
    // The mix includes a surrogate pair, a CRLF break and right-to-left text, where offsets and
    // line ends are easiest to get wrong.
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("xyz"),
                              QStringLiteral("\U0001F600"), QStringLiteral("é\r\nש"), QStringLiteral("(")};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // A fixed seed makes a failure repeatable, and the assertion messages name it.
        std::mt19937 rng(seed);
        undo.clear();
        const QString original = QStringLiteral("key: value\n  - \U0001F600 item\n\nlast");
        load(original);
        for (int step = 0; step < 120; ++step) {
            // Pauses of 0 to 699 ms fall on both sides of the 500 ms limit, so some edits may
            // merge and others not.
            clock.advance(Millis(rng() % 700));
            const std::int64_t len = controller->length();
            // The + 1 lets the position be the very end of the text.
            const std::int64_t a = len > 0 ? static_cast<std::int64_t>(rng() % (len + 1)) : 0;
            // Covers up to three units, cut at the end of the text; when a equals b, the
            // replacement is a plain insertion.
            const std::int64_t b = std::min(len, a + static_cast<std::int64_t>(rng() % 4));
            switch (rng() % 8) {
            case 0: case 1: caret(a); type(pieces[rng() % std::size(pieces)]); break;
            case 2: caret(a); controller->backspace(); break;
            case 3: caret(a); controller->deleteForward(); break;
            case 4: controller->replaceRange(a, b, pieces[rng() % std::size(pieces)]); break;
            case 5: caret(a); controller->deleteWordBackward(); break;
            case 6: select(a, b); controller->indent(); break;
            case 7: caret(a); (rng() % 2 ? controller->moveLineDown() : controller->duplicateLine()); break;
            }
        }
        const QString edited = text();
        undoAll();
        ASSERT_EQ(text().toUtf8(), original.toUtf8()) << "seed " << seed;
        // Undoing back to the loaded text must also clear the modified state.
        EXPECT_FALSE(controller->isModified());
        while (undo.redo()) { }
        ASSERT_EQ(text(), edited) << "seed " << seed;
    }
}

} // namespace
