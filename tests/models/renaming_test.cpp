/*
 * Checks that renaming a proxy, rule set, group or provider follows each place that refers to it
 * and leaves look-alike text alone. The small text helpers for rule-set prefixes and DNS server
 * fragments come first, then the rules, overrides, groups and profile picks that hold such text.
 * Finding and renaming differ on purpose for overrides: the finders report what is actually
 * overridden, while the renamers also change stored values that are not in force. Text that needs
 * no change is expected back exactly as it was.
 */
#include "models/renaming.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

Rule ruleOf(RuleAction a, std::optional<QString> content, std::optional<QString> provider = std::nullopt)
{
    Rule r;
    r.ruleAction = a;
    r.content = content;
    r.ruleProvider = provider;
    r.ruleTarget = "DIRECT";
    return r;
}

} // namespace

TEST(Renaming, RuleSetPrefixes)
{
    // Each pair runs from the old name to the new one.
    const Renames ac { { "a", "c" } };
    EXPECT_EQ(renamedRuleSetsIn("rule-set:a,b", ac, true), "rule-set:c,b");
    // The flag decides about colons: with true, x:y is a single name, and with false the name ends
    // at the colon. In the comma list below, b:z still counts as b even with true.
    EXPECT_EQ(ruleSetsIn("rule-set:x:y", true), QStringList { "x:y" });
    EXPECT_EQ(ruleSetsIn("rule-set:x:y", false), QStringList { "x" });
    EXPECT_EQ(ruleSetsIn("RULE-SET:a,b:z", true), (QStringList { "a", "b" }));
    EXPECT_EQ(ruleSetsIn("geosite:cn", false), QStringList {});
    // The prefix keeps its own capitals and the part after the second colon is carried over
    // untouched.
    EXPECT_EQ(renamedRuleSetsIn("Rule-Set:a:tail", ac, false), "Rule-Set:c:tail");
}

TEST(Renaming, RulesFindAndRenameRuleSets)
{
    const Renames old { { "old", "new" } };
    // A plain rule-set rule names its set in ruleProvider, and its content may be missing.
    const Rule set = ruleOf(RuleAction::RULE_SET, std::nullopt, "old");
    EXPECT_EQ(RuleReferences::ruleSets(set), QStringList { "old" });
    EXPECT_EQ(RuleReferences::renamedRuleSets(set, old).ruleProvider, QStringLiteral("new"));

    // In a logical rule the names sit inside the content. Case and spaces do not hinder a match
    // and are kept on renaming; each occurrence is reported, so old appears twice. The DOMAIN
    // condition has the same text but is not a reference.
    const Rule logical = ruleOf(RuleAction::AND, "((RULE-SET,old),(rule-set, old ),(DOMAIN,old))");
    EXPECT_EQ(RuleReferences::ruleSets(logical), (QStringList { "old", "old" }));
    EXPECT_EQ(RuleReferences::renamedRuleSets(logical, old).content, QStringLiteral("((RULE-SET,new),(rule-set, new ),(DOMAIN,old))"));
    const Rule outside = ruleOf(RuleAction::OR, "((DOMAIN,old),(NETWORK,tcp))");
    EXPECT_EQ(RuleReferences::renamedRuleSets(outside, old), outside);
    EXPECT_TRUE(RuleReferences::ruleSets(ruleOf(RuleAction::DOMAIN, "old")).isEmpty());
    // A logical rule with no content has nothing to search and comes back equal.
    EXPECT_EQ(RuleReferences::renamedRuleSets(ruleOf(RuleAction::NOT, std::nullopt), old), ruleOf(RuleAction::NOT, std::nullopt));
}

TEST(Renaming, DnsServers)
{
    const Renames spaced { { "old", "new name" }, { "ts-old", "Tail Net" } };
    struct Case {
        const char* server;
        const char* renamed;
        QStringList proxies;
    } cases[] = {
        { "https://1.1.1.1/dns-query#old&h3=true", "https://1.1.1.1/dns-query#new%20name&h3=true", { "old" } },
        { "tls://8.8.8.8#a&b", "tls://8.8.8.8#a&b", { "b" } },
        { "ts://ts-old/dns", "ts://Tail Net/dns", { "ts-old" } },
        { "ts:///x", "ts:///x", {} },
        { "https://dns.example/q#o%6cd", "https://dns.example/q#new%20name", { "old" } },
        { "8.8.8.8", "8.8.8.8", {} },
        { "udp://1.1.1.1#%zz", "udp://1.1.1.1#%zz", { "%zz" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renamedDnsServer(c.server, spaced), c.renamed) << c.server;
        EXPECT_EQ(dnsServerProxies(c.server), c.proxies) << c.server;
    }
    // A plus sign is not taken for a space. Text that is not a valid escape, or does not decode to
    // valid UTF-8, comes back as it was.
    EXPECT_EQ(decodedOrSelf("a%20b+c"), "a b+c");
    EXPECT_EQ(decodedOrSelf("100%"), "100%");
    EXPECT_EQ(decodedOrSelf("%ff"), "%ff");
}

TEST(Renaming, OverridesRenameStoredValuesAndReportOverriddenOnes)
{
    ProfileOverrides o;
    o.dns.nameserver = { "https://a/dns-query#old" };
    o.dns.fallback = { "tls://b#old" };
    o.dns.nameserverPolicy = StringMap { { "rule-set:ads", "1.1.1.1, 8.8.8.8" }, { "+.x.com", "tls://c#old;9.9.9.9" } };
    o.dns.fakeIpFilter = { "rule-set:ads", "RULE-SET,ads", "rule-set,ads", "AND,((RULE-SET,ads),(NETWORK,udp))" };
    o.sniffer.skipDomain = { "rule-set:ads:x" };
    o.ntp.dialerProxy = "old";
    o.proxyProviders.insert("p1", ProxyProviderOptions {});
    // Leaves fallback, the fake IP filter and the NTP dialer out of the overridden keys, so the
    // finders below must pass over them although they hold values.
    o.dnsOverrideKeys = { DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy };

    // Both the overridden nameserver and the policy value name old, yet it is listed once.
    EXPECT_EQ(ProfileOverridesReferences::dnsProxies(o).items(), std::vector<QString> { "old" });
    EXPECT_FALSE(ProfileOverridesReferences::ntpProxy(o));
    o.ntpOverrideKeys = { NtpOverrideKey::dialerProxy };
    EXPECT_EQ(ProfileOverridesReferences::ntpProxy(o), QStringLiteral("old"));

    const ProfileOverrides proxies = ProfileOverridesReferences::renamedProxies(o, { { "old", "new" } });
    EXPECT_EQ(proxies.dns.nameserver, QStringList { "https://a/dns-query#new" });
    EXPECT_EQ(proxies.dns.fallback, QStringList { "tls://b#new" }); // not overridden, still renamed
    EXPECT_EQ(*proxies.dns.nameserverPolicy.find("rule-set:ads"), "1.1.1.1, 8.8.8.8");
    // A policy value can hold several servers split by commas or semicolons. This one changed, so
    // it is joined again with a comma and a space; the one above did not change and keeps its
    // text.
    EXPECT_EQ(*proxies.dns.nameserverPolicy.find("+.x.com"), "tls://c#new, 9.9.9.9");
    EXPECT_EQ(proxies.ntp.dialerProxy, "new");

    // This ads comes from the key of the nameserver policy, since the fake IP filter is not
    // overridden yet.
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(o).items(), std::vector<QString> { "ads" });
    o.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilter);
    o.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilterMode);
    // In rule mode the filter entries are read as rule lines, so sets nested in an AND are found
    // too. The sniffer adds ads again, but the result keeps it once, in its first place.
    o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
    o.dns.fakeIpFilter = { "RULE-SET,blocked", "AND,((RULE-SET,more),(NETWORK,udp))" };
    o.snifferOverrideKeys = { SnifferOverrideKey::skipDomain };
    EXPECT_EQ(ProfileOverridesReferences::ruleSets(o).items(), (std::vector<QString> { "ads", "blocked", "more" }));

    ProfileOverrides sets = o;
    // Holds the prefix form, both spellings of the comma form and a nested rule; the trailing x
    // has to survive the renaming.
    sets.dns.fakeIpFilter = { "rule-set:ads", "RULE-SET,ads", "rule-set,ads,x", "AND,((RULE-SET,ads),(NETWORK,udp))" };
    const ProfileOverrides renamedSets = ProfileOverridesReferences::renamedRuleSets(sets, { { "ads", "adv" } });
    EXPECT_EQ(renamedSets.dns.fakeIpFilter, (QStringList { "rule-set:adv", "RULE-SET,adv", "rule-set,adv,x", "AND,((RULE-SET,adv),(NETWORK,udp))" }));
    // Here the name is part of the map's key, so the entry itself has to move to a new key.
    EXPECT_TRUE(renamedSets.dns.nameserverPolicy.contains("rule-set:adv"));
    EXPECT_EQ(renamedSets.sniffer.skipDomain, QStringList { "rule-set:adv:x" });

    const ProfileOverrides providers = ProfileOverridesReferences::renamedProxyProviders(o, { { "p1", "p2" } });
    EXPECT_TRUE(providers.proxyProviders.contains("p2"));
    EXPECT_FALSE(providers.proxyProviders.contains("p1"));
}

TEST(Renaming, PolicyValuesKeepTheirFormUntilChanged)
{
    ProfileOverrides o;
    o.dns.proxyServerNameserverPolicy = StringMap { { "a", "1.1.1.1,  8.8.8.8" } };
    // The two spaces survive because no server in the value was renamed; in the case below one
    // was, and joining again leaves a single space.
    EXPECT_EQ(*ProfileOverridesReferences::renamedProxies(o, { { "x", "y" } }).dns.proxyServerNameserverPolicy.find("a"), "1.1.1.1,  8.8.8.8");
    o.dns.proxyServerNameserverPolicy = StringMap { { "a", "1.1.1.1,  tls://b#x" } };
    EXPECT_EQ(*ProfileOverridesReferences::renamedProxies(o, { { "x", "y" } }).dns.proxyServerNameserverPolicy.find("a"), "1.1.1.1, tls://b#y");
}

TEST(Renaming, GroupsPicksAndUse)
{
    ProxyGroup g;
    g.name = "G";
    g.proxies = QStringList { "a", "b", "a" };
    g.use = QStringList { "a" };
    g.defaultSelected = "a";
    g.emptyFallback = "a";
    const ProxyGroup r = ProxyGroupReferences::renamedProxies(g, { { "a", "z" } });
    EXPECT_EQ(r.proxies, (QStringList { "z", "b", "z" }));
    // use holds provider names, so an equal proxy name must not change it.
    EXPECT_EQ(r.use, QStringList { "a" });
    EXPECT_EQ(r.defaultSelected, QStringLiteral("z"));
    EXPECT_EQ(r.emptyFallback, QStringLiteral("z"));

    Profile p = Profile::normal("x");
    p.selectedMap = StringMap { { "G", "a" }, { "H", "a" } };
    p.currentGroupName = "G";
    p.unfoldSet = { "G", "H2" };
    // Membership from before the rename decides which picks follow. G contained a, so its pick
    // becomes z; H contained just c, so its pick of a is left alone.
    const std::map<QString, QStringList> before { { "G", { "a", "b" } }, { "H", { "c" } } };
    const Profile members = ProfileReferences::renamedPicks(p, { { "a", "z" }, { "G", "H2" } }, false, before);
    EXPECT_EQ(*members.selectedMap.find("G"), "z");
    EXPECT_EQ(*members.selectedMap.find("H"), "a");
    EXPECT_EQ(members.currentGroupName, QStringLiteral("G"));
    // With true, group names are renamed too: the key, the current group and the unfolded set. G
    // becomes H2, which is already unfolded, so the set shrinks from two entries to one.
    const Profile groups = ProfileReferences::renamedPicks(p, { { "G", "H2" } }, true, before);
    EXPECT_TRUE(groups.selectedMap.contains("H2"));
    EXPECT_EQ(groups.currentGroupName, QStringLiteral("H2"));
    EXPECT_EQ(groups.unfoldSet.size(), 1u);

    ProfileOverrides o;
    o.dns.nameserver = { "tls://x#viaDns" };
    o.dnsOverrideKeys = { DnsOverrideKey::nameserver };
    ProxyGroup fallbackOnly;
    fallbackOnly.name = "F";
    fallbackOnly.emptyFallback = "onlyFallback";
    fallbackOnly.defaultSelected = "picked";
    // The result keeps the order of the first list. Names count as used through a group's proxies
    // or default pick, an overridden DNS server, or the dialed and ruled lists. Being just an
    // empty fallback is not enough, so onlyFallback is left out along with unused.
    EXPECT_EQ(proxyNamesInUse({ "a", "viaDns", "onlyFallback", "picked", "dialed", "ruled", "unused" }, { "dialed" },
                  { g, fallbackOnly }, o, { "ruled" }),
        (QStringList { "a", "viaDns", "picked", "dialed", "ruled" }));
}
