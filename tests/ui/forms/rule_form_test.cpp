/*
 * Checks the form that adds or edits one rule, and the sheet that adds preset rules. A refused
 * save shows its problem on the page and on the content row, and from then on typing updates both.
 * An accepted save closes the page and hands the finished rule back as its result, which the tests
 * read from the fixture's record of the pushed page. The preset sheet has no such result here: it
 * delivers a list of rules through a callback.
 */
#include "form_fixture.h"

#include "ui/forms/error_banner.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/rule_form.h"
#include "ui/forms/rule_preset_sheet.h"
#include "ui/scaffold.h"

#include <QLineEdit>

namespace kolven::ui {
namespace {

using models::Rule;
using models::RuleAction;
using testing::FormTest;

class RuleFormTest : public FormTest {
protected:
    // Without a rule the form starts a new one; with a rule it edits that one, and the page title
    // tells the two apart.
    RuleForm* open(std::optional<Rule> rule = std::nullopt)
    {
        auto* form = new RuleForm(std::move(rule));
        push(form);
        return form;
    }
    // Types into the content field as a user would, replacing its text.
    static void type(RuleForm* form, const QString& text)
    {
        QLineEdit* line = form->contentRow()->findChild<QLineEdit*>();
        // A failed assertion here leaves only this helper, so the calling test carries on with its
        // next line.
        ASSERT_NE(line, nullptr);
        // With the old text selected the first key replaces it: "icmp" followed by "udp" leaves
        // "udp", not "icmpudp".
        line->selectAll();
        QTest::keyClicks(line, text);
    }
};

TEST_F(RuleFormTest, ProblemsShowOnlyAfterTheFirstRefusedSaveThenFollowTyping)
{
    RuleForm* form = open();
    EXPECT_EQ(form->page()->title(), QStringLiteral("Add rule"));
    EXPECT_EQ(form->ruleAction(), RuleAction::DOMAIN);
    EXPECT_EQ(form->ruleTarget(), QStringLiteral("DIRECT"));
    // The problem is known from the start; only showing it waits for a save.
    ASSERT_TRUE(form->issue());
    EXPECT_FALSE(form->page()->error()) << "nothing shows before a save";

    form->submit();
    EXPECT_FALSE(closed);
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("Content cannot be empty")));
    EXPECT_TRUE(form->contentRow()->invalid());

    form->setRuleAction(RuleAction::NETWORK);
    // Typing after a refused save re-checks at once.
    type(form, QStringLiteral("icmp"));
    // The message differs from the one for empty content, so the check ran again for the new text
    // and the new action instead of keeping the old error.
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("Only tcp or udp is supported")));
    type(form, QStringLiteral("udp"));
    EXPECT_EQ(form->content()->text(), QStringLiteral("udp"));
    EXPECT_FALSE(form->page()->error());
    EXPECT_FALSE(form->contentRow()->invalid());
}

TEST_F(RuleFormTest, AcceptedSaveClosesWithTheRuleAndParametersOnlyWhereTheyApply)
{
    RuleForm* form = open();
    // isVisibleTo asks about visibility relative to the form. The first action, DOMAIN, takes no
    // parameters, while IP_CIDR below does.
    EXPECT_FALSE(form->parameters()->isVisibleTo(form));
    form->setRuleAction(RuleAction::IP_CIDR);
    EXPECT_TRUE(form->parameters()->isVisibleTo(form));
    form->content()->setText(QStringLiteral("10.0.0.0/8"));
    form->setRuleTarget(QStringLiteral("REJECT"));
    form->setNoResolve(true);
    form->submit();
    w.settle();
    // The result must hold a value before the cast, because std::any_cast throws on an empty
    // std::any.
    ASSERT_TRUE(closed && result && result->has_value());
    const Rule rule = std::any_cast<Rule>(*result);
    EXPECT_GT(rule.id, 0);
    EXPECT_EQ(rule.rawValue(), QStringLiteral("IP-CIDR,10.0.0.0/8,REJECT,no-resolve"));
}

TEST_F(RuleFormTest, EditingKeepsTheRulesIdentityAndOffersItsOwnTarget)
{
    // The second argument becomes the rule's id, which has to come back unchanged from the save
    // along with the order.
    Rule rule = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,example.com,Proxy Group"), 42);
    rule.order = QStringLiteral("a0");
    RuleForm* form = open(rule);
    EXPECT_EQ(form->page()->title(), QStringLiteral("Edit rule"));
    // A target that is not built in is put in front, so that editing can keep it.
    EXPECT_EQ(RuleForm::targetChoices(QStringLiteral("Proxy Group")).front(), QStringLiteral("Proxy Group"));
    EXPECT_EQ(RuleForm::targetChoices(QStringLiteral("DIRECT")).front(), QStringLiteral("DIRECT"));
    EXPECT_EQ(RuleForm::targetChoices(QStringLiteral("DIRECT")).back(), QStringLiteral("MATCH"));
    EXPECT_EQ(RuleForm::targetLabel(QStringLiteral("MATCH")), QStringLiteral("MATCH-TARGET"));
    form->submit();
    w.settle();
    ASSERT_TRUE(closed && result && result->has_value());
    const Rule out = std::any_cast<Rule>(*result);
    EXPECT_EQ(out.id, 42);
    EXPECT_EQ(out.order, std::optional<QString>(QStringLiteral("a0")));
    EXPECT_EQ(out.rawValue(), rule.rawValue());
}

TEST_F(RuleFormTest, PresetsArriveInTheSheetsOrderAfterItCloses)
{
    std::vector<Rule> delivered;
    bool sheetWasGone = false;
    auto* sheet = new RulePresetSheet([&](std::vector<Rule> rules) {
        // Records whether the page had already closed at the moment of delivery, which a check
        // after settling could not tell.
        sheetWasGone = closed;
        delivered = std::move(rules);
    });
    push(sheet);
    // Toggled in the opposite order to the delivery below: the blocking rule comes first, then the
    // two direct ones, 1 + 2 = 3.
    sheet->toggle(RulePreset::lanDirect);
    sheet->toggle(RulePreset::blockQuic);
    sheet->confirm();
    w.settle();
    EXPECT_TRUE(sheetWasGone);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].ruleAction, RuleAction::AND);
    EXPECT_EQ(delivered[0].content, std::optional<QString>(QStringLiteral("((NETWORK,UDP),(DST-PORT,443))")));
    EXPECT_EQ(delivered[0].ruleTarget, std::optional<QString>(QStringLiteral("REJECT-DROP")));
    EXPECT_EQ(delivered[1].rawValue(), QStringLiteral("GEOSITE,private,DIRECT"));
    EXPECT_TRUE(delivered[2].noResolve);
    // Rules delivered together still need ids of their own to be told apart.
    EXPECT_NE(delivered[1].id, delivered[2].id);
    // The regular expression of the BitTorrent preset stays whole, with its one backslash.
    const Rule bt = Rule::parse(rulePresetLines(RulePreset::bittorrentDirect).back());
    EXPECT_EQ(bt.content, std::optional<QString>(QStringLiteral(
                              "(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$")));
}

} // namespace
} // namespace kolven::ui
