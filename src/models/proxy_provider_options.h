/*
 * Holds the options a profile sets on a proxy provider, with separate records for its health check
 * and its override. Each record has a stored form, which toJson() writes and fromJson() reads
 * back, while definition() gives the form for the core. The single settings are optional, so "not
 * set" stays distinct from false or 0.
 */
#pragma once

#include "models/config_json.h"

namespace kolven::models {

// The address for delay tests and provider health checks when none is set.
inline constexpr const char* kDefaultTestUrl = "https://www.gstatic.com/generate_204";

enum class IpVersion { dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer };
// Both lists follow the order of the enumerators, so a new one needs its text at the same place in
// each and a higher count.
inline constexpr EnumNames<IpVersion, 5> kIpVersionValues { { "dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer" } };
inline constexpr EnumNames<IpVersion, 5> kIpVersionNames { { "dual", "ipv4", "ipv6", "ipv4Prefer", "ipv6Prefer" } };

struct ProviderHealthCheck {
    std::optional<QString> url;
    std::optional<qint64> interval;
    std::optional<qint64> timeout;
    std::optional<bool> lazy;
    std::optional<QString> expectedStatus;

    static ProviderHealthCheck fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    // definition() compares with a default object to see whether anything is set, so a new member
    // joins that check by itself.
    friend bool operator==(const ProviderHealthCheck&, const ProviderHealthCheck&) = default;
};

struct ProviderOverride {
    std::optional<QString> additionalPrefix;
    std::optional<QString> additionalSuffix;
    std::optional<bool> udp;
    std::optional<bool> skipCertVerify;
    std::optional<IpVersion> ipVersion;

    static ProviderOverride fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProviderOverride&, const ProviderOverride&) = default;
};

// The options of one proxy provider in one profile.
struct ProxyProviderOptions {
    ProviderHealthCheck healthCheck;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    ProviderOverride proxyOverride;
    // Kept in the stored form only; definition() does not write it.
    std::optional<QStringList> memberLayout;

    static ProxyProviderOptions fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    // The core keys the options add to the provider's entry.
    [[nodiscard]] Json definition() const;

    friend bool operator==(const ProxyProviderOptions&, const ProxyProviderOptions&) = default;
};

} // namespace kolven::models
