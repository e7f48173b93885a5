#include "providers/dialer_loops.h"

#include "util/common_print.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>

namespace kolven::providers {

using models::ProxyGroup;
using models::StringMap;

namespace {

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

    DialerLoopTest loopsOf(const QString& proxy) const
    {
        if (!members.contains(proxy))
            return [](const QString&) { return QSet<QString>{}; };
        const bool dials = hasKeptDialer(proxy);
        const bool isGroup = groupNames.contains(proxy);
        auto ancestors = std::make_shared<QSet<QString>>();
        QStringList stack = predecessors.value(proxy);
        if (!dials)
            for (const QString& g : everyProxyGroups)
                stack.push_back(g);
        while (!stack.isEmpty()) {
            const QString node = stack.takeLast();
            if (node == proxy && !isGroup)
                continue;
            if (ancestors->contains(node))
                continue;
            ancestors->insert(node);
            stack.append(predecessors.value(node));
        }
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

// One bit set of dial edges per component, all in one block.
struct BitRows {
    std::size_t words;
    std::vector<quint32> bits;

    BitRows(std::size_t rows, std::size_t width)
        : words((width + 31) / 32)
        , bits(rows * words, 0)
    {
    }
    [[nodiscard]] quint32 word(std::size_t k, std::size_t w) const { return bits[k * words + w]; }
    void unite(std::size_t into, std::size_t from)
    {
        for (std::size_t w = 0; w < words; ++w)
            bits[into * words + w] |= bits[from * words + w];
    }
    [[nodiscard]] bool has(std::size_t k, std::size_t e) const { return (word(k, e / 32) >> (e % 32)) & 1u; }
    void put(std::size_t k, std::size_t e) { bits[k * words + e / 32] |= 1u << (e % 32); }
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

    const std::vector<int> comp = componentsOf(successors);
    int count = 0;
    for (int c : comp)
        count = std::max(count, c + 1);
    // The nodes of each component, grouped in one array.
    const std::size_t components = std::size_t(count);
    std::vector<int> firstOf(components + 1, 0), nodes(comp.size());
    for (int c : comp)
        ++firstOf[std::size_t(c) + 1];
    for (std::size_t k = 0; k < components; ++k)
        firstOf[k + 1] += firstOf[k];
    {
        std::vector<int> fill(firstOf.begin(), firstOf.end() - 1);
        for (std::size_t v = 0; v < comp.size(); ++v)
            nodes[std::size_t(fill[std::size_t(comp[v])]++)] = int(v);
    }
    auto nodesOf = [&](std::size_t k) {
        return std::span<const int>(nodes.data() + firstOf[k], std::size_t(firstOf[k + 1] - firstOf[k]));
    };

    // Most members are proxies that dial nowhere: their reach stays empty and nothing reads their
    // back set, so the unions skip them (a large profile has hundreds of thousands of such edges).
    BitRows reach(components, edges.size()), back(components, edges.size());
    const std::size_t words = reach.words;
    std::vector<char> reaches(components, 0), reached(components, 0), backRead(components, 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        reach.put(std::size_t(comp[std::size_t(edges[e].proxy)]), e);
        reaches[std::size_t(comp[std::size_t(edges[e].proxy)])] = 1;
        if (edges[e].target != edges[e].proxy) {
            back.put(std::size_t(comp[std::size_t(edges[e].target)]), e);
            reached[std::size_t(comp[std::size_t(edges[e].target)])] = 1;
        }
    }
    for (std::size_t v = 0; v < n; ++v)
        if (!successors[v].empty())
            backRead[std::size_t(comp[v])] = 1;
    for (int g : numbers.groupNames)
        backRead[std::size_t(comp[std::size_t(g)])] = 1;
    for (std::size_t k = 0; k < components; ++k)
        for (int v : nodesOf(k))
            for (int w : successors[std::size_t(v)]) {
                const std::size_t c = std::size_t(comp[std::size_t(w)]);
                if (c != k && reaches[c]) {
                    reach.unite(k, c);
                    reaches[k] = 1;
                }
            }
    for (std::size_t k = components; k-- > 0;) {
        if (!reached[k])
            continue;
        for (int v : nodesOf(k))
            for (int w : successors[std::size_t(v)]) {
                const std::size_t c = std::size_t(comp[std::size_t(w)]);
                if (c != k && backRead[c]) {
                    back.unite(c, k);
                    reached[c] = 1;
                }
            }
    }

    for (std::size_t e = 0; e < edges.size(); ++e) {
        const Edge& edge = edges[e];
        if (edge.target == edge.proxy || reach.has(std::size_t(comp[std::size_t(edge.target)]), e))
            closing.insert(*edge.proxyName);
    }
    // A dial edge lies on a loop through a group when the group both reaches its proxy and is
    // reached from its target; a group named like the dialing proxy is that proxy's own node.
    std::vector<std::size_t> ownEdges(n, SIZE_MAX); // by number: the one edge a proxy of that name dials
    for (std::size_t e = 0; e < edges.size(); ++e)
        ownEdges[std::size_t(edges[e].proxy)] = e;
    std::vector<std::size_t> hits;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int v = numbers.groupNames[g];
        const std::size_t k = std::size_t(comp[std::size_t(v)]);
        const std::size_t own = ownEdges[std::size_t(v)];
        hits.clear();
        for (std::size_t w = 0; w < words; ++w)
            for (quint32 bits = reach.word(k, w) & back.word(k, w); bits; bits &= bits - 1) {
                const std::size_t e = w * 32 + std::size_t(std::countr_zero(bits));
                if (e != own)
                    hits.push_back(e);
            }
        if (own != SIZE_MAX) {
            const Edge& edge = edges[own];
            const auto& list = successors[std::size_t(v)];
            const bool onLoop = nodesOf(k).size() >= 2 || std::find(list.begin(), list.end(), v) != list.end();
            if (edge.target == edge.proxy || (onLoop && back.has(k, own)))
                hits.insert(std::upper_bound(hits.begin(), hits.end(), own), own);
        }
        if (hits.empty())
            continue;
        auto& into = issues[groups[g].name];
        for (std::size_t e : hits)
            into.push_back(models::DialerLoopIssue{*edges[e].proxyName, *edges[e].targetName});
    }
}

DialerLoopTest dialerLoopsOf(const std::vector<ProxyGroup>& groups, const StringMap& dialers, const QString& proxyName)
{
    return DialerGraph(groups, dialers).loopsOf(proxyName);
}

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
                util::logWarning(QStringLiteral("Dropped the dialer of %1: %2 leads back to it").arg(name, *target));
        }
        out.push_back(std::move(definition));
    }
    return out;
}

} // namespace kolven::providers
