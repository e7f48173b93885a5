/*
 * Reads and writes the DNS section through two field tables and computes overrides of it. The
 * override methods start from overrideSource, in which a policy text with several servers is a
 * JSON list; applyOverrideYaml joins such lists again before fromJson, because the record holds a
 * policy's servers as one text. mergeDnsOverride stands apart: it works on raw JSON, so it checks
 * the kind of a value before using it, and it fills proxy-server-nameserver when the merged
 * settings call for it.
 */
#include "models/dns.h"

#include "util/salvage.h"

#include "models/config_yaml.h"
#include "models/record_fields.h"

#include <QRegularExpression>

namespace kolven::models {

// Built on the first call, so a Dns created during the static initialisation of another source
// file already gets its default lists.
const QStringList& Dns::defaultDefaultNameservers()
{
    static const QStringList v { "223.5.5.5", "119.29.29.29", "1.1.1.1", "8.8.8.8" };
    return v;
}

const QStringList& Dns::defaultNameservers()
{
    static const QStringList v { "https://dns.google/dns-query", "tls://1.1.1.1:853" };
    return v;
}

const QStringList& Dns::defaultFakeIpFilters()
{
    static const QStringList v { "dns.msftncsi.com", "www.msftncsi.com", "www.msftconnecttest.com" };
    return v;
}

namespace {

using fieldtable::Need;

const fieldtable::LazyRecordFields<FallbackFilter> kFallbackFilterFields {[] {
    return fieldtable::RecordFields<FallbackFilter> {"FallbackFilter", "fallback-filter", {
        {"geoip", &FallbackFilter::geoip},
        {"geoip-code", &FallbackFilter::geoipCode},
        {"geosite", &FallbackFilter::geosite},
        {"ipcidr", &FallbackFilter::ipcidr},
        {"domain", &FallbackFilter::domain},
    }};
}};

// An enumeration field carries its table of stored texts; enhanced-mode carries a second one, in
// which fake-ip is spelled fakeIp. A new member of Dns needs an entry here to take part in the
// JSON and text forms.
const fieldtable::LazyRecordFields<Dns> kDnsFields {[] {
    return fieldtable::RecordFields<Dns> {"Dns", "dns", {
        {"enable", &Dns::enable},
        {"listen", &Dns::listen},
        {"listen-routing-mark", &Dns::listenRoutingMark},
        {"prefer-h3", "preferH3", &Dns::preferH3},
        {"use-hosts", &Dns::useHosts},
        {"use-system-hosts", &Dns::useSystemHosts},
        {"respect-rules", &Dns::respectRules},
        {"ipv6", &Dns::ipv6},
        {"ipv6-timeout", &Dns::ipv6Timeout},
        {"cache-algorithm", &Dns::cacheAlgorithm, kDnsCacheAlgorithmTexts, "DnsCacheAlgorithm"},
        {"cache-max-size", &Dns::cacheMaxSize},
        {"default-nameserver", &Dns::defaultNameserver},
        {"enhanced-mode", &Dns::enhancedMode, kDnsModeTexts, "DnsMode", Need::optional, &kDnsModeNames},
        {"fake-ip-range", &Dns::fakeIpRange},
        {"fake-ip-range6", &Dns::fakeIpRange6},
        {"fake-ip-filter", &Dns::fakeIpFilter},
        {"fake-ip-filter-mode", &Dns::fakeIpFilterMode, kFakeIpFilterModeTexts, "FakeIpFilterMode"},
        {"fake-ip-ttl", &Dns::fakeIpTtl},
        {"nameserver-policy", &Dns::nameserverPolicy},
        {"nameserver", &Dns::nameserver},
        {"fallback", &Dns::fallback},
        {"fallback-lazy-query", &Dns::fallbackLazyQuery},
        {"proxy-server-nameserver", &Dns::proxyServerNameserver},
        {"proxy-server-nameserver-policy", &Dns::proxyServerNameserverPolicy},
        {"direct-nameserver", &Dns::directNameserver},
        {"direct-nameserver-follow-policy", &Dns::directNameserverFollowPolicy},
        {"fallback-filter", &Dns::fallbackFilter},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(FallbackFilter, kFallbackFilterFields)

KOLVEN_RECORD_BY_FIELDS(Dns, kDnsFields)

Dns safeDnsFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("dns config"), json, &Dns::fromJson);
}

Json splitPolicyServers(const StringMap& policy)
{
    static const QRegularExpression separators(QStringLiteral("[, ;]+"));
    Json out = Json::object();
    for (const auto& [k, v] : policy) {
        const QStringList pieces = v.split(separators, Qt::SkipEmptyParts);
        if (pieces.size() > 1)
            out[k.toStdString()] = json::strList(pieces);
        else
            out[k.toStdString()] = v.toStdString();
    }
    return out;
}

// Undoes splitPolicyServers except for the separators: "a;b" was split into a and b and comes back
// as "a, b". Anything but an object passes through as it is.
Json joinPolicyServers(const Json& value)
{
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (const auto& [k, v] : value.items()) {
        if (v.is_array()) {
            QStringList parts;
            for (const auto& item : v)
                parts << textOf(item);
            out[k] = parts.join(QStringLiteral(", ")).toStdString();
        } else {
            out[k] = textOf(v).toStdString();
        }
    }
    return out;
}

Json Dns::overrideSource() const
{
    Json j = toJson();
    j["nameserver-policy"] = splitPolicyServers(nameserverPolicy);
    j["proxy-server-nameserver-policy"] = splitPolicyServers(proxyServerNameserverPolicy);
    return j;
}

Json Dns::overrideJson(const KeySet<DnsOverrideKey>& keys, bool keepEmpty) const
{
    KeySet<DnsOverrideKey> keep;
    // nameserver stays out of the keep set even with keepEmpty; without keepEmpty the set handed
    // on is empty.
    if (keepEmpty) {
        keep = keys;
        keep.remove(DnsOverrideKey::nameserver);
    }
    return models::overrideJson(overrideSource(), keys, keep);
}

QString Dns::overrideYaml(const KeySet<DnsOverrideKey>& keys) const
{
    return writeYamlJson(overrideJson(keys, false));
}

Dns::Applied Dns::applyOverrideYaml(const QString& yaml) const
{
    Json target = overrideSource();
    auto keys = models::applyOverrideYaml<DnsOverrideKey>(yaml, target, QStringLiteral("DNS"));
    // Without a key set the record is returned unchanged and no key counts as named.
    if (!keys)
        return { *this, {} };
    for (const char* k : { "nameserver-policy", "proxy-server-nameserver-policy" }) {
        auto it = target.find(k);
        // The right side is evaluated before target[k] can insert, so the iterator is still good
        // when it is read. A policy absent from target becomes null.
        target[k] = it == target.end() ? Json() : joinPolicyServers(*it);
    }
    return { Dns::fromJson(target), *keys };
}

Json mergeDnsOverride(const Json& base, const Json& override)
{
    Json r = base.is_object() ? base : Json::object();
    if (override.is_object()) {
        for (const auto& [k, v] : override.items()) {
            auto cur = r.find(k);
            // Merged one level deep: geoip true and geoip-code CN in the base with geoip false in
            // the override give geoip false and still CN. Under other keys the override's value
            // replaces the base's as a whole.
            if (k == "fallback-filter" && cur != r.end() && cur->is_object() && v.is_object()) {
                Json merged = *cur;
                for (const auto& [fk, fv] : v.items())
                    merged[fk] = fv;
                r[k] = merged;
            } else {
                r[k] = v;
            }
        }
    }
    // Only the boolean true counts as set; the kind is checked first because get<bool> throws on
    // other kinds.
    auto flag = r.find("respect-rules");
    const bool respect = flag != r.end() && flag->is_boolean() && flag->get<bool>();
    auto pol = r.find("proxy-server-nameserver-policy");
    const bool policy = pol != r.end() && pol->is_object() && !pol->empty();
    if (!respect && !policy)
        return r;
    // From here on proxy-server-nameserver must not be empty. Missing, null and an empty array are
    // filled below; any other value is kept.
    auto p = r.find("proxy-server-nameserver");
    if (p != r.end() && !p->is_null() && (!p->is_array() || !p->empty()))
        return r;
    auto nonEmptyList = [](const Json& obj, const char* key) -> const Json* {
        auto it = obj.find(key);
        return (it != obj.end() && it->is_array() && !it->empty()) ? &*it : nullptr;
    };
    // The base's own list comes first, as the override may have replaced it with an empty one,
    // then the merged default-nameserver, then the built-in list. The value is copied because d
    // points into r, which changes next.
    Json source;
    if (const Json* b = base.is_object() ? nonEmptyList(base, "proxy-server-nameserver") : nullptr)
        source = *b;
    else if (const Json* d = nonEmptyList(r, "default-nameserver"))
        source = *d;
    else
        source = json::strList(Dns::defaultDefaultNameservers());
    r["proxy-server-nameserver"] = source;
    return r;
}

} // namespace kolven::models
