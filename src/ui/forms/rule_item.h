#pragma once

#include "models/rule.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/theme/measure.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vantor_ui {
class Checkbox;
class TooltipText;
} // namespace vantor_ui

namespace kolven::ui {

class InfoMessageButton;

// The problems of a rule as one text; none for a rule that works.
using RuleIssueOf = std::function<std::optional<QString>(const models::Rule&)>;

// How a rule row reads its target: which colour, whether it is marked invalid and the text its
// information button shows.
struct RuleCheck {
    enum class Tone { success, warning, tertiary, error };
    Tone tone = Tone::tertiary;
    bool invalid = false;
    QString message;
    friend bool operator==(const RuleCheck&, const RuleCheck&) = default;
};
// Built-in targets are valid everywhere; any other target is valid only when an issueOf is
// given and finds nothing (custom profiles name their own proxies and groups).
[[nodiscard]] RuleCheck checkRule(const models::Rule& rule, bool allowMatchTarget, const RuleIssueOf& issueOf);
// The payload a row shows under the type: the rule set name, nothing for MATCH, else the content.
[[nodiscard]] QString rulePayloadText(const models::Rule& rule);
// The target a row shows: the sub-rule name of SUB-RULE, "MATCH" as "MATCH-TARGET" when allowed.
[[nodiscard]] QString ruleTargetText(const models::Rule& rule, bool allowMatchTarget);
// Every rule row's fixed extent: one body line, one subtitle line and 14.
[[nodiscard]] double ruleItemHeight(vantor_ui::Measure& measure);

// One rule in a list: the type's name with the payload under it in the monospaced face, the
// target at the end in its colour, and the selection check box. A tap toggles the selection
// while the list selects, else opens the rule. An invalid rule shows the error look and an
// information button with what is wrong. UI thread only.
class RuleItem final : public vantor_ui::DecorationListItem {
    Q_OBJECT
public:
    struct Args {
        models::Rule rule;
        bool isSelected = false;
        bool isSelecting = false;
        bool allowMatchTarget = false;
        std::function<void()> onSelect;
        std::function<void(const models::Rule&)> onPressed;
        RuleIssueOf issueOf;
    };

    explicit RuleItem(Args args, QWidget* parent = nullptr);
    ~RuleItem() override;
    // Rebinds the row (lists reuse their rows).
    void setArgs(Args args);

    [[nodiscard]] const Args& args() const { return m_args; }
    [[nodiscard]] const RuleCheck& check() const { return m_check; }
    [[nodiscard]] vantor_ui::Checkbox* checkbox() const { return m_checkbox; }
    [[nodiscard]] InfoMessageButton* infoButton() const { return m_info; }
    [[nodiscard]] vantor_ui::TooltipText* targetLabel() const { return m_target; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void rebuild();
    void fitTarget();

    Args m_args;
    RuleCheck m_check;
    // The scheme's text colour the texts were coloured with.
    std::uint32_t m_builtOnSurface = 0;
    QWidget* m_trailing = nullptr;
    QWidget* m_targetBox = nullptr;
    vantor_ui::TooltipText* m_target = nullptr;
    InfoMessageButton* m_info = nullptr;
    vantor_ui::Checkbox* m_checkbox = nullptr;
};

} // namespace kolven::ui
