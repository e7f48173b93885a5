#include "models/ip_quality.h"

#include "models/record_text.h"

namespace kolven::models {

IpQuality IpQuality::fromJson(const Json& o)
{
    json::requireObject(o, "ipQuality");
    IpQuality q;
    q.ip = json::requiredText(o, "ip");
    q.source = json::enumValue(kIpQualitySourceNames, json::at(o, "source"));
    q.type = json::enumValue(kIpTypeNames, json::at(o, "type"));
    q.organization = json::optText(o, "organization");
    q.asn = json::optInteger(o, "asn");
    q.isProxy = json::boolean(o, "isProxy");
    q.isVpn = json::boolean(o, "isVpn");
    q.isTor = json::boolean(o, "isTor");
    q.isAbuser = json::boolean(o, "isAbuser");
    return q;
}

Json IpQuality::toJson() const
{
    Json o = Json::object();
    o["ip"] = json::str(ip);
    o["source"] = kIpQualitySourceNames.name(source);
    o["type"] = kIpTypeNames.name(type);
    o["organization"] = json::optStr(organization);
    o["asn"] = json::opt(asn);
    o["isProxy"] = isProxy;
    o["isVpn"] = isVpn;
    o["isTor"] = isTor;
    o["isAbuser"] = isAbuser;
    return o;
}

QString IpQuality::toString() const
{
    return text::Record("IpQuality")
        .add("ip", ip)
        .add("source", enumText("IpQualitySource", kIpQualitySourceNames, source))
        .add("type", enumText("IpType", kIpTypeNames, type))
        .add("organization", organization)
        .add("asn", asn)
        .add("isProxy", isProxy)
        .add("isVpn", isVpn)
        .add("isTor", isTor)
        .add("isAbuser", isAbuser)
        .str();
}

} // namespace kolven::models
