#pragma once

#include "edrovin/edrovin_document.h"
#include "features/editor_schema.h"
#include "models/app_setting_props.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::reactive {
class ProviderContainer;
}
namespace kolven::edrovin {
class EdrovinController;
class UndoRedoController;
} // namespace kolven::edrovin
namespace kolven::ui {
class Scaffold;
}
namespace vantor_ui {
class PopGuard;
class TextEditingController;
class TextField;
} // namespace vantor_ui

namespace kolven::views::editor {

class EditorView;

// What the page's callbacks are handed: the edited text, read when asked (not when made). Large
// texts are converted away from the UI thread. Fails once the page's editor is gone.
class EditorContent final {
public:
    explicit EditorContent(std::weak_ptr<edrovin::EdrovinController> controller) : m_controller(std::move(controller)) { }
    [[nodiscard]] QCoro::Task<QString> readText() const;
    [[nodiscard]] QCoro::Task<QByteArray> readBytes() const;

private:
    std::weak_ptr<edrovin::EdrovinController> m_controller;
};

// The editor font size in logical points.
[[nodiscard]] double editorFontPoints(models::EditorFontSize size);

// Opens a file as an editor document; a file that does not exist gives a document of ifMissing,
// every other failure propagates.
QCoro::Task<edrovin::EdrovinDocument> openEditorFile(QString path, QString ifMissing = {});

class EditorPage;
using EditorDocumentLoader = std::function<QCoro::Task<std::optional<edrovin::EdrovinDocument>>()>;
// The save action: given the page, the title field's text and the content. The page does not
// report a failure: the callback does.
using EditorSaveAction = std::function<QCoro::Task<void>(EditorPage* page, QString title, EditorContent content)>;
// The leave guard for unsaved changes: true lets the page close.
using EditorLeaveGuard = std::function<QCoro::Task<bool>(EditorPage* page, QString title, EditorContent content)>;

// The full-screen text editor: the title field in the bar, Search, Save (when there is a save
// action), and More with Undo, Redo, the font size and word wrap; the code editor below. It
// stores no document: the caller's callbacks get the live content and close the page. Ctrl+S
// saves, Ctrl+F finds, Ctrl+Alt+F finds and replaces. Leaving with unsaved changes asks the
// caller's guard. UI thread only.
class EditorPage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kTitleMaxLength = 64;

    struct Args {
        QString title;
        std::optional<QString> initialText;
        // Takes precedence over initialText; none removes the page.
        EditorDocumentLoader loadDocument;
        features::Language language = features::Language::yaml;
        features::EditorSchema schema = features::EditorSchema::config;
        bool titleEditable = false;
        // Applied once to the loaded text when the editor is ready: the page opens changed.
        std::function<QString(const QString&)> edit;
        EditorSaveAction onSave;
        EditorLeaveGuard onPop;
        // None: read-only exactly when there is no save action.
        std::optional<bool> readOnly;
    };

    // The bar's three flags; the bar is rebuilt only when they change.
    struct BarState {
        bool canRedo = false;
        bool canUndo = false;
        bool isDirty = false;
        bool operator==(const BarState&) const = default;
    };

    EditorPage(reactive::ProviderContainer& container, Args args, QWidget* parent = nullptr);
    ~EditorPage() override;

    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    [[nodiscard]] bool isDirty() const;
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] bool hasDocument() const;
    // The text is on screen: a document is shown and the editor holds it.
    [[nodiscard]] bool isLoaded() const { return hasDocument() && controller() != nullptr; }
    [[nodiscard]] const BarState& barState() const { return m_bar; }
    [[nodiscard]] QString titleText() const;
    // The whole current text (empty before a document is shown).
    [[nodiscard]] QString text() const;
    [[nodiscard]] EditorContent content() const;
    [[nodiscard]] EditorView* view() const { return m_view; }
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] vantor_ui::TextField* titleField() const { return m_titleField; }
    [[nodiscard]] edrovin::UndoRedoController& undoController() const { return *m_undo; }
    [[nodiscard]] edrovin::EdrovinController* controller() const;

    // The bar's actions (also reached by their keys).
    void save();
    void search(bool replace);
    void undo();
    void redo();
    void setFontSize(models::EditorFontSize size);
    void toggleLineWrap();
    // Puts the keys into the text (after a question over the page took them).
    void focusText();
    // Whether the page may close now (the pop guard's question).
    QCoro::Task<bool> mayLeave();
    // Opens another text (a caller's new initialText): the newest open wins.
    void openText(const QString& text);
    // The caller's callback closes the page (after a save): leaving asks nothing more.
    void close(std::any result = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void open(EditorDocumentLoader loader);
    QCoro::Task<void> runOpen(EditorDocumentLoader loader, int generation);
    void showDocument(edrovin::EdrovinDocument document);
    void handleReady();
    QCoro::Task<void> applyEdit();
    void syncBarState();
    [[nodiscard]] BarState currentBarState() const;
    void rebuildBar();
    void commitComposing();
    void followSettings();
    QCoro::Task<void> runSave();
    [[nodiscard]] bool handleShortcut(QKeyEvent* event, bool run);

    reactive::ProviderContainer& m_container;
    Args m_args;
    bool m_readOnly;
    std::unique_ptr<edrovin::UndoRedoController> m_undo;
    vantor_ui::TextEditingController* m_title;
    vantor_ui::TextField* m_titleField = nullptr;
    EditorView* m_view = nullptr;
    ui::Scaffold* m_scaffold = nullptr;
    vantor_ui::PopGuard* m_guard = nullptr;
    std::optional<edrovin::EdrovinDocument> m_shown;
    std::optional<edrovin::EdrovinDocument> m_pending;
    int m_generation = 0;
    bool m_saving = false;
    bool m_settled = false;
    bool m_ready = false;
    bool m_closing = false;
    BarState m_bar;
    models::EditorFontSize m_fontSize = models::EditorFontSize::standard;
    bool m_wrap = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::editor
