#include "providers/dialer_loops.h"

#include "util/common_print.h"

#include <QHash>

#include <algorithm>
#include <memory>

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

using Bits = std::vector<quint32>;

void unite(Bits& into, const Bits& from)
{
    for (std::size_t i = 0; i < into.size(); ++i)
        into[i] |= from[i];
}
bool has(const Bits& b, std::size_t e) { return (b[e / 32] >> (e % 32)) & 1u; }
void put(Bits& b, std::size_t e) { b[e / 32] |= 1u << (e % 32); }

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

DialLoops::DialLoops(const std::vector<ProxyGroup>& groups, const StringMap& dialers)
{
    if (dialers.empty())
        return;
    const DialerGraph graph(groups, dialers);
    const auto& edges = graph.kept;
    if (edges.empty())
        return;

    QHash<QString, int> number;
    std::vector<QString> names;
    auto numberOf = [&](const QString& name) {
        auto it = number.find(name);
        if (it != number.end())
            return *it;
        const int n = int(names.size());
        number.insert(name, n);
        names.push_back(name);
        return n;
    };
    for (const QString& node : graph.order) {
        numberOf(node);
        for (const QString& s : graph.edges.value(node))
            numberOf(s);
    }
    std::vector<std::vector<int>> successors(names.size());
    for (const QString& node : graph.order)
        for (const QString& s : graph.edges.value(node))
            successors[std::size_t(number.value(node))].push_back(number.value(s));

    const std::vector<int> comp = componentsOf(successors);
    int count = 0;
    for (int c : comp)
        count = std::max(count, c + 1);
    std::vector<std::vector<int>> nodesOf(static_cast<std::size_t>(count));
    for (std::size_t v = 0; v < comp.size(); ++v)
        nodesOf[std::size_t(comp[v])].push_back(int(v));

    const std::size_t words = (edges.size() + 31) / 32;
    std::vector<Bits> reach(std::size_t(count), Bits(words, 0)), back(std::size_t(count), Bits(words, 0));
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto& [proxy, target] = edges[e];
        put(reach[std::size_t(comp[std::size_t(number.value(proxy))])], e);
        if (target != proxy)
            put(back[std::size_t(comp[std::size_t(number.value(target))])], e);
    }
    for (int k = 0; k < count; ++k)
        for (int v : nodesOf[std::size_t(k)])
            for (int w : successors[std::size_t(v)])
                if (comp[std::size_t(w)] != k)
                    unite(reach[std::size_t(k)], reach[std::size_t(comp[std::size_t(w)])]);
    for (int k = count - 1; k >= 0; --k)
        for (int v : nodesOf[std::size_t(k)])
            for (int w : successors[std::size_t(v)])
                if (comp[std::size_t(w)] != k)
                    unite(back[std::size_t(comp[std::size_t(w)])], back[std::size_t(k)]);

    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto& [proxy, target] = edges[e];
        if (target == proxy || has(reach[std::size_t(comp[std::size_t(number.value(target))])], e))
            closing.insert(proxy);
    }
    for (const QString& group : graph.groupNames) {
        const int v = number.value(group);
        const std::size_t k = std::size_t(comp[std::size_t(v)]);
        const auto& own = successors[std::size_t(v)];
        const bool onLoop = nodesOf[k].size() >= 2 || std::find(own.begin(), own.end(), v) != own.end();
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const auto& [proxy, target] = edges[e];
            bool hit = false;
            if (target == proxy)
                hit = group == proxy;
            else if (group != proxy)
                hit = has(reach[k], e) && has(back[k], e);
            else
                hit = onLoop && has(back[k], e);
            if (hit)
                issues[group].push_back(models::DialerLoopIssue{proxy, target});
        }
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
