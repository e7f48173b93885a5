/*
 * Checks the issue search of custom profiles and the dialer loop search it relies on, first with
 * small cases written by hand, then against slower models on random profiles. The builders make
 * groups, rules, proxies and the data they are checked against. Tests pass these to the per-item
 * checks, or to collectIssues as one IssueInput. issuesItemByItem rebuilds the whole result from
 * the per-item checks and dialLoopsBySearch finds loops by plain walks, with randomProfile
 * supplying the input for both comparisons.
 */
#include "providers/custom_issues.h"
#include "providers/dialer_loops.h"

#include "util/rule_target.h"

#include <gtest/gtest.h>

#include <random>

using namespace kolven::providers;
using namespace kolven::models;

namespace {

// Passing nullopt leaves the group without a member list, which is distinct from an empty list.
ProxyGroup group(qint64 id, const QString& name, std::optional<QStringList> members)
{
    ProxyGroup g;
    g.id = id;
    g.name = name;
    g.proxies = std::move(members);
    return g;
}

StringMap dialersOf(std::initializer_list<std::pair<QString, QString>> items)
{
    StringMap m;
    for (const auto& [k, v] : items)
        m.insert(k, v);
    return m;
}

// A profile with custom proxies P1, P2 (members) and P3 (no member), the provider "prov" and
// the rule set "rs".
CustomProfileData profile(std::vector<ProxyGroup> groups, StringMap dialers = {})
{
    CustomProfileData d;
    // The groups are moved here, so the loop that registers their names below must read
    // d.proxyGroups, not the parameter.
    d.proxyGroups = std::move(groups);
    d.proxyProviders.insert(QStringLiteral("prov"));
    d.ruleProviders.insert(QStringLiteral("rs"));
    for (const QString& t : kolven::util::baseTargetNames())
        d.ruleTargets.insert(t);
    for (const ProxyGroup& g : d.proxyGroups)
        d.ruleTargets.insert(g.name);
    // All three proxies are known by name, but whether one is a member depends on the lists in the
    // groups passed in.
    for (const char* p : {"P1", "P2", "P3"})
        d.proxies.insert(QString::fromLatin1(p));
    d.dialers = std::move(dialers);
    return d;
}

// The name lives inside the JSON definition, while the id is the key under which dialer issues are
// collected.
CustomProxy proxy(qint64 id, const QString& name)
{
    CustomProxy p;
    p.id = id;
    p.definition = Json{{"name", name.toStdString()}, {"type", "ss"}};
    return p;
}

Rule rule(RuleAction action, std::optional<QString> target, std::optional<QString> content = std::nullopt)
{
    Rule r;
    // The id is fixed at 1. Issues are keyed by it, so a caller that collects several rules has to
    // give each its own id.
    r.id = 1;
    r.ruleAction = action;
    r.ruleTarget = std::move(target);
    r.content = std::move(content);
    return r;
}

const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C"), G = QStringLiteral("G");
const QString P1 = QStringLiteral("P1"), P2 = QStringLiteral("P2"), P3 = QStringLiteral("P3");

} // namespace

TEST(CustomIssues, EachProfileRaisesItsOneKindOfGroupIssue)
{
    // The group is otherwise valid, with one known member, so an issue can come only from the
    // fallback.
    auto withFallback = [](QString fallback) {
        ProxyGroup g = group(1, G, QStringList{P1});
        g.emptyFallback = fallback;
        return g;
    };
    // Has no member list and takes its proxies from providers alone, so it is left without a
    // source when no provider is in use.
    auto providersOnly = [] {
        ProxyGroup g = group(1, G, std::nullopt);
        g.includeAllProviders = true;
        return g;
    };
    struct Case {
        const char* name;
        std::vector<ProxyGroup> groups;
        StringMap dialers;
        std::size_t checked; // index of the group looked at
        IssueList expected;
    };
    // A loop is reported as a path that starts and ends at the checked group: A and B listing each
    // other give A, B, A seen from A and B, A, B seen from B. C lists A and so reaches that loop,
    // but doesn't lie on it, and gets no issue.
    const std::vector<Case> cases{
        {"lists itself", {group(1, A, QStringList{A})}, {}, 0, {GroupLoopIssue{{A, A}}}},
        {"mutual loop from A", {group(1, A, QStringList{B}), group(2, B, QStringList{A})}, {}, 0, {GroupLoopIssue{{A, B, A}}}},
        {"mutual loop from B", {group(1, A, QStringList{B}), group(2, B, QStringList{A})}, {}, 1, {GroupLoopIssue{{B, A, B}}}},
        {"only reaches a loop", {group(1, A, QStringList{B}), group(2, B, QStringList{A}), group(3, C, QStringList{A})}, {}, 2, {}},
        {"reserved, never also duplicate", {group(1, QStringLiteral("DIRECT"), QStringList{P1}), group(2, QStringLiteral("DIRECT"), QStringList{P1})}, {}, 0,
         {ReservedNameIssue{QStringLiteral("DIRECT")}}},
        {"empty name", {group(1, QString(), QStringList{P1})}, {}, 0, {EmptyNameIssue{}}},
        {"two groups of one name", {group(1, G, QStringList{P1}), group(2, G, QStringList{P2})}, {}, 1, {DuplicateNameIssue{G}}},
        {"named like a custom proxy", {group(1, P2, QStringList{P1})}, {}, 0, {DuplicateNameIssue{P2}}},
        {"providers only, none in use", {providersOnly()}, {}, 0, {NoProxySourceIssue{}}},
        {"missing members, repeats kept, GLOBAL is no member",
         {group(1, G, QStringList{QStringLiteral("GLOBAL"), QStringLiteral("X"), P1, QStringLiteral("X")})}, {}, 0,
         {MissingProxiesIssue{{QStringLiteral("GLOBAL"), QStringLiteral("X"), QStringLiteral("X")}}}},
        {"fallback GLOBAL", {withFallback(QStringLiteral("GLOBAL"))}, {}, 0, {InvalidEmptyFallbackIssue{QStringLiteral("GLOBAL")}}},
        {"fallback naming a group", {withFallback(G)}, {}, 0, {InvalidEmptyFallbackIssue{G}}},
        {"fallback REJECT", {withFallback(QStringLiteral("REJECT"))}, {}, 0, {}},
        {"member dialing through its group", {group(1, G, QStringList{P1})}, dialersOf({{P1, G}}), 0, {DialerLoopIssue{P1, G}}},
        {"a non-member's dialer is ignored", {group(1, G, QStringList{P1})}, dialersOf({{P3, G}}), 0, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const CustomProfileData data = profile(tc.groups, tc.dialers);
        // The whole list is compared, so an additional issue fails a row just as a missing one
        // does.
        EXPECT_EQ(proxyGroupIssues(data.proxyGroups[tc.checked], data), tc.expected);
    }

    ProxyGroup uses = group(1, G, QStringList{P1});
    // Names one provider the profile knows and one it doesn't; only "gone" may be reported.
    uses.use = QStringList{QStringLiteral("prov"), QStringLiteral("gone")};
    // The copy needs its own id and name, since a second group called G would raise a duplicate
    // name. It also puts "prov" in use, which gives the first group a source.
    const CustomProfileData withProvider = profile({providersOnly(), [&] { auto g = uses; g.id = 2; g.name = QStringLiteral("U"); return g; }()});
    EXPECT_EQ(proxyGroupIssues(withProvider.proxyGroups[0], withProvider), IssueList{}) << "another group uses a known provider";
    EXPECT_EQ(proxyGroupIssues(withProvider.proxyGroups[1], withProvider),
              (IssueList{MissingProvidersIssue{{QStringLiteral("gone")}}}));
}

TEST(CustomIssues, EditedCopyIsCheckedAgainstTheStoredGroups)
{
    const CustomProfileData data = profile({group(1, A, QStringList{B}), group(2, B, QStringList{P1})});
    // Keeps id 2, so the edited copy stands in for the stored B. It now lists A, and the stored A
    // lists B, which closes the loop B, A, B.
    ProxyGroup edited = data.proxyGroups[1];
    edited.proxies = QStringList{A};
    EXPECT_EQ(proxyGroupIssues(edited, data), (IssueList{GroupLoopIssue{{B, A, B}}}));
    // Id 9 belongs to no stored group, so this counts as a new group and its name clashes with the
    // stored A.
    ProxyGroup fresh = group(9, A, QStringList{P1});
    EXPECT_EQ(proxyGroupIssues(fresh, data), (IssueList{DuplicateNameIssue{A}}));
}

TEST(CustomIssues, RuleIssues)
{
    Rule subRule = rule(RuleAction::SUB_RULE, std::nullopt);
    subRule.subRule = QStringLiteral("sub");
    // Names no provider, which is reported with an empty name; knownSet differs by naming the
    // registered "rs".
    Rule ruleSet = rule(RuleAction::RULE_SET, G);
    Rule knownSet = rule(RuleAction::RULE_SET, G);
    knownSet.ruleProvider = QStringLiteral("rs");
    struct Case {
        const char* name;
        Rule rule;
        IssueList expected;
    };
    // A target is compared as a whole, so "G,no-resolve" is missing although G exists. The last
    // row has a bad port and an unknown target, yet expects the payload issue alone: the payload
    // is checked first.
    const std::vector<Case> cases{
        {"sub-rule", subRule, {MissingSubRuleIssue{QStringLiteral("sub")}}},
        {"rule set without provider", ruleSet, {MissingRuleSetIssue{QString()}}},
        {"known rule set", knownSet, {}},
        {"target with a comma", rule(RuleAction::DOMAIN, QStringLiteral("G,no-resolve"), QStringLiteral("a.com")),
         {MissingTargetIssue{QStringLiteral("G,no-resolve")}}},
        {"unknown target", rule(RuleAction::DOMAIN, QStringLiteral("Nowhere"), QStringLiteral("a.com")),
         {MissingTargetIssue{QStringLiteral("Nowhere")}}},
        {"absent target", rule(RuleAction::DOMAIN, std::nullopt, QStringLiteral("a.com")), {MissingTargetIssue{QString()}}},
        {"GLOBAL target", rule(RuleAction::DOMAIN, QStringLiteral("GLOBAL"), QStringLiteral("a.com")), {}},
        {"member proxy target", rule(RuleAction::DOMAIN, P1, QStringLiteral("a.com")), {}},
        {"non-member proxy target", rule(RuleAction::DOMAIN, P3, QStringLiteral("a.com")), {MissingTargetIssue{P3}}},
        {"bad payload first", rule(RuleAction::DST_PORT, QStringLiteral("Nowhere"), QStringLiteral("eighty")),
         {InvalidPayloadIssue{RulePayloadError::numberRange}}},
    };
    // P1 is in the group's list and P3 is not, which is why P1 passes as a target above and P3 is
    // missing.
    const CustomProfileData data = profile({group(1, G, QStringList{P1})});
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(customRuleIssues(tc.rule, data), tc.expected);
    }
}

TEST(CustomIssues, DialerIssuesFollowTheLoopSearch)
{
    const CustomProfileData data = profile({group(1, G, QStringList{P1, P2})}, dialersOf({{P1, G}}));
    EXPECT_EQ(proxyDialerIssues(proxy(11, P1), G, data), (IssueList{DialerLoopIssue{P1, G}}));
    // The stored dialers contain P1 alone, so the loop for P2 must come from the target passed in.
    EXPECT_EQ(proxyDialerIssues(proxy(12, P2), G, data), (IssueList{DialerLoopIssue{P2, G}})) << "proposed, not stored";
    EXPECT_EQ(proxyDialerIssues(proxy(12, P2), P1, data), (IssueList{DialerLoopIssue{P2, P1}})) << "P1 dials G, which holds P2";
    EXPECT_EQ(proxyDialerIssues(proxy(12, P2), std::nullopt, data), IssueList{});
    // No group lists P3, so dialing G can't lead back to it. An unknown target is still reported
    // for it below.
    EXPECT_EQ(proxyDialerIssues(proxy(13, P3), G, data), IssueList{}) << "a non-member never loops";
    EXPECT_EQ(proxyDialerIssues(proxy(13, P3), QStringLiteral("nowhere"), data),
              (IssueList{MissingDialerIssue{QStringLiteral("nowhere")}}));
}

TEST(CustomIssues, ProfileIssuesCollectEveryListAndNothingForACleanProfile)
{
    IssueInput clean;
    // P2 dials P1, which has no dialer of its own, so the chain ends there and no loop arises.
    clean.data = profile({group(1, G, QStringList{P1, P2, QStringLiteral("DIRECT")})}, dialersOf({{P2, P1}}));
    clean.dialed = {proxy(12, P2)};
    clean.dnsProxies = {G, P1};
    clean.ntpProxy = QStringLiteral("GLOBAL");
    clean.rules = {rule(RuleAction::MATCH, G)};
    EXPECT_EQ(collectIssues(clean), CustomProfileIssues{});

    IssueInput bad = clean;
    // Now P2 dials G, which lists P2. The id 12 proxy copied from clean therefore gets a dialer
    // loop, and so does the group it dials through.
    bad.data = profile({group(1, G, QStringList{P1, P2}), group(2, QString(), QStringList{P1})}, dialersOf({{P2, G}}));
    bad.dnsProxies = {P3, G, QStringLiteral("x")};
    bad.ntpProxy = P3;
    bad.rules = {rule(RuleAction::MATCH, QStringLiteral("x"))};
    const CustomProfileIssues issues = collectIssues(bad);
    // G is a valid target and is left out; the two bad names stay together in one issue, in the
    // order given.
    EXPECT_EQ(issues.dns, (IssueList{MissingProxiesIssue{{P3, QStringLiteral("x")}}}));
    EXPECT_EQ(issues.ntp, (IssueList{MissingDialerIssue{P3}}));
    // Group issues are keyed by group id, rule issues by rule id and dialer issues by proxy id,
    // hence 1, 2, 1 and 12.
    EXPECT_EQ(issues.proxyGroups.at(1), (IssueList{DialerLoopIssue{P2, G}}));
    EXPECT_EQ(issues.proxyGroups.at(2), (IssueList{EmptyNameIssue{}}));
    EXPECT_EQ(issues.rules.at(1), (IssueList{MissingTargetIssue{QStringLiteral("x")}}));
    EXPECT_EQ(issues.dialers.at(12), (IssueList{DialerLoopIssue{P2, G}}));
}

TEST(CustomIssues, LargeProfilesGoToTheWorkerFrom2000WorkUnits)
{
    IssueInput input;
    // One unit for the group and 998 for its members. With 1000 rules the total is 1999, just
    // below the limit, and the rule pushed afterwards makes it 2000.
    input.data = profile({group(1, G, QStringList(998, P1))}); // 999 units
    input.rules.resize(1000, rule(RuleAction::MATCH, G));
    EXPECT_FALSE(issuesRunInBackground(input));
    input.rules.push_back(rule(RuleAction::MATCH, G));
    EXPECT_TRUE(issuesRunInBackground(input));
}

namespace {

// The profile issues as the per-item checks give them, one item at a time over the plain data:
// what the whole-profile pass must agree with, however it shares its look-ups.
CustomProfileIssues issuesItemByItem(const IssueInput& in)
{
    CustomProfileIssues out;
    // Bad names are gathered first, so they end up in a single issue and not in one issue each.
    QStringList dns;
    for (const QString& p : in.dnsProxies)
        if (!in.data.isRuleTarget(p))
            dns << p;
    if (!dns.isEmpty())
        out.dns.emplace_back(MissingProxiesIssue{dns});
    // An entry is added only when there is an issue. The comparison with collectIssues covers the
    // keys too, so an empty list under an id would count as a difference.
    for (const ProxyGroup& g : in.data.proxyGroups)
        if (IssueList issues = proxyGroupIssues(g, in.data); !issues.empty())
            out.proxyGroups.emplace(g.id, std::move(issues));
    for (const Rule& r : in.rules)
        if (IssueList issues = customRuleIssues(r, in.data); !issues.empty())
            out.rules.emplace(r.id, std::move(issues));
    for (const CustomProxy& p : in.dialed) {
        // find gives a pointer that is null when the proxy has no dialer; the check takes that as
        // an empty optional.
        const QString* target = in.data.dialers.find(p.name());
        const auto issues = proxyDialerIssues(p, target ? std::optional(*target) : std::nullopt, in.data);
        if (!issues.empty())
            out.dialers.emplace(p.id, issues);
    }
    if (in.ntpProxy && !in.data.isRuleTarget(*in.ntpProxy))
        out.ntp.emplace_back(MissingDialerIssue{*in.ntpProxy});
    return out;
}

// The dialer loops by plain graph search over names: a dial edge closes a loop when its target
// leads back to its proxy; it lies on a loop through a group when the group leads to the proxy
// and the target leads back to the group.
DialLoops dialLoopsBySearch(const std::vector<ProxyGroup>& groups, const StringMap& dialers)
{
    // Gathers the proxies some group lists by name. Dialers of other proxies are dropped, as they
    // take no part in the search.
    QSet<QString> members;
    for (const ProxyGroup& g : groups)
        for (const QString& m : g.proxies.value_or(QStringList{}))
            members.insert(m);
    std::vector<std::pair<QString, QString>> kept;
    for (const auto& [p, t] : dialers)
        if (members.contains(p))
            kept.emplace_back(p, t);
    // Edges of the graph: a proxy leads to its dialer target and a group to its members. Proxies
    // go in first, so a group that bears a proxy's name replaces that proxy's edge.
    QHash<QString, QStringList> next;
    for (const auto& [p, t] : kept)
        next.insert(p, {t});
    for (const ProxyGroup& g : groups) {
        QStringList list = g.proxies.value_or(QStringList{});
        // An include-all group also leads to the proxies whose dialers were kept. Filters aren't
        // looked at, and the random profiles set none.
        if (g.includeAllProxies.value_or(false))
            for (const auto& [p, t] : kept)
                list << p;
        next.insert(g.name, list);
    }
    // Walks from one name and tells whether the other is reached. Equal names answer true at once,
    // and the seen set lets the walk end in a graph with loops.
    auto leads = [&](const QString& from, const QString& to) {
        QSet<QString> seen{from};
        QStringList walk{from};
        while (!walk.isEmpty()) {
            const QString node = walk.takeLast();
            if (node == to)
                return true;
            for (const QString& s : next.value(node))
                if (!seen.contains(s)) {
                    seen.insert(s);
                    walk << s;
                }
        }
        return false;
    };
    DialLoops out;
    for (const auto& [p, t] : kept)
        if (t == p || leads(t, p))
            out.closing.insert(p);
    for (const ProxyGroup& g : groups) {
        // Asked from the group's successors, because a walk that starts at the group itself would
        // be true without any loop.
        bool onLoop = false;
        for (const QString& s : next.value(g.name))
            onLoop = onLoop || leads(s, g.name);
        for (const auto& [p, t] : kept) {
            // With P1 dialing G and G listing P1, G leads to P1 and the target G leads to itself,
            // so G gets the issue. A group that shares the proxy's name would reach it trivially
            // and must lie on a loop instead. A proxy dialing itself counts only for a group of
            // the same name.
            const bool hit = t == p ? g.name == p
                                    : (g.name != p ? leads(g.name, p) : onLoop) && leads(t, g.name);
            if (hit)
                out.issues[g.name].push_back(DialerLoopIssue{p, t});
        }
    }
    return out;
}

// Small profiles drawn from few names, so that loops of groups and of dialers, duplicates,
// reserved and missing names all turn up often.
IssueInput randomProfile(std::mt19937& rng)
{
    // Takes a remainder by the list's size, so the list must not be empty.
    auto pick = [&](const QStringList& from) { return from[int(rng() % std::uint32_t(from.size()))]; };
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    // The last three entries are there to clash: a proxy's name, a reserved name and an empty one.
    const QStringList groupNames{"A", "B", "C", "D", "E", "P1", "DIRECT", ""};
    const QStringList proxyNames{"P1", "P2", "P3", "P4"};
    const QStringList memberNames{"A", "B", "C", "D", "E", "P1", "P2", "P3", "P4", "DIRECT", "GLOBAL", "x"};
    const QStringList targets{"A", "B", "C", "D", "P1", "P2", "P3", "P4", "GLOBAL", "REJECT", "x", "A,B"};

    IssueInput in;
    std::vector<ProxyGroup> groups;
    for (int i = 0, count = 1 + int(rng() % 6); i < count; ++i) {
        ProxyGroup g;
        g.id = i + 1;
        // Mostly the names A to E in order. A sixth group has index 5, and 5 % 5 is 0, so it is
        // usually a second A.
        g.name = chance(85) ? groupNames[i % 5] : pick(groupNames);
        // The other 15 percent keep no member list at all. Lists have 0 to 4 names and may repeat
        // one.
        if (chance(85)) {
            QStringList members;
            for (int m = int(rng() % 5); m > 0; --m)
                members << pick(memberNames);
            g.proxies = members;
        }
        if (chance(20))
            g.use = QStringList{chance(50) ? QStringLiteral("prov") : QStringLiteral("gone")};
        g.includeAllProxies = chance(15);
        g.includeAllProviders = chance(20);
        if (chance(20))
            g.emptyFallback = pick({"REJECT", "GLOBAL", "P2", "A", "x"});
        groups.push_back(g);
    }
    // The groups have to be complete here, since profile registers their names as rule targets.
    in.data = profile(std::move(groups));
    CustomProfileData& d = in.data;
    // profile knows P1 to P3 only, while the draws below also use P4.
    d.proxies.insert(QStringLiteral("P4"));
    for (int k = int(rng() % 4); k > 0; --k)
        d.dialers.insert(pick(proxyNames), pick(targets));

    // Proxies and rules draw from one counter, so no two of them share an id and no issue list
    // hides another.
    qint64 id = 100;
    // Lists a proxy for checking only if a dialer was drawn for it and the profile counts it among
    // its named proxies.
    for (const QString& p : proxyNames)
        if (d.dialers.contains(p) && d.namedProxies().contains(p))
            in.dialed.push_back(proxy(id++, p));
    if (chance(50))
        in.dnsProxies = {pick(targets), pick(targets)};
    if (chance(50))
        in.ntpProxy = pick(targets);
    for (int k = int(rng() % 4); k > 0; --k) {
        Rule r = rule(RuleAction::MATCH, pick(targets));
        r.id = id++;
        // About a fifth become rule sets, half of them naming a provider that isn't registered.
        if (chance(20)) {
            r.ruleAction = RuleAction::RULE_SET;
            r.ruleProvider = chance(50) ? QStringLiteral("rs") : QStringLiteral("none");
        }
        in.rules.push_back(r);
    }
    return in;
}

} // namespace

TEST(CustomIssues, WholeProfilePassAgreesWithTheItemChecksAndAGraphSearchOnRandomProfiles)
{
    // The seed is fixed, so a failing round comes up again when the test is repeated.
    std::mt19937 rng(7);
    int loops = 0, dialLoops = 0, duplicates = 0;
    for (int round = 0; round < 400; ++round) {
        const IssueInput in = randomProfile(rng);
        const CustomProfileIssues fast = collectIssues(in);
        // Stops at the first disagreement and prints the round and its data, which can then be
        // turned into a case of its own.
        ASSERT_EQ(fast, issuesItemByItem(in)) << "round " << round << ": " << in.data.toString().toStdString();
        // Compares the loop search directly as well, so a fault that both issue passes share
        // through it would still show.
        const DialLoops dial(in.data.proxyGroups, in.data.dialers);
        const DialLoops searched = dialLoopsBySearch(in.data.proxyGroups, in.data.dialers);
        ASSERT_EQ(dial.closing, searched.closing) << "round " << round << ": " << in.data.toString().toStdString();
        ASSERT_EQ(dial.issues, searched.issues) << "round " << round << ": " << in.data.toString().toStdString();
        for (const auto& [group, issues] : fast.proxyGroups)
            for (const CustomIssue& issue : issues) {
                // holds_alternative gives a bool, which adds 1 for an issue of that kind and 0
                // otherwise.
                loops += std::holds_alternative<GroupLoopIssue>(issue);
                dialLoops += std::holds_alternative<DialerLoopIssue>(issue);
                duplicates += std::holds_alternative<DuplicateNameIssue>(issue);
            }
    }
    // The draw reaches the cases the shared look-ups answer differently from a walk per group.
    EXPECT_GT(loops, 20);
    EXPECT_GT(dialLoops, 20);
    EXPECT_GT(duplicates, 20);
}

TEST(DialerLoops, ClosingDialersAndTheGroupsOnTheirLoops)
{
    // Has no list of its own and takes in proxies through the include-all flag; filtered differs
    // by its filter alone.
    ProxyGroup every = group(2, QStringLiteral("All"), std::nullopt);
    every.includeAllProxies = true;
    ProxyGroup filtered = every;
    filtered.filter = QStringLiteral("hk");
    struct Case {
        const char* name;
        std::vector<ProxyGroup> groups;
        StringMap dialers;
        QSet<QString> closing;
        std::map<QString, std::vector<DialerLoopIssue>> issues;
    };
    // Traced for "through each other": P1 dials P2, P2 dials G and G lists P1, so both dialers
    // close the loop and G gets both issues. H lists P2, but nothing leads back to H, so its list
    // is empty. In the include-all row the issue falls on All and not on G, since All never leads
    // to G.
    const std::vector<Case> cases{
        {"member through its group", {group(1, G, QStringList{P1})}, dialersOf({{P1, G}}), {P1}, {{G, {{P1, G}}}}},
        {"through each other", {group(1, G, QStringList{P1}), group(3, QStringLiteral("H"), QStringList{P2})},
         dialersOf({{P1, P2}, {P2, G}}), {P1, P2}, {{G, {{P1, P2}, {P2, G}}}, {QStringLiteral("H"), {}}}},
        {"through itself", {group(1, G, QStringList{P1})}, dialersOf({{P1, P1}}), {P1}, {}},
        {"through itself, a group bears its name", {group(1, G, QStringList{P1}), group(3, P1, QStringList{P2})},
         dialersOf({{P1, P1}}), {P1}, {{P1, {{P1, P1}}}}},
        {"include-all takes the dialer in", {group(1, G, QStringList{P1}), every}, dialersOf({{P1, QStringLiteral("All")}}), {P1},
         {{QStringLiteral("All"), {{P1, QStringLiteral("All")}}}}},
        {"a filter stops that", {group(1, G, QStringList{P1}), filtered}, dialersOf({{P1, QStringLiteral("All")}}), {}, {}},
        {"non-member", {group(1, G, QStringList{P1})}, dialersOf({{P3, G}}), {}, {}},
        {"DIRECT and unknown targets", {group(1, G, QStringList{P1, P2})},
         dialersOf({{P1, QStringLiteral("DIRECT")}, {P2, QStringLiteral("nobody")}}), {}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const DialLoops loops(tc.groups, tc.dialers);
        EXPECT_EQ(loops.closing, tc.closing);
        // A row may name a group with an empty list to stress that it has no loop. The result has
        // no entry for such a group, so these are dropped before comparing.
        std::map<QString, std::vector<DialerLoopIssue>> expected;
        for (const auto& [g, list] : tc.issues)
            if (!list.empty())
                expected[g] = list;
        EXPECT_EQ(loops.issues, expected);
    }
}

TEST(DialerLoops, LoopTestOfOneProxy)
{
    ProxyGroup every = group(2, QStringLiteral("All"), std::nullopt);
    every.includeAllProxies = true;
    const std::vector<ProxyGroup> groups{group(1, G, QStringList{P1}), group(3, QStringLiteral("H"), QStringList{G}), every};
    // Gives back a function for one proxy that is then asked about several targets; the answer is
    // the set of names on the loop that dialing the target would close.
    auto test = dialerLoopsOf(groups, {}, P1);
    EXPECT_EQ(test(G), (QSet<QString>{G}));
    // H leads to G and G to P1, so both groups lie on the loop.
    EXPECT_EQ(test(QStringLiteral("H")), (QSet<QString>{QStringLiteral("H"), G}));
    EXPECT_EQ(test(QStringLiteral("All")), (QSet<QString>{QStringLiteral("All")})) << "a proxy that gets a dialer joins All";
    EXPECT_EQ(test(P1), (QSet<QString>{P1}));
    EXPECT_TRUE(test(QStringLiteral("DIRECT")).isEmpty());
    // P3 is in no group's member list, so the search ends there even though All takes in proxies
    // by its flag.
    EXPECT_TRUE(dialerLoop(G, groups, {}, P3).isEmpty()) << "a non-member answers empty";
}

TEST(DialerLoops, ComponentsAreNumberedInCompletionOrder)
{
    // 0 -> 1 <-> 2 -> 3
    const std::vector<int> comp = componentsOf({{1}, {2}, {1, 3}, {}});
    EXPECT_EQ(comp[1], comp[2]);
    EXPECT_EQ(comp[3], 0);
    EXPECT_GT(comp[1], comp[3]);
    EXPECT_GT(comp[0], comp[1]);
}
