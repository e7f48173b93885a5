/*
 * Runs the editing commands (clipboard, indent, word and line deletion, line moves, whole-text
 * replacement) against a loaded text and checks the text, the selection and often the undo
 * history. Clipboard commands are asynchronous, so blockOn waits for them before anything is
 * compared. The fake clipboard can be preset, read back or told to fail. A copy or cut without a
 * selection takes the whole line, and the controller remembers that text so that a later paste can
 * tell it from ordinary text.
 */
#include "editor_test_support.h"
#include "support/case_names.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::blockOn;

namespace {

using EditingCommandsTest = EditorFixture;

// The clip field is what the clipboard must hold afterwards; both carets are offsets into the
// whole text.
struct CutCase {
    const char* name;
    QString before;
    std::int64_t caret;
    QString after;
    std::int64_t caretAfter;
    QString clip;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

// The clipboard text ends in a line break even when the line had none. Cutting the last line takes
// the break before it instead, so "one\ntwo\nthree" leaves "one\ntwo" with no empty line behind,
// and the caret goes to 4, the start of the new last line.
const CutCase kCutCases[] = {
    {"middle line", "one\ntwo\nthree", 5, "one\nthree", 4, "two\n"},
    {"last line", "one\ntwo\nthree", 10, "one\ntwo", 4, "three\n"},
    {"single line", "only", 2, "", 0, "only\n"},
};

class EditingCommandsCut : public EditingCommandsTest, public ::testing::WithParamInterface<CutCase> { };

TEST_P(EditingCommandsCut, WithACaretTakesTheWholeLine)
{
    const CutCase& c = GetParam();
    load(c.before);
    caret(c.caret);
    blockOn(controller->cut());
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(c.caretAfter));
    EXPECT_EQ(clipboard.text, c.clip);
    // This remembered text is what makes the next paste a whole-line paste, so it has to equal the
    // clipboard exactly.
    EXPECT_EQ(controller->lastWholeLineClipboardText(), c.clip);
}

INSTANTIATE_TEST_SUITE_P(EditingCommandsTest, EditingCommandsCut, ::testing::ValuesIn(kCutCases),
                         kolven::case_tables::CaseName());

TEST_F(EditingCommandsTest, WholeLinePasteGoesAboveTheCaretLine)
{
    load(QStringLiteral("alpha\nbeta\ngamma"));
    caret(1);
    blockOn(controller->copy());
    EXPECT_EQ(clipboard.text, QStringLiteral("alpha\n"));
    caret(13); // "ga|mma"
    // The six characters of "alpha\n" go in at 11, the start of "gamma", and not at the caret; the
    // caret moves along from 13 to 19.
    blockOn(controller->paste());
    EXPECT_EQ(text(), QStringLiteral("alpha\nbeta\nalpha\ngamma"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(19)); // still "ga|mma"

    // Copying a selection makes the next paste an ordinary insertion.
    select(0, 2);
    blockOn(controller->copy());
    EXPECT_EQ(controller->lastWholeLineClipboardText(), std::nullopt);
    caret(8);
    // "al" goes in at 8, between "be" and "ta", and the caret ends behind it at 10.
    blockOn(controller->paste());
    EXPECT_EQ(text(), QStringLiteral("alpha\nbealta\nalpha\ngamma"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(10));

    // The same text typed elsewhere (not from a whole-line copy) is pasted at the caret.
    clipboard.text = QStringLiteral("gamma\n");
    caret(0);
    blockOn(controller->paste());
    EXPECT_TRUE(text().startsWith(QStringLiteral("gamma\nalpha")));
}

TEST_F(EditingCommandsTest, PasteNormalisesLineBreaksAndReplacesTheSelection)
{
    load(QStringLiteral("abcdef"));
    clipboard.text = QStringLiteral("1\r\n2");
    // A backward selection: the smaller end counts as the start, so "bcd" is replaced and the
    // caret lands at 1 + 3 = 4.
    select(4, 1);
    blockOn(controller->paste());
    EXPECT_EQ(text(), QStringLiteral("a1\n2ef"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(4));
    // Removing the selection and inserting the text must form one undo step, since a single undo
    // has to restore both.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("abcdef"));
}

TEST_F(EditingCommandsTest, FailingClipboardWriteLeavesTheTextAndReportsOnce)
{
    load(QStringLiteral("keep this"));
    int failures = 0;
    controller->clipboardFailureCallback = [&] { ++failures; };
    clipboard.failWrites = true;
    select(0, 4);
    // The text may be removed only once the clipboard write has succeeded; otherwise a failed cut
    // would lose it.
    blockOn(controller->cut());
    EXPECT_EQ(text(), QStringLiteral("keep this"));
    EXPECT_EQ(controller->selection(), (TextSelection{0, 4}));
    EXPECT_EQ(failures, 1);
    caret(0);
    // The same rule on the whole-line path, which starts from a caret. The count goes up by one
    // per failed cut.
    blockOn(controller->cut());
    EXPECT_EQ(text(), QStringLiteral("keep this"));
    EXPECT_EQ(failures, 2);
    // A failed cut must not leave an empty undo entry either.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(EditingCommandsTest, CutOfASelectionKeepsTheTextForUndo)
{
    load(QStringLiteral("abc def"));
    select(3, 7);
    blockOn(controller->cut());
    EXPECT_EQ(text(), QStringLiteral("abc"));
    EXPECT_EQ(clipboard.text, QStringLiteral(" def"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("abc def"));
}

TEST_F(EditingCommandsTest, ReadOnlyAllowsCopyOnly)
{
    load(QStringLiteral("locked"));
    // Set after loading, so the text is in place before edits are refused.
    controller->readOnly = true;
    // Gives the paste something to insert; with an empty clipboard it would change nothing even if
    // it were allowed.
    clipboard.text = QStringLiteral("x");
    caret(0);
    blockOn(controller->paste());
    blockOn(controller->cut());
    controller->indent();
    controller->backspace();
    controller->duplicateLine();
    EXPECT_EQ(text(), QStringLiteral("locked"));
    blockOn(controller->copy());
    // The preset "x" is gone, so the copy did reach the clipboard.
    EXPECT_EQ(clipboard.text, QStringLiteral("locked\n"));
}

TEST_F(EditingCommandsTest, IndentAcrossLines)
{
    controller->tabSize = 2;
    controller->insertSpaces = true;
    load(QStringLiteral("ab\ncd"));
    select(4, 1); // backwards, across both lines
    controller->indent();
    EXPECT_EQ(text(), QStringLiteral("  ab\n  cd"));
    // Each end moves by the spaces added before it: 1 passes one indent and becomes 3, 4 passes
    // two and becomes 8. The selection stays backward.
    EXPECT_EQ(controller->selection(), (TextSelection{8, 3}));
}

// The spaces field sets insertSpaces, and the tab size is 2 throughout.
struct UnindentCase {
    const char* name;
    QString line;
    bool spaces;
    QString after;
    friend void PrintTo(const UnindentCase& c, std::ostream* os) { *os << c.name; }
};

class EditingCommandsUnindent : public EditingCommandsTest, public ::testing::WithParamInterface<UnindentCase> { };

TEST_P(EditingCommandsUnindent, RemovesOneIndentStep)
{
    const UnindentCase& c = GetParam();
    controller->tabSize = 2;
    controller->insertSpaces = c.spaces;
    load(c.line);
    caret(c.line.size());
    controller->unindent();
    EXPECT_EQ(text(), c.after);
    // The caret starts at the end of the line and must move left by as many characters as were
    // removed.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(c.after.size()));
}

INSTANTIATE_TEST_SUITE_P(EditingCommandsTest, EditingCommandsUnindent,
                         ::testing::Values(UnindentCase{"three spaces lose two", "   x", true, " x"},
                                           UnindentCase{"one space loses one", " x", true, "x"},
                                           UnindentCase{"four spaces under a tab lose all", "    x", false, "x"},
                                           UnindentCase{"nothing to remove", "x", true, "x"}),
                         kolven::case_tables::CaseName());

TEST_F(EditingCommandsTest, WordDeletion)
{
    load(QStringLiteral("foo\n\n\n  bar baz"));
    caret(3);
    // Going forward, the blank lines and spaces before the next word go together with it: "\n\n\n
    // bar" is a single deletion.
    controller->deleteWordForward();
    EXPECT_EQ(text(), QStringLiteral("foo baz"));
    caret(7);
    // At the end of the text there is nothing ahead, so the call must leave it alone.
    controller->deleteWordForward();
    EXPECT_EQ(text(), QStringLiteral("foo baz"));

    load(QStringLiteral("x = word  "));
    // Loading leaves the caret at the end, which this deletion relies on. The two trailing spaces
    // go along with "word".
    controller->deleteWordBackward();
    EXPECT_EQ(text(), QStringLiteral("x = "));
    // A run of symbols counts as a word here: "= " goes and the space before it stays.
    controller->deleteWordBackward();
    EXPECT_EQ(text(), QStringLiteral("x "));

    load(QStringLiteral("ab\ncd"));
    caret(3);
    // At column 0 the deletion stops after the line break, so the lines join and "ab" survives.
    controller->deleteWordBackward();
    EXPECT_EQ(text(), QStringLiteral("abcd"));

    load(QStringLiteral("  indented"));
    controller->deleteToLineStart();
    EXPECT_EQ(text(), QString());
}

TEST_F(EditingCommandsTest, LineMovesAndDuplication)
{
    load(QStringLiteral("a\nbb\nccc"));
    caret(0);
    // The first line cannot go up and the last cannot go down; both calls must leave the text and
    // the undo history untouched.
    controller->moveLineUp();
    caret(controller->length());
    controller->moveLineDown();
    EXPECT_EQ(text(), QStringLiteral("a\nbb\nccc"));
    EXPECT_FALSE(undo.canUndo());

    caret(3); // "b|b"
    controller->moveLineDown();
    EXPECT_EQ(text(), QStringLiteral("a\nccc\nbb"));
    // The caret keeps its column: "bb" now starts at 6, so column 1 is 7.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(7));
    controller->moveLineUp();
    controller->moveLineUp();
    EXPECT_EQ(text(), QStringLiteral("bb\na\nccc"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(1));
    // The second upward move began from the original order, so one undo is enough to bring that
    // text back.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("a\nbb\nccc"));

    QStringList lines;
    for (int i = 0; i < 7; ++i)
        lines << QStringLiteral("line%1").arg(i);
    load(lines.join(QLatin1Char('\n')));
    caret(controller->getLineStartOffset(5) + 3);
    controller->duplicateLine();
    EXPECT_EQ(controller->getLineText(6), QStringLiteral("line5"));
    // The caret goes to the start of the copy, although it stood at column 3 of the source line.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(controller->getLineStartOffset(6)));

    load(QStringLiteral("abc"));
    select(0, 2);
    // With a selection only the selected "ab" is repeated, right behind itself, and the caret ends
    // after the copy at 4.
    controller->duplicateLine();
    EXPECT_EQ(text(), QStringLiteral("ababc"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(4));
}

TEST_F(EditingCommandsTest, ReplaceTextChangesOnlyTheDifferingSpan)
{
    load(QStringLiteral("a\U0001F600 keep tail"));
    std::vector<std::array<std::int64_t, 3>> edits;
    // Declared after the vector so that it is destroyed first, which drops the connection before
    // the vector it writes to is gone.
    QObject listener;
    QObject::connect(controller.get(), &EdrovinController::edited, &listener,
        [&](std::int64_t s, std::int64_t r, std::int64_t i) { edits.push_back({s, r, i}); });
    controller->replaceText(QStringLiteral("a\U0001F601 keep tail"));
    EXPECT_EQ(text(), QStringLiteral("a\U0001F601 keep tail"));
    // Both emoji begin with the same UTF-16 unit. The differing span still has to cover the whole
    // character, so one character is replaced at offset 1.
    EXPECT_EQ(edits, (std::vector<std::array<std::int64_t, 3>>{{1, 1, 1}}));
    // Equal text has no differing span, so no further edit is signalled.
    controller->replaceText(text());
    EXPECT_EQ(edits.size(), 1u);
}

} // namespace
