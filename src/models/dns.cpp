#include "models/dns.h"

#include "util/salvage.h"

#include "models/config_yaml.h"

#include <QRegularExpression>

namespace kolven::models {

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

FallbackFilter FallbackFilter::fromJson(const Json& json)
{
    json::requireObject(json, "fallback-filter");
    FallbackFilter f;
    f.geoip = json::boolean(json, "geoip", true);
    f.geoipCode = json::text(json, "geoip-code", {});
    f.geosite = json::textList(json, "geosite");
    f.ipcidr = json::textList(json, "ipcidr");
    f.domain = json::textList(json, "domain");
    return f;
}

Json FallbackFilter::toJson() const
{
    Json j = Json::object();
    j["geoip"] = geoip;
    j["geoip-code"] = geoipCode.toStdString();
    j["geosite"] = json::strList(geosite);
    j["ipcidr"] = json::strList(ipcidr);
    j["domain"] = json::strList(domain);
    return j;
}

QString FallbackFilter::toString() const
{
    return text::Record("FallbackFilter")
        .add("geoip", geoip)
        .add("geoipCode", geoipCode)
        .add("geosite", geosite)
        .add("ipcidr", ipcidr)
        .add("domain", domain)
        .str();
}

Dns Dns::fromJson(const Json& json)
{
    json::requireObject(json, "dns");
    Dns d;
    d.enable = json::boolean(json, "enable", false);
    d.listen = json::text(json, "listen", {});
    d.listenRoutingMark = json::integer(json, "listen-routing-mark", 0);
    d.preferH3 = json::boolean(json, "prefer-h3", false);
    d.useHosts = json::boolean(json, "use-hosts", true);
    d.useSystemHosts = json::boolean(json, "use-system-hosts", true);
    d.respectRules = json::boolean(json, "respect-rules", false);
    d.ipv6 = json::boolean(json, "ipv6", false);
    d.ipv6Timeout = json::integer(json, "ipv6-timeout", 100);
    d.cacheAlgorithm = json::enumField(json, "cache-algorithm", kDnsCacheAlgorithmTexts, DnsCacheAlgorithm::lru);
    d.cacheMaxSize = json::integer(json, "cache-max-size", 4096);
    d.defaultNameserver = json::textList(json, "default-nameserver", d.defaultNameserver);
    d.enhancedMode = json::enumField(json, "enhanced-mode", kDnsModeTexts, DnsMode::redirHost);
    d.fakeIpRange = json::text(json, "fake-ip-range", d.fakeIpRange);
    d.fakeIpRange6 = json::text(json, "fake-ip-range6", {});
    d.fakeIpFilter = json::textList(json, "fake-ip-filter", d.fakeIpFilter);
    d.fakeIpFilterMode = json::enumField(json, "fake-ip-filter-mode", kFakeIpFilterModeTexts, FakeIpFilterMode::blacklist);
    d.fakeIpTtl = json::integer(json, "fake-ip-ttl", 1);
    d.nameserverPolicy = json::orderedTextMap(json, "nameserver-policy");
    d.nameserver = json::textList(json, "nameserver", d.nameserver);
    d.fallback = json::textList(json, "fallback");
    d.fallbackLazyQuery = json::boolean(json, "fallback-lazy-query", false);
    d.proxyServerNameserver = json::textList(json, "proxy-server-nameserver");
    d.proxyServerNameserverPolicy = json::orderedTextMap(json, "proxy-server-nameserver-policy");
    d.directNameserver = json::textList(json, "direct-nameserver");
    d.directNameserverFollowPolicy = json::boolean(json, "direct-nameserver-follow-policy", false);
    if (const Json* f = json::field(json, "fallback-filter"))
        d.fallbackFilter = FallbackFilter::fromJson(*f);
    return d;
}

Dns safeDnsFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("dns config"), json, &Dns::fromJson);
}

Json Dns::toJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["listen"] = listen.toStdString();
    j["listen-routing-mark"] = listenRoutingMark;
    j["prefer-h3"] = preferH3;
    j["use-hosts"] = useHosts;
    j["use-system-hosts"] = useSystemHosts;
    j["respect-rules"] = respectRules;
    j["ipv6"] = ipv6;
    j["ipv6-timeout"] = ipv6Timeout;
    j["cache-algorithm"] = kDnsCacheAlgorithmTexts.name(cacheAlgorithm);
    j["cache-max-size"] = cacheMaxSize;
    j["default-nameserver"] = json::strList(defaultNameserver);
    j["enhanced-mode"] = kDnsModeTexts.name(enhancedMode);
    j["fake-ip-range"] = fakeIpRange.toStdString();
    j["fake-ip-range6"] = fakeIpRange6.toStdString();
    j["fake-ip-filter"] = json::strList(fakeIpFilter);
    j["fake-ip-filter-mode"] = kFakeIpFilterModeTexts.name(fakeIpFilterMode);
    j["fake-ip-ttl"] = fakeIpTtl;
    j["nameserver-policy"] = json::strMap(nameserverPolicy);
    j["nameserver"] = json::strList(nameserver);
    j["fallback"] = json::strList(fallback);
    j["fallback-lazy-query"] = fallbackLazyQuery;
    j["proxy-server-nameserver"] = json::strList(proxyServerNameserver);
    j["proxy-server-nameserver-policy"] = json::strMap(proxyServerNameserverPolicy);
    j["direct-nameserver"] = json::strList(directNameserver);
    j["direct-nameserver-follow-policy"] = directNameserverFollowPolicy;
    j["fallback-filter"] = fallbackFilter.toJson();
    return j;
}

QString Dns::toString() const
{
    return text::Record("Dns")
        .add("enable", enable)
        .add("listen", listen)
        .add("listenRoutingMark", listenRoutingMark)
        .add("preferH3", preferH3)
        .add("useHosts", useHosts)
        .add("useSystemHosts", useSystemHosts)
        .add("respectRules", respectRules)
        .add("ipv6", ipv6)
        .add("ipv6Timeout", ipv6Timeout)
        .add("cacheAlgorithm", QStringLiteral("DnsCacheAlgorithm.") + kDnsCacheAlgorithmTexts.text(cacheAlgorithm))
        .add("cacheMaxSize", cacheMaxSize)
        .add("defaultNameserver", defaultNameserver)
        .add("enhancedMode", enumText("DnsMode", kDnsModeNames, enhancedMode))
        .add("fakeIpRange", fakeIpRange)
        .add("fakeIpRange6", fakeIpRange6)
        .add("fakeIpFilter", fakeIpFilter)
        .add("fakeIpFilterMode", QStringLiteral("FakeIpFilterMode.") + kFakeIpFilterModeTexts.text(fakeIpFilterMode))
        .add("fakeIpTtl", fakeIpTtl)
        .add("nameserverPolicy", nameserverPolicy)
        .add("nameserver", nameserver)
        .add("fallback", fallback)
        .add("fallbackLazyQuery", fallbackLazyQuery)
        .add("proxyServerNameserver", proxyServerNameserver)
        .add("proxyServerNameserverPolicy", proxyServerNameserverPolicy)
        .add("directNameserver", directNameserver)
        .add("directNameserverFollowPolicy", directNameserverFollowPolicy)
        .add("fallbackFilter", fallbackFilter.toString())
        .str();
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
    if (!keys)
        return { *this, {} };
    for (const char* k : { "nameserver-policy", "proxy-server-nameserver-policy" }) {
        auto it = target.find(k);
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
    auto flag = r.find("respect-rules");
    const bool respect = flag != r.end() && flag->is_boolean() && flag->get<bool>();
    auto pol = r.find("proxy-server-nameserver-policy");
    const bool policy = pol != r.end() && pol->is_object() && !pol->empty();
    if (!respect && !policy)
        return r;
    auto p = r.find("proxy-server-nameserver");
    if (p != r.end() && !p->is_null() && (!p->is_array() || !p->empty()))
        return r;
    auto nonEmptyList = [](const Json& obj, const char* key) -> const Json* {
        auto it = obj.find(key);
        return (it != obj.end() && it->is_array() && !it->empty()) ? &*it : nullptr;
    };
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
