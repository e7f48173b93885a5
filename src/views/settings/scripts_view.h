#pragma once

#include "l10n/app_localizations.h"
#include "models/managed_resources.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
class FadeBox;
class NullStatusSwitcher;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {
class Scaffold;
} // namespace kolven::ui

namespace kolven::providers {
class ScriptsAction;
} // namespace kolven::providers

namespace kolven::views::editor {
class EditorContent;
class EditorPage;
} // namespace kolven::views::editor

namespace kolven::views::settings {

inline constexpr int kScriptNameMaxLength = 64;
// What a new script starts from: main hands the configuration back unchanged.
inline constexpr const char* kScriptTemplate = "const main = (config) => {\n  return config;\n}";

// What the name dialog says of a text: empty, or the label of another script; none when fine.
[[nodiscard]] std::optional<QString> scriptNameIssue(const QString& text, const std::vector<models::Script>& scripts,
                                                     const std::optional<models::Script>& editing,
                                                     const l10n::AppLocalizations& l10n);
// A picked file's bytes as the script's text; bytes that are not UTF-8 throw, nothing is guessed.
[[nodiscard]] QString scriptFileText(const QByteArray& bytes, const QString& name);
// The label an import takes: the file name's stem, unique among the scripts.
[[nodiscard]] QString scriptImportLabel(const std::vector<models::Script>& scripts, const QString& fileName,
                                        const l10n::AppLocalizations& l10n);

// The end of a script row: a spinner while the script downloads, else how long ago it was
// updated; the two cross-fade. UI thread only.
class ScriptTrailing final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ScriptTrailing(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~ScriptTrailing() override;
    // Follows the updating flag of this script (rows are reused).
    void setScript(const models::Script& script);
    [[nodiscard]] bool updating() const { return m_updating; }
    [[nodiscard]] vantor_ui::FadeBox* box() const { return m_box; }
    QSize sizeHint() const override;

private:
    void present(bool animated);

    reactive::ProviderContainer& m_container;
    std::optional<models::Script> m_script;
    reactive::Subscription m_sub;
    bool m_updating = false;
    vantor_ui::FadeBox* m_box = nullptr;
};

// "Script": the user scripts that rewrite a profile in script mode. A script is written in the
// editor page from a template, or imported from a file or an address; rows open the editor,
// their menu edits, re-points, syncs or deletes them, and the sort mode reorders them. The list
// follows the stored scripts; every change goes through the scripts action, which re-applies
// the current profile when it uses the script. UI thread only.
class ScriptsView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit ScriptsView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~ScriptsView() override;

    [[nodiscard]] std::vector<models::Script> scripts() const;
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    // Loading, the empty state or the list.
    [[nodiscard]] vantor_ui::NullStatusSwitcher* body() const { return m_switcher; }

    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> addMenuItems();
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems(const models::Script& script);
    void openAddMenu();

    QCoro::Task<void> toEditor(std::optional<models::Script> script);
    QCoro::Task<void> editorSave(editor::EditorPage* page, QString title, editor::EditorContent content,
                                 std::optional<models::Script> script);
    QCoro::Task<bool> editorPop(editor::EditorPage* page, QString title, editor::EditorContent content,
                                std::optional<models::Script> script);
    QCoro::Task<std::optional<QString>> showNameDialog(std::optional<models::Script> script);
    QCoro::Task<void> importFromFile();
    QCoro::Task<void> importFromUrl();
    QCoro::Task<void> importText(QString text, QString fileName, std::optional<QString> url);
    QCoro::Task<void> update(models::Script script);
    QCoro::Task<void> editUrl(models::Script script);
    QCoro::Task<void> deleteScript(models::Script script);
    void reorder(int from, int to);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    class Rows;
    void refresh();
    [[nodiscard]] bool shown() const;
    [[nodiscard]] bool isUpdating(const models::Script& script) const;

    reactive::ProviderContainer& m_container;
    // Read once: the screen's operations all go through this one.
    const std::shared_ptr<providers::ScriptsAction> m_scriptsAction;
    std::vector<models::Script> m_scripts;
    ui::Scaffold* m_scaffold = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    vantor_ui::NullStatusSwitcher* m_switcher = nullptr;
    std::unique_ptr<Rows> m_rows;
    runtime::LifetimeScope m_scope; // last: it goes first
};

void openScripts(QWidget* context, reactive::ProviderContainer& container);

} // namespace kolven::views::settings
