#include "models/network_props.h"

#include "models/credentials.h"
#include "models/record_text.h"

namespace kolven::models {

namespace {

void requireSection(const Json& o, const char* name)
{
    if (!o.is_null())
        json::requireObject(o, name);
}

} // namespace

AuthenticationProps AuthenticationProps::fromJson(const Json& o)
{
    requireSection(o, "authentication");
    AuthenticationProps a;
    a.enable = json::boolean(o, "enable", false);
    a.username = json::text(o, "username");
    a.password = openCredential(json::text(o, "password"));
    return a;
}

Json AuthenticationProps::toJson() const
{
    Json o = Json::object();
    o["enable"] = enable;
    o["username"] = json::str(username);
    o["password"] = json::str(sealCredential(password));
    return o;
}

QString AuthenticationProps::toString() const
{
    return text::Record("AuthenticationProps")
        .add("enable", enable)
        .add("username", username)
        .add("password", text::kHiddenSecret)
        .str();
}

QStringList AuthenticationProps::credentials() const
{
    if (!enable || username.isEmpty())
        return {};
    return {username + QLatin1Char(':') + password};
}

const QStringList& defaultBypassDomain()
{
    static const QStringList kDomains {
        QStringLiteral("*.zhihu.com"),
        QStringLiteral("*.zhimg.com"),
        QStringLiteral("*.jd.com"),
        QStringLiteral("*.360buyimg.com"),
        QStringLiteral("*.xfyun.cn"),
        QStringLiteral("localhost"),
        QStringLiteral("*.local"),
        QStringLiteral("127.*"),
        QStringLiteral("10.*"),
        QStringLiteral("172.16.*"),
        QStringLiteral("172.17.*"),
        QStringLiteral("172.18.*"),
        QStringLiteral("172.19.*"),
        QStringLiteral("172.2*"),
        QStringLiteral("172.30.*"),
        QStringLiteral("172.31.*"),
        QStringLiteral("192.168.*"),
    };
    return kDomains;
}

NetworkProps NetworkProps::fromJson(const Json& o)
{
    requireSection(o, "networkProps");
    NetworkProps n;
    n.systemProxy = json::boolean(o, "systemProxy", true);
    if (json::has(o, "bypassDomain"))
        n.bypassDomain = json::textList(o, "bypassDomain");
    n.bypassPrivateRoute = json::boolean(o, "bypassPrivateRoute", true);
    n.autoSetSystemDns = json::boolean(o, "autoSetSystemDns", true);
    n.appendSystemDns = json::boolean(o, "appendSystemDns", false);
    n.authentication = AuthenticationProps::fromJson(json::at(o, "authentication"));
    return n;
}

Json NetworkProps::toJson() const
{
    Json o = Json::object();
    o["systemProxy"] = systemProxy;
    o["bypassDomain"] = json::strList(bypassDomain);
    o["bypassPrivateRoute"] = bypassPrivateRoute;
    o["autoSetSystemDns"] = autoSetSystemDns;
    o["appendSystemDns"] = appendSystemDns;
    o["authentication"] = authentication.toJson();
    return o;
}

QString NetworkProps::toString() const
{
    return text::Record("NetworkProps")
        .add("systemProxy", systemProxy)
        .add("bypassDomain", bypassDomain)
        .add("bypassPrivateRoute", bypassPrivateRoute)
        .add("autoSetSystemDns", autoSetSystemDns)
        .add("appendSystemDns", appendSystemDns)
        .add("authentication", authentication)
        .str();
}

AccessControlProps AccessControlProps::fromJson(const Json& o)
{
    requireSection(o, "accessControlProps");
    AccessControlProps a;
    a.enable = json::boolean(o, "enable", false);
    a.mode = json::enumField(o, "mode", kAccessControlModeNames, AccessControlMode::rejectSelected);
    a.acceptList = json::textList(o, "acceptList");
    a.rejectList = json::textList(o, "rejectList");
    a.sort = json::enumField(o, "sort", kAccessSortTypeNames, AccessSortType::none);
    a.isFilterSystemApp = json::boolean(o, "isFilterSystemApp", true);
    a.isFilterNonInternetApp = json::boolean(o, "isFilterNonInternetApp", true);
    return a;
}

Json AccessControlProps::toJson() const
{
    Json o = Json::object();
    o["enable"] = enable;
    o["mode"] = kAccessControlModeNames.name(mode);
    o["acceptList"] = json::strList(acceptList);
    o["rejectList"] = json::strList(rejectList);
    o["sort"] = kAccessSortTypeNames.name(sort);
    o["isFilterSystemApp"] = isFilterSystemApp;
    o["isFilterNonInternetApp"] = isFilterNonInternetApp;
    return o;
}

QString AccessControlProps::toString() const
{
    return text::Record("AccessControlProps")
        .add("enable", enable)
        .add("mode", enumText("AccessControlMode", kAccessControlModeNames, mode))
        .add("acceptList", acceptList)
        .add("rejectList", rejectList)
        .add("sort", enumText("AccessSortType", kAccessSortTypeNames, sort))
        .add("isFilterSystemApp", isFilterSystemApp)
        .add("isFilterNonInternetApp", isFilterNonInternetApp)
        .str();
}

VpnProps VpnProps::fromJson(const Json& o)
{
    requireSection(o, "vpnProps");
    VpnProps v;
    v.enable = json::boolean(o, "enable", true);
    v.systemProxy = json::boolean(o, "systemProxy", true);
    v.ipv6 = json::boolean(o, "ipv6", false);
    v.allowBypass = json::boolean(o, "allowBypass", true);
    v.dnsHijacking = json::boolean(o, "dnsHijacking", false);
    v.accessControlProps = AccessControlProps::fromJson(json::at(o, "accessControlProps"));
    return v;
}

Json VpnProps::toJson() const
{
    Json o = Json::object();
    o["enable"] = enable;
    o["systemProxy"] = systemProxy;
    o["ipv6"] = ipv6;
    o["allowBypass"] = allowBypass;
    o["dnsHijacking"] = dnsHijacking;
    o["accessControlProps"] = accessControlProps.toJson();
    return o;
}

QString VpnProps::toString() const
{
    return text::Record("VpnProps")
        .add("enable", enable)
        .add("systemProxy", systemProxy)
        .add("ipv6", ipv6)
        .add("allowBypass", allowBypass)
        .add("dnsHijacking", dnsHijacking)
        .add("accessControlProps", accessControlProps)
        .str();
}

} // namespace kolven::models
