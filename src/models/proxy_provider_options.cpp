#include "models/proxy_provider_options.h"

namespace kolven::models {

ProviderHealthCheck ProviderHealthCheck::fromJson(const Json& json)
{
    json::requireObject(json, "health-check");
    ProviderHealthCheck h;
    h.url = json::optText(json, "url");
    h.interval = json::optInteger(json, "interval");
    h.timeout = json::optInteger(json, "timeout");
    h.lazy = json::optBool(json, "lazy");
    h.expectedStatus = json::optText(json, "expected-status");
    return h;
}

Json ProviderHealthCheck::toJson() const
{
    Json j = Json::object();
    j["url"] = json::opt(url);
    j["interval"] = json::opt(interval);
    j["timeout"] = json::opt(timeout);
    j["lazy"] = json::opt(lazy);
    j["expected-status"] = json::opt(expectedStatus);
    return j;
}

QString ProviderHealthCheck::toString() const
{
    return text::Record("ProviderHealthCheck")
        .add("url", url)
        .add("interval", interval)
        .add("timeout", timeout)
        .add("lazy", lazy)
        .add("expectedStatus", expectedStatus)
        .str();
}

ProviderOverride ProviderOverride::fromJson(const Json& json)
{
    json::requireObject(json, "override");
    ProviderOverride o;
    o.additionalPrefix = json::optText(json, "additional-prefix");
    o.additionalSuffix = json::optText(json, "additional-suffix");
    o.udp = json::optBool(json, "udp");
    o.skipCertVerify = json::optBool(json, "skip-cert-verify");
    o.ipVersion = json::optEnumField(json, "ip-version", kIpVersionValues);
    return o;
}

Json ProviderOverride::toJson() const
{
    Json j = Json::object();
    j["additional-prefix"] = json::opt(additionalPrefix);
    j["additional-suffix"] = json::opt(additionalSuffix);
    j["udp"] = json::opt(udp);
    j["skip-cert-verify"] = json::opt(skipCertVerify);
    j["ip-version"] = ipVersion ? Json(kIpVersionValues.name(*ipVersion)) : Json();
    return j;
}

QString ProviderOverride::toString() const
{
    return text::Record("ProviderOverride")
        .add("additionalPrefix", additionalPrefix)
        .add("additionalSuffix", additionalSuffix)
        .add("udp", udp)
        .add("skipCertVerify", skipCertVerify)
        .add("ipVersion", ipVersion ? enumText("IpVersion", kIpVersionNames, *ipVersion) : QStringLiteral("null"))
        .str();
}

ProxyProviderOptions ProxyProviderOptions::fromJson(const Json& json)
{
    json::requireObject(json, "proxy-providers");
    ProxyProviderOptions o;
    if (const Json* h = json::field(json, "health-check"))
        o.healthCheck = ProviderHealthCheck::fromJson(*h);
    o.filter = json::optText(json, "filter");
    o.excludeFilter = json::optText(json, "exclude-filter");
    if (const Json* v = json::field(json, "override"))
        o.proxyOverride = ProviderOverride::fromJson(*v);
    o.memberLayout = json::optTextList(json, "memberLayout");
    return o;
}

Json ProxyProviderOptions::toJson() const
{
    Json j = Json::object();
    j["health-check"] = healthCheck.toJson();
    j["filter"] = json::opt(filter);
    j["exclude-filter"] = json::opt(excludeFilter);
    j["override"] = proxyOverride.toJson();
    j["memberLayout"] = json::opt(memberLayout);
    return j;
}

QString ProxyProviderOptions::toString() const
{
    return text::Record("ProxyProviderOptions")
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
