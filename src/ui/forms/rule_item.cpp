/*
 * Shows one rule as a list row whose colours and information button follow from a verdict on its
 * target. checkRule() gives the verdict, rebuild() turns it and the current arguments into
 * widgets, and fitTarget() then shares the width between the type's name and the target. New
 * arguments, a theme change or a first show under another text colour run rebuild() again, while a
 * resize only repeats fitTarget(). The callbacks read m_args when they fire, so a reused row acts
 * for the rule it shows now.
 */
#include "ui/forms/rule_item.h"

#include "ui/forms/info_message_button.h"
#include "ui/text_style_ext.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace kolven::ui {

namespace {

const QString kMatchName = QStringLiteral("MATCH");
constexpr double kRuleTargetGap = 16;
constexpr double kRuleInfoGlyphSize = 16;

} // namespace

// A reported issue wins over everything: DIRECT with an issue is an error. Without one, "direct"
// in any letter case is a success. A custom name such as "Proxy" is tertiary when issueOf is given
// and finds nothing, but an error when no issueOf is given, as nothing then vouches for the name.
RuleCheck checkRule(const models::Rule& rule, bool allowMatchTarget, const RuleIssueOf& issueOf)
{
    const auto l10n = l10n::currentAppLocalizations();
    // Calling an empty std::function throws, so a missing issueOf counts as no issue here; the
    // later test of issueOf tells the two cases apart.
    const std::optional<QString> issue = issueOf ? issueOf(rule) : std::nullopt;
    const bool subRule = rule.ruleAction == models::RuleAction::SUB_RULE;
    // A sub-rule skips the built-in names because it points at rule.subRule, not at a policy; a
    // leftover ruleTarget of DIRECT must not make it look valid.
    if (!issue && !subRule) {
        const QString target = rule.ruleTarget.value_or(QString()).toUpper();
        if (target == QLatin1String("DIRECT") || target == QLatin1String("COMPATIBLE"))
            return {RuleCheck::Tone::success, false, {}};
        if (target == QLatin1String("REJECT") || target == QLatin1String("REJECT-DROP"))
            return {RuleCheck::Tone::warning, false, {}};
        if (target == QLatin1String("PASS") || target == QLatin1String("PASS-RULE") || target == QLatin1String("GLOBAL")
            || (allowMatchTarget && target == kMatchName))
            return {RuleCheck::Tone::tertiary, false, {}};
    }
    if (issueOf && !issue)
        return {RuleCheck::Tone::tertiary, false, {}};
    QString message;
    if (issue)
        message = *issue;
    else if (subRule)
        message = l10n.invalidSubRule(rule.subRule.value_or(QString()));
    else
        message = l10n.invalidPolicy(rule.ruleTarget.value_or(QString()));
    return {RuleCheck::Tone::error, true, message};
}

QString rulePayloadText(const models::Rule& rule)
{
    return rule.payload().value_or(QString());
}

// "match" in any letter case gets the translated label; other targets appear as they are written
// in the rule.
QString ruleTargetText(const models::Rule& rule, bool allowMatchTarget)
{
    const QString target = rule.target().value_or(QString());
    if (allowMatchTarget && target.toUpper() == kMatchName)
        return l10n::currentAppLocalizations().matchTarget();
    return target;
}

// Does not depend on the rule, so a row without a payload is as tall as the others. With a title
// line of 22 and a subtitle line of 16 it gives 22 + 16 + 14 = 52.
double ruleItemHeight(vantor_ui::Measure& measure)
{
    return measure.listTitleHeight() + measure.listSubtitleHeight() + 14;
}

// Builds the parts that last as long as the row: the trailing area, the box for the target and the
// check box. rebuild() fills them and therefore comes last.
RuleItem::RuleItem(Args args, QWidget* parent)
    : DecorationListItem(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("RuleItem"));
    m_trailing = new QWidget;
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    m_targetBox = new QWidget;
    auto* target = new QHBoxLayout(m_targetBox);
    target->setContentsMargins(0, 0, 0, 0);
    target->setSpacing(4);
    trailing->addWidget(m_targetBox);
    QPointer<RuleItem> self(this);
    // The new value is ignored. The selection belongs to the owner of the list, and the box takes
    // its state from isSelected at the next rebuild().
    m_checkbox = new vantor_ui::Checkbox(false, [self](bool) {
        if (self && self->m_args.onSelect)
            self->m_args.onSelect();
    });
    trailing->addWidget(m_checkbox);
    row()->setTrailing(m_trailing);
    rebuild();
}

RuleItem::~RuleItem()
{
    // Focus leaves while the row is whole: a focused surface asks the row's tap as it goes.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void RuleItem::setArgs(Args args)
{
    m_args = std::move(args);
    rebuild();
}

void RuleItem::rebuild()
{
    // Comes first, as the button, the target's colour and the error look below all depend on it.
    m_check = checkRule(m_args.rule, m_args.allowMatchTarget, m_args.issueOf);
    const auto scheme = this->scheme();
    // Remembered so that event() can tell whether the colours are still right when the row is
    // shown.
    m_builtOnSurface = scheme.onSurface.toArgb32();
    const vantor_ui::TextStyle base = toJetBrainsMono(vantor_ui::BuildContextExtension::listTitleStyle(this));
    auto* label = new QWidget;
    auto* column = new QVBoxLayout(label);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one at the end centre the texts, which matters when the name stands
    // alone.
    column->addStretch();
    column->addWidget(new vantor_ui::TooltipText(models::ruleActionName(m_args.rule.ruleAction), base));
    const QString payload = rulePayloadText(m_args.rule);
    if (!payload.isEmpty()) {
        auto sub = toJetBrainsMono(vantor_ui::BuildContextExtension::listSubtitleStyle(this));
        const auto colour = base.color.value_or(scheme.onSurface);
        sub = sub.withColor(colour.withAlpha(0.6));
        column->addWidget(new vantor_ui::TooltipText(payload, sub));
    }
    column->addStretch();
    row()->setTitle(label);

    auto* box = static_cast<QHBoxLayout*>(m_targetBox->layout());
    // takeAt() only detaches an entry, so the widget and its layout item are both deleted by hand.
    while (QLayoutItem* item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Both pointed at widgets just deleted. They stay null when the new rule needs no button or
    // has no target text, so users of infoButton() and targetLabel() must check for null.
    m_info = nullptr;
    m_target = nullptr;
    if (m_check.invalid) {
        m_info = new InfoMessageButton(m_check.message);
        m_info->setGlyphSize(kRuleInfoGlyphSize);
        box->addWidget(m_info);
    }
    const QString targetText = ruleTargetText(m_args.rule, m_args.allowMatchTarget);
    if (!targetText.isEmpty()) {
        vantor_ui::Color colour = scheme.tertiary;
        switch (m_check.tone) {
        case RuleCheck::Tone::success: colour = vantor_ui::ColorSchemeExtension::success(scheme); break;
        case RuleCheck::Tone::warning: colour = vantor_ui::ColorSchemeExtension::warning(scheme); break;
        case RuleCheck::Tone::error: colour = scheme.error; break;
        case RuleCheck::Tone::tertiary: break;
        }
        const auto style = toJetBrainsMono(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, this)).withColor(colour);
        m_target = new vantor_ui::TooltipText(targetText, style);
        box->addWidget(m_target);
    }
    m_checkbox->setValue(m_args.isSelected);
    QPointer<RuleItem> self(this);
    setOptions({.selected = m_args.isSelected, .hasError = m_check.invalid, .onTap = [self] {
                    if (!self)
                        return;
                    if (self->m_args.isSelecting) {
                        if (self->m_args.onSelect)
                            self->m_args.onSelect();
                    } else if (self->m_args.onPressed) {
                        self->m_args.onPressed(self->m_args.rule);
                    }
                }});
    // The type's name may have changed, and with it the space left for the target.
    fitTarget();
}

void RuleItem::fitTarget()
{
    // The target takes what the type's name leaves, between 0.3 and 0.5 of the row. The row fills
    // this item; its own width may not have caught up yet while the item is still hidden.
    const double available = std::max(0.0, double(width()) - m_checkbox->sizeHint().width() - 8);
    // Must be the font rebuild() gives the type's name, or the measured width would not match the
    // drawn one.
    const QFont font = toJetBrainsMono(vantor_ui::BuildContextExtension::listTitleStyle(this)).toFont();
    const double name = QFontMetricsF(font).horizontalAdvance(models::ruleActionName(m_args.rule.ruleAction));
    // With 368 available, a name of 200 leaves 368 - 16 - 200 = 152 for the target. A name of 300
    // would leave 52, raised to 110; a name of 100 would leave 252, cut to 184. Since available is
    // never negative, the lower bound cannot exceed the upper one, which std::clamp requires.
    const double width = std::clamp(available - kRuleTargetGap - name, available * 0.3, available * 0.5);
    m_targetBox->setMaximumWidth(int(width));
}

bool RuleItem::event(QEvent* e)
{
    // A row made before it stood under the page's theme coloured its texts with the fallback
    // theme, and no scope change tells it of the one it finds when it is shown.
    if (e->type() == QEvent::Show && scheme().onSurface.toArgb32() != m_builtOnSurface)
        rebuild();
    return DecorationListItem::event(e);
}

void RuleItem::resizeEvent(QResizeEvent* event)
{
    DecorationListItem::resizeEvent(event);
    fitTarget();
}

// The key is not looked at: fonts and colours are fixed into the labels when they are made, so any
// change makes them anew.
void RuleItem::scopeChanged(const QByteArray& key)
{
    DecorationListItem::scopeChanged(key);
    rebuild();
}

} // namespace kolven::ui
