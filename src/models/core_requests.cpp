#include "models/core_requests.h"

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
