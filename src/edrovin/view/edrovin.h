#pragma once

#include "edrovin/change_notifier.h"
#include "edrovin/completion_types.h"
#include "edrovin/editor_types.h"
#include "edrovin/view/code_field_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace kolven::edrovin {

class CodeField;
class EdrovinController;
class EdrovinScrollController;
class EdrovinScrollbar;
class FindController;
class UndoRedoController;

// What the page's context menu needs: where it was asked for, the current selection and length
// (read when asked, so an open menu sees the current values), the visible selection's rectangle
// and the four actions.
struct EdrovinContextMenuRequest {
    QPointF globalPosition;
    std::function<TextSelection()> selection;
    std::function<std::int64_t()> length;
    std::function<std::optional<QRectF>()> visibleSelectionRect;
    bool readOnly = false;
    std::function<void()> copy;
    std::function<void()> cut;
    std::function<void()> paste;
    std::function<void()> selectAll;

    [[nodiscard]] bool hasSelection() const
    {
        const TextSelection s = selection();
        return s.start() != s.end();
    }
    [[nodiscard]] bool isAllSelected() const
    {
        const TextSelection s = selection();
        return s.start() == 0 && s.end() == length();
    }
    [[nodiscard]] std::optional<QRectF> selectionRect() const { return visibleSelectionRect(); }
};

// The completion popup's input: the list, the highlighted entry, how to accept one (the
// highlighted one without an index) and the caret rectangle in the editor's coordinates.
struct EdrovinSuggestionDetails {
    std::vector<EdrovinSuggestion> suggestions;
    int highlighted = 0;
    std::function<void(std::optional<int>)> accept;
    QRectF caretRect;
};

// The code editor as one widget: the find panel's place above the text, the text area with its
// gutter, a vertical scroll bar, and the keyboard and input method. It shows one controller at a
// time and is the view that controller attaches to. The owner keeps the controller, the find
// controller, the undo controller and the vertical scroll controller; the editor never disposes
// them. The look comes from the kit: the highlight theme follows the scheme unless one is given.
// UI thread only.
class Edrovin final : public vantor_ui::KitWidget, public EdrovinView {
    Q_OBJECT
public:
    static constexpr double kPageScroll = 650;

    Edrovin(EdrovinController& controller, FindController& find, UndoRedoController& undo,
            EdrovinScrollController& vertical, QWidget* parent = nullptr);
    ~Edrovin() override;

    // Shows another controller (with its find and undo controllers): the old one is detached.
    void setController(EdrovinController& controller, FindController& find, UndoRedoController& undo);
    void setUndoController(UndoRedoController& undo);
    [[nodiscard]] EdrovinController& controller() const { return *m_controller; }
    [[nodiscard]] FindController& findController() const { return *m_find; }

    // --- settings ---
    // None: Atom One in the kit scheme's brightness, with its text on its surface.
    void setEditorTheme(std::optional<HighlightTheme> theme);
    void setLanguage(SyntaxLanguage language);
    // None: the monospaced family at 14 logical pixels.
    void setTextStyle(std::optional<EditorTextStyle> style);
    void setInnerPadding(const QMarginsF& padding);
    // None: the kit's selection colour and the scheme's primary caret.
    void setSelectionStyle(std::optional<CodeSelectionStyle> style);
    void setReadOnly(bool readOnly);
    void setLineWrap(bool wrap);
    void setLineNumberStyle(std::optional<EditorTextStyle> style);
    void setInsertSpaces(bool spaces);
    void setTabSize(int size);
    // The font size of the code, keeping the rest of the text style.
    void setFontSize(double size);
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    [[nodiscard]] bool lineWrap() const { return m_wrap; }

    // --- the page's pieces ---
    // Shown above the text while the find controller is active; the editor takes ownership.
    void setFindPanel(QWidget* panel);
    // Replaces the built-in vertical scroll bar (the editor takes ownership; null hides it).
    void setVerticalScrollbar(QWidget* bar);
    // The built-in vertical scroll bar; none once replaced.
    [[nodiscard]] EdrovinScrollbar* scrollbar() const;
    std::function<void(const EdrovinContextMenuRequest&)> onContextMenu;
    // Called when the completion list, its highlighted entry or the caret's place change; none
    // while there is nothing to show (no list, an empty one, or the caret out of view).
    std::function<void(const std::optional<EdrovinSuggestionDetails>&)> onSuggestions;

    // --- what the page and the controller ask ---
    [[nodiscard]] CodeField* codeField() const { return m_field; }
    [[nodiscard]] ValueNotifier<std::int64_t>& scrollbarLineNumber() { return m_lineNumber; }
    [[nodiscard]] EdrovinScrollController& verticalScroll() const { return *m_vertical; }
    [[nodiscard]] EdrovinScrollController& horizontalScroll() const { return *m_horizontal; }
    [[nodiscard]] std::optional<QRectF> caretRect() const { return m_caretRect; }
    [[nodiscard]] std::optional<std::int64_t> textOffsetAt(QPointF content) const;
    [[nodiscard]] std::optional<QPointF> caretOffset() const;

    // EdrovinView
    [[nodiscard]] bool hasFocus() const override;
    void scrollToLine(std::int64_t line) override;
    void resetInputConnection() override;

    // The key handling of the editor (public for the page's tests of shortcuts).
    bool handleKey(QKeyEvent* event);
    [[nodiscard]] bool wantsKey(QKeyEvent* event) const;

protected:
    void scopeChanged(const QByteArray& key) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    void detach();
    void makeField();
    void applyStyle();
    [[nodiscard]] CodeFieldStyle currentStyle();
    void runCommand(int command);
    bool suggestionKey(QKeyEvent* event);
    bool editingKey(QKeyEvent* event);
    void pageScroll(double delta);
    void onFocusChanged(bool focused);
    void onFindChanged();
    void updateLineNumber();
    void publishSuggestions();
    void placeChildren();
    void openContextMenu(QPointF local);

    EdrovinController* m_controller;
    FindController* m_find;
    UndoRedoController* m_undo;
    QPointer<EdrovinScrollController> m_vertical;
    EdrovinScrollController* m_horizontal;
    CodeField* m_field = nullptr;
    QWidget* m_findPanel = nullptr;
    QWidget* m_scrollbar = nullptr;
    ValueNotifier<std::int64_t> m_lineNumber;
    std::optional<QRectF> m_caretRect;

    std::optional<HighlightTheme> m_theme;
    SyntaxLanguage m_language;
    std::optional<EditorTextStyle> m_textStyle;
    QMarginsF m_padding{6, 8, 16, 8};
    std::optional<CodeSelectionStyle> m_selectionStyle;
    std::optional<EditorTextStyle> m_lineNumberStyle;
    bool m_readOnly = false;
    bool m_wrap = false;
    bool m_insertSpaces = true;
    int m_tabSize = 2;
};

} // namespace kolven::edrovin
