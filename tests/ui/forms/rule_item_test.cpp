/*
 * Checks how one rule is judged and how its row shows the verdict. checkRule turns a rule, a flag
 * for the MATCH target and an optional issue finder into a tone, a validity and a message, and the
 * first test runs it over a table of cases. The row tests then build a RuleItem, read its labels,
 * info button and options, and call its tap handler directly. The last test checks that a row
 * built without a parent picks up the theme of the page it is added to.
 */
#include "form_fixture.h"

#include "ui/forms/info_message_button.h"
#include "ui/forms/rule_item.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QVBoxLayout>

namespace kolven::ui {
namespace {

using models::Rule;
using Tone = RuleCheck::Tone;

TEST(RuleCheckTest, BuiltInTargetsAreValidAnythingElseOnlyWhereTheProfileSaysSo)
{
    // The expected messages are English text, so the locale has to be loaded before any check
    // runs.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const RuleIssueOf noIssues = [](const Rule&) { return std::optional<QString>(); };
    // Complains about whatever rule it is given, which shows that a reported issue outweighs even
    // a built-in target: DIRECT passes without a finder and fails with this one.
    const RuleIssueOf badProxy = [](const Rule&) { return std::optional<QString>(QStringLiteral("Proxy HK is missing")); };
    // Each row gives one rule line with its inputs and the expected verdict; {} stands for no
    // finder. Lower-case "direct" is accepted like the upper-case spelling.
    const struct {
        const char* line;
        // Decides whether MATCH may itself be a target: the same line "MATCH,MATCH" is valid with
        // true and an error with false.
        bool allowMatch;
        RuleIssueOf issueOf;
        Tone tone;
        bool invalid;
        const char* message;
    } cases[] = {
        {"DOMAIN,a.com,direct", false, {}, Tone::success, false, ""},
        {"DOMAIN,a.com,COMPATIBLE", false, {}, Tone::success, false, ""},
        {"DOMAIN,a.com,REJECT-DROP", false, {}, Tone::warning, false, ""},
        {"DOMAIN,a.com,GLOBAL", false, {}, Tone::tertiary, false, ""},
        {"MATCH,MATCH", true, {}, Tone::tertiary, false, ""},
        // Without an issue finder (the added rules) a group name cannot be trusted.
        {"MATCH,MATCH", false, {}, Tone::error, true, "MATCH is an invalid policy"},
        {"DOMAIN,a.com,Proxy Group", false, {}, Tone::error, true, "Proxy Group is an invalid policy"},
        {"SUB-RULE,(NETWORK,tcp),sub1", false, {}, Tone::error, true, "sub1 is an invalid SUB_RULE"},
        // A custom profile names its own groups: valid unless the finder reports something.
        {"DOMAIN,a.com,Proxy Group", false, noIssues, Tone::tertiary, false, ""},
        {"DOMAIN,a.com,HK", false, badProxy, Tone::error, true, "Proxy HK is missing"},
        {"DOMAIN,a.com,DIRECT", false, badProxy, Tone::error, true, "Proxy HK is missing"},
    };
    for (const auto& c : cases) {
        const RuleCheck check = checkRule(Rule::parse(QString::fromUtf8(c.line), 1), c.allowMatch, c.issueOf);
        // The rule line is printed on failure, since all the cases share these three checks.
        EXPECT_EQ(check.tone, c.tone) << c.line;
        EXPECT_EQ(check.invalid, c.invalid) << c.line;
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.line;
    }
}

TEST(RuleCheckTest, RowTextsUseTheRuleSetNameAndTheSubRuleAndSpellOutMatch)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    EXPECT_EQ(rulePayloadText(Rule::parse(QStringLiteral("RULE-SET,ads,REJECT"), 1)), QStringLiteral("ads"));
    // A MATCH rule has no content, so its payload text is empty and the second part is its target.
    EXPECT_EQ(rulePayloadText(Rule::parse(QStringLiteral("MATCH,DIRECT"), 1)), QString());
    // A SUB-RULE names another rule list where other rules name a target, and that name is shown
    // in its place.
    EXPECT_EQ(ruleTargetText(Rule::parse(QStringLiteral("SUB-RULE,(NETWORK,tcp),sub1"), 1), false), QStringLiteral("sub1"));
    // The flag selects the spelled-out label, also for a lower-case target; without it the plain
    // word stays.
    EXPECT_EQ(ruleTargetText(Rule::parse(QStringLiteral("MATCH,match"), 1), true), QStringLiteral("MATCH-TARGET"));
    EXPECT_EQ(ruleTargetText(Rule::parse(QStringLiteral("MATCH,MATCH"), 1), false), QStringLiteral("MATCH"));
}

class RuleItemTest : public testing::FormTest {};

TEST_F(RuleItemTest, TapSelectsWhileSelectingElseOpensAndInvalidRowsExplainThemselves)
{
    int selects = 0;
    std::optional<Rule> opened;
    // Streaming is no built-in target and no issue finder is passed, so this row is invalid and
    // must carry an info button.
    const Rule rule = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,example.com,Streaming"), 7);
    RuleItem::Args args{.rule = rule, .onSelect = [&] { ++selects; }, .onPressed = [&](const Rule& r) { opened = r; }};
    auto* item = new RuleItem(args);
    push(item);
    QStringList texts;
    for (auto* label : item->findChildren<vantor_ui::TextLabel*>())
        texts << label->text();
    // The row shows the type's name with an underscore, while the rule line spells it with a
    // hyphen.
    EXPECT_TRUE(texts.contains(QStringLiteral("DOMAIN_SUFFIX"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("example.com")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Streaming")));
    ASSERT_NE(item->infoButton(), nullptr);
    EXPECT_EQ(item->infoButton()->message(), QStringLiteral("Streaming is an invalid policy"));
    EXPECT_TRUE(item->options().hasError);

    item->options().onTap();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, 7);
    EXPECT_EQ(selects, 0);

    // The same arguments are changed and set again with both callbacks in place, so only the
    // selecting flag can explain why the tap now selects.
    args.isSelecting = true;
    args.isSelected = true;
    args.rule = Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT"), 8);
    item->setArgs(args);
    item->options().onTap();
    EXPECT_EQ(selects, 1);
    // Replacing an invalid rule by a valid one must also take away the button and the error mark
    // of the old one.
    EXPECT_EQ(item->infoButton(), nullptr);
    EXPECT_FALSE(item->options().hasError);
    EXPECT_TRUE(item->options().selected);
}

TEST(RuleItemThemeTest, ARowMadeBeforeItStandsUnderADarkPageTakesThePagesTextColour)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    QWidget page;
    vantor_ui::Theme::install(&page, vantor_ui::ThemeData::create({.brightness = vantor_ui::Brightness::dark}));
    auto* layout = new QVBoxLayout(&page);
    // Made with no parent, as a list builds its rows before it adds them.
    auto* item = new RuleItem({.rule = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,example.com,DIRECT"), 1)});
    layout->addWidget(item);
    page.resize(390, 120);
    page.show();
    QApplication::processEvents();
    // The expected colour is read from the page's theme, so the check does not depend on a fixed
    // colour value.
    const auto dark = vantor_ui::Theme::of(&page)->colorScheme().onSurface.toArgb32();
    vantor_ui::TextLabel* name = nullptr;
    for (auto* label : item->findChildren<vantor_ui::TextLabel*>())
        if (label->text() == QStringLiteral("DOMAIN_SUFFIX"))
            name = label;
    ASSERT_NE(name, nullptr);
    // The colour is optional and has to be present before it is dereferenced below.
    ASSERT_TRUE(name->effectiveStyle().color.has_value());
    EXPECT_EQ(name->effectiveStyle().color->toArgb32(), dark) << "the type's name in the dark page's text colour";
}

} // namespace
} // namespace kolven::ui
