#pragma once

#include "models/rule.h"
#include "ui/forms/form_host.h"
#include "vantor_ui/controls/text_field.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::ui {

class FormPage;
class FormRow;

// The small form that adds or edits one rule: its type, content and target, and for the types
// with parameters "no-resolve" and "src". What is wrong shows only after the first refused save,
// then follows every keystroke. An accepted save closes the sheet with the rule. UI thread only.
class RuleForm final : public FormHost {
    Q_OBJECT
public:
    static constexpr int kMaxContentLength = 1024;
    enum class Field { content, target };
    struct Issue {
        Field field;
        QString text;
        friend bool operator==(const Issue&, const Issue&) = default;
    };

    explicit RuleForm(std::optional<models::Rule> rule = std::nullopt, QWidget* parent = nullptr);
    ~RuleForm() override;

    // The choices of the target: the current one first when it is none of the built-in names,
    // then the built-in names and "MATCH".
    [[nodiscard]] static QStringList targetChoices(const QString& current);
    // How a target choice reads: "MATCH" as "MATCH-TARGET", the others as themselves.
    [[nodiscard]] static QString targetLabel(const QString& target);

    [[nodiscard]] vantor_ui::TextEditingController* content() const { return m_content; }
    [[nodiscard]] FormRow* contentRow() const { return m_contentRow; }
    [[nodiscard]] QWidget* parameters() const { return m_parameters; }
    [[nodiscard]] models::RuleAction ruleAction() const { return m_action; }
    [[nodiscard]] const QString& ruleTarget() const { return m_target; }
    [[nodiscard]] bool submitted() const { return m_submitted; }
    [[nodiscard]] std::optional<Issue> issue() const;
    // The rule a save would close with.
    [[nodiscard]] models::Rule result() const;

    void setRuleAction(models::RuleAction action);
    void setRuleTarget(const QString& target);
    void setNoResolve(bool on);
    void setSrc(bool on);
    // Closes with the rule when nothing is wrong; otherwise shows what is.
    void submit();

    // Opens the form in a form sheet: the new or changed rule, none when the user leaves.

    static QCoro::Task<std::optional<models::Rule>> show(QWidget* context, std::optional<models::Rule> rule = std::nullopt);

private:
    void refresh();
    void rebuildChoices();

    std::optional<models::Rule> m_rule;
    models::RuleAction m_action;
    QString m_target;
    bool m_noResolve = false;
    bool m_src = false;
    bool m_submitted = false;
    vantor_ui::TextEditingController* m_content;
    QWidget* m_typeRow = nullptr;
    FormRow* m_contentRow = nullptr;
    QWidget* m_targetRow = nullptr;
    QWidget* m_parameters = nullptr;
    QWidget* m_noResolveRow = nullptr;
    QWidget* m_srcRow = nullptr;
};

} // namespace kolven::ui
