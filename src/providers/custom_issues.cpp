#include "providers/custom_issues.h"

#include "models/renaming.h"
#include "providers/dialer_loops.h"
#include "util/rule_target.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace kolven::providers {

using models::CustomProfileData;
using models::IssueList;
using models::ProxyGroup;

namespace {

using MemberMap = std::vector<std::pair<QString, QStringList>>; // later entries of a name win

const QStringList* membersIn(const MemberMap& map, const QString& name)
{
    for (auto it = map.rbegin(); it != map.rend(); ++it)
        if (it->first == name)
            return &it->second;
    return nullptr;
}

std::optional<QStringList> loopFrom(const QString& start, const MemberMap& map)
{
    QSet<QString> visited;
    std::function<std::optional<QStringList>(const QString&, const QStringList&)> visit =
        [&](const QString& node, const QStringList& path) -> std::optional<QStringList> {
        const QStringList* members = membersIn(map, node);
        if (!members)
            return std::nullopt;
        for (const QString& m : *members) {
            if (m == start)
                return path + QStringList{m};
            if (!membersIn(map, m) || visited.contains(m))
                continue;
            visited.insert(m);
            if (auto found = visit(m, path + QStringList{m}))
                return found;
        }
        return std::nullopt;
    };
    return visit(start, QStringList{start});
}

bool hasProviderInUse(const ProxyGroup& group, const CustomProfileData& data)
{
    for (const ProxyGroup& other : data.proxyGroups) {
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
    MemberMap map;
    for (const ProxyGroup& g : groups)
        if (g.id != group.id)
            map.emplace_back(g.name, g.proxies.value_or(QStringList{}));
    map.emplace_back(group.name, group.proxies.value_or(QStringList{}));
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
    const std::vector<models::DialerLoopIssue>* dialIssues = nullptr;
};

IssueList issuesOfGroupFacts(const ProxyGroup& group, const GroupIssueFacts& f)
{
    IssueList out;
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

    f.duplicate = data.proxies.contains(group.name);
    std::vector<ProxyGroup> others;
    for (const ProxyGroup& g : data.proxyGroups) {
        if (g.id == group.id)
            continue;
        f.duplicate = f.duplicate || g.name == group.name;
        others.push_back(g);
    }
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
    if (auto error = rule.payloadError())
        return {models::InvalidPayloadIssue{*error}};
    QStringList sets;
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
    if (!target)
        return {};
    if (!data.isRuleTarget(*target))
        return {models::MissingDialerIssue{*target}};
    const QString name = proxy.name();
    const QString* stored = data.dialers.find(name);
    const bool loops = stored && *stored == *target ? DialLoops(data.proxyGroups, data.dialers).closing.contains(name)
                                                    : !dialerLoop(*target, data.proxyGroups, data.dialers, name).isEmpty();
    if (loops)
        return {models::DialerLoopIssue{name, *target}};
    return {};
}

std::size_t groupWorkOf(const CustomProfileData& data)
{
    std::size_t work = data.proxyGroups.size();
    for (const ProxyGroup& g : data.proxyGroups)
        work += std::size_t(g.proxies ? g.proxies->size() : 0);
    return work;
}

bool issuesRunInBackground(const IssueInput& input)
{
    return groupWorkOf(input.data) + input.rules.size() >= kBackgroundIssueWork;
}

namespace {

// The look-ups every check of one profile shares, made once: name sets, the dialer loops, and
// which groups lie on a loop of members (one component search instead of a walk per group).
struct ProfileIssueIndex {
    QSet<QString> knownMembers; // rule targets and proxies
    QSet<QString> proxies;
    QSet<QString> providers;
    QSet<QString> ruleSets;
    QSet<QString> ruleTargets; // everything isRuleTarget accepts
    QSet<QString> fallbacks;   // base targets and the proxies groups list
    std::vector<bool> usesProvider;
    int groupsUsingProvider = 0;
    bool uniqueGroupNames = true;
    DialLoops dial;
    std::vector<std::optional<QStringList>> loops;

    explicit ProfileIssueIndex(const CustomProfileData& data);
};

ProfileIssueIndex::ProfileIssueIndex(const CustomProfileData& data)
{
    for (const QString& t : data.ruleTargets) {
        knownMembers.insert(t);
        ruleTargets.insert(t);
    }
    for (const QString& p : data.proxies) {
        knownMembers.insert(p);
        proxies.insert(p);
    }
    for (const QString& p : data.proxyProviders)
        providers.insert(p);
    for (const QString& r : data.ruleProviders)
        ruleSets.insert(r);
    ruleTargets.insert(QStringLiteral("GLOBAL"));
    for (const QString& p : data.namedProxies()) {
        ruleTargets.insert(p);
        fallbacks.insert(p);
    }
    for (const QString& t : util::baseTargets())
        fallbacks.insert(t);

    const auto& groups = data.proxyGroups;
    QHash<QString, int> byName;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (byName.contains(groups[i].name))
            uniqueGroupNames = false;
        byName.insert(groups[i].name, int(i));
        bool uses = false;
        for (const QString& u : groups[i].use.value_or(QStringList{}))
            uses = uses || providers.contains(u);
        usesProvider.push_back(uses);
        groupsUsingProvider += uses ? 1 : 0;
    }
    if (!uniqueGroupNames)
        return; // the per-group checks decide which of the same-named groups counts
    dial = DialLoops(groups, data.dialers);

    std::vector<std::vector<int>> next(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (const QString& m : groups[i].proxies.value_or(QStringList{}))
            if (auto it = byName.constFind(m); it != byName.constEnd())
                next[i].push_back(*it);
    const std::vector<int> component = componentsOf(next);
    std::vector<int> size(groups.size() + 1, 0);
    for (int c : component)
        ++size[std::size_t(c)];
    loops.resize(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const int c = component[i];
        const bool onLoop = size[std::size_t(c)] > 1 || std::find(next[i].begin(), next[i].end(), int(i)) != next[i].end();
        if (!onLoop)
            continue;
        // The walk of the member search, kept to the component: nothing outside it leads back.
        QSet<int> visited;
        std::function<std::optional<QStringList>(int, const QStringList&)> visit =
            [&](int node, const QStringList& path) -> std::optional<QStringList> {
            for (const QString& m : groups[std::size_t(node)].proxies.value_or(QStringList{})) {
                if (m == groups[i].name)
                    return path + QStringList{m};
                auto it = byName.constFind(m);
                if (it == byName.constEnd() || component[std::size_t(*it)] != c || visited.contains(*it))
                    continue;
                visited.insert(*it);
                if (auto found = visit(*it, path + QStringList{m}))
                    return found;
            }
            return std::nullopt;
        };
        loops[i] = visit(int(i), QStringList{groups[i].name});
    }
}

IssueList indexedGroupIssues(std::size_t index, const CustomProfileData& data, const ProfileIssueIndex& x)
{
    const ProxyGroup& group = data.proxyGroups[index];
    const QStringList members = group.proxies.value_or(QStringList{});
    const QStringList uses = group.use.value_or(QStringList{});
    GroupIssueFacts f;
    f.source = !members.isEmpty() || !uses.isEmpty() || group.includeAllProxies.value_or(false);
    if (!f.source && group.includeAllProviders.value_or(false))
        f.source = x.groupsUsingProvider - (x.usesProvider[index] ? 1 : 0) > 0;
    for (const QString& m : members)
        if (!x.knownMembers.contains(m))
            f.missingProxies << m;
    for (const QString& u : uses)
        if (!x.providers.contains(u))
            f.missingProviders << u;
    f.fallback = group.emptyFallback.value_or(QString());
    f.badFallback = !f.fallback.isEmpty() && !x.fallbacks.contains(f.fallback);
    f.duplicate = x.proxies.contains(group.name);
    f.loop = x.loops[index];
    if (auto it = x.dial.issues.find(group.name); it != x.dial.issues.end())
        f.dialIssues = &it->second;
    return issuesOfGroupFacts(group, f);
}

IssueList indexedRuleIssues(const models::Rule& rule, const ProfileIssueIndex& x)
{
    return ruleIssuesWith(
        rule, [&](const QString& set) { return x.ruleSets.contains(set); },
        [&](const QString& target) { return x.ruleTargets.contains(target); });
}

} // namespace

models::CustomProfileIssues collectIssues(const IssueInput& input)
{
    const CustomProfileData& data = input.data;
    const ProfileIssueIndex index(data);
    models::CustomProfileIssues out;
    QStringList dns;
    for (const QString& p : input.dnsProxies)
        if (!index.ruleTargets.contains(p))
            dns << p;
    if (!dns.isEmpty())
        out.dns.emplace_back(models::MissingProxiesIssue{dns});
    for (std::size_t i = 0; i < data.proxyGroups.size(); ++i) {
        const ProxyGroup& g = data.proxyGroups[i];
        IssueList issues = index.uniqueGroupNames ? indexedGroupIssues(i, data, index) : proxyGroupIssues(g, data);
        if (!issues.empty())
            out.proxyGroups.emplace(g.id, std::move(issues));
    }
    for (const models::Rule& r : input.rules)
        if (IssueList issues = indexedRuleIssues(r, index); !issues.empty())
            out.rules.emplace(r.id, std::move(issues));
    for (const models::CustomProxy& p : input.dialed) {
        const QString* target = data.dialers.find(p.name());
        if (!target)
            continue;
        IssueList issues;
        if (!index.ruleTargets.contains(*target))
            issues = {models::MissingDialerIssue{*target}};
        else if (index.uniqueGroupNames ? index.dial.closing.contains(p.name())
                                        : !proxyDialerIssues(p, *target, data).empty())
            issues = {models::DialerLoopIssue{p.name(), *target}};
        if (!issues.empty())
            out.dialers.emplace(p.id, std::move(issues));
    }
    if (input.ntpProxy && !index.ruleTargets.contains(*input.ntpProxy))
        out.ntp.emplace_back(models::MissingDialerIssue{*input.ntpProxy});
    return out;
}

} // namespace kolven::providers
