/*
 * Edits one rule through working copies of its type, target and flags, with the content held in a
 * text controller. The setters change a copy and redraw what depends on it, while issue() and
 * result() read the copies afresh on each call, so there is no cached verdict to keep in step.
 * submit() asks issue() first; a refusal turns on the error display, and an accepted rule leaves
 * through the route that holds the form. show() opens that route and waits for the rule.
 */
#include "ui/forms/rule_form.h"

#include "ui/config_rows.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/forms/issue_messages.h"
#include "ui/list_item.h"
#include "l10n/app_localizations.h"
#include "util/rule_target.h"
#include "util/snowflake.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::ui {

namespace {

const QString kMatch = QStringLiteral("MATCH");

QString payloadErrorText(models::RulePayloadError error)
{
    return customIssueMessage(models::InvalidPayloadIssue{error});
}

} // namespace

// "MATCH" joins the list before the check, so a current target of "MATCH" is not offered twice. A
// custom name stands first only while it is the current target: once another is chosen, the next
// list is built without it.
QStringList RuleForm::targetChoices(const QString& current)
{
    QStringList builtIn = util::ruleTargetNames();
    builtIn << kMatch;
    QStringList out;
    if (!builtIn.contains(current))
        out << current;
    out << builtIn;
    return out;
}

QString RuleForm::targetLabel(const QString& target)
{
    return target == kMatch ? l10n::currentAppLocalizations().matchTarget() : target;
}

// The initialisers read m_rule, not rule, which has been moved from by then; this relies on m_rule
// being declared first in the class. A new rule starts with the first offered type and the first
// built-in target, so neither list may be empty.
RuleForm::RuleForm(std::optional<models::Rule> rule, QWidget* parent)
    : KitWidget(parent)
    , m_rule(std::move(rule))
    , m_action(m_rule ? m_rule->ruleAction : models::addedRuleActions().front())
    , m_target(m_rule ? m_rule->target().value_or(QString()) : util::ruleTargetNames().front())
    , m_noResolve(m_rule && m_rule->noResolve)
    , m_src(m_rule && m_rule->src)
    , m_content(new vantor_ui::TextEditingController(m_rule ? m_rule->content.value_or(QString()) : QString(), this))
{
    setObjectName(QStringLiteral("RuleForm"));
    const auto l10n = l10n::currentAppLocalizations();
    // Turns null when the form is destroyed, so a callback that fires later does nothing.
    QPointer<RuleForm> self(this);

    m_typeRow = ListItem::optionsRow({.title = l10n.proxyType(), .grouped = true});
    auto* field = new FormRowTextField(
        {.controller = m_content,
         .hint = l10n.inputRuleContent(),
         .inputFormatters = {vantor_ui::lengthLimitingFormatter(kMaxContentLength)},
         .obscureText = false,
         .autofocus = false,
         .autocorrect = false,
         .enableSuggestions = true,
         // Checked again while typing only once a save was refused.
         .onChanged = [self](const QString&) { if (self && self->m_submitted) self->refresh(); },
         .onFieldSubmitted = [self](const QString&) { if (self) self->submit(); }});
    field->setAccessibleName(l10n.content());
    m_contentRow = new FormRow({.title = l10n.content(), .trailing = field});
    m_targetRow = ListItem::optionsRow({.title = l10n.splitStrategy(), .grouped = true});
    QWidget* basic = vantor_ui::generateSection({m_typeRow, m_contentRow, m_targetRow}, l10n.basicInfo());

    m_noResolveRow = ListItem::toggle({.title = l10n.noResolveHostname(), .grouped = true}, m_noResolve,
                                      [self](bool on) { if (self) self->setNoResolve(on); });
    m_srcRow = ListItem::toggle({.title = l10n.matchSourceIp(), .grouped = true}, m_src,
                                [self](bool on) { if (self) self->setSrc(on); });
    m_parameters = vantor_ui::generateSection({m_noResolveRow, m_srcRow}, l10n.additionalParameters());

    m_page = new FormPage({.title = m_rule ? l10n.editRule() : l10n.addRule(),
                           .onSave = [self] { if (self) self->submit(); },
                           .children = {basic, m_parameters}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // Both calls work on the rows and the page, so they come after all of these exist. The two
    // option rows have no choices until the first of them has run.
    rebuildChoices();
    refresh();
}

RuleForm::~RuleForm() = default;

QSize RuleForm::sizeHint() const
{
    return m_page->sizeHint();
}

int RuleForm::heightForWidth(int width) const
{
    return m_page->heightForWidth(width);
}

// Replaces the option buttons of both rows, since a button carries the choices and the selected
// index it was made with. Run it after each change of m_action or m_target.
void RuleForm::rebuildChoices()
{
    QPointer<RuleForm> self(this);
    const auto& actions = models::addedRuleActions();
    QStringList types;
    // Stays -1 when the edited rule has a type that is not among the offered ones.
    int typeIndex = -1;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        types << models::ruleActionValue(actions[i]);
        if (actions[i] == m_action)
            typeIndex = int(i);
    }
    auto opener = std::make_shared<std::function<void()>>();
    // The callback keeps its own copy of the list, so the index it receives fits the choices that
    // the button was made from.
    config_rows_detail::setRowTrailing(m_typeRow, ListItem::optionsButton(types, typeIndex, [self, actions](int i) {
        if (self)
            self->setRuleAction(actions[std::size_t(i)]);
    }, opener));

    const QStringList targets = targetChoices(m_target);
    QStringList labels;
    for (const QString& t : targets)
        labels << targetLabel(t);
    // Labels and targets share their indexes: picking the translated label of "MATCH" stores
    // "MATCH" itself. indexOf() finds an entry in every case, because targetChoices() includes the
    // current target.
    config_rows_detail::setRowTrailing(m_targetRow, ListItem::optionsButton(labels, int(targets.indexOf(m_target)), [self, targets](int i) {
        if (self)
            self->setRuleTarget(targets[i]);
    }, std::make_shared<std::function<void()>>()));
}

// Reports the first problem only, in the order content missing, content malformed, target missing.
// With both the content and the target empty, the user reads about the content first and about the
// target once that is filled in.
std::optional<RuleForm::Issue> RuleForm::issue() const
{
    const auto l10n = l10n::currentAppLocalizations();
    const QString text = m_content->text();
    if (text.isEmpty())
        return Issue{Field::content, l10n.contentNotEmpty()};
    // The check runs on the very rule a save would return, so the chosen type counts as well as
    // the text.
    models::Rule probe = result();
    if (const auto error = probe.payloadError())
        return Issue{Field::content, payloadErrorText(*error)};
    if (m_target.isEmpty())
        return Issue{Field::target, l10n.splitStrategyNotEmpty()};
    return std::nullopt;
}

// An edited rule starts as a copy of the original, so fields without a control here survive the
// edit. A new one carries the id -1 until submit() gives it a real one.
models::Rule RuleForm::result() const
{
    models::Rule rule;
    if (m_rule) {
        rule = *m_rule;
    } else {
        rule = models::Rule::init();
        rule.id = -1;
        rule.noResolve = false;
        rule.src = false;
    }
    rule.ruleAction = m_action;
    rule.content = m_content->text();
    rule.ruleTarget = m_target;
    rule.noResolve = m_noResolve;
    rule.src = m_src;
    return rule;
}

// Until a save has been refused, current is empty and this clears the error. A missing target
// shows in the page's error text but leaves the content row unmarked. Hiding the parameters does
// not reset them: a flag switched on is still on when the user returns to a type that has them.
void RuleForm::refresh()
{
    const auto current = m_submitted ? issue() : std::nullopt;
    m_page->setError(current ? std::optional<QString>(current->text) : std::nullopt);
    m_contentRow->setInvalid(current && current->field == Field::content);
    m_parameters->setVisible(models::hasParams(m_action));
}

void RuleForm::setRuleAction(models::RuleAction action)
{
    m_action = action;
    rebuildChoices();
    refresh();
}

void RuleForm::setRuleTarget(const QString& target)
{
    m_target = target;
    rebuildChoices();
    refresh();
}

// Writing the value back to the row keeps the switch right when the setter is called from code and
// not by a tap.
void RuleForm::setNoResolve(bool on)
{
    m_noResolve = on;
    config_rows_detail::setRowSwitch(m_noResolveRow, on);
}

void RuleForm::setSrc(bool on)
{
    m_src = on;
    config_rows_detail::setRowSwitch(m_srcRow, on);
}

void RuleForm::submit()
{
    // Asks issue() directly, because refresh() stays silent until m_submitted is set.
    if (issue()) {
        m_submitted = true;
        refresh();
        return;
    }
    models::Rule rule = result();
    // Only a new rule gets an id here; an edited one keeps its own, so the caller can tell which
    // rule was changed.
    if (!m_rule)
        rule.id = util::snowflake().id();
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (route && route->navigator())
        route->navigator()->popRoute(route, std::any(rule));
}

QCoro::Task<std::optional<models::Rule>> RuleForm::show(QWidget* context, std::optional<models::Rule> rule)
{
    // The type named here must be the one that submit() puts into the std::any, a plain
    // models::Rule.
    co_return co_await vantor_ui::showFormSheet<models::Rule>(
        [rule](QWidget*) -> QWidget* { return new RuleForm(rule); }, context);
}

} // namespace kolven::ui
