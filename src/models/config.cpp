#include "models/config.h"

#include "util/salvage.h"
#include "models/record_text.h"

namespace kolven::models {

namespace {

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

} // namespace

ThemeProps documentDefaultThemeProps()
{
    ThemeProps t;
    t.primaryColor = kDefaultPrimaryColor;
    return t;
}

Json withLegacyRouteMode(const Json& document)
{
    const Json& network = json::at(document, "networkProps");
    if (!network.is_object() || !network.contains("routeMode") || network.contains("bypassPrivateRoute"))
        return document;
    const bool bypass = network.at("routeMode") == "bypassPrivate";
    Json out = document;
    out["networkProps"]["bypassPrivateRoute"] = bypass;
    if (bypass) {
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

Config Config::strictFromJson(const Json& stored)
{
    json::requireObject(stored, "config");
    const Json o = withLegacyTestUrl(withLegacyRouteMode(stored));
    Config c;
    c.currentProfileId = json::optInteger(o, "currentProfileId");
    c.hotKeyActions = hotKeyActionsOf(o);
    const Json& app = sectionOf(o, "appSettingProps");
    c.appSettingProps = AppSettingProps::safeFromJson(app.is_null() ? Json::object() : app);
    const Json& dav = sectionOf(o, "davProps");
    if (!dav.is_null())
        c.davProps = DAVProps::fromJson(dav);
    c.networkProps = NetworkProps::fromJson(sectionOf(o, "networkProps"));
    c.vpnProps = VpnProps::fromJson(sectionOf(o, "vpnProps"));
    const Json& theme = sectionOf(o, "themeProps");
    c.themeProps = theme.is_null() ? documentDefaultThemeProps() : ThemeProps::safeFromJson(theme);
    c.proxiesStyleProps = ProxiesStyleProps::fromJson(sectionOf(o, "proxiesStyleProps"));
    c.windowProps = WindowProps::fromJson(sectionOf(o, "windowGeometry"));
    const Json& patch = sectionOf(o, "patchClashConfig");
    if (!patch.is_null())
        c.patchClashConfig = PatchClashConfig::fromJson(patch);
    c.excludeSSIDs = json::textList(o, "excludeSSIDs");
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
    return fromJson(*o);
}

Config Config::defaultConfig()
{
    Config c;
    c.hotKeyActions = defaultHotKeyActions();
    return c;
}

Json Config::toJson() const
{
    Json o = Json::object();
    o["currentProfileId"] = json::opt(currentProfileId);
    Json keys = Json::array();
    for (const auto& h : hotKeyActions)
        keys.push_back(h.toJson());
    o["hotKeyActions"] = std::move(keys);
    o["appSettingProps"] = appSettingProps.toJson();
    o["davProps"] = davProps ? davProps->toJson() : Json(nullptr);
    o["networkProps"] = networkProps.toJson();
    o["vpnProps"] = vpnProps.toJson();
    o["themeProps"] = themeProps.toJson();
    o["proxiesStyleProps"] = proxiesStyleProps.toJson();
    o["windowGeometry"] = windowProps.toJson();
    o["patchClashConfig"] = patchClashConfig.toStoredJson();
    o["excludeSSIDs"] = json::strList(excludeSSIDs);
    return o;
}

QString Config::toString() const
{
    return text::Record("Config")
        .add("currentProfileId", currentProfileId)
        .add("hotKeyActions", hotKeyActions)
        .add("appSettingProps", appSettingProps)
        .add("davProps", davProps)
        .add("networkProps", networkProps)
        .add("vpnProps", vpnProps)
        .add("themeProps", themeProps)
        .add("proxiesStyleProps", proxiesStyleProps)
        .add("windowProps", windowProps)
        .add("patchClashConfig", patchClashConfig)
        .add("excludeSSIDs", excludeSSIDs)
        .str();
}

} // namespace kolven::models
