/*
 * Reads, stores and shows the options of a proxy provider, and builds the part of the provider's
 * entry that the core reads. Three field tables give the records their stored form, the outer one
 * reading and writing the two inner records through their own fromJson() and toJson().
 * definition() works apart from the tables: it drops blank texts first and then leaves out a
 * section in which nothing is set.
 */
#include "models/proxy_provider_options.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

const fieldtable::LazyRecordFields<ProviderHealthCheck> kProviderHealthCheckFields {[] {
    return fieldtable::RecordFields<ProviderHealthCheck> {"ProviderHealthCheck", "health-check", {
        {"url", &ProviderHealthCheck::url},
        {"interval", &ProviderHealthCheck::interval},
        {"timeout", &ProviderHealthCheck::timeout},
        {"lazy", &ProviderHealthCheck::lazy},
        {"expected-status", &ProviderHealthCheck::expectedStatus},
    }};
}};

// The IP version has two sets of texts: ipv4Prefer is stored as "ipv4-prefer" but shown as
// "ipv4Prefer".
const fieldtable::LazyRecordFields<ProviderOverride> kProviderOverrideFields {[] {
    return fieldtable::RecordFields<ProviderOverride> {"ProviderOverride", "override", {
        {"additional-prefix", &ProviderOverride::additionalPrefix},
        {"additional-suffix", &ProviderOverride::additionalSuffix},
        {"udp", &ProviderOverride::udp},
        {"skip-cert-verify", &ProviderOverride::skipCertVerify},
        {"ip-version", &ProviderOverride::ipVersion, kIpVersionValues, "IpVersion", fieldtable::Need::optional,
            &kIpVersionNames},
    }};
}};

const fieldtable::LazyRecordFields<ProxyProviderOptions> kProxyProviderOptionsFields {[] {
    return fieldtable::RecordFields<ProxyProviderOptions> {"ProxyProviderOptions", "proxy-providers", {
        {"health-check", &ProxyProviderOptions::healthCheck},
        {"filter", &ProxyProviderOptions::filter},
        {"exclude-filter", &ProxyProviderOptions::excludeFilter},
        {"override", "proxyOverride", &ProxyProviderOptions::proxyOverride},
        {"memberLayout", &ProxyProviderOptions::memberLayout},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(ProviderHealthCheck, kProviderHealthCheckFields)

KOLVEN_RECORD_BY_FIELDS(ProviderOverride, kProviderOverrideFields)

KOLVEN_RECORD_BY_FIELDS(ProxyProviderOptions, kProxyProviderOptionsFields)

Json ProxyProviderOptions::definition() const
{
    // Blank texts become none on copies, so the record keeps what was entered. This must come
    // before the comparisons below, or an empty url alone would count as a set health check.
    auto present = [](const std::optional<QString>& s) { return s && !s->isEmpty() ? s : std::nullopt; };
    ProviderHealthCheck h = healthCheck;
    h.url = present(h.url);
    h.expectedStatus = present(h.expectedStatus);
    ProviderOverride o = proxyOverride;
    o.additionalPrefix = present(o.additionalPrefix);
    o.additionalSuffix = present(o.additionalSuffix);

    Json d = Json::object();
    // A lazy of false still counts as set, because only none equals the default.
    if (!(h == ProviderHealthCheck {})) {
        Json hc = Json::object();
        hc["enable"] = true;
        // An interval of 300 alone gives enable true, the default test address and interval 300.
        hc["url"] = h.url ? h.url->toStdString() : std::string(kDefaultTestUrl);
        json::putSet(hc, "interval", h.interval);
        json::putSet(hc, "timeout", h.timeout);
        json::putSet(hc, "lazy", h.lazy);
        json::putSet(hc, "expected-status", h.expectedStatus);
        d["health-check"] = hc;
    }
    json::putSet(d, "filter", filter);
    json::putSet(d, "exclude-filter", excludeFilter);
    // As with the health check, an override with nothing set adds no key at all.
    if (!(o == ProviderOverride {})) {
        Json ov = Json::object();
        json::putSet(ov, "additional-prefix", o.additionalPrefix);
        json::putSet(ov, "additional-suffix", o.additionalSuffix);
        json::putSet(ov, "udp", o.udp);
        json::putSet(ov, "skip-cert-verify", o.skipCertVerify);
        if (o.ipVersion)
            ov["ip-version"] = kIpVersionValues.name(*o.ipVersion);
        d["override"] = ov;
    }
    return d;
}

} // namespace kolven::models
