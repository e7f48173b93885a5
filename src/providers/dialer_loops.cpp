/*
 * Finds dialer settings that lead back to their own proxy, treating group membership and dials as
 * one directed graph of names. DialLoops judges a whole profile at once through strongly connected
 * components over numbered names. DialerGraph instead answers, for one proxy, which names a
 * candidate target would put on a loop. Both count only the dialers of proxies that some group
 * lists. The configuration's proxy list is built last and leaves out the dialers DialLoops found
 * closing.
 */
#include "providers/dialer_loops.h"

#include "platform/runtime/common_print.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace kolven::providers {

using models::ProxyGroup;
using models::StringMap;

namespace {

// Tarjan's algorithm. index is -1 until a node is visited and component is -1 until its component
// closes, so a node with an index but no component is still on the stack.
struct Tarjan {
    const std::vector<std::vector<int>>& next;
    std::vector<int> index, low, component;
    std::vector<int> stack;
    int counter = 0;
    int components = 0;

    void visit(int v)
    {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        for (int w : next[v]) {
            if (index[w] < 0) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (component[w] < 0) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        // low below index means v leads back to an earlier open node, which will close the
        // component instead. For 0 to 1 and back to 0, node 1 gets low 0 and returns, then node 0
        // pops both.
        if (low[v] != index[v])
            return;
        for (;;) {
            const int w = stack.back();
            stack.pop_back();
            component[w] = components;
            if (w == v)
                break;
        }
        ++components;
    }
};

// A filter that is present but empty counts as none. A group with a real filter or exclusion
// contributes only its listed members.
bool takesInEveryProxy(const ProxyGroup& g)
{
    auto empty = [](const std::optional<QString>& s) { return !s || s->isEmpty(); };
    return g.includeAllProxies.value_or(false) && empty(g.filter) && empty(g.excludeFilter) && empty(g.excludeType);
}

// Group membership and the dialers of member proxies as one directed graph of names.
struct DialerGraph {
    QSet<QString> members;
    std::vector<std::pair<QString, QString>> kept; // proxy, target
    std::vector<QString> order;                    // node names in first-entered order
    QHash<QString, QStringList> edges;
    QStringList groupNames;
    QSet<QString> everyProxyGroups;
    QHash<QString, QStringList> predecessors;

    DialerGraph(const std::vector<ProxyGroup>& groups, const StringMap& dialers)
    {
        for (const ProxyGroup& g : groups)
            for (const QString& m : g.proxies.value_or(QStringList{}))
                members.insert(m);
        for (const auto& [proxy, target] : dialers)
            if (members.contains(proxy))
                kept.emplace_back(proxy, target);
        // Entering a name again replaces its list but keeps its first place in order, so a group
        // named like a dialing proxy takes over that node and its dial edge.
        auto enter = [&](const QString& name, QStringList list) {
            if (!edges.contains(name))
                order.push_back(name);
            edges.insert(name, std::move(list));
        };
        for (const auto& [proxy, target] : kept)
            enter(proxy, QStringList{target});
        for (const ProxyGroup& g : groups) {
            QStringList list = g.proxies.value_or(QStringList{});
            const bool every = takesInEveryProxy(g);
            if (every)
                for (const auto& [proxy, target] : kept)
                    list.push_back(proxy);
            enter(g.name, std::move(list));
            groupNames.push_back(g.name);
            // Among same-named groups the last one decides, matching the list that edges keeps.
            if (every)
                everyProxyGroups.insert(g.name);
            else
                everyProxyGroups.remove(g.name);
        }
        for (const QString& node : order)
            for (const QString& s : edges.value(node))
                predecessors[s].push_back(node);
    }

    bool hasKeptDialer(const QString& proxy) const
    {
        for (const auto& [p, t] : kept)
            if (p == proxy)
                return true;
        return false;
    }

    // The backward walk from the proxy is done once here; each call of the returned test only
    // walks forward from its target. With A listing B and p, and B listing q, the ancestors of p
    // are {A}: target A gives {A}, target B gives an empty set.
    DialerLoopTest loopsOf(const QString& proxy) const
    {
        if (!members.contains(proxy))
            return [](const QString&) { return QSet<QString>{}; };
        const bool dials = hasKeptDialer(proxy);
        const bool isGroup = groupNames.contains(proxy);
        auto ancestors = std::make_shared<QSet<QString>>();
        QStringList stack = predecessors.value(proxy);
        // The graph ties an every-proxy group only to proxies that already dial. Taking a target
        // would make this proxy one of them, so those groups lead to it too.
        if (!dials)
            for (const QString& g : everyProxyGroups)
                stack.push_back(g);
        while (!stack.isEmpty()) {
            const QString node = stack.takeLast();
            // Coming back to the proxy means following its present dialer, which the tested target
            // would replace. Its predecessors are already stacked, so skipping it loses none of
            // them.
            if (node == proxy && !isGroup)
                continue;
            if (ancestors->contains(node))
                continue;
            ancestors->insert(node);
            stack.append(predecessors.value(node));
        }
        // The test outlives the graph in dialerLoopsOf, where the graph is a temporary, so it
        // holds its own copies.
        auto edgesCopy = std::make_shared<QHash<QString, QStringList>>(edges);
        auto every = std::make_shared<QSet<QString>>(everyProxyGroups);
        return [=](const QString& target) {
            if (target == proxy)
                return QSet<QString>{proxy};
            QSet<QString> collected;
            QStringList walk{target};
            while (!walk.isEmpty()) {
                const QString node = walk.takeLast();
                if (!ancestors->contains(node) || collected.contains(node))
                    continue;
                collected.insert(node);
                QStringList next = edgesCopy->value(node);
                // Mirrors the edge added in the backward walk. It can matter only when a group
                // shares the proxy's name, as otherwise the proxy is no ancestor.
                if (!dials && every->contains(node))
                    next.push_back(proxy);
                for (auto it = next.rbegin(); it != next.rend(); ++it)
                    walk.push_back(*it);
            }
            // Every ancestor reaches the proxy, so what was collected lies on the way back.
            return collected;
        };
    }
};


} // namespace

std::vector<int> componentsOf(const std::vector<std::vector<int>>& successors)
{
    const std::size_t n = successors.size();
    Tarjan t{successors, std::vector<int>(n, -1), std::vector<int>(n, -1), std::vector<int>(n, -1), {}};
    for (std::size_t v = 0; v < n; ++v)
        if (t.index[v] < 0)
            t.visit(int(v));
    return t.component;
}

// Group and member names share one numbering, so a member that is itself a group carries that
// group's number. A group without a proxies list keeps an empty member list, so positions still
// match groups.
NameNumbers::NameNumbers(const std::vector<ProxyGroup>& groups)
{
    groupNames.reserve(groups.size());
    members.resize(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        groupNames.push_back(intern(groups[g].name));
        if (!groups[g].proxies)
            continue;
        members[g].reserve(std::size_t(groups[g].proxies->size()));
        for (const QString& m : *groups[g].proxies)
            members[g].push_back(intern(m));
    }
}

int NameNumbers::intern(const QString& name)
{
    const int next = int(names.size());
    auto it = numbers.constFind(name);
    if (it != numbers.constEnd())
        return *it;
    numbers.insert(name, next);
    names.push_back(name);
    return next;
}

int NameNumbers::find(const QString& name) const
{
    return numbers.value(name, -1);
}

DialLoops::DialLoops(const std::vector<ProxyGroup>& groups, const StringMap& dialers)
{
    if (dialers.empty())
        return;
    NameNumbers numbers(groups);
    *this = DialLoops(groups, numbers, dialers);
}

// numbers must be made from these same groups in the same order, because its lists are read by
// group position.
DialLoops::DialLoops(const std::vector<ProxyGroup>& groups, NameNumbers& numbers, const StringMap& dialers)
{
    if (dialers.empty())
        return;
    // Only custom proxies that some group lists reach the configuration, so only their dialers count.
    std::vector<char> member(numbers.size(), 0);
    for (const auto& list : numbers.members)
        for (int m : list)
            member[std::size_t(m)] = 1;
    struct Edge {
        int proxy;
        int target;
        const QString* proxyName;
        const QString* targetName;
    };
    std::vector<Edge> edges;
    for (const auto& [proxy, target] : dialers) {
        const int p = numbers.find(proxy);
        // Targets numbered in this loop can lie past the end of member. With five names known
        // before, a new target becomes 5, and a later dialer for that name fails the size check
        // because no group lists it.
        if (p >= 0 && std::size_t(p) < member.size() && member[std::size_t(p)])
            edges.push_back(Edge{p, numbers.intern(target), &proxy, &target});
    }
    if (edges.empty())
        return;

    // A dialing proxy leads to its target; a group to its members (and, taking in every proxy,
    // to every dialing one). A group's list replaces a same-named entry made before it.
    const std::size_t n = numbers.size();
    std::vector<std::vector<int>> successors(n);
    for (const Edge& e : edges)
        successors[std::size_t(e.proxy)] = {e.target};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<int> list = numbers.members[g];
        if (takesInEveryProxy(groups[g]))
            for (const Edge& e : edges)
                list.push_back(e.proxy);
        successors[std::size_t(numbers.groupNames[g])] = std::move(list);
    }

    // A loop through a dial edge runs from its target back to its proxy, so the proxy, the target
    // and every group on that loop share one strongly connected component: the edge closes a
    // loop exactly when its ends share one, and lies on a loop through a group when the group
    // shares it too (a group named like the proxy is the proxy's own node, on a loop when its
    // component holds more than itself or it lists itself).
    const std::vector<int> comp = componentsOf(successors);
    std::vector<int> sizeOf(n + 1, 0);
    for (int c : comp)
        ++sizeOf[std::size_t(c)];
    auto componentOf = [&](int node) { return comp[std::size_t(node)]; };
    // With p dialing A and A listing p, both share a component and p's dialer closes a loop. Were
    // p listed only by B, with A leading just to q, they would stay apart.
    for (const Edge& e : edges)
        if (e.target == e.proxy || componentOf(e.target) == componentOf(e.proxy))
            closing.insert(*e.proxyName);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int v = numbers.groupNames[g];
        const auto& list = successors[std::size_t(v)];
        const bool onLoop =
            sizeOf[std::size_t(componentOf(v))] >= 2 || std::find(list.begin(), list.end(), v) != list.end();
        std::vector<models::DialerLoopIssue>* into = nullptr;
        for (const Edge& e : edges) {
            bool hit = false;
            // A proxy dialing itself needs no group to loop, so only a group of the same name gets
            // the issue.
            if (e.target == e.proxy)
                hit = v == e.proxy;
            else if (componentOf(e.target) == componentOf(e.proxy) && componentOf(e.target) == componentOf(v))
                hit = v != e.proxy || onLoop;
            if (!hit)
                continue;
            // The entry is made at the first hit, so a group without issues has no key in the map.
            if (!into)
                into = &issues[groups[g].name];
            into->push_back(models::DialerLoopIssue{*e.proxyName, *e.targetName});
        }
    }
}

DialerLoopTest dialerLoopsOf(const std::vector<ProxyGroup>& groups, const StringMap& dialers, const QString& proxyName)
{
    return DialerGraph(groups, dialers).loopsOf(proxyName);
}

// Builds the whole graph for one answer; to try several targets for one proxy, keep the test from
// dialerLoopsOf.
QSet<QString> dialerLoop(const QString& target, const std::vector<ProxyGroup>& groups, const StringMap& dialers,
                         const QString& proxyName)
{
    return dialerLoopsOf(groups, dialers, proxyName)(target);
}

models::Json appProxiesPayload(const std::vector<models::CustomProxy>& proxies, const std::map<qint64, QString>& dialers,
                               const std::vector<ProxyGroup>& groups)
{
    QSet<QString> members;
    for (const auto& g : groups)
        if (g.proxies)
            for (const QString& m : *g.proxies)
                members.insert(m);
    StringMap targets;
    for (const auto& p : proxies)
        if (members.contains(p.name()))
            if (auto it = dialers.find(p.id); it != dialers.end())
                targets.insert(p.name(), it->second);
    // All dialers are judged together, so each one on a shared loop is dropped. If p dials A, A
    // lists q, q dials B and B lists p, both p and q lose theirs.
    const DialLoops loops(groups, targets);
    models::Json out = models::Json::array();
    for (const auto& p : proxies) {
        const QString name = p.name();
        if (!members.contains(name))
            continue;
        models::Json definition = p.definition;
        const QString* target = targets.find(name);
        if (target && !loops.closing.contains(name)) {
            definition["dialer-proxy"] = target->toStdString();
        } else {
            definition.erase("dialer-proxy");
            if (target)
                runtime::logWarning(QStringLiteral("Dropped the dialer of %1: %2 leads back to it").arg(name, *target));
        }
        out.push_back(std::move(definition));
    }
    return out;
}

} // namespace kolven::providers
