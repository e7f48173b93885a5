#include "models/proxy_provider_options.h"

namespace kolven::models {

using namespace cfg;

ProviderHealthCheck ProviderHealthCheck::fromJson(const Json& json)
{
    requireObject(json, "health-check");
    ProviderHealthCheck h;
    h.url = readOptText(json, "url");
    h.interval = readOptInt(json, "interval");
    h.timeout = readOptInt(json, "timeout");
    h.lazy = readOptBool(json, "lazy");
    h.expectedStatus = readOptText(json, "expected-status");
    return h;
}

Json ProviderHealthCheck::toJson() const
{
    Json j = Json::object();
    j["url"] = opt(url);
    j["interval"] = opt(interval);
    j["timeout"] = opt(timeout);
    j["lazy"] = opt(lazy);
    j["expected-status"] = opt(expectedStatus);
    return j;
}

QString ProviderHealthCheck::toString() const
{
    return TextForm("ProviderHealthCheck")
        .add("url", url)
        .add("interval", interval)
        .add("timeout", timeout)
        .add("lazy", lazy)
        .add("expectedStatus", expectedStatus)
        .str();
}

ProviderOverride ProviderOverride::fromJson(const Json& json)
{
    requireObject(json, "override");
    ProviderOverride o;
    o.additionalPrefix = readOptText(json, "additional-prefix");
    o.additionalSuffix = readOptText(json, "additional-suffix");
    o.udp = readOptBool(json, "udp");
    o.skipCertVerify = readOptBool(json, "skip-cert-verify");
    o.ipVersion = readOptEnum(json, "ip-version", kIpVersionValues);
    return o;
}

Json ProviderOverride::toJson() const
{
    Json j = Json::object();
    j["additional-prefix"] = opt(additionalPrefix);
    j["additional-suffix"] = opt(additionalSuffix);
    j["udp"] = opt(udp);
    j["skip-cert-verify"] = opt(skipCertVerify);
    j["ip-version"] = ipVersion ? Json(kIpVersionValues.name(*ipVersion)) : Json();
    return j;
}

QString ProviderOverride::toString() const
{
    return TextForm("ProviderOverride")
        .add("additionalPrefix", additionalPrefix)
        .add("additionalSuffix", additionalSuffix)
        .add("udp", udp)
        .add("skipCertVerify", skipCertVerify)
        .add("ipVersion", ipVersion ? QStringLiteral("IpVersion.") + kIpVersionNames.text(*ipVersion) : QStringLiteral("null"))
        .str();
}

ProxyProviderOptions ProxyProviderOptions::fromJson(const Json& json)
{
    requireObject(json, "proxy-providers");
    ProxyProviderOptions o;
    if (const Json* h = field(json, "health-check"))
        o.healthCheck = ProviderHealthCheck::fromJson(*h);
    o.filter = readOptText(json, "filter");
    o.excludeFilter = readOptText(json, "exclude-filter");
    if (const Json* v = field(json, "override"))
        o.proxyOverride = ProviderOverride::fromJson(*v);
    o.memberLayout = readOptTextList(json, "memberLayout");
    return o;
}

Json ProxyProviderOptions::toJson() const
{
    Json j = Json::object();
    j["health-check"] = healthCheck.toJson();
    j["filter"] = opt(filter);
    j["exclude-filter"] = opt(excludeFilter);
    j["override"] = proxyOverride.toJson();
    j["memberLayout"] = opt(memberLayout);
    return j;
}

QString ProxyProviderOptions::toString() const
{
    return TextForm("ProxyProviderOptions")
        .add("healthCheck", healthCheck.toString())
        .add("filter", filter)
        .add("excludeFilter", excludeFilter)
        .add("proxyOverride", proxyOverride.toString())
        .add("memberLayout", memberLayout)
        .str();
}

Json ProxyProviderOptions::definition() const
{
    auto present = [](const std::optional<QString>& s) { return s && !s->isEmpty() ? s : std::nullopt; };
    ProviderHealthCheck h = healthCheck;
    h.url = present(h.url);
    h.expectedStatus = present(h.expectedStatus);
    ProviderOverride o = proxyOverride;
    o.additionalPrefix = present(o.additionalPrefix);
    o.additionalSuffix = present(o.additionalSuffix);

    Json d = Json::object();
    if (!(h == ProviderHealthCheck {})) {
        Json hc = Json::object();
        hc["enable"] = true;
        hc["url"] = h.url ? h.url->toStdString() : std::string(kDefaultTestUrl);
        if (h.interval)
            hc["interval"] = *h.interval;
        if (h.timeout)
            hc["timeout"] = *h.timeout;
        if (h.lazy)
            hc["lazy"] = *h.lazy;
        if (h.expectedStatus)
            hc["expected-status"] = h.expectedStatus->toStdString();
        d["health-check"] = hc;
    }
    if (filter)
        d["filter"] = filter->toStdString();
    if (excludeFilter)
        d["exclude-filter"] = excludeFilter->toStdString();
    if (!(o == ProviderOverride {})) {
        Json ov = Json::object();
        if (o.additionalPrefix)
            ov["additional-prefix"] = o.additionalPrefix->toStdString();
        if (o.additionalSuffix)
            ov["additional-suffix"] = o.additionalSuffix->toStdString();
        if (o.udp)
            ov["udp"] = *o.udp;
        if (o.skipCertVerify)
            ov["skip-cert-verify"] = *o.skipCertVerify;
        if (o.ipVersion)
            ov["ip-version"] = kIpVersionValues.name(*o.ipVersion);
        d["override"] = ov;
    }
    return d;
}

} // namespace kolven::models
