#pragma once

#include <Qt>

#include <span>

namespace kolven::edrovin {

// What a shortcut of the editor runs.
enum class EditorCommand {
    duplicateLine,
    deleteWordBackward,
    deleteWordForward,
    wordLeft,
    wordRight,
    documentStart,
    documentStartExtend,
    documentEnd,
    documentEndExtend,
    find,
    findReplace,
    moveLineUp,
    moveLineDown,
    wordLeftExtend,
    wordRightExtend,
    rightExtend,
    leftExtend,
    upExtend,
    downExtend,
    lineStartExtend,
    lineEndExtend,
    lineStart,
    lineEnd,
    deleteToLineStart,
    copy,
    cut,
    paste,
    selectAll,
    undo,
    redo,
};

// A trigger key with the exact set of Control, Shift, Alt and Meta that must be held.
struct KeyActivator {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};

// One row of the shortcut table: the keys that trigger it, whether it changes the document
// (and so does nothing while read-only) and the command.
struct EditorShortcut {
    std::span<const KeyActivator> keys;
    bool edits = false;
    EditorCommand command = EditorCommand::copy;
};

// The editor's shortcuts in order of evaluation, with the keys and modifiers of Linux desktops:
// Control where macOS holds Command, Control with arrows for words, Control+H for replace.
[[nodiscard]] std::span<const EditorShortcut> editorShortcuts();

// The modifiers a shortcut compares: Control, Shift, Alt and Meta (keypad and group switch
// left out, so Num Lock and keyboard layouts do not matter).
[[nodiscard]] Qt::KeyboardModifiers shortcutModifiers(Qt::KeyboardModifiers held);

// The first row whose keys accept the key with those modifiers, or none. Shift+Tab arrives as
// Backtab and is matched as Tab.
[[nodiscard]] const EditorShortcut* matchShortcut(int key, Qt::KeyboardModifiers held);

} // namespace kolven::edrovin
