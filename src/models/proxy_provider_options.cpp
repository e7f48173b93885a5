#include "models/proxy_provider_options.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

const fieldtable::RecordFields<ProviderHealthCheck> kProviderHealthCheckFields {"ProviderHealthCheck", "health-check", {
    {"url", &ProviderHealthCheck::url},
    {"interval", &ProviderHealthCheck::interval},
    {"timeout", &ProviderHealthCheck::timeout},
    {"lazy", &ProviderHealthCheck::lazy},
    {"expected-status", &ProviderHealthCheck::expectedStatus},
}};

const fieldtable::RecordFields<ProviderOverride> kProviderOverrideFields {"ProviderOverride", "override", {
    {"additional-prefix", &ProviderOverride::additionalPrefix},
    {"additional-suffix", &ProviderOverride::additionalSuffix},
    {"udp", &ProviderOverride::udp},
    {"skip-cert-verify", &ProviderOverride::skipCertVerify},
    {"ip-version", &ProviderOverride::ipVersion, kIpVersionValues, "IpVersion", fieldtable::Need::optional,
        &kIpVersionNames},
}};

const fieldtable::RecordFields<ProxyProviderOptions> kProxyProviderOptionsFields {"ProxyProviderOptions", "proxy-providers", {
    {"health-check", &ProxyProviderOptions::healthCheck},
    {"filter", &ProxyProviderOptions::filter},
    {"exclude-filter", &ProxyProviderOptions::excludeFilter},
    {"override", "proxyOverride", &ProxyProviderOptions::proxyOverride},
    {"memberLayout", &ProxyProviderOptions::memberLayout},
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(ProviderHealthCheck, kProviderHealthCheckFields)

KOLVEN_RECORD_BY_FIELDS(ProviderOverride, kProviderOverrideFields)

KOLVEN_RECORD_BY_FIELDS(ProxyProviderOptions, kProxyProviderOptionsFields)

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
