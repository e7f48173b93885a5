/*
 * Reads and writes the whole settings document, bringing older layouts up to date on the way in.
 * Strict reading first passes the stored JSON through two migrations, then fills a Config through
 * the field table, and last applies the DNS override migration, which needs both the decoded
 * record and the stored JSON. The salvaging reader hands that same strict reader to the salvage
 * helper, so both ways in migrate alike. The field table also drives the written form, which keeps
 * the keys of both directions in one place.
 */
#include "models/config.h"

#include "util/salvage.h"
#include "models/record_fields.h"
#include "models/record_text.h"

namespace kolven::models {

namespace {

// Null is a legal result that the caller has to handle; a value that is neither null nor an object
// fails here. The result is a reference, so the document must outlive its use.
const Json& sectionOf(const Json& o, const char* key)
{
    const Json& v = json::at(o, key);
    if (!v.is_null())
        json::requireObject(v, key);
    return v;
}

std::vector<HotKeyAction> hotKeyActionsOf(const Json& o)
{
    std::vector<HotKeyAction> out;
    const Json& v = json::at(o, "hotKeyActions");
    // No stored list gives an empty one, not the default hot keys; defaultConfig() is what fills
    // those in.
    if (v.is_null())
        return out;
    if (!v.is_array())
        json::failType("hotKeyActions", "array", v);
    for (const auto& e : v) {
        json::requireObject(e, "hotKeyActions");
        out.push_back(HotKeyAction::fromJson(e));
    }
    return out;
}

// A section stored as null reads as its defaults.
template<typename T>
T sectionRecord(const Json& o, const char* key)
{
    return T::fromJson(sectionOf(o, key));
}

} // namespace

ThemeProps documentDefaultThemeProps()
{
    ThemeProps t;
    t.primaryColor = kDefaultPrimaryColor;
    return t;
}

Json withLegacyRouteMode(const Json& document)
{
    // A document that already holds bypassPrivateRoute is left alone, so a leftover routeMode
    // cannot overwrite the newer value.
    const Json& network = json::at(document, "networkProps");
    if (!network.is_object() || !network.contains("routeMode") || network.contains("bypassPrivateRoute"))
        return document;
    // Only the exact text "bypassPrivate" sets the flag; a different value stores false.
    const bool bypass = network.at("routeMode") == "bypassPrivate";
    Json out = document;
    out["networkProps"]["bypassPrivateRoute"] = bypass;
    if (bypass) {
        // The route list is emptied only inside an existing tun object; a missing one is not
        // created.
        const Json& patch = json::at(document, "patchClashConfig");
        if (patch.is_object() && json::at(patch, "tun").is_object())
            out["patchClashConfig"]["tun"]["route-address"] = Json::array();
    }
    return out;
}

Json withLegacyTestUrl(const Json& document)
{
    const Json& app = json::at(document, "appSettingProps");
    const Json& testUrl = json::at(app, "testUrl");
    const Json& stored = json::at(document, "patchClashConfig");
    // A null patch section counts as an empty object, so a document with just a testUrl of "x"
    // still gains a patch section whose test-url is "x". A patch of another type stops the
    // migration, and the section reader then rejects it.
    const Json patch = stored.is_null() ? Json::object() : stored;
    if (!testUrl.is_string() || testUrl.get_ref<const std::string&>().empty() || !patch.is_object()
        || patch.contains("test-url"))
        return document;
    Json out = document;
    Json moved = patch;
    moved["test-url"] = testUrl;
    out["patchClashConfig"] = std::move(moved);
    return out;
}

Config withLegacyOverrideDns(const Config& config, const Json& stored)
{
    if (!stored.is_object() || !stored.contains("overrideDns"))
        return config;
    // When the old switch is stored, it decides over the decoded keys: true keeps those found in
    // the list below, a different value leaves the set empty. With listen and ipv6 decoded, true
    // keeps both and false keeps neither.
    KeySet<DnsOverrideKey> keys;
    if (stored.at("overrideDns") == true) {
        using K = DnsOverrideKey;
        static const KeySet<K> kApplicationKeys {K::listen, K::ipv6, K::preferH3, K::enhancedMode, K::fakeIpFilter,
            K::fakeIpFilterMode, K::defaultNameserver, K::nameserver, K::fallback, K::proxyServerNameserver,
            K::directNameserver};
        for (auto k : config.patchClashConfig.dnsOverrideKeys)
            if (kApplicationKeys.contains(k))
                keys.insert(k);
    }
    Config out = config;
    out.patchClashConfig.dnsOverrideKeys = keys;
    return out;
}

namespace {

// The settings sections are read by hand: a section may be missing or null, and the application
// and theme sections salvage what they can value by value.
const fieldtable::LazyRecordFields<Config> kConfigFields {[] {
    return fieldtable::RecordFields<Config> {"Config", "config", {
        {"currentProfileId", &Config::currentProfileId},
        {"hotKeyActions", &Config::hotKeyActions, hotKeyActionsOf},
        {"appSettingProps", &Config::appSettingProps, [](const Json& o) {
            const Json& app = sectionOf(o, "appSettingProps");
            return AppSettingProps::safeFromJson(app.is_null() ? Json::object() : app);
        }},
        {"davProps", &Config::davProps, [](const Json& o) {
            const Json& dav = sectionOf(o, "davProps");
            return dav.is_null() ? std::optional<DAVProps>() : DAVProps::fromJson(dav);
        }},
        {"networkProps", &Config::networkProps,
            [](const Json& o) { return sectionRecord<NetworkProps>(o, "networkProps"); }},
        {"vpnProps", &Config::vpnProps, [](const Json& o) { return sectionRecord<VpnProps>(o, "vpnProps"); }},
        {"themeProps", &Config::themeProps, [](const Json& o) {
            const Json& theme = sectionOf(o, "themeProps");
            // A null theme takes the document default, which carries the seed colour, instead of
            // going through the theme reader.
            return theme.is_null() ? documentDefaultThemeProps() : ThemeProps::safeFromJson(theme);
        }},
        {"proxiesStyleProps", &Config::proxiesStyleProps,
            [](const Json& o) { return sectionRecord<ProxiesStyleProps>(o, "proxiesStyleProps"); }},
        {"windowGeometry", "windowProps", [](Config& c, const Json& o) {
                c.windowProps = sectionRecord<WindowProps>(o, "windowGeometry");
            },
            [](const Config& c) { return c.windowProps.toJson(); },
            [](const Config& c) { return c.windowProps.toString(); }},
        {"patchClashConfig", "patchClashConfig", [](Config& c, const Json& o) {
                const Json& patch = sectionOf(o, "patchClashConfig");
                // With a null section the record keeps the value it was constructed with.
                if (!patch.is_null())
                    c.patchClashConfig = PatchClashConfig::fromJson(patch);
            },
            [](const Config& c) { return c.patchClashConfig.toStoredJson(); },
            [](const Config& c) { return c.patchClashConfig.toString(); }},
        {"excludeSSIDs", &Config::excludeSSIDs},
    }};
}};

} // namespace

Config Config::strictFromJson(const Json& stored)
{
    json::requireObject(stored, "config");
    const Json o = withLegacyTestUrl(withLegacyRouteMode(stored));
    Config c;
    kConfigFields.readInto(c, o);
    // Runs last because it narrows keys that the field table has just read, and its result
    // replaces the decoded set.
    return withLegacyOverrideDns(c, stored);
}

Config Config::fromJson(const Json& o)
{
    return util::decodeSalvaging(QStringLiteral("config"), o, [](const Json& d) { return strictFromJson(d); });
}

Config Config::realFromJson(const std::optional<Json>& o)
{
    if (!o)
        return defaultConfig();
    // A document that exists but lacks hotKeyActions goes this way and gets no hot keys; only a
    // missing document gets the defaults.
    return fromJson(*o);
}

Config Config::defaultConfig()
{
    Config c;
    c.hotKeyActions = defaultHotKeyActions();
    return c;
}

KOLVEN_RECORD_WRITTEN_BY_FIELDS(Config, kConfigFields)

} // namespace kolven::models
