/*
 * Drives the controller through typed keys and direct edits, then checks when the text reaches the
 * rope and how each change is reported. Typed characters gather in a line buffer and are written
 * after 100 ms of silence, while edits that add or join lines are expected in the rope at once.
 * The tests move a manual clock and read the native call counters to tell the two paths apart.
 * Signals recorded by the fixture show the offsets of an edit, and takeChange() hands over the
 * lines touched since it was last called.
 */
#include "editor_test_support.h"
#include "support/case_names.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::Millis;

namespace {

class EditPipelineTest : public EditorFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the connections below use the controller.
        EditorFixture::SetUp();
        // The triple is start offset, characters removed, characters inserted: typing "a" at 8
        // gives {8, 0, 1}.
        QObject::connect(controller.get(), &EdrovinController::edited, &listener,
            [this](std::int64_t s, std::int64_t r, std::int64_t i) { edits.push_back({s, r, i}); });
        QObject::connect(controller.get(), &EdrovinController::changed, &listener, [this] { ++notified; });
    }
    std::vector<std::array<std::int64_t, 3>> edits;
    int notified = 0;
    QObject listener; // after what it writes to: it goes first
};

TEST_F(EditPipelineTest, TypingStaysInTheLineBufferUntilTheFlush)
{
    load(QStringLiteral("hello\nworld"));
    caret(8); // "wo|rld"
    edits.clear();
    const std::int64_t version = controller->editVersion();

    type(QStringLiteral("a"));
    // Taken after the first key, which may still read the line from the rope; later keys are
    // compared with this total, so even a read would fail the test.
    const RopeCalls afterFirst = *natives.calls;
    EXPECT_EQ(afterFirst.writes, 0);
    type(QStringLiteral("b"));
    type(QStringLiteral("c"));
    // No native call at all for the second and third keystroke.
    EXPECT_EQ(natives.calls->total(), afterFirst.total());
    EXPECT_EQ(controller->getLineText(1), QStringLiteral("woabcrld"));
    EXPECT_EQ(controller->editVersion(), version + 3);
    EXPECT_EQ(edits, (std::vector<std::array<std::int64_t, 3>>{{8, 0, 1}, {9, 0, 1}, {10, 0, 1}}));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(11));

    // The clock has stood still since the last key, so this stops 1 ms short of the 100 ms delay.
    clock.advance(Millis(99));
    EXPECT_EQ(natives.calls->writes, 0);
    (void)controller->takeChange();
    notified = 0;
    clock.advance(Millis(1));
    EXPECT_EQ(natives.calls->writes, 2); // the old line range out, the new text in
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(controller->takeChange().lineEdit, (LineEdit{0, 1, 0}));
    // The version counts edits, not flushes: writing the buffer out leaves it alone.
    EXPECT_EQ(controller->editVersion(), version + 3);
    EXPECT_EQ(text(), QStringLiteral("hello\nwoabcrld"));
}

TEST_F(EditPipelineTest, EveryKeystrokeRestartsTheFlushDelay)
{
    load(QStringLiteral("x"));
    caret(1);
    // Keys come 60 ms apart, so a delay counted from the first key would run out during the second
    // round. The loop ends 60 ms after the last key, and the 40 ms below complete the 100.
    for (int i = 0; i < 5; ++i) {
        type(QStringLiteral("y"));
        clock.advance(Millis(60));
    }
    EXPECT_EQ(natives.calls->writes, 0);
    clock.advance(Millis(40));
    EXPECT_EQ(natives.calls->writes, 2);
}

TEST_F(EditPipelineTest, CrLfPasteGoesToTheRopeAsOneLineFeed)
{
    load(QStringLiteral("0123456789"));
    // The inserted text shrinks from four characters to three, so the caret ends at 5 + 3 = 8 and
    // the requested 99 is not used.
    controller->edit(5, 5, QStringLiteral("a\r\nb"), TextSelection::collapsed(99));
    EXPECT_EQ(text(), QStringLiteral("01234a\nb56789"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(8));
    EXPECT_FALSE(controller->isBufferDirty());
    EXPECT_EQ(controller->takeChange().lineEdit, (LineEdit{1, 0, 0}));
}

TEST_F(EditPipelineTest, EditAcrossTwoLinesGoesToTheRope)
{
    load(QStringLiteral("aaa\nbbb\nccc"));
    controller->edit(5, 9, QStringLiteral("X"), TextSelection::collapsed(6));
    EXPECT_EQ(text(), QStringLiteral("aaa\nbXcc"));
    EXPECT_EQ(controller->takeChange().lineEdit, (LineEdit{0, 1, 1}));
}

struct TypingCase {
    const char* name;
    QString before;
    std::int64_t caret;
    QString typed;
    QString after;
    std::int64_t caretAfter;
    friend void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }
};

// Carets are offsets into the whole text. For "enter between braces", the caret at 5 moves over
// one break and four spaces (the line's own two plus one step of two) to 10, and the closer gets a
// line of its own at the old indent.
const TypingCase kTypingCases[] = {
    {"open paren pairs", "x", 0, "(", "()x", 1},
    {"closer steps over", "()", 1, ")", "()", 2},
    {"quote after letter alone", "ab", 2, "'", "ab'", 3},
    {"quote after space pairs", "a ", 2, "'", "a ''", 3},
    {"double quote at start pairs", "", 0, "\"", "\"\"", 1},
    {"enter between braces", "  f {}", 5, "\n", "  f {\n    \n  }", 10},
    {"enter before closer on a later line", "  f {\n\n  }", 5, "\n", "  f {\n    \n  \n\n  }", 10},
    {"enter after colon", "  key:", 6, "\n", "  key:\n    ", 11},
    {"enter after letter", "  ab", 4, "\n", "  ab\n  ", 7},
};

class EditPipelineTyping : public EditPipelineTest, public ::testing::WithParamInterface<TypingCase> { };

TEST_P(EditPipelineTyping, FollowsTheTypingRules)
{
    controller->tabSize = 2;
    controller->insertSpaces = true;
    const TypingCase& c = GetParam();
    load(c.before);
    caret(c.caret);
    type(c.typed);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(c.caretAfter));
}

INSTANTIATE_TEST_SUITE_P(EditPipelineTest, EditPipelineTyping, ::testing::ValuesIn(kTypingCases),
                         kolven::case_tables::CaseName());

TEST_F(EditPipelineTest, SteppingOverACloserRecordsNothing)
{
    load(QStringLiteral(""));
    type(QStringLiteral("("));
    // Lets the buffered pair be flushed before the undo entries are counted, so the comparison
    // covers the closer alone.
    clock.advance(Millis(1000));
    const std::size_t entries = undo.undoStack().size();
    type(QStringLiteral(")"));
    EXPECT_EQ(undo.undoStack().size(), entries);
    EXPECT_EQ(text(), QStringLiteral("()"));
}

TEST_F(EditPipelineTest, LinesEditedBetweenVersions)
{
    load(QStringLiteral("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    const std::int64_t v0 = controller->editVersion();
    EXPECT_EQ(controller->linesEditedBetween(v0, v0), std::nullopt);
    controller->replaceRange(controller->getLineStartOffset(3), controller->getLineStartOffset(3), QStringLiteral("x"));
    controller->replaceRange(controller->getLineStartOffset(10), controller->getLineStartOffset(10), QStringLiteral("y"));
    EXPECT_EQ(controller->linesEditedBetween(v0, controller->editVersion()), (LineEdit{7, 3, 7}));

    const std::int64_t first = controller->editVersion() + 1;
    for (int i = 0; i < 300; ++i)
        controller->replaceRange(0, 0, QStringLiteral("z"));
    // The record of past edits is bounded: a range reaching back over 299 of them gets no answer,
    // while the last ten are still known.
    EXPECT_EQ(controller->linesEditedBetween(first, controller->editVersion()), std::nullopt);
    EXPECT_TRUE(controller->linesEditedBetween(controller->editVersion() - 10, controller->editVersion()).has_value());
}

TEST_F(EditPipelineTest, LineEditsMergeIntoThePendingChange)
{
    load(QStringLiteral("a\nb\nc\nd"));
    controller->replaceRange(2, 3, QStringLiteral("B\nB2")); // line 1 becomes two lines
    controller->replaceRange(controller->getLineStartOffset(4), controller->length(), QStringLiteral("D"));
    EXPECT_EQ(controller->takeChange().lineEdit, (LineEdit{3, 1, 2}));
    EXPECT_EQ(text(), QStringLiteral("a\nB\nB2\nc\nD"));
}

TEST_F(EditPipelineTest, SurrogatePairsInTheBuffer)
{
    load(QStringLiteral("a\U0001F600b"));
    caret(2); // after the emoji
    type(QStringLiteral("x"));
    EXPECT_EQ(controller->getLineText(0), QStringLiteral("a\U0001F600xb"));
    // The first call removes "x", the second the whole emoji. Offsets count characters, so the
    // pair is one step and half of it must not stay behind.
    controller->backspace();
    controller->backspace();
    EXPECT_EQ(controller->getLineText(0), QStringLiteral("ab"));
    EXPECT_EQ(controller->length(), 2);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(1));
}

} // namespace
