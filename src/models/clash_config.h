#pragma once

#include "models/custom_proxy.h"
#include "models/proxy_group.h"
#include "models/rule.h"

namespace kolven::models {

// What one profile offers: its proxies, groups, rules and provider names.
struct ClashConfig {
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> rules;
    std::vector<Proxy> proxies;
    QStringList proxyProviders;
    QStringList ruleProviders;
    QStringList subRules;
    // Rule lines of a type this application does not know, kept as they were; they are neither
    // dropped silently nor read as another type.
    QStringList unknownRules;

    // Reads a map in the core configuration's shape.
    static ClashConfig fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    friend bool operator==(const ClashConfig&, const ClashConfig&) = default;
};

// The keys of a map, as texts.
[[nodiscard]] QStringList genList(const Json& map, const char* key);

} // namespace kolven::models
