/*
 * Checks the custom profile models through their visible results: issue values with their texts,
 * the names a rule may target, typed access to a proxy kept as JSON, and the reading of a Clash
 * configuration. Issues and profiles are built in place, while proxies and configurations start as
 * JSON text that j parses. Wrong shapes are expected to throw FormatError, but an unknown rule
 * type is kept aside and logged, so the last test captures the log around that read.
 */
#include "models/clash_config.h"
#include "models/models_test_support.h"
#include "models/custom_issue.h"
#include "models/custom_profile_data.h"
#include "models/custom_proxy.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

ProxyGroup groupOf(const char* name, std::optional<QStringList> members)
{
    ProxyGroup g;
    g.name = name;
    g.proxies = members;
    return g;
}

} // namespace

TEST(CustomIssue, EqualityTextAndMessages)
{
    EXPECT_EQ(CustomIssue(GroupLoopIssue { { "a", "b" } }), CustomIssue(GroupLoopIssue { { "a", "b" } }));
    // The order of names is part of a loop's identity: a then b is a different issue from b then
    // a.
    EXPECT_NE(CustomIssue(GroupLoopIssue { { "a", "b" } }), CustomIssue(GroupLoopIssue { { "b", "a" } }));
    EXPECT_EQ(CustomIssue(EmptyNameIssue {}), CustomIssue(EmptyNameIssue {}));
    // Equal issues must hash alike, or a hash container would hold the same issue twice.
    EXPECT_EQ(customIssueHash(EmptyNameIssue {}), customIssueHash(EmptyNameIssue {}));
    EXPECT_NE(CustomIssue(InvalidFilterIssue { "(", "x" }), CustomIssue(InvalidFilterIssue { "(", "y" }));
    // Both issues carry the text "a", so only their kind tells them apart; comparing the fields
    // alone would merge them.
    EXPECT_NE(CustomIssue(MissingTargetIssue { "a" }), CustomIssue(MissingDialerIssue { "a" }));

    EXPECT_EQ(customIssueText(ReservedNameIssue { "DIRECT" }), "CustomIssue.reservedName(name: DIRECT)");
    EXPECT_EQ(customIssueText(EmptyNameIssue {}), "CustomIssue.emptyName()");
    EXPECT_EQ(customIssueText(DialerLoopIssue { "a", "b" }), "CustomIssue.dialerLoop(proxy: a, target: b)");
    // The path is joined exactly as given. The closing "a" comes from the issue's own list and is
    // not added by the message.
    EXPECT_EQ(customIssueEnglishMessage(GroupLoopIssue { { "a", "b", "a" } }), "Proxy groups reference each other in a loop: a › b › a");
    EXPECT_EQ(customIssueEnglishMessage(DialerLoopIssue { "a", "b" }), "a dials through b, which leads back to a, so the dial loops");
    EXPECT_EQ(customIssueMessageKey(MissingTargetIssue { "x" }), "invalidPolicy");
    // A payload issue takes its key from the payload error inside it, here dscpRange.
    EXPECT_EQ(customIssueMessageKey(InvalidPayloadIssue { RulePayloadError::dscpRange }), "invalidDscpContent");
}

TEST(CustomProfileData, RuleTargetsAndNamedProxies)
{
    CustomProfileData d;
    d.proxies = { "p1", "p2", "p3" };
    d.ruleTargets = { "DIRECT", "Group" };
    d.proxyGroups = { groupOf("Group", QStringList { "p2", "x", "p1", "p2" }), groupOf("Empty", std::nullopt) };
    // Order follows the first mention in a group, not the proxies list. From p2, x, p1, p2 the
    // unknown x is dropped and the second p2 is ignored; p3 is missing because no group names it.
    // A group without a member list adds nothing.
    EXPECT_EQ(d.namedProxies().items(), (std::vector<QString> { "p2", "p1" }));
    // Two calls must return the same object, so callers may hold the reference while the profile
    // is unchanged.
    EXPECT_EQ(&d.namedProxies(), &d.namedProxies());
    EXPECT_TRUE(d.isRuleTarget("p1"));
    // p3 is a proxy of the profile but no group names it and ruleTargets does not list it, whereas
    // p1 passes through its group alone.
    EXPECT_FALSE(d.isRuleTarget("p3"));
    EXPECT_TRUE(d.isRuleTarget("Group"));
    EXPECT_TRUE(d.isRuleTarget("GLOBAL"));
    EXPECT_FALSE(d.isRuleTarget("global"));
    // GLOBAL is accepted even by an empty profile, and only in this exact case.
    EXPECT_TRUE(CustomProfileData {}.isRuleTarget("GLOBAL"));

    CustomProfileData copy = d;
    EXPECT_EQ(copy, d);
    // d had already computed its names when it was copied. The copy must answer from its own
    // groups, so a result carried over from d would show here.
    copy.proxyGroups.clear();
    EXPECT_TRUE(copy.namedProxies().empty());
    EXPECT_EQ(CustomProfileIssues {}, CustomProfileIssues {});
    EXPECT_TRUE(CustomProfileIssues {}.toString().startsWith("CustomProfileIssues(proxyGroups: {}"));
}

TEST(CustomProxy, Accessors)
{
    // The definition is deliberately loose: a numeric name reads as "7", a port written as text
    // reads as 443, and Private-Key is found despite its capitals.
    CustomProxy p { 1, j(R"({"name": 7, "type": "wireguard", "port": "443", "Private-Key": "k", "ws-opts": "text"})"), std::nullopt, {} };
    EXPECT_EQ(p.name(), "7");
    EXPECT_EQ(p.port(), 443);
    EXPECT_FALSE(p.server());
    EXPECT_EQ(p.accountKeys(), std::vector<ProxyField> { ProxyField::privateKey });
    EXPECT_EQ(p.valueAt(proxyFieldPath(ProxyField::privateKey)), Json("k"));
    // ws-opts holds text where an object is needed, so the lookup yields nothing instead of
    // throwing.
    EXPECT_FALSE(p.valueAt(proxyFieldPath(ProxyField::wsPath)));

    // A port that is no number reads as absent. The type is matched by exact case, unlike the keys
    // above, so VMESS has no account fields.
    struct Case {
        const char* definition;
        std::optional<qint64> port;
        std::vector<ProxyField> accounts;
    } cases[] = {
        { R"({"type": "vmess", "port": 443})", 443, { ProxyField::uuid } },
        { R"({"type": "ss", "port": "abc"})", std::nullopt, { ProxyField::password } },
        { R"({"type": "hysteria"})", std::nullopt, { ProxyField::authStr } },
        { R"({"type": "VMESS"})", std::nullopt, {} },
        { R"({})", std::nullopt, {} },
    };
    for (const auto& c : cases) {
        CustomProxy cp { 1, j(c.definition), std::nullopt, {} };
        EXPECT_EQ(cp.port(), c.port) << c.definition;
        EXPECT_EQ(cp.accountKeys(), c.accounts) << c.definition;
    }
    EXPECT_EQ((CustomProxy { 1, j("{}"), std::nullopt, {} }.name()), "");
    CustomProxy ordered = p;
    ordered.order = "a0";
    EXPECT_NE(ordered, p);
    // Empty options are written under the field's own name, wsPath, not under its path in the
    // definition.
    p.emptyOptions.insert(ProxyField::wsPath);
    EXPECT_EQ(p.toJson()["emptyOptions"], j(R"(["wsPath"])"));
    // Adding or removing a proxy field changes this count, so it has to be updated together with
    // the enumeration.
    EXPECT_EQ(proxyFieldNames().size(), 85u);

    EXPECT_EQ(Proxy::fromJson(j(R"({"name": "a", "type": "ss", "provider-name": "p"})")), (Proxy { "a", "ss", std::nullopt, "p" }));
    // A proxy without a type is refused, while its missing now and provider-name are allowed.
    EXPECT_THROW(Proxy::fromJson(j(R"({"name": "a"})")), FormatError);
    const Proxy px { "a", "Selector", "b", std::nullopt };
    EXPECT_EQ(Proxy::fromJson(px.toJson()), px);
}

TEST(ClashConfig, ReadsTheCoreShape)
{
    EXPECT_EQ(ClashConfig::fromJson(Json::object()), ClashConfig {});
    const ClashConfig c = ClashConfig::fromJson(j(R"({"rule-providers": {"geosite": {}, "private": {}},
        "rules": ["MATCH,DIRECT"], "proxies": [{"name": "a", "type": "ss"}], "proxy-groups": [{"name": "G", "type": "select"}],
        "sub-rules": {"s": []}})"));
    // Rule providers and sub-rules are reduced to their names; the objects behind them are not
    // kept in these lists.
    EXPECT_EQ(c.ruleProviders, (QStringList { "geosite", "private" }));
    ASSERT_EQ(c.rules.size(), 1u);
    EXPECT_EQ(c.rules[0].ruleAction, RuleAction::MATCH);
    EXPECT_EQ(c.rules[0].ruleTarget, QStringLiteral("DIRECT"));
    EXPECT_EQ(c.proxyGroups[0].name, "G");
    EXPECT_EQ(c.subRules, QStringList { "s" });
    EXPECT_EQ(c.toJson().size(), 6u);

    // One wrong element is enough to fail the whole read: a numeric rule, a group that is text,
    // providers given as an array, or a proxy without its required fields.
    for (const char* b : { R"({"rules": [5]})", R"({"proxy-groups": ["x"]})", R"({"rule-providers": []})", R"({"proxies": [{}]})" })
        EXPECT_THROW(ClashConfig::fromJson(j(b)), FormatError) << b;

    // A rule type the application does not know is kept as written, never read as DOMAIN.
    kolven::runtime::ScopedLogCapture logs;
    // The capture above must exist before this read, because the warning is logged while parsing.
    // The DOMAIN rule that follows is still read, leaving one entry in rules.
    const ClashConfig unknown = ClashConfig::fromJson(j(R"({"rules": ["NEW-TYPE,x,DIRECT", "DOMAIN,a,DIRECT"]})"));
    ASSERT_EQ(unknown.rules.size(), 1u);
    EXPECT_EQ(unknown.unknownRules, QStringList { "NEW-TYPE,x,DIRECT" });
    EXPECT_TRUE(logs.contains("NEW-TYPE,x,DIRECT"));
}
