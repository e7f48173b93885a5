#pragma once

#include "models/config_json.h"
#include "models/group_type.h"

namespace kolven::models {

enum class LoadBalanceStrategy { consistentHashing, roundRobin, stickySessions };
inline constexpr EnumNames<LoadBalanceStrategy, 3> kLoadBalanceStrategyValues { { "consistent-hashing", "round-robin", "sticky-sessions" } };
inline constexpr EnumNames<LoadBalanceStrategy, 3> kLoadBalanceStrategyNames { { "consistentHashing", "roundRobin", "stickySessions" } };

using PositionMap = TextMap<qint64>;

// One proxy group of a custom profile.
struct ProxyGroup {
    std::optional<qint64> profileId;
    qint64 id = 0;
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QStringList> proxies;
    std::optional<QStringList> use;
    std::optional<PositionMap> usePosition;
    std::optional<qint64> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<QString> url;
    std::optional<qint64> timeout;
    std::optional<qint64> maxFailedTimes;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    std::optional<QString> excludeType;
    std::optional<QString> expectedStatus;
    std::optional<qint64> tolerance;
    std::optional<LoadBalanceStrategy> strategy;
    std::optional<QString> hashKey;
    std::optional<QString> defaultSelected;
    std::optional<QString> emptyFallback;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<QString> icon;
    std::optional<QString> order;
    std::optional<QStringList> memberLayout;

    static ProxyGroup fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    // The group as the core reads it under "proxy-groups".
    [[nodiscard]] Json definition() const;
    [[nodiscard]] QString definitionYaml() const;
    // The group edited through the YAML of its definition; fields the definition hides survive.
    [[nodiscard]] ProxyGroup withDefinitionYaml(const QString& yaml) const;
    [[nodiscard]] std::optional<PositionMap> effectiveUsePosition() const;

    friend bool operator==(const ProxyGroup&, const ProxyGroup&) = default;
};

// Provider positions from foreign data, with provider renames applied to the keys.
[[nodiscard]] std::optional<PositionMap> usePositionOf(const Json& value, const StringMap& renames = {});
// An include-all flag: true when the map's "include-all" is true, else the key's own value.
[[nodiscard]] std::optional<bool> readIncludeAll(const Json& json, const char* key);

} // namespace kolven::models
