#include "models/core_requests.h"

#include "models/credentials.h"
#include "models/record_text.h"

namespace kolven::models {

Json InitParams::toJson() const
{
    Json o = Json::object();
    o["home-dir"] = json::str(homeDir);
    o["version"] = version;
    return o;
}

QString InitParams::toString() const
{
    return text::Record("InitParams").add("homeDir", homeDir).add("version", version).str();
}

Json SetupBase::toJson() const
{
    Json o = Json::object();
    o["path"] = json::str(path);
    o["overlay"] = json::str(overlay);
    return o;
}

QString SetupBase::toString() const { return text::Record("SetupBase").add("path", path).add("overlay", overlay).str(); }

Json CoreOptions::toJson() const
{
    Json o = Json::object();
    o["test-url"] = json::str(testUrl);
    o["skip-cert-verify"] = skipCertVerify;
    o["delay-test-timeout"] = delayTestTimeout;
    o["mitm-capture"] = mitmCapture;
    return o;
}

QString CoreOptions::toString() const
{
    return text::Record("CoreOptions")
        .add("testUrl", testUrl)
        .add("skipCertVerify", skipCertVerify)
        .add("delayTestTimeout", delayTestTimeout)
        .add("mitmCapture", mitmCapture)
        .str();
}

Json SetupParams::toJson() const
{
    Json o = Json::object();
    if (base)
        o["base"] = base->toJson();
    o["selected-map"] = json::strMap(selectedMap);
    o["options"] = options.toJson();
    return o;
}

QString SetupParams::toString() const
{
    return text::Record("SetupParams")
        .add("base", base)
        .add("selectedMap", selectedMap)
        .add("options", options)
        .str();
}

Json UpdateParams::toJson() const
{
    Json o = Json::object();
    o["tun"] = tun.coreJson();
    o["mixed-port"] = mixedPort;
    o["allow-lan"] = allowLan;
    o["find-process-mode"] = kFindProcessModeNames.name(findProcessMode);
    o["mode"] = kModeNames.name(mode);
    o["log-level"] = kLogLevelNames.name(logLevel);
    o["ipv6"] = json::opt(ipv6);
    o["tcp-concurrent"] = json::opt(tcpConcurrent);
    o["external-controller"] = kExternalControllerAddresses.name(externalController);
    o["secret"] = json::str(secret);
    o["unified-delay"] = json::opt(unifiedDelay);
    o["authentication"] = json::strList(authentication);
    o["geo-auto-update"] = geoAutoUpdate;
    o["geo-update-interval"] = geoUpdateInterval;
    Json urls = Json::object();
    for (const auto& [key, url] : geoXUrl)
        urls[key.toStdString()] = url.toStdString();
    o["geox-url"] = std::move(urls);
    o["options"] = options.toJson();
    return o;
}

QString UpdateParams::toString() const
{
    QStringList urls;
    for (const auto& [key, url] : geoXUrl)
        urls << key + QStringLiteral(": ") + url;
    return text::Record("UpdateParams")
        .add("tun", tun)
        .add("mixedPort", mixedPort)
        .add("allowLan", allowLan)
        .add("findProcessMode", enumText("FindProcessMode", kFindProcessModeNames, findProcessMode))
        .add("mode", enumText("Mode", kModeNames, mode))
        .add("logLevel", enumText("LogLevel", kLogLevelNames, logLevel))
        .add("ipv6", ipv6)
        .add("tcpConcurrent", tcpConcurrent)
        .add("externalController",
            enumText("ExternalControllerStatus", kExternalControllerNames, externalController))
        .add("secret", maskedCredential(secret))
        .add("unifiedDelay", unifiedDelay)
        .add("authentication", maskedAuthentication(authentication))
        .add("geoAutoUpdate", geoAutoUpdate)
        .add("geoUpdateInterval", geoUpdateInterval)
        .add("geoXUrl", QLatin1Char('{') + urls.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .add("options", options)
        .str();
}

UpdateParams toUpdateParams(const PatchClashConfig& config, const QStringList& authentication,
    const CoreOptions& options)
{
    auto picked = [&](GeneralOverrideKey key, bool value) -> std::optional<bool> {
        if (config.generalOverrideKeys.contains(key))
            return value;
        return std::nullopt;
    };
    UpdateParams u;
    u.tun = config.tun;
    u.mixedPort = config.mixedPort;
    u.allowLan = config.allowLan;
    u.findProcessMode = config.findProcessMode;
    u.mode = config.mode;
    u.logLevel = config.logLevel;
    u.ipv6 = picked(GeneralOverrideKey::ipv6, config.ipv6);
    u.tcpConcurrent = picked(GeneralOverrideKey::tcpConcurrent, config.tcpConcurrent);
    u.externalController = config.externalController;
    u.secret = config.secret;
    u.unifiedDelay = picked(GeneralOverrideKey::unifiedDelay, config.unifiedDelay);
    u.authentication = authentication;
    u.geoAutoUpdate = config.geoAutoUpdate;
    u.geoUpdateInterval = config.geoUpdateInterval;
    u.geoXUrl = config.geoXUrl;
    u.options = options;
    return u;
}

Json ChangeProxyParams::toJson() const
{
    Json o = Json::object();
    o["group-name"] = json::str(groupName);
    o["proxy-name"] = json::str(proxyName);
    return o;
}

QString ChangeProxyParams::toString() const
{
    return text::Record("ChangeProxyParams").add("groupName", groupName).add("proxyName", proxyName).str();
}

Json TestDelayParams::toJson() const
{
    Json o = Json::object();
    o["proxy-name"] = json::str(proxyName);
    o["test-url"] = json::str(testUrl);
    o["timeout"] = timeout;
    return o;
}

QString TestDelayParams::toString() const
{
    return text::Record("TestDelayParams")
        .add("proxyName", proxyName)
        .add("testUrl", testUrl)
        .add("timeout", timeout)
        .str();
}

Json VpnOptions::toJson() const
{
    Json o = Json::object();
    o["enable"] = enable;
    o["port"] = port;
    o["ipv6"] = ipv6;
    o["dnsHijacking"] = dnsHijacking;
    o["accessControlProps"] = accessControlProps.toJson();
    o["allowBypass"] = allowBypass;
    o["systemProxy"] = systemProxy;
    o["bypassDomain"] = json::strList(bypassDomain);
    o["stack"] = json::str(stack);
    o["routeAddress"] = json::strList(routeAddress);
    o["mtu"] = mtu;
    o["congestionController"] = json::str(congestionController);
    return o;
}

QString VpnOptions::toString() const
{
    return text::Record("VpnOptions")
        .add("enable", enable)
        .add("port", port)
        .add("ipv6", ipv6)
        .add("dnsHijacking", dnsHijacking)
        .add("accessControlProps", accessControlProps)
        .add("allowBypass", allowBypass)
        .add("systemProxy", systemProxy)
        .add("bypassDomain", bypassDomain)
        .add("stack", stack)
        .add("routeAddress", routeAddress)
        .add("mtu", mtu)
        .add("congestionController", congestionController)
        .str();
}

} // namespace kolven::models
