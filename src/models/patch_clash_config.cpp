/*
 * Reads stored core settings into a record and writes them back through one field table, which
 * also drives the text form. On reading, older JSON is first completed by a chain of migrations
 * and only then passed to the table. The secret is held open in the record: the table opens it on
 * reading, masks it in text and writes it as it is, and toStoredJson replaces it with the sealed
 * form. The remaining methods return altered copies or a partial map and leave the record
 * unchanged.
 */
#include "models/patch_clash_config.h"

#include "models/credentials.h"
#include "models/record_fields.h"

#include "util/string_extension.h"

namespace kolven::models {

namespace {

// Two separate defaults: fallback answers a field that is not there, otherwise one that is there
// but is not a string or names no known value. A bad value is not reported.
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

// The stored value is an address, not "open" or "close", so it is looked up in the address table;
// a missing field counts as closed.
ExternalControllerStatus readController(const Json& json)
{
    const Json* v = json::field(json, "external-controller");
    if (!v)
        return ExternalControllerStatus::close;
    return kExternalControllerAddresses.parse(json::toText(*v, "external-controller").toStdString());
}

GeoXUrl geoXUrlOf(const Json& o)
{
    const Json* g = json::objectField(o, "geox-url");
    if (!g)
        return PatchClashConfig::defaultGeoXUrl();
    // A map that is present replaces the defaults as a whole and is not merged with them: one
    // holding only "mmdb" yields a single entry.
    GeoXUrl urls;
    for (const auto& [name, url] : g->items()) {
        const GeoResource r = geoResourceFromJson(QString::fromStdString(name));
        urls.insert(geoResourceKey(r), json::toText(url, "geox-url"));
    }
    return urls;
}

// Read from the stored form with its legacy keys filled in; the secret is written open here and
// sealed only by the stored form.
const fieldtable::LazyRecordFields<PatchClashConfig> kPatchClashConfigFields {[] {
    return fieldtable::RecordFields<PatchClashConfig> {"PatchClashConfig", "patchClashConfig", {
        {"mixed-port", &PatchClashConfig::mixedPort},
        {"socks-port", &PatchClashConfig::socksPort},
        {"port", &PatchClashConfig::port},
        {"redir-port", &PatchClashConfig::redirPort},
        {"tproxy-port", &PatchClashConfig::tproxyPort},
        {"mode", &PatchClashConfig::mode, kModeNames, "Mode"},
        {"allow-lan", &PatchClashConfig::allowLan},
        {"log-level", &PatchClashConfig::logLevel, kLogLevelNames, "LogLevel"},
        {"ipv6", &PatchClashConfig::ipv6},
        {"find-process-mode", &PatchClashConfig::findProcessMode, kFindProcessModeNames, "FindProcessMode",
            [](const Json& o) {
                // Missing, misspelt and non-string values all end as off; "sometimes", for
                // example, is read as off instead of being refused.
                return readLenient(o, "find-process-mode", kFindProcessModeNames, FindProcessMode::off, FindProcessMode::off);
            }},
        {"interface-name-mode", &PatchClashConfig::interfaceNameMode, kInterfaceNameModeNames, "InterfaceNameMode",
            [](const Json& o) {
                return readLenient(o, "interface-name-mode", kInterfaceNameModeNames, InterfaceNameMode::clear,
                    InterfaceNameMode::clear);
            }},
        {"interface-name", &PatchClashConfig::interfaceName},
        {"keep-alive-interval", &PatchClashConfig::keepAliveInterval},
        {"keep-alive-idle", &PatchClashConfig::keepAliveIdle},
        {"disable-keep-alive", &PatchClashConfig::disableKeepAlive},
        {"routing-mark", &PatchClashConfig::routingMark},
        {"unified-delay", &PatchClashConfig::unifiedDelay},
        {"tcp-concurrent", &PatchClashConfig::tcpConcurrent},
        fieldtable::section("tun", &PatchClashConfig::tun, &Tun::safeFormJson),
        fieldtable::section("dns", &PatchClashConfig::dns, &safeDnsFromJson),
        {"dns-override-keys", &PatchClashConfig::dnsOverrideKeys},
        fieldtable::section("tun-override", &PatchClashConfig::tunOverride, &ProfileTun::safeFromJson),
        {"tun-override-keys", &PatchClashConfig::tunOverrideKeys},
        {"geox-url", "geoXUrl", [](PatchClashConfig& c, const Json& o) { c.geoXUrl = geoXUrlOf(o); },
            [](const PatchClashConfig& c) { return json::strMap(c.geoXUrl); },
            [](const PatchClashConfig& c) { return text::show(c.geoXUrl); }},
        {"geodata-loader", &PatchClashConfig::geodataLoader, kGeodataLoaderNames, "GeodataLoader"},
        {"global-ua", &PatchClashConfig::globalUa},
        {"external-controller", "externalController",
            [](PatchClashConfig& c, const Json& o) { c.externalController = readController(o); },
            [](const PatchClashConfig& c) { return Json(kExternalControllerAddresses.name(c.externalController)); },
            [](const PatchClashConfig& c) {
                // Shows close or open here, although the JSON form carries the address.
                return enumText("ExternalControllerStatus", kExternalControllerNames, c.externalController);
            }},
        {"secret", "secret", [](PatchClashConfig& c, const Json& o) { c.secret = openCredential(json::text(o, "secret")); },
            [](const PatchClashConfig& c) { return json::str(c.secret); },
            [](const PatchClashConfig& c) { return maskedCredential(c.secret); }},
        {"hosts", &PatchClashConfig::hosts},
        {"geo-auto-update", &PatchClashConfig::geoAutoUpdate},
        {"geo-update-interval", &PatchClashConfig::geoUpdateInterval},
        {"test-url", &PatchClashConfig::testUrl},
        {"general-override-keys", &PatchClashConfig::generalOverrideKeys},
        {"mitm", &PatchClashConfig::mitm},
    }};
}};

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
    // An existing list is left alone even when it is empty, so a cleared selection is not filled
    // again. Without a "dns" section there are no old values to mark.
    if (!settings.is_object() || settings.contains("dns-override-keys") || !settings.contains("dns"))
        return settings;
    Json copy = settings;
    // Marks 20 of the 31 DNS keys; others, such as "cache-algorithm" and "fake-ip-ttl", stay
    // unselected.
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
    // The test address counts as overridden only when it is stored, is not null and differs from
    // the default; a stored default therefore gives just the four keys above.
    if (url != settings.end() && !url->is_null() && *url != Json(kDefaultTestUrl))
        keys.push_back("test-url");
    copy["general-override-keys"] = keys;
    return copy;
}

PatchClashConfig PatchClashConfig::fromJson(const Json& stored)
{
    json::requireObject(stored, "patchClashConfig");
    // The key lists must be filled in before the table reads, or old settings would load with
    // empty key sets and their values would not count as overrides.
    const Json json = withLegacyGeneralOverrideKeys(withLegacyTunOverride(withLegacyDnsOverrideKeys(stored)));
    PatchClashConfig c;
    kPatchClashConfigFields.readInto(c, json);
    return c;
}

Json PatchClashConfig::toJson() const { return kPatchClashConfigFields.write(*this); }

Json PatchClashConfig::toStoredJson() const
{
    Json j = toJson();
    // Overwrites the open secret that toJson has just put in; this step is what separates the
    // stored form from the core's form.
    j["secret"] = sealCredential(secret).toStdString();
    return j;
}

QString PatchClashConfig::toString() const { return kPatchClashConfigFields.describe(*this); }

PatchClashConfig PatchClashConfig::ensureControllerSecret() const
{
    // A closed controller ends up without a secret and an open one with a secret. One that is
    // already set is kept while the controller is open, so repeated calls do not replace it.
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
    // Starts from a full copy, so a new field is kept unless it is also reset here. DNS, hosts,
    // the override key sets and the ports other than mixedPort are among those kept. Two records
    // that differ only in the reset fields give equal results.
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
    // Works on a copy so that the record keeps its testUrl key. With testUrl and unifiedDelay
    // selected and unifiedDelay true, the result is {"unified-delay": true}.
    KeySet<GeneralOverrideKey> keys = generalOverrideKeys;
    keys.remove(GeneralOverrideKey::testUrl);
    return overrideJson(toJson(), keys);
}

} // namespace kolven::models
