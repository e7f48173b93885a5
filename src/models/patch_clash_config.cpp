#include "models/patch_clash_config.h"

#include "models/credentials.h"

#include "util/string_extension.h"

namespace kolven::models {

namespace {

template<typename E, std::size_t N>
E readLenient(const Json& json, const char* key, const EnumNames<E, N>& names, E fallback, E otherwise)
{
    const Json* v = json::field(json, key);
    if (!v)
        return fallback;
    if (v->is_string()) {
        if (auto e = names.find(std::string_view(v->get_ref<const std::string&>())))
            return *e;
    }
    return otherwise;
}

ExternalControllerStatus readController(const Json& json)
{
    const Json* v = json::field(json, "external-controller");
    if (!v)
        return ExternalControllerStatus::close;
    return kExternalControllerAddresses.parse(json::toText(*v, "external-controller").toStdString());
}

} // namespace

const GeoXUrl& PatchClashConfig::defaultGeoXUrl()
{
    static const GeoXUrl urls {
        { "mmdb", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb" },
        { "asn", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb" },
        { "geoip", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat" },
        { "geosite", "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat" },
    };
    return urls;
}

Json withLegacyDnsOverrideKeys(const Json& settings)
{
    if (!settings.is_object() || settings.contains("dns-override-keys") || !settings.contains("dns"))
        return settings;
    Json copy = settings;
    copy["dns-override-keys"] = Json::array({ "enable", "listen", "use-hosts", "use-system-hosts", "ipv6", "respect-rules",
        "prefer-h3", "enhanced-mode", "fake-ip-range", "fake-ip-filter", "default-nameserver", "nameserver-policy",
        "nameserver", "fallback", "proxy-server-nameserver", "fallback-filter.geoip", "fallback-filter.geoip-code",
        "fallback-filter.geosite", "fallback-filter.ipcidr", "fallback-filter.domain" });
    return copy;
}

Json withLegacyGeneralOverrideKeys(const Json& settings)
{
    if (!settings.is_object() || settings.contains("general-override-keys"))
        return settings;
    Json copy = settings;
    Json keys = Json::array({ "unified-delay", "tcp-concurrent", "ipv6", "geodata-loader" });
    auto url = settings.find("test-url");
    if (url != settings.end() && !url->is_null() && *url != Json(kDefaultTestUrl))
        keys.push_back("test-url");
    copy["general-override-keys"] = keys;
    return copy;
}

PatchClashConfig PatchClashConfig::fromJson(const Json& stored)
{
    json::requireObject(stored, "patchClashConfig");
    const Json json = withLegacyGeneralOverrideKeys(withLegacyTunOverride(withLegacyDnsOverrideKeys(stored)));
    PatchClashConfig c;
    c.mixedPort = json::integer(json, "mixed-port", c.mixedPort);
    c.socksPort = json::integer(json, "socks-port", 0);
    c.port = json::integer(json, "port", 0);
    c.redirPort = json::integer(json, "redir-port", 0);
    c.tproxyPort = json::integer(json, "tproxy-port", 0);
    c.mode = json::enumField(json, "mode", kModeNames, Mode::rule);
    c.allowLan = json::boolean(json, "allow-lan", false);
    c.logLevel = json::enumField(json, "log-level", kLogLevelNames, LogLevel::error);
    c.ipv6 = json::boolean(json, "ipv6", false);
    c.findProcessMode = readLenient(json, "find-process-mode", kFindProcessModeNames, FindProcessMode::off, FindProcessMode::off);
    c.interfaceNameMode = readLenient(json, "interface-name-mode", kInterfaceNameModeNames, InterfaceNameMode::clear, InterfaceNameMode::clear);
    c.interfaceName = json::text(json, "interface-name", {});
    c.keepAliveInterval = json::integer(json, "keep-alive-interval", 30);
    c.keepAliveIdle = json::integer(json, "keep-alive-idle", 15);
    c.disableKeepAlive = json::boolean(json, "disable-keep-alive", false);
    c.routingMark = json::integer(json, "routing-mark", 0);
    c.unifiedDelay = json::boolean(json, "unified-delay", true);
    c.tcpConcurrent = json::boolean(json, "tcp-concurrent", true);
    if (const Json* t = json::objectField(json, "tun"))
        c.tun = Tun::safeFormJson(*t);
    if (const Json* d = json::objectField(json, "dns"))
        c.dns = safeDnsFromJson(*d);
    c.dnsOverrideKeys = readKeySet<DnsOverrideKey>(json, "dns-override-keys");
    if (const Json* t = json::objectField(json, "tun-override"))
        c.tunOverride = ProfileTun::safeFromJson(*t);
    c.tunOverrideKeys = readKeySet<TunOverrideKey>(json, "tun-override-keys");
    if (const Json* g = json::objectField(json, "geox-url")) {
        GeoXUrl urls;
        for (const auto& [name, url] : g->items()) {
            const GeoResource r = geoResourceFromJson(QString::fromStdString(name));
            urls.insert(geoResourceKey(r), json::toText(url, "geox-url"));
        }
        c.geoXUrl = urls;
    }
    c.geodataLoader = json::enumField(json, "geodata-loader", kGeodataLoaderNames, GeodataLoader::memconservative);
    c.globalUa = json::optText(json, "global-ua");
    c.externalController = readController(json);
    c.secret = openCredential(json::text(json, "secret", {}));
    if (const Json* h = json::objectField(json, "hosts"))
        c.hosts = json::orderedTextMapOf(*h, "hosts");
    c.geoAutoUpdate = json::boolean(json, "geo-auto-update", false);
    c.geoUpdateInterval = json::integer(json, "geo-update-interval", 24);
    c.testUrl = json::text(json, "test-url", c.testUrl);
    c.generalOverrideKeys = readKeySet<GeneralOverrideKey>(json, "general-override-keys");
    if (const Json* m = json::objectField(json, "mitm"))
        c.mitm = Mitm::fromJson(*m);
    return c;
}

Json PatchClashConfig::toJson() const
{
    Json j = Json::object();
    j["mixed-port"] = mixedPort;
    j["socks-port"] = socksPort;
    j["port"] = port;
    j["redir-port"] = redirPort;
    j["tproxy-port"] = tproxyPort;
    j["mode"] = kModeNames.name(mode);
    j["allow-lan"] = allowLan;
    j["log-level"] = kLogLevelNames.name(logLevel);
    j["ipv6"] = ipv6;
    j["find-process-mode"] = kFindProcessModeNames.name(findProcessMode);
    j["interface-name-mode"] = kInterfaceNameModeNames.name(interfaceNameMode);
    j["interface-name"] = interfaceName.toStdString();
    j["keep-alive-interval"] = keepAliveInterval;
    j["keep-alive-idle"] = keepAliveIdle;
    j["disable-keep-alive"] = disableKeepAlive;
    j["routing-mark"] = routingMark;
    j["unified-delay"] = unifiedDelay;
    j["tcp-concurrent"] = tcpConcurrent;
    j["tun"] = tun.toJson();
    j["dns"] = dns.toJson();
    j["dns-override-keys"] = keySetToJson(dnsOverrideKeys);
    j["tun-override"] = tunOverride.toJson();
    j["tun-override-keys"] = keySetToJson(tunOverrideKeys);
    j["geox-url"] = json::strMap(geoXUrl);
    j["geodata-loader"] = kGeodataLoaderNames.name(geodataLoader);
    j["global-ua"] = json::opt(globalUa);
    j["external-controller"] = kExternalControllerAddresses.name(externalController);
    j["secret"] = secret.toStdString();
    j["hosts"] = json::strMap(hosts);
    j["geo-auto-update"] = geoAutoUpdate;
    j["geo-update-interval"] = geoUpdateInterval;
    j["test-url"] = testUrl.toStdString();
    j["general-override-keys"] = keySetToJson(generalOverrideKeys);
    j["mitm"] = mitm.toJson();
    return j;
}

Json PatchClashConfig::toStoredJson() const
{
    Json j = toJson();
    j["secret"] = sealCredential(secret).toStdString();
    return j;
}

QString PatchClashConfig::toString() const
{
    QStringList geo;
    for (const auto& [k, v] : geoXUrl)
        geo << k + QStringLiteral(": ") + v;
    return text::Record("PatchClashConfig")
        .add("mixedPort", mixedPort)
        .add("socksPort", socksPort)
        .add("port", port)
        .add("redirPort", redirPort)
        .add("tproxyPort", tproxyPort)
        .add("mode", enumText("Mode", kModeNames, mode))
        .add("allowLan", allowLan)
        .add("logLevel", enumText("LogLevel", kLogLevelNames, logLevel))
        .add("ipv6", ipv6)
        .add("findProcessMode", enumText("FindProcessMode", kFindProcessModeNames, findProcessMode))
        .add("interfaceNameMode", enumText("InterfaceNameMode", kInterfaceNameModeNames, interfaceNameMode))
        .add("interfaceName", interfaceName)
        .add("keepAliveInterval", keepAliveInterval)
        .add("keepAliveIdle", keepAliveIdle)
        .add("disableKeepAlive", disableKeepAlive)
        .add("routingMark", routingMark)
        .add("unifiedDelay", unifiedDelay)
        .add("tcpConcurrent", tcpConcurrent)
        .add("tun", tun.toString())
        .add("dns", dns.toString())
        .add("dnsOverrideKeys", keySetText(dnsOverrideKeys))
        .add("tunOverride", tunOverride.toString())
        .add("tunOverrideKeys", keySetText(tunOverrideKeys))
        .add("geoXUrl", QLatin1Char('{') + geo.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .add("geodataLoader", enumText("GeodataLoader", kGeodataLoaderNames, geodataLoader))
        .add("globalUa", globalUa)
        .add("externalController", enumText("ExternalControllerStatus", kExternalControllerNames, externalController))
        .add("secret", maskedCredential(secret))
        .add("hosts", hosts)
        .add("geoAutoUpdate", geoAutoUpdate)
        .add("geoUpdateInterval", geoUpdateInterval)
        .add("testUrl", testUrl)
        .add("generalOverrideKeys", keySetText(generalOverrideKeys))
        .add("mitm", mitm.toString())
        .str();
}

PatchClashConfig PatchClashConfig::ensureControllerSecret() const
{
    if (externalController == ExternalControllerStatus::close) {
        if (secret.isEmpty())
            return *this;
        PatchClashConfig c = *this;
        c.secret.clear();
        return c;
    }
    if (!secret.isEmpty())
        return *this;
    PatchClashConfig c = *this;
    c.secret = util::generateRandomSecret(16);
    return c;
}

PatchClashConfig PatchClashConfig::setupOnly() const
{
    const PatchClashConfig d;
    PatchClashConfig c = *this;
    c.mixedPort = d.mixedPort;
    c.mode = d.mode;
    c.allowLan = d.allowLan;
    c.logLevel = d.logLevel;
    c.ipv6 = d.ipv6;
    c.findProcessMode = d.findProcessMode;
    c.unifiedDelay = d.unifiedDelay;
    c.tcpConcurrent = d.tcpConcurrent;
    c.tun = d.tun;
    c.geoXUrl = d.geoXUrl;
    c.externalController = d.externalController;
    c.secret.clear();
    c.geoAutoUpdate = d.geoAutoUpdate;
    c.geoUpdateInterval = d.geoUpdateInterval;
    c.testUrl = d.testUrl;
    c.mitm.capture = false;
    return c;
}

Json PatchClashConfig::generalOverrideJson() const
{
    KeySet<GeneralOverrideKey> keys = generalOverrideKeys;
    keys.remove(GeneralOverrideKey::testUrl);
    return overrideJson(toJson(), keys);
}

} // namespace kolven::models
