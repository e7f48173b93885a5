#pragma once

#include "models/custom_issue.h"
#include "models/custom_proxy.h"
#include "models/proxy_group.h"
#include "models/text_map.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace kolven::providers {

// Strongly connected components of a graph whose nodes are numbered from 0: the component id of
// every node, counted in completion order, so an edge between components always leads from the
// higher id to the lower.
[[nodiscard]] std::vector<int> componentsOf(const std::vector<std::vector<int>>& successors);

// A profile's names numbered once, with each group's name and members as numbers, so that the
// loop searches of a large profile walk integers instead of hashing every member name again.
struct NameNumbers {
    QHash<QString, int> numbers;
    std::vector<QString> names;
    std::vector<int> groupNames;           // one per group
    std::vector<std::vector<int>> members; // one list per group, in order, repeats kept

    explicit NameNumbers(const std::vector<models::ProxyGroup>& groups);
    NameNumbers() = default;

    int intern(const QString& name);
    // -1 when the name was never numbered.
    [[nodiscard]] int find(const QString& name) const;
    [[nodiscard]] std::size_t size() const { return names.size(); }
};

// The dialer settings that close a loop, and the loops through each group.
struct DialLoops {
    QSet<QString> closing;
    std::map<QString, std::vector<models::DialerLoopIssue>> issues;

    DialLoops(const std::vector<models::ProxyGroup>& groups, const models::StringMap& dialers);
    // The same from the groups' numbers made once (dialer targets are numbered into it).
    DialLoops(const std::vector<models::ProxyGroup>& groups, NameNumbers& numbers, const models::StringMap& dialers);
    DialLoops() = default;
};

// Answers, for one proxy, the names on the loop that dialing it through a target would close;
// empty when none.
using DialerLoopTest = std::function<QSet<QString>(const QString& target)>;

[[nodiscard]] DialerLoopTest dialerLoopsOf(const std::vector<models::ProxyGroup>& groups,
                                           const models::StringMap& dialers, const QString& proxyName);
[[nodiscard]] QSet<QString> dialerLoop(const QString& target, const std::vector<models::ProxyGroup>& groups,
                                       const models::StringMap& dialers, const QString& proxyName);

// The "proxies" list of a custom profile's configuration: the custom proxies some group lists,
// in their order, each with its dialer in this profile (dialers keyed by proxy id) unless that
// dialer closes a loop; a dropped dialer is logged. A "dialer-proxy" of the definition itself
// never passes.
[[nodiscard]] models::Json appProxiesPayload(const std::vector<models::CustomProxy>& proxies,
                                             const std::map<qint64, QString>& dialers,
                                             const std::vector<models::ProxyGroup>& groups);

} // namespace kolven::providers
