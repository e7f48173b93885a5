/*
 * Checks the editor controller together with its undo history, view and native text storage. Typed
 * characters first collect in a buffer for the current line and reach the native text later, so
 * queries have to combine both. The tests compare counts of native reads and writes taken before
 * and after a step to show when the storage is really used. They also cover clamping, folding,
 * export of large texts and what remains after dispose().
 */
#include "edrovin/editor_errors.h"
#include "editor_test_support.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::blockOn;
using kolven::runtime::Millis;

namespace {

// Records the lines it is asked to scroll to, so a test can tell a request that reached the view
// from one rejected earlier.
class FakeView final : public EdrovinView {
public:
    bool focused = true;
    std::vector<std::int64_t> scrolled;
    bool hasFocus() const override { return focused; }
    void scrollToLine(std::int64_t line) override { scrolled.push_back(line); }
    void resetInputConnection() override { }
};

using ControllerTest = EditorFixture;

TEST_F(ControllerTest, LoadOfShortTextReusesItsText)
{
    controller->load(blockOn(EdrovinDocument::fromText(QStringLiteral("one\r\ntwo"))));
    // Taken after the load, so that only the reads caused by text() are compared.
    const int reads = natives.calls->reads;
    EXPECT_EQ(text(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(natives.calls->reads, reads);
    // The CRLF became a single LF, so the length is 3 + 1 + 3 = 7 and the caret stands at the end.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(7));
    EXPECT_FALSE(controller->isModified());
    const EdrovinChange change = controller->takeChange();
    EXPECT_TRUE(change.documentReplaced);
    // The caret position set by a load is reported as part of the replacement, not as a separate
    // selection change.
    EXPECT_FALSE(change.selectionChanged);
}

TEST_F(ControllerTest, ModifiedFollowsTheTextNotTheVersion)
{
    load(QStringLiteral("abc"));
    const std::int64_t version = controller->editVersion();
    caret(1);
    type(QStringLiteral("x"));
    EXPECT_TRUE(controller->isModified());
    controller->backspace();
    // Typing and deleting each raise the version, so it differs from the loaded one although the
    // text is "abc" again; isModified() must not be derived from it.
    EXPECT_EQ(controller->editVersion(), version + 2);
    EXPECT_FALSE(controller->isModified());

    // Same length, different text.
    controller->replaceRange(0, 1, QStringLiteral("z"));
    EXPECT_TRUE(controller->isModified());
    // Undo back to the saved text reports not modified again.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("abc"));
    EXPECT_FALSE(controller->isModified());
    ASSERT_TRUE(undo.redo());
    EXPECT_TRUE(controller->isModified());
}

TEST_F(ControllerTest, SelectionIsClampedAndEqualSelectionIsQuiet)
{
    load(QStringLiteral("hello"));
    int notified = 0;
    // Serves as the context object of the connection. It is destroyed before notified, so the
    // lambda cannot run once the counter is gone.
    QObject listener;
    QObject::connect(controller.get(), &EdrovinController::changed, &listener, [&] { ++notified; });
    select(-5, 99);
    EXPECT_EQ(controller->selection().base, 0);
    EXPECT_EQ(controller->selection().extent, 5);
    EXPECT_EQ(notified, 1);

    caret(2);
    type(QStringLiteral("y"));
    ASSERT_TRUE(controller->isBufferDirty());
    notified = 0;
    // Setting an equal selection must neither notify nor write out the buffered line.
    controller->setSelection(controller->selection());
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(controller->isBufferDirty());
}

TEST_F(ControllerTest, PositionsSeeTheGrownBufferedLine)
{
    load(QStringLiteral("ab\ncd\nef"));
    caret(4); // inside "cd"
    type(QStringLiteral("x"));
    type(QStringLiteral("y"));
    type(QStringLiteral("z"));
    // The positions below only test the combination of buffer and stored text while the typed line
    // is still unwritten; the clock is not advanced, so no timed flush interferes.
    ASSERT_TRUE(controller->isBufferDirty());
    EXPECT_EQ(controller->getLineStartOffset(2), 6 + 3);
    EXPECT_EQ(controller->getLineAtOffset(7), 1);
    EXPECT_EQ(controller->getLineAtOffset(9), 2);
    EXPECT_EQ(controller->getLineText(1), QStringLiteral("cxyzd"));
    EXPECT_EQ(controller->getLinesRange(0, 3), (QStringList{"ab", "cxyzd", "ef"}));
    EXPECT_EQ(controller->length(), 11);
    EXPECT_EQ(controller->documentSubstring(1, 10), QStringLiteral("b\ncxyzd\ne"));
    EXPECT_EQ(text(), QStringLiteral("ab\ncxyzd\nef"));
}

TEST_F(ControllerTest, ScrollToLineChecksTheViewFirstThenTheRange)
{
    load(QStringLiteral("a\nb"));
    EXPECT_THROW(controller->scrollToLine(0), EditorStateError);
    FakeView view;
    controller->attachView(&view);
    // Two lines give the valid range 0 to 1, so 2 is the first line past the end.
    EXPECT_THROW(controller->scrollToLine(2), EditorRangeError);
    EXPECT_THROW(controller->scrollToLine(-1), EditorRangeError);
    controller->scrollToLine(1);
    EXPECT_EQ(view.scrolled, (std::vector<std::int64_t>{1}));
    // The view is a local that dies before the controller, so it must be detached or the
    // controller would keep a dangling pointer.
    controller->detachView(&view);
}

TEST_F(ControllerTest, FoldedRangeHidesTheLinesAfterItsStart)
{
    // The start line of a folded range stays visible and the end line is hidden: 10 to 20 hides 11
    // up to and including 20.
    auto fold = std::make_shared<FoldRange>(FoldRange{10, 20, true, {}});
    auto open = std::make_shared<FoldRange>(FoldRange{30, 40, false, {}});
    auto far = std::make_shared<FoldRange>(FoldRange{100, 400000, true, {}});
    controller->setFoldings({{10, fold}, {30, open}, {100, far}});
    EXPECT_FALSE(controller->isLineInFoldedRegion(10));
    EXPECT_TRUE(controller->isLineInFoldedRegion(11));
    EXPECT_TRUE(controller->isLineInFoldedRegion(20));
    EXPECT_FALSE(controller->isLineInFoldedRegion(21));
    EXPECT_FALSE(controller->isLineInFoldedRegion(35));
    // The only range is 200000 lines above: still examined once.
    EXPECT_TRUE(controller->isLineInFoldedRegion(200100));
}

TEST_F(ControllerTest, DisposeDropsBufferedTypingAndSilencesListeners)
{
    load(QStringLiteral("abc"));
    caret(3);
    type(QStringLiteral("d"));
    const int writes = natives.calls->writes;
    int notified = 0;
    QObject listener;
    QObject::connect(controller.get(), &EdrovinController::changed, &listener, [&] { ++notified; });
    controller->dispose();
    // Well past the flush delay, so a flush still pending after dispose() would show up as a
    // native write.
    clock.advance(Millis(500));
    EXPECT_EQ(natives.calls->writes, writes);
    controller->notifyListeners();
    EXPECT_EQ(notified, 0);
}

TEST_F(ControllerTest, ReadTextAndBytesAroundTheLargeLimit)
{
    const QString small(131071, QLatin1Char('s'));
    load(small);
    const int reads = natives.calls->reads;
    EXPECT_EQ(blockOn(controller->readText()), small);
    EXPECT_EQ(natives.calls->reads, reads); // the loaded text, no native call

    QString large(131072, QLatin1Char('l'));
    // A character outside Latin-1 takes more than one byte in UTF-8, so an export that assumes one
    // byte per unit would not match.
    large[5] = QChar(0x05D0);
    controller->load(blockOn(EdrovinDocument::fromText(large)));
    caret(0);
    // Leaves an unwritten character in the buffer, which the export has to include.
    type(QStringLiteral("é"));
    const QString expected = QStringLiteral("é") + large;
    EXPECT_EQ(blockOn(controller->readBytes()), expected.toUtf8());
    EXPECT_FALSE(controller->isBufferDirty()); // written before the export
    EXPECT_EQ(blockOn(controller->readText()), expected);
}

TEST_F(ControllerTest, ReplaceDocumentIsOneUndoStep)
{
    load(QStringLiteral("first"));
    caret(2);
    EdrovinDocument same = blockOn(EdrovinDocument::fromText(QStringLiteral("first")));
    controller->replaceDocument(same);
    // Replacing a document with equal text leaves nothing to undo.
    EXPECT_FALSE(undo.canUndo());

    EdrovinDocument other = blockOn(EdrovinDocument::fromText(QStringLiteral("second text")));
    controller->replaceDocument(other);
    other.dispose(); // the controller keeps its own snapshot
    EXPECT_EQ(text(), QStringLiteral("second text"));
    // Unlike a load, which puts the caret at the end, the replacement keeps it at 2.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(2));
    // The second round shows that undo and redo do not use up the stored documents.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(text(), QStringLiteral("first"));
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(2));
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(text(), QStringLiteral("second text"));
    }
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(controller->isModified());
}

} // namespace
