/*
 * Finds what is wrong with a custom profile: bad names, missing members, providers, rule sets and
 * targets, and loops among groups and dialers. There are two routes to the same issues. An edited
 * group, rule or proxy is checked directly against CustomProfileData, while collectIssues first
 * builds a ProfileIssueIndex and checks the whole profile with its look-ups. Both routes meet in
 * issuesOfGroupFacts and ruleIssuesWith, which fix the order and choice of issues. Group facts are
 * gathered separately in each route, so a changed rule belongs in both.
 */
#include "providers/custom_issues.h"

#include "models/renaming.h"
#include "providers/dialer_loops.h"
#include "util/rule_target.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kolven::providers {

using models::CustomProfileData;
using models::IssueList;
using models::ProxyGroup;

namespace {

using MemberMap = QHash<QString, const QStringList*>; // later entries of a name win

// Returns the names along the first loop through start, with start at both ends. For A listing B
// and C, B listing X, and C listing A, the walk enters B, leaves it, enters C and returns A, C, A.
// Loops that do not pass through start are not reported.
std::optional<QStringList> loopFrom(const QString& start, const MemberMap& map)
{
    // Depth first with one visited set for the whole search; the path grows and shrinks with the
    // walk instead of being copied per step.
    const QStringList* first = map.value(start);
    // A null pointer means that no group bears the name; a group without members has to be in the
    // map with an empty list.
    if (!first)
        return std::nullopt;
    QSet<QString> visited;
    QStringList path{start};
    // Each frame holds a member list and the position of its next member. Stack and path grow and
    // shrink together, so the path names the groups now open.
    std::vector<std::pair<const QStringList*, qsizetype>> stack{{first, 0}};
    while (!stack.empty()) {
        auto& [members, next] = stack.back();
        if (next == members->size()) {
            stack.pop_back();
            path.removeLast();
            continue;
        }
        // The position moves on before a push, since emplace_back may reallocate and invalidate
        // members and next. The name itself lives in the member list and stays valid.
        const QString& m = members->at(next++);
        if (m == start)
            return path + QStringList{m};
        const QStringList* below = map.value(m);
        // Plain proxies have no list to enter. A visited group was either searched without
        // reaching start or is still open, so entering it again finds nothing new.
        if (!below || visited.contains(m))
            continue;
        visited.insert(m);
        path.push_back(m);
        stack.emplace_back(below, 0);
    }
    return std::nullopt;
}

bool hasProviderInUse(const ProxyGroup& group, const CustomProfileData& data)
{
    for (const ProxyGroup& other : data.proxyGroups) {
        // The group's own providers do not count, even when data holds an earlier state of it; the
        // id, not the name, decides.
        if (other.id == group.id)
            continue;
        for (const QString& u : other.use.value_or(QStringList{}))
            if (data.proxyProviders.contains(u))
                return true;
    }
    return false;
}

} // namespace

std::optional<QStringList> proxyGroupLoop(const ProxyGroup& group, const std::vector<ProxyGroup>& groups)
{
    // Stands in for the list of a group without members, so that a null pointer in the map keeps
    // its meaning of no such group.
    static const QStringList none;
    MemberMap map;
    for (const ProxyGroup& g : groups)
        if (g.id != group.id)
            map.insert(g.name, g.proxies ? &*g.proxies : &none);
    // Inserted last, so the group as passed in wins over a stored one of the same name. The map
    // points into the arguments and must not outlive this call.
    map.insert(group.name, group.proxies ? &*group.proxies : &none);
    return loopFrom(group.name, map);
}

namespace {

// What one group's issues are made of, however they were found.
struct GroupIssueFacts {
    bool source = false;
    QStringList missingProxies;
    QStringList missingProviders;
    QString fallback;
    bool badFallback = false;
    bool duplicate = false;
    std::optional<QStringList> loop;
    // Not owned: points into the DialLoops that found the issues, which has to live until
    // issuesOfGroupFacts returns. Null means none.
    const std::vector<models::DialerLoopIssue>* dialIssues = nullptr;
};

IssueList issuesOfGroupFacts(const ProxyGroup& group, const GroupIssueFacts& f)
{
    IssueList out;
    // Besides the dialer issues there are at most six: one for the name and one each for source,
    // proxies, providers, loop and fallback.
    if (f.dialIssues)
        out.reserve(f.dialIssues->size() + 6);
    // At most one name issue is given: empty comes before reserved, and reserved before duplicate.
    if (group.name.isEmpty())
        out.emplace_back(models::EmptyNameIssue{});
    else if (util::baseTargets().contains(group.name))
        out.emplace_back(models::ReservedNameIssue{group.name});
    else if (f.duplicate)
        out.emplace_back(models::DuplicateNameIssue{group.name});
    if (!f.source)
        out.emplace_back(models::NoProxySourceIssue{});
    if (!f.missingProxies.isEmpty())
        out.emplace_back(models::MissingProxiesIssue{f.missingProxies});
    if (!f.missingProviders.isEmpty())
        out.emplace_back(models::MissingProvidersIssue{f.missingProviders});
    if (f.loop)
        out.emplace_back(models::GroupLoopIssue{*f.loop});
    if (f.dialIssues)
        for (const auto& issue : *f.dialIssues)
            out.emplace_back(issue);
    if (f.badFallback)
        out.emplace_back(models::InvalidEmptyFallbackIssue{f.fallback});
    return out;
}

} // namespace

IssueList proxyGroupIssues(const ProxyGroup& group, const CustomProfileData& data)
{
    const QStringList members = group.proxies.value_or(QStringList{});
    const QStringList uses = group.use.value_or(QStringList{});

    GroupIssueFacts f;
    // Listed members or providers count as a source even if they are unknown; those are reported
    // separately below. Including all providers helps only if another group uses a known one.
    f.source = !members.isEmpty() || !uses.isEmpty() || group.includeAllProxies.value_or(false);
    if (!f.source && group.includeAllProviders.value_or(false))
        f.source = hasProviderInUse(group, data);

    for (const QString& m : members)
        if (!data.ruleTargets.contains(m) && !data.proxies.contains(m))
            f.missingProxies << m;
    for (const QString& u : uses)
        if (!data.proxyProviders.contains(u))
            f.missingProviders << u;
    f.fallback = group.emptyFallback.value_or(QString());
    f.badFallback =
        !f.fallback.isEmpty() && !util::baseTargets().contains(f.fallback) && !data.namedProxies().contains(f.fallback);

    // A group may not share its name with a proxy either, so the proxies are asked first and the
    // other groups in the loop.
    f.duplicate = data.proxies.contains(group.name);
    std::vector<ProxyGroup> others;
    for (const ProxyGroup& g : data.proxyGroups) {
        if (g.id == group.id)
            continue;
        f.duplicate = f.duplicate || g.name == group.name;
        others.push_back(g);
    }
    // The dialer search sees the group as passed in, in place of the stored one with the same id,
    // and at the end of the list.
    others.push_back(group);
    f.loop = proxyGroupLoop(group, data.proxyGroups);
    const DialLoops dial(others, data.dialers);
    if (auto it = dial.issues.find(group.name); it != dial.issues.end())
        f.dialIssues = &it->second;
    return issuesOfGroupFacts(group, f);
}

namespace {

// One rule's issues, given whether a rule set and a target exist: the editor asks the
// profile's data, the whole-profile check its prepared index.
template <class HasRuleSet, class IsTarget>
IssueList ruleIssuesWith(const models::Rule& rule, HasRuleSet hasRuleSet, IsTarget isTarget)
{
    using models::RuleAction;
    // The checks run in a fixed order and the first failure is the only issue returned: payload,
    // rule sets, sub-rule, target.
    if (auto error = rule.payloadError())
        return {models::InvalidPayloadIssue{*error}};
    QStringList sets;
    // A RULE_SET rule names one set directly, while a logical rule may mention several inside its
    // content. A missing provider name is looked up as an empty string.
    if (rule.ruleAction == RuleAction::RULE_SET)
        sets << rule.ruleProvider.value_or(QString());
    else if (rule.ruleAction == RuleAction::AND || rule.ruleAction == RuleAction::OR || rule.ruleAction == RuleAction::NOT)
        sets = models::ruleSetsIn(rule.content.value_or(QString()), false);
    for (const QString& s : sets)
        if (!hasRuleSet(s))
            return {models::MissingRuleSetIssue{s}};
    if (rule.ruleAction == RuleAction::SUB_RULE)
        return {models::MissingSubRuleIssue{rule.subRule.value_or(QString())}};
    const QString target = rule.ruleTarget.value_or(QString());
    // A comma rules a target out even when the name exists: a group called "A,B" is reported as a
    // missing target.
    if (isTarget(target) && !target.contains(QLatin1Char(',')))
        return {};
    return {models::MissingTargetIssue{target}};
}

} // namespace

IssueList customRuleIssues(const models::Rule& rule, const CustomProfileData& data)
{
    return ruleIssuesWith(
        rule, [&](const QString& set) { return data.ruleProviders.contains(set); },
        [&](const QString& target) { return data.isRuleTarget(target); });
}

IssueList proxyDialerIssues(const models::CustomProxy& proxy, const std::optional<QString>& target,
                            const CustomProfileData& data)
{
    // No dialer chosen means nothing to check.
    if (!target)
        return {};
    if (!data.isRuleTarget(*target))
        return {models::MissingDialerIssue{*target}};
    const QString name = proxy.name();
    const QString* stored = data.dialers.find(name);
    // If the stored dialer is already this target, the profile's own graph contains the link and
    // its closing set answers. Otherwise the link is only proposed, so dialerLoop is asked about
    // the target with this proxy's name.
    const bool loops = stored && *stored == *target ? DialLoops(data.proxyGroups, data.dialers).closing.contains(name)
                                                    : !dialerLoop(*target, data.proxyGroups, data.dialers, name).isEmpty();
    if (loops)
        return {models::DialerLoopIssue{name, *target}};
    return {};
}

std::size_t groupWorkOf(const CustomProfileData& data)
{
    // Groups plus the members they list: 3 groups of 10 members give 33. A group without a member
    // list adds only itself.
    std::size_t work = data.proxyGroups.size();
    for (const ProxyGroup& g : data.proxyGroups)
        work += std::size_t(g.proxies ? g.proxies->size() : 0);
    return work;
}

bool issuesRunInBackground(const IssueInput& input)
{
    // Each rule counts as one, so 33 from the groups and 67 rules make 100. Reaching the threshold
    // exactly already means background.
    return groupWorkOf(input.data) + input.rules.size() >= kBackgroundIssueWork;
}

namespace {

// The look-ups every check of one profile shares, made once: every name numbered in one pass
// over the members, what each number stands for, the dialer loops, and which groups lie on a
// loop of members (one component search instead of a walk per group).
struct ProfileIssueIndex {
    // Bits, because one name can be several things at once, such as a proxy that a group also
    // lists.
    enum : unsigned char { kRuleTarget = 1, kProxy = 2, kMember = 4, kProvider = 8 };

    NameNumbers numbers;
    std::vector<unsigned char> kinds;  // by number
    std::vector<int> groupOf;          // by number: the last group of that name, or -1
    std::vector<char> sharedName;      // by group: another group bears its name
    QSet<QString> ruleTargets;         // everything isRuleTarget accepts
    QSet<QString> ruleSets;
    std::vector<bool> usesProvider;    // by group
    int groupsUsingProvider = 0;
    DialLoops dial;
    std::vector<std::optional<QStringList>> loops; // by group, for groups of their own name

    explicit ProfileIssueIndex(const CustomProfileData& data);

    // Takes only numbers from the member lists; these were given before kinds was sized, so no
    // range check is needed.
    [[nodiscard]] bool knownMember(int number) const { return kinds[std::size_t(number)] & (kRuleTarget | kProxy); }
    [[nodiscard]] bool isNamedProxy(const QString& name) const
    {
        // A name without a number, or with one given after kinds was sized, has no entry and
        // counts as unknown.
        const int n = numbers.find(name);
        return n >= 0 && std::size_t(n) < kinds.size() && (kinds[std::size_t(n)] & (kProxy | kMember)) == (kProxy | kMember);
    }
    [[nodiscard]] bool knownProvider(const QString& name) const
    {
        const int n = numbers.find(name);
        return n >= 0 && std::size_t(n) < kinds.size() && (kinds[std::size_t(n)] & kProvider);
    }

private:
    [[nodiscard]] std::optional<QStringList> loopThrough(int start, const std::vector<int>& component,
                                                         std::vector<int>& seen) const;
};

ProfileIssueIndex::ProfileIssueIndex(const CustomProfileData& data)
    : numbers(data.proxyGroups)
{
    const auto& groups = data.proxyGroups;
    // Names no group lists get numbers too, so that every look-up below is one hash.
    for (const QString& p : data.proxyProviders)
        numbers.intern(p);
    for (const ProxyGroup& g : groups)
        for (const QString& u : g.use.value_or(QStringList{}))
            numbers.intern(u);
    for (const auto& [proxy, target] : data.dialers)
        numbers.intern(target);
    // Sized only after the names above have their numbers; one added later would lie past the end.
    kinds.assign(numbers.size(), 0);
    for (const auto& list : numbers.members)
        for (int m : list)
            kinds[std::size_t(m)] |= kMember;
    auto mark = [&](const QString& name, unsigned char kind) {
        // Names without a number are skipped. A proxy that no group lists and whose name nothing
        // else numbered needs no mark, since no numbered look-up can ask for it.
        if (const int n = numbers.find(name); n >= 0)
            kinds[std::size_t(n)] |= kind;
    };
    for (const QString& t : data.ruleTargets)
        mark(t, kRuleTarget);
    for (const QString& p : data.proxies)
        mark(p, kProxy);
    for (const QString& p : data.proxyProviders)
        mark(p, kProvider);

    for (const QString& t : data.ruleTargets)
        ruleTargets.insert(t);
    ruleTargets.insert(QStringLiteral("GLOBAL"));
    // A proxy becomes a rule target once some group lists it; one that no group lists counts only
    // if data.ruleTargets names it.
    for (std::size_t n = 0; n < kinds.size(); ++n)
        if ((kinds[n] & (kProxy | kMember)) == (kProxy | kMember))
            ruleTargets.insert(numbers.names[n]);
    for (const QString& r : data.ruleProviders)
        ruleSets.insert(r);

    groupOf.assign(numbers.size(), -1);
    sharedName.assign(groups.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Refers to the slot of the name, so each later group sees the one before it. With groups
        // 0, 2 and 5 of one name, group 2 marks 0 and itself, then 5 marks 2 and itself, and the
        // slot ends at 5.
        int& holder = groupOf[std::size_t(numbers.groupNames[g])];
        if (holder >= 0)
            sharedName[g] = sharedName[std::size_t(holder)] = 1;
        holder = int(g);
        bool uses = false;
        for (const QString& u : groups[g].use.value_or(QStringList{}))
            uses = uses || knownProvider(u);
        usesProvider.push_back(uses);
        groupsUsingProvider += uses ? 1 : 0;
    }
    // Built from the same numbering, so it has to follow the interning above.
    dial = DialLoops(groups, numbers, data.dialers);

    // Members by name, a later group of a name winning; a group is on a loop when its component
    // holds two or more groups or it lists itself.
    std::vector<std::vector<int>> next(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (int m : numbers.members[g])
            if (std::size_t(m) < groupOf.size() && groupOf[std::size_t(m)] >= 0)
                next[g].push_back(groupOf[std::size_t(m)]);
    const std::vector<int> component = componentsOf(next);
    // One slot more than there are groups, so component numbers from 0 up to the group count fit.
    std::vector<int> size(groups.size() + 1, 0);
    for (int c : component)
        ++size[std::size_t(c)];
    loops.resize(groups.size());
    // Holds the start of the search that last entered a group, so one vector serves all searches
    // without clearing. If seen[4] is 2, the search from 3 may still enter group 4; -1 matches no
    // start.
    std::vector<int> seen(groups.size(), -1);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The search ends at a name, which is unambiguous only if one group bears it;
        // collectIssues sends the others through proxyGroupIssues.
        if (sharedName[g])
            continue;
        const bool onLoop =
            size[std::size_t(component[g])] > 1 || std::find(next[g].begin(), next[g].end(), int(g)) != next[g].end();
        if (onLoop)
            loops[g] = loopThrough(int(g), component, seen);
    }
}

// The member search from one group back to itself, kept to its component: nothing outside it
// leads back. Members are taken in order and each group is entered once per search.
std::optional<QStringList> ProfileIssueIndex::loopThrough(int start, const std::vector<int>& component,
                                                          std::vector<int>& seen) const
{
    const int startName = numbers.groupNames[std::size_t(start)];
    const int c = component[std::size_t(start)];
    std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
    while (!stack.empty()) {
        // Copied out, because the push below may move the frames; the increment therefore goes to
        // the stack itself.
        const auto [node, k] = stack.back();
        const std::vector<int>& members = numbers.members[std::size_t(node)];
        if (k == members.size()) {
            stack.pop_back();
            continue;
        }
        ++stack.back().second;
        const int m = members[k];
        if (m == startName) {
            // The open frames are the path. With A listing B, and B listing P and A, the proxy P
            // is skipped and the result is A, B, A.
            QStringList path;
            for (const auto& frame : stack)
                path << numbers.names[std::size_t(numbers.groupNames[std::size_t(frame.first)])];
            path << numbers.names[std::size_t(m)];
            return path;
        }
        const int g = groupOf[std::size_t(m)];
        if (g < 0 || component[std::size_t(g)] != c || seen[std::size_t(g)] == start)
            continue;
        seen[std::size_t(g)] = start;
        stack.emplace_back(g, 0);
    }
    return std::nullopt;
}

IssueList indexedGroupIssues(std::size_t index, const CustomProfileData& data, const ProfileIssueIndex& x)
{
    // The index is the position in data.proxyGroups and must come from the same data the index x
    // was built on, since members, loops and provider flags are stored by it.
    const ProxyGroup& group = data.proxyGroups[index];
    const std::vector<int>& members = x.numbers.members[index];
    const QStringList uses = group.use.value_or(QStringList{});
    GroupIssueFacts f;
    f.source = !members.empty() || !uses.isEmpty() || group.includeAllProxies.value_or(false);
    // Gives the answer of hasProviderInUse without a walk: the groups using a known provider, less
    // this one if it is among them.
    if (!f.source && group.includeAllProviders.value_or(false))
        f.source = x.groupsUsingProvider - (x.usesProvider[index] ? 1 : 0) > 0;
    for (int m : members)
        if (!x.knownMember(m))
            f.missingProxies << x.numbers.names[std::size_t(m)];
    for (const QString& u : uses)
        if (!x.knownProvider(u))
            f.missingProviders << u;
    f.fallback = group.emptyFallback.value_or(QString());
    f.badFallback = !f.fallback.isEmpty() && !util::baseTargets().contains(f.fallback) && !x.isNamedProxy(f.fallback);
    // Only a clash with a proxy is looked for; groups with a shared name do not come here from
    // collectIssues.
    f.duplicate = x.kinds[std::size_t(x.numbers.groupNames[index])] & ProfileIssueIndex::kProxy;
    f.loop = x.loops[index];
    if (auto it = x.dial.issues.find(group.name); it != x.dial.issues.end())
        f.dialIssues = &it->second;
    return issuesOfGroupFacts(group, f);
}

IssueList indexedRuleIssues(const models::Rule& rule, const ProfileIssueIndex& x)
{
    // Same checks as customRuleIssues, but both look-ups are hash sets built once for the profile.
    return ruleIssuesWith(
        rule, [&](const QString& set) { return x.ruleSets.contains(set); },
        [&](const QString& target) { return x.ruleTargets.contains(target); });
}

} // namespace

models::CustomProfileIssues collectIssues(const IssueInput& input)
{
    const CustomProfileData& data = input.data;
    // Built once and kept to the end, as the group checks hold pointers into its dialer issues
    // while they run.
    const ProfileIssueIndex index(data);
    models::CustomProfileIssues out;
    // Unknown names are gathered first, so DNS gets a single issue listing them all.
    QStringList dns;
    for (const QString& p : input.dnsProxies)
        if (!index.ruleTargets.contains(p))
            dns << p;
    if (!dns.isEmpty())
        out.dns.emplace_back(models::MissingProxiesIssue{dns});
    for (std::size_t i = 0; i < data.proxyGroups.size(); ++i) {
        const ProxyGroup& g = data.proxyGroups[i];
        // A group sharing its name with another is checked on its own, as an edited one is.
        IssueList issues = index.sharedName[i] ? proxyGroupIssues(g, data) : indexedGroupIssues(i, data, index);
        // Only items with issues are stored, so an id that is absent from the result had none.
        if (!issues.empty())
            out.proxyGroups.emplace(g.id, std::move(issues));
    }
    for (const models::Rule& r : input.rules)
        if (IssueList issues = indexedRuleIssues(r, index); !issues.empty())
            out.rules.emplace(r.id, std::move(issues));
    for (const models::CustomProxy& p : input.dialed) {
        const QString name = p.name();
        const QString* target = data.dialers.find(name);
        // A proxy without a stored dialer has nothing to check.
        if (!target)
            continue;
        IssueList issues;
        // A missing target is reported ahead of a loop, and only one of the two is given.
        if (!index.ruleTargets.contains(*target))
            issues = {models::MissingDialerIssue{*target}};
        else if (index.dial.closing.contains(name))
            issues = {models::DialerLoopIssue{name, *target}};
        if (!issues.empty())
            out.dialers.emplace(p.id, std::move(issues));
    }
    if (input.ntpProxy && !index.ruleTargets.contains(*input.ntpProxy))
        out.ntp.emplace_back(models::MissingDialerIssue{*input.ntpProxy});
    return out;
}

} // namespace kolven::providers
