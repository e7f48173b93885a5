/*
 * Pins down how a rule moves between its one-line text, its fields and the list text that holds
 * many rules. Parsing a line fills the fields, rawValue writes them back, and the list functions
 * add line numbers, quoting and id reuse on top of that. Tables of cases feed the parser, the
 * number ranges and the payload checks, while loops over the rule type table make sure no type is
 * left out. Most expected texts are exact, so a change in field order, flag order or quoting shows
 * up here.
 */
#include "models/rule.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

// Builds a rule with the fixed id 1 and neither flag set. Content and target are optional so that
// a case can tell a missing field from an empty one.
Rule rule(RuleAction a, std::optional<QString> content, std::optional<QString> target)
{
    Rule r;
    r.id = 1;
    r.ruleAction = a;
    r.content = content;
    r.ruleTarget = target;
    return r;
}

} // namespace

TEST(RuleAction, TableFacts)
{
    EXPECT_EQ(ruleActionValue(RuleAction::DOMAIN_SUFFIX), "DOMAIN-SUFFIX");
    EXPECT_EQ(ruleActionName(RuleAction::IP_CIDR6), "IP_CIDR6");
    EXPECT_EQ(ruleActionText(RuleAction::SUB_RULE), "RuleAction.SUB_RULE");
    EXPECT_EQ(ruleActionValue(RuleAction::MATCH), "MATCH");
    // The casts below walk the enum by index, so its values must run from 0 to kRuleActionCount -
    // 1 without gaps. Each predicate adds 0 or 1 to its sum, and every type must be found again by
    // both its value and its name.
    int params = 0, nests = 0;
    for (std::size_t i = 0; i < kRuleActionCount; ++i) {
        params += hasParams(RuleAction(i));
        nests += nestsRules(RuleAction(i));
        EXPECT_EQ(ruleActionByValue(ruleActionValue(RuleAction(i))), RuleAction(i));
        EXPECT_EQ(ruleActionByName(ruleActionName(RuleAction(i))), RuleAction(i));
    }
    EXPECT_EQ(params, 6);
    EXPECT_EQ(nests, 4);
    EXPECT_EQ(addedRuleActions().size(), 34u);
    EXPECT_EQ(addedRuleActions().front(), RuleAction::DOMAIN);
    // RULE_SET can be parsed and written, yet it is kept out of the list of added actions.
    EXPECT_EQ(std::count(addedRuleActions().begin(), addedRuleActions().end(), RuleAction::RULE_SET), 0);
    EXPECT_EQ(ruleActionEnglishDesc(RuleAction::DSCP), "Match the DSCP mark (tproxy UDP inbound only)");
}

// One line of text and the fields it must give. An empty initializer in the optional columns means
// the field must be absent, not an empty string.
struct RuleLineCase {
    const char* name;
    const char* line;
    RuleAction action;
    std::optional<QString> content, target, provider, subRule;
    bool noResolve, src;
};

class RuleLines : public ::testing::TestWithParam<RuleLineCase> { };

TEST_P(RuleLines, Parse)
{
    const auto& c = GetParam();
    // The second argument becomes the rule's id, since the line itself carries none.
    const Rule r = Rule::parse(c.line, 9);
    EXPECT_EQ(r.id, 9);
    EXPECT_EQ(r.ruleAction, c.action);
    EXPECT_EQ(r.content, c.content);
    EXPECT_EQ(r.ruleTarget, c.target);
    EXPECT_EQ(r.ruleProvider, c.provider);
    EXPECT_EQ(r.subRule, c.subRule);
    EXPECT_EQ(r.noResolve, c.noResolve);
    EXPECT_EQ(r.src, c.src);
    // Parsing leaves both the profile and the order unset; one check covers the two optionals.
    EXPECT_FALSE(r.profileId || r.order);
}

// With two fields the second is the target, so "DOMAIN-REGEX,DIRECT" has no content. With three,
// the middle one is the content, except that RULE-SET puts it in the provider, and SUB-RULE puts
// its last field in subRule and leaves the target empty. Commas inside parentheses do not split:
// "AND,((NETWORK,UDP), (DST-PORT,443)),DIRECT" has one payload, stored without the blank. The type
// is matched in any case, but flags only in lower case.
INSTANTIATE_TEST_SUITE_P(Lines, RuleLines,
    ::testing::Values(
        RuleLineCase{ "lower case type", "domain-suffix,Example.com,Proxy", RuleAction::DOMAIN_SUFFIX, "Example.com", "Proxy", {}, {}, false, false },
        RuleLineCase{ "match with target", "MATCH,DIRECT", RuleAction::MATCH, {}, "DIRECT", {}, {}, false, false },
        RuleLineCase{ "bare match", "MATCH", RuleAction::MATCH, {}, {}, {}, {}, false, false },
        RuleLineCase{ "rule set names its provider", "RULE-SET,ads,REJECT", RuleAction::RULE_SET, {}, "REJECT", "ads", {}, false, false },
        RuleLineCase{ "sub rule names its sub rule", "SUB-RULE,(AND,((NETWORK,TCP),(DST-PORT,443))),sub1", RuleAction::SUB_RULE,
            "(AND,((NETWORK,TCP),(DST-PORT,443)))", {}, {}, "sub1", false, false },
        RuleLineCase{ "logic payload loses its blanks", "AND,((NETWORK,UDP), (DST-PORT,443)),DIRECT", RuleAction::AND,
            "((NETWORK,UDP),(DST-PORT,443))", "DIRECT", {}, {}, false, false },
        RuleLineCase{ "two fields are type and target", "DOMAIN-REGEX,DIRECT", RuleAction::DOMAIN_REGEX, {}, "DIRECT", {}, {}, false, false },
        RuleLineCase{ "flags", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve,src", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", {}, {}, true, true },
        RuleLineCase{ "flags are lower case only", "IP-CIDR,10.0.0.0/8,DIRECT,NO-RESOLVE", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT",
            {}, {}, false, false },
        RuleLineCase{ "empty content", "DOMAIN,,DIRECT", RuleAction::DOMAIN, {}, "DIRECT", {}, {}, false, false },
        RuleLineCase{ "regex with a bar and parentheses", "PROCESS-NAME-REGEX,(?i)^(a|b)(\\.exe)?$,DIRECT", RuleAction::PROCESS_NAME_REGEX,
            "(?i)^(a|b)(\\.exe)?$", "DIRECT", {}, {}, false, false }),
    kolven::case_tables::CaseName());

// A blank line is no error: it gives the initial rule, with only the id taken from the caller.
TEST(Rule, ABlankLineIsTheInitialRule)
{
    Rule blank = Rule::parse("", 5);
    Rule expected = Rule::init();
    expected.id = 5;
    EXPECT_EQ(blank, expected);
    EXPECT_EQ(Rule::init().ruleTarget, QStringLiteral("DIRECT"));
}

TEST(Rule, UnknownTypeIsNeverReadAsDomain)
{
    EXPECT_FALSE(Rule::tryParse("FOO,example.com,DIRECT"));
    // The two entry points differ on an unknown type: tryParse returns nothing, while parse throws
    // an error that holds the whole line and names the type. ADD_FAILURE is reached only if parse
    // returns normally.
    try {
        (void)Rule::parse("FOO,example.com,DIRECT");
        ADD_FAILURE();
    } catch (const UnknownRuleTypeError& e) {
        EXPECT_EQ(e.line(), "FOO,example.com,DIRECT");
        EXPECT_EQ(e.message(), "Unknown rule type: FOO");
    }
}

TEST(Rule, RawValue)
{
    Rule cidr = rule(RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT");
    // Both rules get both flags, but only IP_CIDR writes them; DOMAIN drops them. They are written
    // as src, then no-resolve, whatever order they were read in.
    cidr.src = cidr.noResolve = true;
    Rule domain = rule(RuleAction::DOMAIN, "a.com", "DIRECT");
    domain.src = domain.noResolve = true;
    // The content of a MATCH rule and the target of a SUB_RULE are filled in to show that rawValue
    // leaves them out.
    Rule match = rule(RuleAction::MATCH, "ignored", "DIRECT");
    Rule set;
    set.ruleAction = RuleAction::RULE_SET;
    set.ruleProvider = "ads";
    set.ruleTarget = "REJECT";
    Rule sub;
    sub.ruleAction = RuleAction::SUB_RULE;
    sub.content = "(NETWORK,tcp)";
    sub.subRule = "s1";
    sub.ruleTarget = "ignored";
    Rule emptyTarget = rule(RuleAction::IP_CIDR, "10.0.0.0/8", "");
    emptyTarget.noResolve = true;
    struct Case {
        Rule rule;
        const char* text;
    } cases[] = {
        { rule(RuleAction::DOMAIN_SUFFIX, "example.com", "DIRECT"), "DOMAIN-SUFFIX,example.com,DIRECT" },
        { cidr, "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve" },
        { domain, "DOMAIN,a.com,DIRECT" },
        { match, "MATCH,DIRECT" },
        { set, "RULE-SET,ads,REJECT" },
        { sub, "SUB-RULE,(NETWORK,tcp),s1" },
        { rule(RuleAction::AND, "((DOMAIN,example.com),(NETWORK,udp))", "REJECT"), "AND,((DOMAIN,example.com),(NETWORK,udp)),REJECT" },
        // An empty field keeps its place before one that follows: "DOMAIN,DIRECT" would name DIRECT
        // as the domain, and the flags would become the target.
        { rule(RuleAction::DOMAIN, "", "DIRECT"), "DOMAIN,,DIRECT" },
        { emptyTarget, "IP-CIDR,10.0.0.0/8,,no-resolve" },
        { rule(RuleAction::DOMAIN, "a.com", ""), "DOMAIN,a.com" },
        { rule(RuleAction::DOMAIN, "", ""), "DOMAIN" },
        { rule(RuleAction::DOMAIN, std::nullopt, "DIRECT"), "DOMAIN,,DIRECT" },
        // The last field of a payload that may hold commas is the target: an empty one keeps its place.
        { rule(RuleAction::AND, "((DOMAIN,a.com),(NETWORK,udp))", std::nullopt), "AND,((DOMAIN,a.com),(NETWORK,udp))," },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.rule.rawValue(), c.text);
        // The second pass compares texts, not rules, because fields that rawValue leaves out
        // cannot come back: the MATCH rule's "ignored" content is lost after the first writing.
        Rule back = Rule::parse(c.rule.rawValue(), c.rule.id);
        EXPECT_EQ(back.rawValue(), c.text);
    }
    EXPECT_EQ(cidr.searchFields(), (QStringList { "IP_CIDR", "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve" }));
    EXPECT_EQ(cidr.toJson().size(), 9u);
    // The profile id stays out of the JSON, though toString still prints it, here as null.
    EXPECT_FALSE(cidr.toJson().contains("profileId"));
    EXPECT_EQ(cidr.toJson()["ruleAction"], "IP_CIDR");
    EXPECT_TRUE(cidr.toString().startsWith("Rule(id: 1, profileId: null, ruleAction: RuleAction.IP_CIDR, content: 10.0.0.0/8"));
}

// The expected numbers form one flat list, so "8000-9000" gives {8000, 9000} in the same shape as
// "80/443". No value means the text was refused.
struct RangeCase {
    const char* name;
    const char* text;
    std::optional<std::vector<qint64>> expected;
};

class RuleRanges : public ::testing::TestWithParam<RangeCase> { };

TEST_P(RuleRanges, Parse)
{
    EXPECT_EQ(parseRanges(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, RuleRanges,
    ::testing::Values(RangeCase{ "slash list", "80/443", std::vector<qint64> { 80, 443 } },
        RangeCase{ "range", "8000-9000", std::vector<qint64> { 8000, 9000 } },
        RangeCase{ "comma list", "80,443", std::vector<qint64> { 80, 443 } },
        RangeCase{ "bracketed", "[80]", std::vector<qint64> { 80 } },
        RangeCase{ "three ends", "1-2-3", std::nullopt },
        RangeCase{ "letters", "abc", std::nullopt },
        RangeCase{ "negative", "-5", std::nullopt },
        RangeCase{ "wildcard", "*", std::nullopt },
        RangeCase{ "empty", "", std::nullopt }),
    kolven::case_tables::CaseName());

// The limit counts parts, not digits or characters: 28 numbers pass and 29 are refused.
TEST(Rule, RangesHoldAtMost28Parts)
{
    QStringList n28, n29;
    for (int i = 0; i < 29; ++i)
        (i < 28 ? n28 : n29) << QString::number(i);
    // Until this line n29 holds only the number 28; with 0 to 27 put in front it has 29 entries.
    n29 = n28 + n29;
    EXPECT_TRUE(parseRanges(n28.join('/')));
    EXPECT_FALSE(parseRanges(n29.join('/')));
}

// An absent error means the payload is accepted.
struct PayloadCase {
    const char* name;
    RuleAction action;
    const char* content;
    std::optional<RulePayloadError> error;
};

class RulePayloads : public ::testing::TestWithParam<PayloadCase> { };

TEST_P(RulePayloads, Check)
{
    const auto& p = GetParam();
    EXPECT_EQ(rule(p.action, QString(p.content), "DIRECT").payloadError(), p.error);
}

// Being a number is judged before being in range: "x" for DSCP gives numberRange, while "64" and
// "0-70" are numbers and give dscpRange. An empty port passes, blanks around a range are ignored,
// and DOMAIN content is not checked at all.
INSTANTIATE_TEST_SUITE_P(Payloads, RulePayloads,
    ::testing::Values(PayloadCase{ "dscp 63", RuleAction::DSCP, "63", std::nullopt },
        PayloadCase{ "dscp 64", RuleAction::DSCP, "64", RulePayloadError::dscpRange },
        PayloadCase{ "dscp range past 63", RuleAction::DSCP, "0-70", RulePayloadError::dscpRange },
        PayloadCase{ "dscp letters", RuleAction::DSCP, "x", RulePayloadError::numberRange },
        PayloadCase{ "network udp", RuleAction::NETWORK, "UDP", std::nullopt },
        PayloadCase{ "network icmp", RuleAction::NETWORK, "icmp", RulePayloadError::network },
        PayloadCase{ "empty port", RuleAction::DST_PORT, "", std::nullopt },
        PayloadCase{ "port range with blanks", RuleAction::DST_PORT, " 80-90 ", std::nullopt },
        PayloadCase{ "uid name", RuleAction::UID, "root", RulePayloadError::numberRange },
        PayloadCase{ "domain takes anything", RuleAction::DOMAIN, "anything at all", std::nullopt }),
    kolven::case_tables::CaseName());

TEST(Rule, PayloadErrorText)
{
    EXPECT_EQ(rulePayloadErrorEnglish(RulePayloadError::network), "Only tcp or udp is supported");
}

TEST(Rule, AutoOrderPlacesNewRulesFirst)
{
    Rule r = rule(RuleAction::DOMAIN, "a", "DIRECT");
    // The argument is the order of the present first rule, and the new key must sort before it.
    const Rule placed = r.autoOrder(QStringLiteral("a0"));
    ASSERT_TRUE(placed.order);
    EXPECT_LT(*placed.order, QStringLiteral("a0"));
    // A rule that already has an order keeps it. "Zz" sorts before "a0", as capitals come first,
    // so a recomputed key would have to differ.
    EXPECT_EQ(placed.autoOrder(QStringLiteral("Zz")).order, placed.order);
    // Without a first rule to go before, a key is still given.
    EXPECT_TRUE(r.autoOrder(std::nullopt).order);
}

TEST(RulesText, DecodeSkipsHeadersAndCommentsAndReusesIds)
{
    // Headers match in any case, with a blank before the colon or with a full-width colon. The
    // text also mixes quoted and plain items, a trailing note and a CRLF ending.
    const QString text = "Rules :\n# a comment\n\n   \n- 'DOMAIN,example.com,DIRECT'\n- DOMAIN,example.com,DIRECT # note\n"
                         "- domain,example.com,DIRECT\r\nrules：\n- DOMAIN,a#b.com,DIRECT\n";
    Rule e1 = Rule::parse("DOMAIN,example.com,DIRECT", 101);
    Rule e2 = Rule::parse("DOMAIN,example.com,DIRECT", 102);
    // Earlier rules lend their ids to decoded rules of the same content, each id once and in
    // order. Three equal lines meet two earlier rules here, so the first two get 101 and 102 and
    // the third needs an id of its own.
    const auto decoded = decodeRuleList(text, { e1, e2 });
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0].line, 5);
    EXPECT_EQ(decoded[0].rule.id, 101);
    EXPECT_EQ(decoded[1].rule.id, 102);
    EXPECT_NE(decoded[2].rule.id, 101);
    EXPECT_NE(decoded[2].rule.id, 102);
    EXPECT_EQ(decoded[2].rule.rawValue(), "DOMAIN,example.com,DIRECT");
    EXPECT_EQ(decoded[3].line, 9);
    // A # starts a note only after a blank, so the one inside "a#b.com" stays in the content.
    EXPECT_EQ(decoded[3].rule.content, QStringLiteral("a#b.com"));
}

struct StoppedDecodeCase {
    const char* name;
    const char* text;
    int line;
};

class RulesTextStops : public ::testing::TestWithParam<StoppedDecodeCase> { };

TEST_P(RulesTextStops, AtTheLineItCannotRead)
{
    try {
        (void)decodeRuleList(GetParam().text, {});
        ADD_FAILURE();
    } catch (const RuleLineException& e) {
        EXPECT_EQ(e.line(), GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, RulesTextStops,
    ::testing::Values(StoppedDecodeCase{ "unknown type", "- DOMAIN,a,DIRECT\n\n- FOO,b,DIRECT\n", 3 },
        StoppedDecodeCase{ "only a note", "- # only a note\n", 1 },
        StoppedDecodeCase{ "open quote", "- 'DOMAIN,a,DIRECT\n", 1 }),
    kolven::case_tables::CaseName());

TEST(RulesText, EncodeDecodeKeepsEveryRule)
{
    std::vector<Rule> rules;
    // Several of these lines hold text that YAML would misread unquoted: ": " inside, a colon at
    // the end, or " #", which would start a comment and cut the rule short.
    const char* lines[] = { "DOMAIN-SUFFIX,example.com,DIRECT", "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve",
        "IP-CIDR6,::1/128,REJECT,no-resolve", "GEOIP,LAN,DIRECT,no-resolve", "RULE-SET,ads,REJECT",
        "AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP", "SUB-RULE,(NETWORK,tcp),sub1",
        "PROCESS-NAME-REGEX,(?i)^(qbittorrent|deluge.*)(\\.exe)?$,DIRECT", "DOMAIN-KEYWORD,it's: odd,Proxy",
        "DOMAIN,a.com #x,DIRECT", "DOMAIN-WILDCARD,*.a.com,Proxy:", "DST-PORT,80/443,DIRECT", "MATCH,Proxy" };
    qint64 id = 1;
    for (const char* l : lines)
        rules.push_back(Rule::parse(l, id++));
    const QString text = encodeRuleList(rules);
    EXPECT_TRUE(text.startsWith("- DOMAIN-SUFFIX,example.com,DIRECT\n"));
    // Quoted items use single quotes, and a quote inside is doubled, so "it's" becomes "it''s".
    EXPECT_TRUE(text.contains("- 'DOMAIN-KEYWORD,it''s: odd,Proxy'\n"));
    EXPECT_TRUE(text.contains("- 'DOMAIN-WILDCARD,*.a.com,Proxy:'\n"));
    // Passing the same rules in lets each decoded rule take back its id, which the text does not
    // hold; without that the full comparison below would fail.
    const auto back = decodeRuleList(text, rules);
    ASSERT_EQ(back.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i)
        EXPECT_EQ(back[i].rule, rules[i]) << lines[i];
    EXPECT_EQ(ruleScalar("plain"), "plain");
}

TEST(RulesText, EveryRuleTypeSurvivesTheRulesText)
{
    std::vector<Rule> rules;
    for (std::size_t i = 0; i < kRuleActionCount; ++i) {
        const RuleAction a = RuleAction(i);
        // The rest of the line depends on the type: MATCH takes a target alone, nesting types take
        // a parenthesised payload, and the others take a payload made unique by the index. Flags
        // are added only where hasParams allows them, in the order rawValue writes, since the line
        // must come back unchanged.
        QString line = ruleActionValue(a);
        if (a == RuleAction::MATCH)
            line += ",DIRECT";
        else if (nestsRules(a))
            line += a == RuleAction::SUB_RULE ? ",(NETWORK,tcp),sub" : ",((NETWORK,udp),(DST-PORT,443)),Proxy";
        else
            line += hasParams(a) ? ",payload-" + QString::number(i) + ",Proxy,src,no-resolve" : ",payload-" + QString::number(i) + ",Proxy";
        rules.push_back(Rule::parse(line, qint64(i + 1)));
        EXPECT_EQ(rules.back().rawValue(), line);
    }
    const QString text = encodeRuleList(rules);
    const auto decoded = decodeRuleList(text, rules);
    ASSERT_EQ(decoded.size(), kRuleActionCount);
    std::vector<Rule> back;
    for (const auto& d : decoded)
        back.push_back(d.rule);
    EXPECT_EQ(back, rules);
    // Encoding the decoded rules must give the same text again, so saving an unchanged list does
    // not alter it.
    EXPECT_EQ(encodeRuleList(back), text);
}
