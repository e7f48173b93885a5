// The editor's own checks: what blocks a group's save, which issues a new group hides, a rule's
// save check, and the overview's count text.
#include "l10n/app_localizations.h"
#include "views/custom/custom_dialers_view.h"
#include "views/custom/custom_pages.h"
#include "views/custom/custom_rules_view.h"
#include "views/custom/edit_proxy_group_view.h"
#include "views/custom/custom_providers_view.h"
#include "views/custom/group_options.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::custom;
using models::Rule;
using models::RuleAction;

namespace {

// Builds a rule from the three fields the save check is tested with; the others keep the values
// that init() gives them.
Rule ruleOf(RuleAction action, std::optional<QString> content, std::optional<QString> target)
{
    Rule r = Rule::init();
    r.ruleAction = action;
    r.content = content;
    r.ruleTarget = target;
    return r;
}

} // namespace

// Splits the issues into those that refuse a save and those that are only reported. The text of
// the issue is added to a failure, since the loop alone wouldn't tell which one broke.
TEST(CustomEditorChecks, GroupSaveIsBlockedOnlyByNamesSourcesAndLoops)
{
    const models::IssueList blocking{models::EmptyNameIssue{}, models::ReservedNameIssue{QStringLiteral("DIRECT")},
                                     models::DuplicateNameIssue{QStringLiteral("A")}, models::NoProxySourceIssue{},
                                     models::GroupLoopIssue{{QStringLiteral("A"), QStringLiteral("A")}},
                                     models::DialerLoopIssue{QStringLiteral("p"), QStringLiteral("A")},
                                     models::InvalidEmptyFallbackIssue{QStringLiteral("x")}};
    for (const auto& i : blocking)
        EXPECT_TRUE(blocksSave(i)) << models::customIssueText(i).toStdString();
    // A reference to a proxy, provider or target that is gone is still an issue, but the group can
    // be saved with it.
    const models::IssueList passing{models::MissingProxiesIssue{{QStringLiteral("gone")}},
                                    models::MissingProvidersIssue{{QStringLiteral("gone")}},
                                    models::MissingTargetIssue{QStringLiteral("gone")}};
    for (const auto& i : passing)
        EXPECT_FALSE(blocksSave(i)) << models::customIssueText(i).toStdString();
}

TEST(CustomEditorChecks, ANewGroupHidesItsEmptyNameAndMissingSourceUntilTheFirstSave)
{
    const models::IssueList issues{models::EmptyNameIssue{}, models::NoProxySourceIssue{},
                                   models::MissingProxiesIssue{{QStringLiteral("gone")}}};
    // The flags are whether the group is new and whether a save has been tried. Only new and not
    // yet tried hides the two issues that a blank form has from the start; the missing proxy shows
    // in all three cases.
    EXPECT_EQ(visibleGroupIssues(issues, true, false),
              (models::IssueList{models::MissingProxiesIssue{{QStringLiteral("gone")}}}));
    EXPECT_EQ(visibleGroupIssues(issues, true, true), issues);
    EXPECT_EQ(visibleGroupIssues(issues, false, false), issues);
}

TEST(CustomEditorChecks, RuleSaveCheckTakesTheFirstFailingStep)
{
    // The errors are compared as English text, so the locale has to be loaded before the checks
    // run.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    // The content and target are filled in, so the sub-rule is the only thing left to object to.
    Rule sub = ruleOf(RuleAction::SUB_RULE, QStringLiteral("x"), QStringLiteral("DIRECT"));
    sub.subRule = QStringLiteral("inner");
    Rule set = ruleOf(RuleAction::RULE_SET, std::nullopt, QStringLiteral("DIRECT"));
    struct Case {
        Rule rule;
        std::optional<QString> error;
    };
    // The rows follow the order of the checks: the action and its content come first, the target
    // last. MATCH has no content and still passes, because that action needs none.
    const std::vector<Case> cases{
        {sub, QStringLiteral("inner is an invalid SUB_RULE")},
        {ruleOf(RuleAction::NETWORK, QStringLiteral("icmp"), QStringLiteral("DIRECT")),
         QStringLiteral("Only tcp or udp is supported")},
        {ruleOf(RuleAction::DOMAIN, QStringLiteral(""), QStringLiteral("DIRECT")), QStringLiteral("Content cannot be empty")},
        {set, QStringLiteral("Rule set cannot be empty")},
        {ruleOf(RuleAction::DOMAIN, QStringLiteral("example.com"), std::nullopt),
         QStringLiteral("Split strategy cannot be empty")},
        // A target that does not exist is the list's issue, not a reason to refuse the save.
        {ruleOf(RuleAction::DOMAIN, QStringLiteral("example.com"), QStringLiteral("Nowhere")), std::nullopt},
        {ruleOf(RuleAction::MATCH, std::nullopt, QStringLiteral("DIRECT")), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ruleSaveError(c.rule), c.error) << c.rule.toString().toStdString();
    const auto actions = customRuleActions();
    // The editor offers every action but SUB_RULE, hence one fewer than the total. A new action
    // raises both sides unless it is left out as well.
    EXPECT_EQ(actions.size(), models::kRuleActionCount - 1);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), RuleAction::SUB_RULE), 0);
}

// The number of issues comes first and is left out when zero. An unknown count gives an empty
// text, so with three issues the separator stays with nothing after it.
TEST(CustomEditorChecks, CountTextShowsIssuesBeforeTheCount)
{
    EXPECT_EQ(countText(12, 0), "12");
    EXPECT_EQ(countText(12, 2), "2 / 12");
    EXPECT_EQ(countText(std::nullopt, 0), "");
    EXPECT_EQ(countText(std::nullopt, 3), "3 / ");
}

TEST(CustomEditorChecks, ADialerIsOfferedOnlyWhereItClosesNoLoop)
{
    // The name is set in the definition map, next to the type, not in a field of its own.
    auto proxy = [](qint64 id, const char* name) {
        models::CustomProxy p;
        p.id = id;
        p.definition = {{"name", name}, {"type", "ss"}};
        return p;
    };
    const std::vector<models::CustomProxy> proxies{proxy(1, "A"), proxy(2, "B"), proxy(3, "C"), proxy(4, "Unlisted")};
    models::CustomProfileData data;
    models::ProxyGroup withA;
    withA.id = 10;
    withA.name = QStringLiteral("HasA");
    withA.proxies = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    models::ProxyGroup other;
    other.id = 11;
    other.name = QStringLiteral("Other");
    other.proxies = QStringList{QStringLiteral("C")};
    data.proxyGroups = {withA, other};
    // All four names go into the set, "Unlisted" too, so it is the lack of a group that keeps that
    // one out of the choices.
    for (const auto& p : proxies)
        data.proxies.insert(p.name());
    // The key dials through the value: B goes out by way of A. If A then dialled through B, the
    // two would wait on each other.
    data.dialers.insert(QStringLiteral("B"), QStringLiteral("A"));
    const DialerChoices choices = dialerChoicesFor(proxies[0], data, proxies);
    // Not A itself, not the group holding A, not B (it dials through A), not a proxy no group names.
    EXPECT_EQ(choices.proxies, (std::vector<QString>{QStringLiteral("C")}));
    EXPECT_EQ(choices.groups, (std::vector<QString>{QStringLiteral("Other")}));
    // Counts the proxies that have a dialer, here just B; no data at all counts as 0.
    EXPECT_EQ(dialerCountOf(data), 1);
    EXPECT_EQ(dialerCountOf(std::nullopt), 0);
}

TEST(GroupOptionsTest, EachTypeOffersItsOwnOptions)
{
    using models::GroupType;
    using models::LoadBalanceStrategy;
    // Filters the full list for one group type. The strategy is passed along because for load
    // balancing it decides whether the hash key is offered.
    const auto offered = [](GroupType type, std::optional<LoadBalanceStrategy> strategy) {
        std::vector<GroupOption> out;
        for (const GroupOption o : allGroupOptions())
            if (groupOptionAppliesTo(o, type, strategy))
                out.push_back(o);
        return out;
    };
    const auto has = [](const std::vector<GroupOption>& list, GroupOption o) {
        return std::find(list.begin(), list.end(), o) != list.end();
    };
    const auto selector = offered(GroupType::Selector, std::nullopt);
    EXPECT_TRUE(has(selector, GroupOption::defaultSelected));
    for (const GroupOption o : {GroupOption::tolerance, GroupOption::strategy, GroupOption::hashKey})
        EXPECT_FALSE(has(selector, o));
    EXPECT_TRUE(has(offered(GroupType::URLTest, std::nullopt), GroupOption::tolerance));
    // Round robin spreads requests without hashing, so the hash key would have no use. With no
    // strategy chosen the group hashes, and the option is back.
    const auto roundRobin = offered(GroupType::LoadBalance, LoadBalanceStrategy::roundRobin);
    EXPECT_TRUE(has(roundRobin, GroupOption::strategy));
    EXPECT_FALSE(has(roundRobin, GroupOption::hashKey));
    EXPECT_TRUE(has(offered(GroupType::LoadBalance, std::nullopt), GroupOption::hashKey)) << "none hashes";
    EXPECT_EQ(offered(GroupType::Relay, std::nullopt).size(), 9u);
}

TEST(GroupOptionsTest, ResetGivesTheStartingValueAndClearTouchesOnlyItsField)
{
    models::ProxyGroup g;
    g.name = QStringLiteral("Auto");
    g.proxies = QStringList{QStringLiteral("DIRECT")};
    // The name and the members are not options, so a group with just these shows none.
    EXPECT_TRUE(shownGroupOptions(g).empty());
    // Each call returns a changed group and leaves its argument as it was, so the result has to be
    // assigned for the next step to build on it.
    g = resetGroupOption(g, GroupOption::interval);
    g = resetGroupOption(g, GroupOption::hashKey);
    g = resetGroupOption(g, GroupOption::lazy);
    g = resetGroupOption(g, GroupOption::emptyFallback);
    EXPECT_EQ(g.interval, std::optional<qint64>(300));
    EXPECT_EQ(g.hashKey, std::optional<QString>(QString())) << "an empty text is set, the switch shows off";
    EXPECT_EQ(g.lazy, std::optional<bool>(true));
    // The list keeps a fixed order of its own, not the order in which the options were set: the
    // fallback was set last and comes first.
    EXPECT_EQ(shownGroupOptions(g), (std::vector<GroupOption>{GroupOption::emptyFallback, GroupOption::interval,
                                                              GroupOption::lazy, GroupOption::hashKey}));
    const models::ProxyGroup cleared = clearGroupOption(g, GroupOption::interval);
    EXPECT_EQ(cleared.interval, std::nullopt);
    // Putting the one cleared field back must restore equality with the group before clearing; a
    // side effect on another field would show up here.
    models::ProxyGroup back = cleared;
    back.interval = g.interval;
    EXPECT_EQ(back, g) << "nothing else changes";
    // A fallback that is set but empty reads as the built-in COMPATIBLE, so callers get a usable
    // name.
    g.emptyFallback = QString();
    EXPECT_EQ(emptyFallbackOf(g), QStringLiteral("COMPATIBLE"));
}

TEST(ProviderOptionsTest, StartingValuesAndTheStoredMapKeepOthersAndDropDefaults)
{
    models::ProxyProviderOptions o;
    // Gives each option its starting value in turn. Clearing them all afterwards must lead back to
    // a default object, so an option handled by only one of the two functions would be noticed.
    for (const ProviderOption option : allProviderOptions())
        o = resetProviderOption(o, option);
    EXPECT_EQ(o.healthCheck.url, std::optional<QString>(QString::fromLatin1(models::kDefaultTestUrl)));
    EXPECT_EQ(o.healthCheck.interval, std::optional<qint64>(300));
    EXPECT_EQ(o.healthCheck.timeout, std::optional<qint64>(5000));
    EXPECT_EQ(o.healthCheck.expectedStatus, std::optional<QString>(QString())) << "an empty text, not none";
    EXPECT_EQ(o.proxyOverride.udp, std::optional<bool>(true));
    EXPECT_EQ(o.proxyOverride.ipVersion, std::optional<models::IpVersion>(models::IpVersion::dual));
    for (const ProviderOption option : allProviderOptions())
        o = clearProviderOption(o, option);
    EXPECT_EQ(o, models::ProxyProviderOptions{});

    models::Profile p = models::Profile::normal(QStringLiteral("Mine"));
    models::ProxyProviderOptions a;
    // The two sets of options touch different parts, the health check and the proxy override, so
    // mixing up the entries would show in the final comparison.
    a.healthCheck.interval = 60;
    models::ProxyProviderOptions b;
    b.proxyOverride.additionalPrefix = QStringLiteral("B-");
    p = withProviderOptions(p, QStringLiteral("A"), a);
    p = withProviderOptions(p, QStringLiteral("B"), b);
    // Saving A again takes its entry out and appends it, so the order goes from A, B to B, A.
    // Entries of other providers keep their values.
    p = withProviderOptions(p, QStringLiteral("A"), a);
    QStringList order;
    for (const auto& [name, value] : p.overrides.proxyProviders)
        order << name;
    EXPECT_EQ(order, (QStringList{QStringLiteral("B"), QStringLiteral("A")})) << "the saved entry moves to the end";
    p = withProviderOptions(p, QStringLiteral("B"), {});
    // Saving the defaults for B drops its entry instead of storing an empty one. The assertion has
    // to come before the lookup below, which dereferences what it finds.
    ASSERT_EQ(p.overrides.proxyProviders.size(), 1u) << "default options remove the entry";
    EXPECT_EQ(*p.overrides.proxyProviders.find(QStringLiteral("A")), a);
}
