/*
 * Ties each override enum to two parallel tables, one of configuration keys and one of display
 * names, with the enumerator's number as the index into both. The templates turn typed key sets
 * into key texts and flags for the untyped functions, and cast the indexes that come back to
 * enumerators. Stored sets use the configuration keys, while the text form uses the display names.
 * Adding, removing or moving an enumerator means changing both tables at the same place.
 */
#pragma once

// The override keys of the overridable core sections and the mechanics they share: the stored
// form of a key set, reducing a section map to its overridden keys, and applying a YAML override.

#include "models/config_json.h"

#include <array>
#include <optional>

namespace kolven::models {

// The order is also the table index: listenRoutingMark is 2, and entry 2 of kKeys is
// "listen-routing-mark". The last five name fields of the nested map "fallback-filter".
enum class DnsOverrideKey {
    enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout, respectRules, preferH3,
    cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6, fakeIpFilter, fakeIpFilterMode,
    fakeIpTtl, defaultNameserver, nameserverPolicy, nameserver, fallback, fallbackLazyQuery,
    proxyServerNameserver, proxyServerNameserverPolicy, directNameserver, directNameserverFollowPolicy,
    fallbackFilterGeoip, fallbackFilterGeoipCode, fallbackFilterGeosite, fallbackFilterIpcidr, fallbackFilterDomain,
};

enum class NtpOverrideKey { enable, server, port, interval, dialerProxy, writeToSystem };

// The last three stand for fields inside "sniff", and overrideDest maps to "override-destination",
// so the key text cannot be derived from the enumerator's name.
enum class SnifferOverrideKey {
    enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain, skipSrcAddress, skipDstAddress,
    sniffHttp, sniffTls, sniffQuic,
};

enum class TunOverrideKey {
    mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack, udpTimeout,
    disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid, excludeSrcPort,
    excludeDstPort,
};

enum class GeneralOverrideKey { testUrl, unifiedDelay, tcpConcurrent, ipv6, geodataLoader };

// No general definition, so using a key template with an enum that has no tables stops at compile
// time.
template<typename E>
struct OverrideKeyInfo;

template<>
struct OverrideKeyInfo<DnsOverrideKey> {
    static constexpr const char* kEnum = "DnsOverrideKey";
    static constexpr EnumNames<DnsOverrideKey, 31> kNames { { "enable", "listen", "listenRoutingMark", "useHosts",
        "useSystemHosts", "ipv6", "ipv6Timeout", "respectRules", "preferH3", "cacheAlgorithm", "cacheMaxSize",
        "enhancedMode", "fakeIpRange", "fakeIpRange6", "fakeIpFilter", "fakeIpFilterMode", "fakeIpTtl",
        "defaultNameserver", "nameserverPolicy", "nameserver", "fallback", "fallbackLazyQuery",
        "proxyServerNameserver", "proxyServerNameserverPolicy", "directNameserver", "directNameserverFollowPolicy",
        "fallbackFilterGeoip", "fallbackFilterGeoipCode", "fallbackFilterGeosite", "fallbackFilterIpcidr",
        "fallbackFilterDomain" } };
    // The array size is not checked against the enum: with too few texts the last entries would be
    // null pointers, and with more enumerators than entries the lookups would run past the end.
    static constexpr std::array<const char*, 31> kKeys { "enable", "listen", "listen-routing-mark", "use-hosts",
        "use-system-hosts", "ipv6", "ipv6-timeout", "respect-rules", "prefer-h3", "cache-algorithm",
        "cache-max-size", "enhanced-mode", "fake-ip-range", "fake-ip-range6", "fake-ip-filter",
        "fake-ip-filter-mode", "fake-ip-ttl", "default-nameserver", "nameserver-policy", "nameserver", "fallback",
        "fallback-lazy-query", "proxy-server-nameserver", "proxy-server-nameserver-policy", "direct-nameserver",
        "direct-nameserver-follow-policy", "fallback-filter.geoip", "fallback-filter.geoip-code",
        "fallback-filter.geosite", "fallback-filter.ipcidr", "fallback-filter.domain" };
};

template<>
struct OverrideKeyInfo<NtpOverrideKey> {
    static constexpr const char* kEnum = "NtpOverrideKey";
    static constexpr EnumNames<NtpOverrideKey, 6> kNames { { "enable", "server", "port", "interval", "dialerProxy",
        "writeToSystem" } };
    // Entries 0 to 5 follow the enum, so dialerProxy, number 4, gives "dialer-proxy".
    static constexpr std::array<const char*, 6> kKeys { "enable", "server", "port", "interval", "dialer-proxy",
        "write-to-system" };
};

template<>
struct OverrideKeyInfo<SnifferOverrideKey> {
    static constexpr const char* kEnum = "SnifferOverrideKey";
    static constexpr EnumNames<SnifferOverrideKey, 11> kNames { { "enable", "overrideDest", "forceDnsMapping",
        "parsePureIp", "forceDomain", "skipDomain", "skipSrcAddress", "skipDstAddress", "sniffHttp", "sniffTls",
        "sniffQuic" } };
    // Upper case after the dot is part of the key: matching is exact, so "sniff.http" is unknown
    // unless a normalizer maps the field first.
    static constexpr std::array<const char*, 11> kKeys { "enable", "override-destination", "force-dns-mapping",
        "parse-pure-ip", "force-domain", "skip-domain", "skip-src-address", "skip-dst-address", "sniff.HTTP",
        "sniff.TLS", "sniff.QUIC" };
};

template<>
struct OverrideKeyInfo<TunOverrideKey> {
    static constexpr const char* kEnum = "TunOverrideKey";
    static constexpr EnumNames<TunOverrideKey, 15> kNames { { "mtu", "congestionController", "strictRoute",
        "routeAddress", "routeExcludeAddress", "dnsHijack", "udpTimeout", "disableIcmpForwarding", "gso",
        "includeInterface", "excludeInterface", "includeUid", "excludeUid", "excludeSrcPort", "excludeDstPort" } };
    static constexpr std::array<const char*, 15> kKeys { "mtu", "congestion-controller", "strict-route",
        "route-address", "route-exclude-address", "dns-hijack", "udp-timeout", "disable-icmp-forwarding", "gso",
        "include-interface", "exclude-interface", "include-uid", "exclude-uid", "exclude-src-port",
        "exclude-dst-port" };
};

template<>
struct OverrideKeyInfo<GeneralOverrideKey> {
    static constexpr const char* kEnum = "GeneralOverrideKey";
    static constexpr EnumNames<GeneralOverrideKey, 5> kNames { { "testUrl", "unifiedDelay", "tcpConcurrent", "ipv6",
        "geodataLoader" } };
    // The text "ipv6" is a DNS key too, so a stored list makes sense only when read with the right
    // enum.
    static constexpr std::array<const char*, 5> kKeys { "test-url", "unified-delay", "tcp-concurrent", "ipv6",
        "geodata-loader" };
};

// The set's iteration order shows in keySetToJson and keySetText, but not in overrideJson, which
// follows the table.
template<typename E>
using KeySet = OrderedSet<E>;

template<typename E>
[[nodiscard]] QString overrideKey(E e)
{
    return QString::fromLatin1(OverrideKeyInfo<E>::kKeys[static_cast<std::size_t>(e)]);
}

// The text after the first "." of the key, or the whole key.
[[nodiscard]] QString keyField(const QString& key);
// The text before the first "." of the key, or nothing.
[[nodiscard]] std::optional<QString> keyParent(const QString& key);

template<typename E>
[[nodiscard]] QStringList allOverrideKeys()
{
    QStringList out;
    for (const char* k : OverrideKeyInfo<E>::kKeys)
        out << QString::fromLatin1(k);
    return out;
}

template<typename E>
[[nodiscard]] std::vector<E> allOverrideKeyValues()
{
    // Counting works because no enumerator has an explicit value: they run from 0 without gaps.
    std::vector<E> out;
    for (std::size_t i = 0; i < OverrideKeyInfo<E>::kKeys.size(); ++i)
        out.push_back(static_cast<E>(i));
    return out;
}

// The stored array of key texts; items naming no key (or not texts) are dropped silently.
template<typename E>
KeySet<E> keySetFromJson(const Json& array)
{
    KeySet<E> out;
    // Null means no keys, like a missing field; anything else that is not an array goes to
    // json::failType.
    if (array.is_null())
        return out;
    if (!array.is_array())
        json::failType(OverrideKeyInfo<E>::kEnum, "array of keys", array);
    const auto& keys = OverrideKeyInfo<E>::kKeys;
    // For NTP, ["port", 7, "ports"] yields only the key port: 7 is not a string and "ports" equals
    // no table entry.
    for (const auto& item : array) {
        if (!item.is_string())
            continue;
        const auto& text = item.get_ref<const std::string&>();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (text == keys[i]) {
                out.insert(static_cast<E>(i));
                break;
            }
        }
    }
    return out;
}

// A missing field gives the same empty set as an empty array, so code that must tell them apart,
// such as the filling in of legacy keys, has to look at the JSON before this runs.
template<typename E>
KeySet<E> readKeySet(const Json& obj, const char* key)
{
    const Json* v = json::field(obj, key);
    return v ? keySetFromJson<E>(*v) : KeySet<E> {};
}

// Writes the configuration keys that keySetFromJson matches against, so the set can be read back:
// {enable, dialerProxy} becomes ["enable", "dialer-proxy"].
template<typename E>
Json keySetToJson(const KeySet<E>& set)
{
    Json out = Json::array();
    for (E e : set)
        out.push_back(OverrideKeyInfo<E>::kKeys[static_cast<std::size_t>(e)]);
    return out;
}

// NtpOverrideKey::dialerProxy gives "NtpOverrideKey.dialerProxy", not the hyphenated key.
template<typename E>
QString keyText(E e)
{
    return QString::fromLatin1(OverrideKeyInfo<E>::kEnum) + QLatin1Char('.') + OverrideKeyInfo<E>::kNames.text(e);
}

template<typename E>
QString keySetText(const KeySet<E>& set)
{
    QStringList parts;
    for (E e : set)
        parts << keyText(e);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The partial map of the selected keys (indexes into allKeys), in the order of allKeys.
Json overrideJsonOf(const Json& source, const QStringList& allKeys, const std::vector<bool>& selected,
    const std::vector<bool>& keepEmpty);

// Turns the sets into flags by key number, so {port, enable} of NTP becomes true, false, true,
// false, false, false and the output does not depend on the order of the set. A key in keepEmpty
// has an effect only if it is selected too.
template<typename E>
Json overrideJson(const Json& source, const KeySet<E>& selected, const KeySet<E>& keepEmpty = {})
{
    const QStringList keys = allOverrideKeys<E>();
    std::vector<bool> sel(keys.size(), false), keep(keys.size(), false);
    for (E e : selected)
        sel[static_cast<std::size_t>(e)] = true;
    for (E e : keepEmpty)
        keep[static_cast<std::size_t>(e)] = true;
    return overrideJsonOf(source, keys, sel, keep);
}

// Applies a parsed override document to target; returns the indexes of the named keys in the order
// first named, or nothing for an empty document. Fails with the format errors of the override text.
std::optional<std::vector<int>> applyOverrideDocument(const Json& document, Json& target, const QString& label,
    const QStringList& allKeys, const std::function<QString(const QString&)>& normalizeField = {});

// The same for a YAML text.
std::optional<std::vector<int>> applyOverrideYamlText(const QString& yaml, Json& target, const QString& label,
    const QStringList& allKeys, const std::function<QString(const QString&)>& normalizeField = {});

// Casting the indexes back is valid because the list passed down comes from the same enum's table.
// No result means the text parsed to null, while an empty map gives an empty set, so callers can
// tell the two apart.
template<typename E>
std::optional<KeySet<E>> applyOverrideYaml(const QString& yaml, Json& target, const QString& label,
    const std::function<QString(const QString&)>& normalizeField = {})
{
    auto named = applyOverrideYamlText(yaml, target, label, allOverrideKeys<E>(), normalizeField);
    if (!named)
        return std::nullopt;
    KeySet<E> out;
    for (int i : *named)
        out.insert(static_cast<E>(i));
    return out;
}

} // namespace kolven::models
