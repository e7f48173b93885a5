#pragma once

#include "edrovin/edrovin_document.h"
#include "features/editor_schema.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
struct PopupMenuItem;
} // namespace vantor_ui

namespace kolven::edrovin {
class Edrovin;
class EdrovinController;
class FindController;
class UndoRedoController;
struct EdrovinContextMenuRequest;
} // namespace kolven::edrovin

namespace kolven::views::editor {

class EditorCompletionPopup;
class FindPanel;

// Whether the editor can run (the native text library is up). Replaceable for tests; the page
// and the view ask it before they open anything.
std::function<bool()>& editorNativeReady();

// The editing surface of the editor page: owns the controller and the find controller of the
// document it shows, sets the code editor up in the kit's look with the completion source of
// the language and the kind of YAML, and gives it the find panel, the context menu and the
// completion popup. Without the native library it shows "Editor unavailable". UI thread only.
class EditorView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        features::Language language = features::Language::yaml;
        features::EditorSchema schema = features::EditorSchema::config;
        bool readOnly = false;
        edrovin::UndoRedoController* undo = nullptr;
        // Called once, after the frame in which the controller was made.
        std::function<void()> onReady;
    };

    explicit EditorView(Args args, QWidget* parent = nullptr);
    ~EditorView() override;

    // Loads the document: the first makes the controller, later ones replace its text and start
    // a fresh history. The document may be disposed after.
    void showDocument(const edrovin::EdrovinDocument& document);
    // Opens the find panel, in replace mode when asked and editable.
    void search(bool replace);
    void setFontSize(double size);
    void setLineWrap(bool wrap);
    // Input to the text is ignored meanwhile (a save runs).
    void setBlocked(bool blocked);

    [[nodiscard]] bool isReadOnly() const { return m_args.readOnly; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    // None until the first document.
    [[nodiscard]] edrovin::EdrovinController* controller() const { return m_controller.get(); }
    [[nodiscard]] std::weak_ptr<edrovin::EdrovinController> controllerRef() const { return m_controller; }
    [[nodiscard]] edrovin::FindController* findController() const { return m_find.get(); }
    [[nodiscard]] edrovin::Edrovin* editor() const { return m_editor; }
    [[nodiscard]] FindPanel* findPanel() const { return m_findPanel; }
    [[nodiscard]] EditorCompletionPopup* completionPopup() const { return m_popup; }
    [[nodiscard]] vantor_ui::Route* contextMenuRoute() const { return m_menuRoute; }
    // The scroll bar's pill: the line at the top of the view, " / " and the number of lines.
    [[nodiscard]] QString scrollbarLabel() const;
    // The context menu's entries for a request, in their order.
    [[nodiscard]] static std::vector<std::shared_ptr<const vantor_ui::PopupMenuItem>>
    contextMenuItems(const edrovin::EdrovinContextMenuRequest& request, std::function<void()> onSelectAll = {});

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void makeEditor();
    void placeChildren();
    void applyPadding();
    void showContextMenu(const edrovin::EdrovinContextMenuRequest& request);
    void closeContextMenu();
    void placePopup();
    void showClipboardWriteFailed();

    Args m_args;
    std::optional<QString> m_error;
    std::unique_ptr<edrovin::UndoRedoController> m_ownUndo;
    std::shared_ptr<edrovin::EdrovinController> m_controller;
    std::unique_ptr<edrovin::FindController> m_find;
    std::unique_ptr<edrovin::EdrovinScrollController> m_vertical;
    edrovin::Edrovin* m_editor = nullptr;
    FindPanel* m_findPanel = nullptr;
    EditorCompletionPopup* m_popup = nullptr;
    QWidget* m_status = nullptr;
    QPointer<vantor_ui::Route> m_menuRoute;
    QMetaObject::Connection m_menuConnection; // while its context menu is open
    double m_fontSize = 16;
    bool m_wrap = false;
    bool m_menuSuspended = false;
};

} // namespace kolven::views::editor
