#pragma once

#include "models/rule.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "util/search_query.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace vantor_ui {
class TextEditingController;
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {
struct ListEditorAddAction;
class FormPage;
class FormRow;
class Scaffold;
} // namespace kolven::ui

namespace kolven::views::custom {

// Why a rule cannot be saved: no payload where its type needs one, a malformed payload, no rule
// set for RULE-SET, or no target; none when it can.
[[nodiscard]] std::optional<QString> ruleSaveError(const models::Rule& rule);
// The types the form offers: every rule type but SUB-RULE, in the enumeration's order.
[[nodiscard]] std::vector<models::RuleAction> customRuleActions();
// The rules a quick edit text stands for, read against the rules it was opened with: an unchanged
// line keeps its rule's id, SUB-RULE lines are dropped, and the first line without a rule type or
// that could not be saved throws "Line <n>: <why>".
[[nodiscard]] std::vector<models::Rule> customRulesFromText(const QString& text, const std::vector<models::Rule>& opening,
                                                            qint64 profileId);

// The rules of one custom profile: each with its target and issues; Add and a tap open the rule
// form in a form sheet of its own. Rows are searched, selected and deleted together, copied or
// deleted from their menu, and dragged into another order in sort mode. UI thread only.
class CustomRulesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomRulesView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);
    ~CustomRulesView() override;

    QCoro::Task<void> addOrEdit(std::optional<models::Rule> rule = std::nullopt);
    [[nodiscard]] QWidget* rows() const;
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    [[nodiscard]] ui::Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] const std::vector<models::Rule>& visible() const { return m_visible; }
    [[nodiscard]] const QSet<qint64>& selection() const { return m_selection; }

    void search(const QString& text);
    void toggleSelected(qint64 id);
    void selectAll();
    void reorder(int from, int to);
    void duplicate(const QSet<qint64>& ids);
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> confirmDelete(models::Rule rule);
    // All rules as YAML text, replaced as a whole when the edited text is taken.
    QCoro::Task<void> quickEdit();
    // The preset sheet; the ticked presets' rules go in front of the list.
    QCoro::Task<void> quickActions();
    // The entries the bar's add button offers: Add, Quick actions and, with an editor page, Quick edit.
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> addMenuItems();
    // The entries of a rule's context menu (none while selecting).
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems(const models::Rule& rule);

private:
    class Rows;
    void refresh();
    void updateActions();
    [[nodiscard]] ui::ListEditorAddAction addAction();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    util::SearchQuery m_query;
    QSet<qint64> m_selection;
    std::vector<models::Rule> m_all;
    std::vector<models::Rule> m_visible;
    bool m_loaded = false;
    ui::Scaffold* m_scaffold = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_noResults = nullptr;
    QPointer<QWidget> m_backLayer;
    std::unique_ptr<Rows> m_rows;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// The form that adds or edits one rule of a custom profile over the edited rule (ruleProvider):
// type, payload or rule set, target and parameters; nothing is stored before Save. UI thread only.
class CustomRuleFormView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomRuleFormView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

    [[nodiscard]] ui::FormPage* page() const { return m_page; }
    [[nodiscard]] vantor_ui::TextEditingController* content() const { return m_content; }
    [[nodiscard]] models::Rule rule() const;
    void update(const std::function<void(models::Rule&)>& change);

    // Stores the rule unless ruleSaveError refuses it; true when stored (the sheet then closes).
    QCoro::Task<bool> save();
    QCoro::Task<void> remove();
    void openTypePicker();
    void openTargetPicker();
    void openRuleSetPicker();

private:
    void rebuild();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    bool m_isNew;
    vantor_ui::TextEditingController* m_content;
    ui::FormPage* m_page = nullptr;
    QVBoxLayout* m_layout = nullptr;
    runtime::LifetimeScope m_scope;
};

// Opens the rule form in a nested form sheet for rule (a new one when none).
QCoro::Task<void> showCustomRuleForm(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                     std::optional<models::Rule> rule);

} // namespace kolven::views::custom
