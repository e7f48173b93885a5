#pragma once

#include "models/rule.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace vantor_ui {
class TextEditingController;
} // namespace vantor_ui

namespace kolven::ui {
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

// The rules of one custom profile: each with its target and issues; Add and a tap open the rule
// form in a form sheet of its own. UI thread only.
class CustomRulesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomRulesView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent = nullptr);

    QCoro::Task<void> addOrEdit(std::optional<models::Rule> rule = std::nullopt);
    [[nodiscard]] QWidget* rows() const { return m_rows; }

private:
    void refresh();

    reactive::ProviderContainer& m_container;
    qint64 m_profileId;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_rows = nullptr;
    runtime::LifetimeScope m_scope;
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
