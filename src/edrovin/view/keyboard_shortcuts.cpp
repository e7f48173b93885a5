/*
 * Maps a key press to an editor command through one constant table. Each row points at a small
 * array of activators, says whether the command edits, and names the command. matchShortcut()
 * reduces the held modifiers to the four that count, then walks the rows in order and returns the
 * first exact match. It does not look at the edits flag, so refusing an edit in a read-only editor
 * is up to the caller.
 */
#include "edrovin/view/keyboard_shortcuts.h"

#include <array>

namespace kolven::edrovin {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// These arrays have static storage because the table's rows hold only spans into them. A temporary
// list in a row would leave its span dangling.
constexpr std::array<KeyActivator, 1> kDuplicate{{{Qt::Key_D, kCtrl}}};
constexpr std::array<KeyActivator, 1> kWordBackspace{{{Qt::Key_Backspace, kCtrl}}};
constexpr std::array<KeyActivator, 1> kWordDelete{{{Qt::Key_Delete, kCtrl}}};
constexpr std::array<KeyActivator, 1> kWordLeft{{{Qt::Key_Left, kCtrl}}};
constexpr std::array<KeyActivator, 1> kWordRight{{{Qt::Key_Right, kCtrl}}};
constexpr std::array<KeyActivator, 1> kDocStart{{{Qt::Key_Home, kCtrl}}};
constexpr std::array<KeyActivator, 1> kDocStartExtend{{{Qt::Key_Home, kCtrlShift}}};
constexpr std::array<KeyActivator, 1> kDocEnd{{{Qt::Key_End, kCtrl}}};
constexpr std::array<KeyActivator, 1> kDocEndExtend{{{Qt::Key_End, kCtrlShift}}};
constexpr std::array<KeyActivator, 1> kFind{{{Qt::Key_F, kCtrl}}};
constexpr std::array<KeyActivator, 1> kReplace{{{Qt::Key_H, kCtrl}}};
constexpr std::array<KeyActivator, 1> kLineUp{{{Qt::Key_Up, kAlt}}};
constexpr std::array<KeyActivator, 1> kLineDown{{{Qt::Key_Down, kAlt}}};
constexpr std::array<KeyActivator, 1> kWordLeftExtend{{{Qt::Key_Left, kCtrlShift}}};
constexpr std::array<KeyActivator, 1> kWordRightExtend{{{Qt::Key_Right, kCtrlShift}}};
constexpr std::array<KeyActivator, 1> kRightExtend{{{Qt::Key_Right, kShift}}};
constexpr std::array<KeyActivator, 1> kLeftExtend{{{Qt::Key_Left, kShift}}};
constexpr std::array<KeyActivator, 1> kUpExtend{{{Qt::Key_Up, kShift}}};
constexpr std::array<KeyActivator, 1> kDownExtend{{{Qt::Key_Down, kShift}}};
constexpr std::array<KeyActivator, 1> kHomeExtend{{{Qt::Key_Home, kShift}}};
constexpr std::array<KeyActivator, 1> kEndExtend{{{Qt::Key_End, kShift}}};
constexpr std::array<KeyActivator, 1> kHome{{{Qt::Key_Home, kNone}}};
constexpr std::array<KeyActivator, 1> kEnd{{{Qt::Key_End, kNone}}};
constexpr std::array<KeyActivator, 1> kDeleteToLineStart{{{Qt::Key_Backspace, kCtrlShift}}};
// Two activators mean either one triggers the command, not a sequence of both.
constexpr std::array<KeyActivator, 2> kCopy{{{Qt::Key_C, kCtrl}, {Qt::Key_Insert, kCtrl}}};
constexpr std::array<KeyActivator, 2> kCut{{{Qt::Key_X, kCtrl}, {Qt::Key_Delete, kShift}}};
constexpr std::array<KeyActivator, 2> kPaste{{{Qt::Key_V, kCtrl}, {Qt::Key_Insert, kShift}}};
constexpr std::array<KeyActivator, 1> kSelectAll{{{Qt::Key_A, kCtrl}}};
constexpr std::array<KeyActivator, 1> kUndo{{{Qt::Key_Z, kCtrl}}};
constexpr std::array<KeyActivator, 2> kRedo{{{Qt::Key_Z, kCtrlShift}, {Qt::Key_Y, kCtrl}}};

// The size must follow the number of rows: too small does not compile, and too large adds default
// rows with no keys, which match nothing. No key and modifier pair occurs twice at present; if one
// did, the earlier row would win.
const std::array<EditorShortcut, 30> kShortcuts{{
    {kDuplicate, true, EditorCommand::duplicateLine},
    {kWordBackspace, true, EditorCommand::deleteWordBackward},
    {kWordDelete, true, EditorCommand::deleteWordForward},
    {kWordLeft, false, EditorCommand::wordLeft},
    {kWordRight, false, EditorCommand::wordRight},
    {kDocStart, false, EditorCommand::documentStart},
    {kDocStartExtend, false, EditorCommand::documentStartExtend},
    {kDocEnd, false, EditorCommand::documentEnd},
    {kDocEndExtend, false, EditorCommand::documentEndExtend},
    {kFind, false, EditorCommand::find},
    {kReplace, false, EditorCommand::findReplace},
    {kLineUp, true, EditorCommand::moveLineUp},
    {kLineDown, true, EditorCommand::moveLineDown},
    {kWordLeftExtend, false, EditorCommand::wordLeftExtend},
    {kWordRightExtend, false, EditorCommand::wordRightExtend},
    {kRightExtend, false, EditorCommand::rightExtend},
    {kLeftExtend, false, EditorCommand::leftExtend},
    {kUpExtend, false, EditorCommand::upExtend},
    {kDownExtend, false, EditorCommand::downExtend},
    {kHomeExtend, false, EditorCommand::lineStartExtend},
    {kEndExtend, false, EditorCommand::lineEndExtend},
    {kHome, false, EditorCommand::lineStart},
    {kEnd, false, EditorCommand::lineEnd},
    {kDeleteToLineStart, true, EditorCommand::deleteToLineStart},
    {kCopy, false, EditorCommand::copy},
    {kCut, true, EditorCommand::cut},
    {kPaste, true, EditorCommand::paste},
    {kSelectAll, false, EditorCommand::selectAll},
    {kUndo, true, EditorCommand::undo},
    {kRedo, true, EditorCommand::redo},
}};

} // namespace

std::span<const EditorShortcut> editorShortcuts()
{
    return kShortcuts;
}

Qt::KeyboardModifiers shortcutModifiers(Qt::KeyboardModifiers held)
{
    // Qt marks keys of the numeric keypad with KeypadModifier. Without this mask, Home pressed
    // there would never equal the row that asks for no modifier.
    return held & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
}

const EditorShortcut* matchShortcut(int key, Qt::KeyboardModifiers held)
{
    // Qt reports Shift+Tab as Key_Backtab with Shift still held, so only the key is changed and
    // the modifiers keep the Shift.
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    const Qt::KeyboardModifiers mods = shortcutModifiers(held);
    for (const EditorShortcut& row : kShortcuts) {
        for (const KeyActivator& k : row.keys) {
            // Equality, not a subset test: Shift+Home must reach the extending row and not the
            // plain Home row, and Ctrl+Shift+D matches nothing.
            if (k.key == key && k.modifiers == mods)
                return &row;
        }
    }
    // A null result is the normal answer for typing and for keys outside the table, such as the
    // plain arrows. A found row points into the static table, so it stays valid and is not the
    // caller's to delete.
    return nullptr;
}

} // namespace kolven::edrovin
