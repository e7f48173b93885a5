/*
 * Sends key events to the editor and checks what they do to the text, selection, clipboard, find
 * panel and scroll offset. A table gives each shortcut a starting selection and an expected
 * result; one test runs its rows, and another compares it with editorShortcuts(), so a shortcut
 * key added without a row fails. For keys the editor may or may not take, overrides() tells
 * whether it claims the key ahead of window shortcuts, and key() whether it handled the press. The
 * remaining tests cover read-only mode, plain editing keys, focus, and keys left to the window or
 * the input method.
 */
#include "view_test_support.h"

#include "edrovin/editor_test_support.h"
#include "edrovin/view/keyboard_shortcuts.h"
#include "support/case_names.h"

#include <QLineEdit>

#include <set>

namespace kolven::edrovin::test {
namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// "alpha beta" 0..10, "gamma delta" 11..22, "epsilon" 23..30; the caret in "gamma |delta".
const QString kKeysText = QStringLiteral("alpha beta\ngamma delta\nepsilon");
constexpr std::int64_t kCaret = 17;

// One row of the table. A selection is written anchor first, then the moving end, so {17, 0}
// reaches backwards from the caret. text is the whole document expected after the key, also for
// commands that only move. An empty prepare or check is skipped.
struct ShortcutCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    TextSelection before;
    QString text;
    TextSelection after;
    // Runs before the key (an edit to undo, a clipboard to paste).
    std::function<void(EditorStage&, FakeClipboard&)> prepare = {};
    // Checked after the key.
    std::function<void(EditorStage&, FakeClipboard&)> check = {};
    friend void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }
};


// Types at the caret the test has already set, which turns the document into kTyped with the caret
// at 18. The wait lets the edit finish before the next key.
void typeX(EditorStage& s, FakeClipboard&)
{
    s.type(QStringLiteral("x"));
    s.settle(200);
}

// Leaves one undone edit behind, so a redo key has something to bring back.
void typeXThenUndo(EditorStage& s, FakeClipboard& c)
{
    typeX(s, c);
    s.key(Qt::Key_Z, kCtrl);
}

// Two characters, so a paste at 17 leaves the caret at 19.
void clipboardHolds(EditorStage&, FakeClipboard& c) { c.text = QStringLiteral("XY"); }

const QString kTyped = QStringLiteral("alpha beta\ngamma xdelta\nepsilon");
const QString kCutGamma = QStringLiteral("alpha beta\n delta\nepsilon");
const QString kPasted = QStringLiteral("alpha beta\ngamma XYdelta\nepsilon");

// Builds a new list on each call. Both the parameterized suite and the coverage test below use it,
// so they cannot drift apart.
std::vector<ShortcutCase> shortcutCases()
{
    // The inner lambda keeps only the pointer, so callers have to pass string literals or
    // something else that outlives the tests.
    const auto clipboardIs = [](const char* expected) {
        return [expected](EditorStage&, FakeClipboard& c) { EXPECT_EQ(c.text, QString::fromUtf8(expected)); };
    };
    // The flag is captured by value because the returned check runs long after findShown has
    // returned.
    const auto findShown = [](bool replace) {
        return [replace](EditorStage& s, FakeClipboard&) {
            EXPECT_TRUE(s.find->isActive());
            EXPECT_EQ(s.find->isReplaceMode(), replace);
        };
    };
    return {
        {"duplicate line", Qt::Key_D, kCtrl, at(kCaret), QStringLiteral("alpha beta\ngamma delta\ngamma delta\nepsilon"), at(23)},
        {"delete word backward", Qt::Key_Backspace, kCtrl, at(kCaret), QStringLiteral("alpha beta\ndelta\nepsilon"), at(11)},
        {"delete word forward", Qt::Key_Delete, kCtrl, at(kCaret), QStringLiteral("alpha beta\ngamma \nepsilon"), at(kCaret)},
        {"word left", Qt::Key_Left, kCtrl, at(kCaret), kKeysText, at(11)},
        {"word right", Qt::Key_Right, kCtrl, at(kCaret), kKeysText, at(22)},
        {"document start", Qt::Key_Home, kCtrl, at(kCaret), kKeysText, at(0)},
        {"document start extending", Qt::Key_Home, kCtrlShift, at(kCaret), kKeysText, {kCaret, 0}},
        {"document end", Qt::Key_End, kCtrl, at(kCaret), kKeysText, at(30)},
        {"document end extending", Qt::Key_End, kCtrlShift, at(kCaret), kKeysText, {kCaret, 30}},
        {"find", Qt::Key_F, kCtrl, at(kCaret), kKeysText, at(kCaret), {}, findShown(false)},
        {"find and replace", Qt::Key_H, kCtrl, at(kCaret), kKeysText, at(kCaret), {}, findShown(true)},
        {"move line up", Qt::Key_Up, kAlt, at(kCaret), QStringLiteral("gamma delta\nalpha beta\nepsilon"), at(6)},
        {"move line down", Qt::Key_Down, kAlt, at(kCaret), QStringLiteral("alpha beta\nepsilon\ngamma delta"), at(25)},
        {"word left extending", Qt::Key_Left, kCtrlShift, at(kCaret), kKeysText, {kCaret, 11}},
        {"word right extending", Qt::Key_Right, kCtrlShift, at(kCaret), kKeysText, {kCaret, 22}},
        {"right extending", Qt::Key_Right, kShift, at(kCaret), kKeysText, {kCaret, 18}},
        {"left extending", Qt::Key_Left, kShift, at(kCaret), kKeysText, {kCaret, 16}},
        {"up extending", Qt::Key_Up, kShift, at(kCaret), kKeysText, {kCaret, 6}},
        {"down extending", Qt::Key_Down, kShift, at(kCaret), kKeysText, {kCaret, 29}},
        {"line start extending", Qt::Key_Home, kShift, at(kCaret), kKeysText, {kCaret, 11}},
        {"line end extending", Qt::Key_End, kShift, at(kCaret), kKeysText, {kCaret, 22}},
        {"line start", Qt::Key_Home, Qt::NoModifier, at(kCaret), kKeysText, at(11)},
        {"line end", Qt::Key_End, Qt::NoModifier, at(kCaret), kKeysText, at(22)},
        {"delete to line start", Qt::Key_Backspace, kCtrlShift, at(kCaret), QStringLiteral("alpha beta\ndelta\nepsilon"), at(11)},
        {"copy", Qt::Key_C, kCtrl, {11, 16}, kKeysText, {11, 16}, {}, clipboardIs("gamma")},
        {"copy with Insert", Qt::Key_Insert, kCtrl, {11, 16}, kKeysText, {11, 16}, {}, clipboardIs("gamma")},
        {"cut", Qt::Key_X, kCtrl, {11, 16}, kCutGamma, at(11), {}, clipboardIs("gamma")},
        {"cut with Delete", Qt::Key_Delete, kShift, {11, 16}, kCutGamma, at(11), {}, clipboardIs("gamma")},
        {"paste", Qt::Key_V, kCtrl, at(kCaret), kPasted, at(19), clipboardHolds},
        {"paste with Insert", Qt::Key_Insert, kShift, at(kCaret), kPasted, at(19), clipboardHolds},
        {"select all", Qt::Key_A, kCtrl, at(kCaret), kKeysText, {0, 30}},
        {"undo", Qt::Key_Z, kCtrl, at(kCaret), kKeysText, at(kCaret), typeX},
        {"redo", Qt::Key_Z, kCtrlShift, at(kCaret), kTyped, at(18), typeXThenUndo},
        {"redo with Y", Qt::Key_Y, kCtrl, at(kCaret), kTyped, at(18), typeXThenUndo},
    };
}

class EditorKeyboardShortcut : public ::testing::TestWithParam<ShortcutCase> { };

TEST_P(EditorKeyboardShortcut, RunsItsCommand)
{
    const ShortcutCase& c = GetParam();
    FakeClipboard clipboard;
    EditorStage stage(kKeysText);
    stage.controller->setSelection(c.before);
    stage.settle();
    // Runs after the selection is set, because typeX types at the caret.
    if (c.prepare)
        c.prepare(stage, clipboard);
    // A window shortcut on the same keys loses them to the editor.
    EXPECT_TRUE(stage.overrides(c.key, c.modifiers));
    // A true result means the editor handled the key. It is expected even for commands that leave
    // the text alone, such as copy or find.
    EXPECT_TRUE(stage.key(c.key, c.modifiers));
    stage.settle(200);
    EXPECT_EQ(stage.text(), c.text);
    EXPECT_EQ(stage.selection(), c.after);
    if (c.check)
        c.check(stage, clipboard);
}

INSTANTIATE_TEST_SUITE_P(EditorKeyboard, EditorKeyboardShortcut, ::testing::ValuesIn(shortcutCases()),
                         kolven::case_tables::CaseName());

// The table above holds every key of every shortcut.
TEST(EditorKeyboard, EveryShortcutKeyIsInTheTable)
{
    // Modifiers are stored as plain integers so that the set can order the pairs.
    std::set<std::pair<int, int>> covered;
    for (const ShortcutCase& c : shortcutCases())
        covered.insert({c.key, c.modifiers.toInt()});
    // The check goes one way: each key the editor declares needs a row, while a row without a
    // declared shortcut is not reported here.
    for (const EditorShortcut& row : editorShortcuts()) {
        for (const KeyActivator& k : row.keys)
            EXPECT_TRUE(covered.contains({k.key, k.modifiers.toInt()})) << "key " << k.key << " untested";
    }
}

// First tries the keys of the shortcuts marked as edits, then typing and the plain editing keys,
// and last moving and copying, which have to keep working.
TEST(EditorKeyboard, ReadOnlySwallowsEditingShortcutsAndKeepsMoving)
{
    FakeClipboard clipboard;
    // Gives the paste keys something to insert, so an unchanged text shows that read-only mode
    // stopped them.
    clipboard.text = QStringLiteral("XY");
    for (const EditorShortcut& row : editorShortcuts()) {
        if (!row.edits)
            continue;
        for (const KeyActivator& k : row.keys) {
            SCOPED_TRACE(k.key);
            // Each key gets a new stage, so nothing carries over from the key before.
            EditorStage stage(kKeysText);
            stage.editor->setReadOnly(true);
            // With "gamma" selected, cut and delete have something they could remove.
            stage.controller->setSelection({11, 16});
            stage.settle();
            // The key is still reported as handled, so it does not travel on to the window even
            // though nothing is edited.
            EXPECT_TRUE(stage.key(k.key, k.modifiers));
            EXPECT_EQ(stage.text(), kKeysText);
        }
    }
    EditorStage stage(kKeysText);
    stage.editor->setReadOnly(true);
    stage.controller->setSelection(at(kCaret));
    stage.type(QStringLiteral("q\n"));
    stage.key(Qt::Key_Backspace);
    stage.key(Qt::Key_Tab);
    EXPECT_EQ(stage.text(), kKeysText);
    stage.key(Qt::Key_Right, kCtrl);
    EXPECT_EQ(stage.selection(), at(22));
    stage.key(Qt::Key_C, kCtrl);
    EXPECT_EQ(clipboard.text, QStringLiteral("gamma delta\n")); // nothing selected: the line
}

// One stage carries through the whole sequence, so each step depends on the caret left by the one
// before and the order matters.
TEST(EditorKeyboard, TypingEditingKeysAndPaging)
{
    EditorStage stage(QStringLiteral("ab\ncd"));
    stage.controller->setSelection(at(1));
    stage.type(QStringLiteral("Z\n"));
    EXPECT_EQ(stage.text(), QStringLiteral("aZ\nb\ncd"));
    // The caret is at 3, the start of "b", so Backspace removes the break and joins the lines.
    // That leaves it at 2, where Delete then removes the "b".
    stage.key(Qt::Key_Backspace);
    EXPECT_EQ(stage.text(), QStringLiteral("aZb\ncd"));
    stage.key(Qt::Key_Delete);
    EXPECT_EQ(stage.text(), QStringLiteral("aZ\ncd"));
    stage.key(Qt::Key_Down);
    EXPECT_EQ(stage.selection(), at(5));
    // With the caret at the end of the line, Tab adds its two spaces there. After Home the same
    // key adds them in front of "cd".
    stage.key(Qt::Key_Tab);
    EXPECT_EQ(stage.text(), QStringLiteral("aZ\ncd  "));
    stage.key(Qt::Key_Home);
    stage.key(Qt::Key_Tab);
    EXPECT_EQ(stage.text(), QStringLiteral("aZ\n  cd  "));
    // Qt reports Shift+Tab as Key_Backtab. It takes off the two leading spaces and leaves the
    // trailing ones.
    stage.key(Qt::Key_Backtab, kShift);
    EXPECT_EQ(stage.text(), QStringLiteral("aZ\ncd  "));
    stage.key(Qt::Key_End);
    // AltGr arrives as Control and Alt with the character: it is text.
    stage.key(Qt::Key_At, kCtrl | kAlt, QStringLiteral("@"));
    EXPECT_EQ(stage.text(), QStringLiteral("aZ\ncd  @"));

    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    // 200 lines are loaded so that there is a full page step to scroll.
    stage.load(many);
    stage.key(Qt::Key_Home, kCtrl);
    // Paging is checked from a known offset of 0, so one step down has to land exactly on
    // kPageScroll and one step up back on 0. The waits give the scrolling time to finish.
    ASSERT_EQ(stage.vertical.offset(), 0);
    stage.key(Qt::Key_PageDown);
    stage.settle(400);
    EXPECT_DOUBLE_EQ(stage.vertical.offset(), Edrovin::kPageScroll);
    stage.key(Qt::Key_PageUp);
    stage.settle(400);
    EXPECT_DOUBLE_EQ(stage.vertical.offset(), 0);
}

// Beside other controls the window's focus chain would take Tab first: the editor keeps it for
// indenting and for taking a suggestion, and keeps the focus.
TEST(EditorKeyboard, TabStaysWithTheEditorBesideOtherControls)
{
    EditorStage stage(QStringLiteral("cd"));
    // The stage's root widget is the parent and deletes the line edit, which is there to give Tab
    // somewhere else to go.
    auto* other = new QLineEdit(&stage.root);
    other->show();
    // Focus is set explicitly so that the keys start out in the editor and not in the new control.
    stage.field()->setFocus(Qt::OtherFocusReason);
    stage.controller->setSelection(at(0));
    stage.key(Qt::Key_Tab);
    EXPECT_EQ(stage.text(), QStringLiteral("  cd"));
    EXPECT_NE(QApplication::focusWidget(), other);
    // The backward direction is checked too, since Qt moves focus with both Tab and Shift+Tab.
    stage.key(Qt::Key_Backtab, kShift);
    EXPECT_EQ(stage.text(), QStringLiteral("cd"));
    EXPECT_NE(QApplication::focusWidget(), other);
}

// A key the editor should leave alone. Two suites share the type: one for keys it never binds or
// has no use for at the moment, one for keys it gives up during composition.
struct LeftKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    friend void PrintTo(const LeftKey& c, std::ostream* os) { *os << c.name; }
};

class EditorKeyboardLeftToTheWindow : public ::testing::TestWithParam<LeftKey> { };

// Both answers have to be false: the editor makes no claim before window shortcuts are tried, and
// it does not consume the key press afterwards either.
TEST_P(EditorKeyboardLeftToTheWindow, ChangesNothing)
{
    EditorStage stage(kKeysText);
    stage.controller->setSelection(at(kCaret));
    EXPECT_FALSE(stage.overrides(GetParam().key, GetParam().modifiers));
    EXPECT_FALSE(stage.key(GetParam().key, GetParam().modifiers));
    EXPECT_EQ(stage.text(), kKeysText);
    EXPECT_EQ(stage.selection(), at(kCaret));
}

INSTANTIATE_TEST_SUITE_P(EditorKeyboard, EditorKeyboardLeftToTheWindow,
                         ::testing::Values(LeftKey{"escape with nothing to close", Qt::Key_Escape, Qt::NoModifier},
                                           LeftKey{"alt shift up", Qt::Key_Up, kAlt | kShift},
                                           LeftKey{"alt shift down", Qt::Key_Down, kAlt | kShift},
                                           LeftKey{"control q", Qt::Key_Q, kCtrl},
                                           LeftKey{"f5", Qt::Key_F5, Qt::NoModifier}),
                         kolven::case_tables::CaseName());

TEST(EditorKeyboard, EscapeClosesAnOpenFindPanelAndKeypadKeysStillMove)
{
    EditorStage stage(kKeysText);
    stage.controller->setSelection(at(kCaret));
    // Escape closes the find panel once it is open, and is left alone again after.
    stage.key(Qt::Key_F, kCtrl);
    // Stops here if the panel did not open, because the Escape checks below mean nothing without
    // it.
    ASSERT_TRUE(stage.find->isActive());
    EXPECT_TRUE(stage.overrides(Qt::Key_Escape));
    EXPECT_TRUE(stage.key(Qt::Key_Escape));
    EXPECT_FALSE(stage.find->isActive());
    // The claim on Escape depends on the panel being open, so it has to be gone as soon as the
    // panel is closed.
    EXPECT_FALSE(stage.overrides(Qt::Key_Escape));
    // Num Lock or another keyboard group changes nothing.
    EXPECT_TRUE(stage.key(Qt::Key_Home, Qt::KeypadModifier | Qt::GroupSwitchModifier));
    EXPECT_EQ(stage.selection(), at(11));
}

class EditorKeyboardWhileComposing : public ::testing::TestWithParam<LeftKey> { };

// The keys in this suite normally edit, move or run a shortcut. While a preedit is open, the
// editor neither claims nor handles them.
TEST_P(EditorKeyboardWhileComposing, TheInputMethodOwnsTheKey)
{
    EditorStage stage(kKeysText);
    stage.controller->setSelection(at(kCaret));
    // Carries a preedit string but no commit, so it opens a composition without touching the
    // document.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(stage.field(), &preedit);
    stage.settle();
    // Without an open composition the editor would take these keys as usual, so the test stops
    // here if none was started.
    ASSERT_TRUE(stage.controller->hasComposition());
    EXPECT_FALSE(stage.overrides(GetParam().key, GetParam().modifiers));
    EXPECT_FALSE(stage.key(GetParam().key, GetParam().modifiers));
    // "ni" is not part of the document, so the text is the original one and the caret is still at
    // 17.
    EXPECT_EQ(stage.text(), kKeysText);
    EXPECT_EQ(stage.selection(), at(kCaret));
}

INSTANTIATE_TEST_SUITE_P(EditorKeyboard, EditorKeyboardWhileComposing,
                         ::testing::Values(LeftKey{"backspace", Qt::Key_Backspace, Qt::NoModifier},
                                           LeftKey{"left", Qt::Key_Left, Qt::NoModifier},
                                           LeftKey{"return", Qt::Key_Return, Qt::NoModifier},
                                           LeftKey{"select all", Qt::Key_A, kCtrl},
                                           LeftKey{"undo", Qt::Key_Z, kCtrl}),
                         kolven::case_tables::CaseName());

} // namespace
} // namespace kolven::edrovin::test
