/*
 * Holds the DNS section as a plain record whose member initialisers are the defaults, together
 * with its override operations. A Dns turns into override JSON or YAML for a chosen set of keys,
 * and applyOverrideYaml leads back to a new record plus the keys found; the record itself is not
 * changed. The free functions convert policies and merge overrides on JSON alone.
 */
#pragma once

#include "models/config_json.h"
#include "models/override_keys.h"

namespace kolven::models {

// A member's value is its index in both tables below, so a new mode goes to the same position in
// all three.
enum class DnsMode { normal, fakeIp, redirHost, hosts };
inline constexpr EnumNames<DnsMode, 4> kDnsModeTexts { { "normal", "fake-ip", "redir-host", "hosts" } };
inline constexpr EnumNames<DnsMode, 4> kDnsModeNames { { "normal", "fakeIp", "redirHost", "hosts" } };

enum class DnsCacheAlgorithm { lru, arc };
inline constexpr EnumNames<DnsCacheAlgorithm, 2> kDnsCacheAlgorithmTexts { { "lru", "arc" } };

enum class FakeIpFilterMode { blacklist, whitelist, rule };
inline constexpr EnumNames<FakeIpFilterMode, 3> kFakeIpFilterModeTexts { { "blacklist", "whitelist", "rule" } };

// mergeDnsOverride merges this section key by key, so an override may name just some of these
// fields.
struct FallbackFilter {
    bool geoip = true;
    QString geoipCode;
    QStringList geosite;
    QStringList ipcidr;
    QStringList domain;

    static FallbackFilter fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const FallbackFilter&, const FallbackFilter&) = default;
};

// The "dns" section of the core configuration.
struct Dns {
    static const QStringList& defaultDefaultNameservers();
    static const QStringList& defaultNameservers();
    static const QStringList& defaultFakeIpFilters();

    bool enable = false;
    QString listen;
    qint64 listenRoutingMark = 0;
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    qint64 ipv6Timeout = 100;
    DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
    qint64 cacheMaxSize = 4096;
    QStringList defaultNameserver = defaultDefaultNameservers();
    DnsMode enhancedMode = DnsMode::redirHost;
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QString fakeIpRange6;
    QStringList fakeIpFilter = defaultFakeIpFilters();
    FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
    qint64 fakeIpTtl = 1;
    // Several servers for one entry share a single text, separated by commas, semicolons or
    // spaces; the override form shows them as a list.
    StringMap nameserverPolicy;
    QStringList nameserver = defaultNameservers();
    QStringList fallback;
    bool fallbackLazyQuery = false;
    // May be empty here; mergeDnsOverride supplies servers once respect-rules is true or the
    // policy below has entries.
    QStringList proxyServerNameserver;
    StringMap proxyServerNameserverPolicy;
    QStringList directNameserver;
    bool directNameserverFollowPolicy = false;
    FallbackFilter fallbackFilter;

    static Dns fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    // The map the override operations work on: policies in split form.
    [[nodiscard]] Json overrideSource() const;
    [[nodiscard]] Json overrideJson(const KeySet<DnsOverrideKey>& keys, bool keepEmpty = false) const;
    [[nodiscard]] QString overrideYaml(const KeySet<DnsOverrideKey>& keys) const;
    // Only declared here, because it holds a Dns by value and Dns is incomplete until its closing
    // brace.
    struct Applied;
    // The record with the YAML override applied and the keys the text named.
    [[nodiscard]] Applied applyOverrideYaml(const QString& yaml) const;

    friend bool operator==(const Dns&, const Dns&) = default;
};

struct Dns::Applied {
    Dns dns;
    KeySet<DnsOverrideKey> keys;
};

// fromJson with value-by-value salvage ("dns config").
[[nodiscard]] Dns safeDnsFromJson(const Json& json);

[[nodiscard]] Json splitPolicyServers(const StringMap& policy);
[[nodiscard]] Json joinPolicyServers(const Json& value);
// Neither argument is modified. A base that is not an object counts as empty, and an override that
// is not an object changes no key by itself.
[[nodiscard]] Json mergeDnsOverride(const Json& base, const Json& override);

} // namespace kolven::models
