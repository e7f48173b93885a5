#include "providers/custom_issues.h"

#include "models/renaming.h"
#include "providers/dialer_loops.h"
#include "util/rule_target.h"

#include <QHash>
#include <QSet>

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

IssueList proxyGroupIssues(const ProxyGroup& group, const CustomProfileData& data)
{
    const QStringList members = group.proxies.value_or(QStringList{});
    const QStringList uses = group.use.value_or(QStringList{});

    bool source = !members.isEmpty() || !uses.isEmpty() || group.includeAllProxies.value_or(false);
    if (!source && group.includeAllProviders.value_or(false))
        source = hasProviderInUse(group, data);

    QStringList missingProxies;
    for (const QString& m : members)
        if (!data.ruleTargets.contains(m) && !data.proxies.contains(m))
            missingProxies << m;
    QStringList missingProviders;
    for (const QString& u : uses)
        if (!data.proxyProviders.contains(u))
            missingProviders << u;
    const QString fallback = group.emptyFallback.value_or(QString());
    const bool badFallback =
        !fallback.isEmpty() && !util::baseTargets().contains(fallback) && !data.namedProxies().contains(fallback);

    bool duplicate = data.proxies.contains(group.name);
    std::vector<ProxyGroup> others;
    for (const ProxyGroup& g : data.proxyGroups) {
        if (g.id == group.id)
            continue;
        duplicate = duplicate || g.name == group.name;
        others.push_back(g);
    }
    others.push_back(group);
    const std::optional<QStringList> loop = proxyGroupLoop(group, data.proxyGroups);
    const DialLoops dial(others, data.dialers);

    IssueList out;
    if (group.name.isEmpty())
        out.emplace_back(models::EmptyNameIssue{});
    else if (util::baseTargets().contains(group.name))
        out.emplace_back(models::ReservedNameIssue{group.name});
    else if (duplicate)
        out.emplace_back(models::DuplicateNameIssue{group.name});
    if (!source)
        out.emplace_back(models::NoProxySourceIssue{});
    if (!missingProxies.isEmpty())
        out.emplace_back(models::MissingProxiesIssue{missingProxies});
    if (!missingProviders.isEmpty())
        out.emplace_back(models::MissingProvidersIssue{missingProviders});
    if (loop)
        out.emplace_back(models::GroupLoopIssue{*loop});
    if (auto it = dial.issues.find(group.name); it != dial.issues.end())
        for (const auto& issue : it->second)
            out.emplace_back(issue);
    if (badFallback)
        out.emplace_back(models::InvalidEmptyFallbackIssue{fallback});
    return out;
}

IssueList customRuleIssues(const models::Rule& rule, const CustomProfileData& data)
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
        if (!data.ruleProviders.contains(s))
            return {models::MissingRuleSetIssue{s}};
    if (rule.ruleAction == RuleAction::SUB_RULE)
        return {models::MissingSubRuleIssue{rule.subRule.value_or(QString())}};
    const QString target = rule.ruleTarget.value_or(QString());
    if (data.isRuleTarget(target) && !target.contains(QLatin1Char(',')))
        return {};
    return {models::MissingTargetIssue{target}};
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

models::CustomProfileIssues collectIssues(const IssueInput& input)
{
    const CustomProfileData& data = input.data;
    models::CustomProfileIssues out;
    QStringList dns;
    for (const QString& p : input.dnsProxies)
        if (!data.isRuleTarget(p))
            dns << p;
    if (!dns.isEmpty())
        out.dns.emplace_back(models::MissingProxiesIssue{dns});
    for (const ProxyGroup& g : data.proxyGroups)
        if (IssueList issues = proxyGroupIssues(g, data); !issues.empty())
            out.proxyGroups.emplace(g.id, std::move(issues));
    for (const models::Rule& r : input.rules)
        if (IssueList issues = customRuleIssues(r, data); !issues.empty())
            out.rules.emplace(r.id, std::move(issues));
    for (const models::CustomProxy& p : input.dialed) {
        const QString* target = data.dialers.find(p.name());
        const std::optional<QString> t = target ? std::optional<QString>(*target) : std::nullopt;
        if (IssueList issues = proxyDialerIssues(p, t, data); !issues.empty())
            out.dialers.emplace(p.id, std::move(issues));
    }
    if (input.ntpProxy && !data.isRuleTarget(*input.ntpProxy))
        out.ntp.emplace_back(models::MissingDialerIssue{*input.ntpProxy});
    return out;
}

} // namespace kolven::providers
