#include "models/profile_overrides.h"

#include "util/salvage.h"

namespace kolven::models {

ProfileOverrides ProfileOverrides::fromJson(const Json& json)
{
    json::requireObject(json, "overrides");
    ProfileOverrides o;
    if (const Json* v = json::objectField(json, "dns"))
        o.dns = safeDnsFromJson(*v);
    o.dnsOverrideKeys = readKeySet<DnsOverrideKey>(json, "dns-override-keys");
    if (const Json* v = json::objectField(json, "ntp"))
        o.ntp = safeNtpFromJson(*v);
    o.ntpOverrideKeys = readKeySet<NtpOverrideKey>(json, "ntp-override-keys");
    if (const Json* v = json::objectField(json, "sniffer"))
        o.sniffer = safeSnifferFromJson(*v);
    o.snifferOverrideKeys = readKeySet<SnifferOverrideKey>(json, "sniffer-override-keys");
    if (const Json* v = json::objectField(json, "tun"))
        o.tun = ProfileTun::safeFromJson(*v);
    o.tunOverrideKeys = readKeySet<TunOverrideKey>(json, "tun-override-keys");
    if (const Json* v = json::objectField(json, "proxy-providers")) {
        for (const auto& [name, options] : v->items())
            o.proxyProviders.insert(QString::fromStdString(name), ProxyProviderOptions::fromJson(options));
    }
    return o;
}

ProfileOverrides ProfileOverrides::safeFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("profile overrides"), json, &ProfileOverrides::fromJson);
}

Json ProfileOverrides::toJson() const
{
    Json j = Json::object();
    j["dns"] = dns.toJson();
    j["dns-override-keys"] = keySetToJson(dnsOverrideKeys);
    j["ntp"] = ntp.toJson();
    j["ntp-override-keys"] = keySetToJson(ntpOverrideKeys);
    j["sniffer"] = sniffer.toJson();
    j["sniffer-override-keys"] = keySetToJson(snifferOverrideKeys);
    j["tun"] = tun.toJson();
    j["tun-override-keys"] = keySetToJson(tunOverrideKeys);
    Json providers = Json::object();
    for (const auto& [name, options] : proxyProviders)
        providers[name.toStdString()] = options.toJson();
    j["proxy-providers"] = providers;
    return j;
}

QString ProfileOverrides::toString() const
{
    QStringList providers;
    for (const auto& [name, options] : proxyProviders)
        providers << name + QStringLiteral(": ") + options.toString();
    return text::Record("ProfileOverrides")
        .add("dns", dns.toString())
        .add("dnsOverrideKeys", keySetText(dnsOverrideKeys))
        .add("ntp", ntp.toString())
        .add("ntpOverrideKeys", keySetText(ntpOverrideKeys))
        .add("sniffer", sniffer.toString())
        .add("snifferOverrideKeys", keySetText(snifferOverrideKeys))
        .add("tun", tun.toString())
        .add("tunOverrideKeys", keySetText(tunOverrideKeys))
        .add("proxyProviders", QLatin1Char('{') + providers.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .str();
}

ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun& appTun, const KeySet<TunOverrideKey>& appKeys) const
{
    Json map = appTun.toJson();
    const Json own = tun.toJson();
    for (TunOverrideKey k : tunOverrideKeys) {
        const std::string key = overrideKey(k).toStdString();
        map[key] = own.at(key);
    }
    KeySet<TunOverrideKey> keys = appKeys;
    for (TunOverrideKey k : tunOverrideKeys)
        keys.insert(k);
    ProfileOverrides copy = *this;
    copy.tun = ProfileTun::fromJson(map);
    copy.tunOverrideKeys = keys;
    return copy;
}

bool ProfileOverrides::customDnsEnabled() const
{
    return dnsOverrideKeys.contains(DnsOverrideKey::enable) ? dns.enable : true;
}

bool ProfileOverrides::customNtpEnabled() const
{
    return ntpOverrideKeys.contains(NtpOverrideKey::enable) ? ntp.enable : false;
}

bool ProfileOverrides::customSnifferEnabled() const
{
    return snifferOverrideKeys.contains(SnifferOverrideKey::enable) ? sniffer.enable : false;
}

} // namespace kolven::models
