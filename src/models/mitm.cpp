/*
 * Builds the core's "mitm" block from two sources: the settings in Mitm and the rule lists in
 * MitmRules. The block takes the switches first, then the lists, the derived TLS decryption pair
 * and the resource limits. The stored form of Mitm goes through the field table instead, and its
 * keys are not the same set.
 */
#include "models/mitm.h"

#include "models/record_fields.h"

namespace kolven::models {

Json MitmRules::toJson() const
{
    // Lists and keys are paired by index, so this order must follow kMitmListKeys: index 1 puts
    // urlRewrite under "url-rewrite".
    const QStringList* lists[] = { &hostname, &urlRewrite, &headerRewrite, &bodyRewrite, &mapLocal, &script };
    Json j = Json::object();
    for (std::size_t i = 0; i < kMitmListKeys.size(); ++i)
        j[kMitmListKeys.names[i]] = json::strList(*lists[i]);
    return j;
}

const Json& Mitm::coreLimits()
{
    static const Json limits = [] {
        Json j = Json::object();
        j["max-body-size"] = 4194304;
        j["body-buffer"] = 33554432;
        j["certificate-cache"] = 1024;
        j["script-concurrency"] = 4;
        j["script-memory"] = 268435456;
        j["capture-entries"] = 2000;
        j["capture-bytes"] = 67108864;
        return j;
    }();
    return limits;
}

namespace {

const fieldtable::LazyRecordFields<Mitm> kMitmFields {[] {
    return fieldtable::RecordFields<Mitm> {"Mitm", "mitm", {
        {"enable", &Mitm::enable},
        {"hostname", &Mitm::hostname},
        {"skip-server-cert-verify", &Mitm::skipServerCertVerify},
        {"auto-quic-block", &Mitm::autoQuicBlock},
        {"h2", &Mitm::h2},
        {"decrypt-untrusted", &Mitm::decryptUntrusted},
        {"trusted-fingerprint", &Mitm::trustedFingerprint},
        {"capture", &Mitm::capture},
        {"capture-entries", &Mitm::captureEntries},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(Mitm, kMitmFields)

Json Mitm::coreJson(const MitmRules& rules) const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["skip-server-cert-verify"] = skipServerCertVerify;
    j["auto-quic-block"] = autoQuicBlock;
    j["h2"] = h2;
    const Json lists = rules.toJson();
    for (const auto& [k, v] : lists.items())
        j[k] = v;
    // decryptUntrusted wins over a stored fingerprint: decryption is on and the fingerprint is
    // sent empty. Without it, decryption is on only when a fingerprint is set.
    j["decrypt-tls"] = decryptUntrusted || trustedFingerprint.has_value();
    j["ca-fingerprint"] = decryptUntrusted ? std::string() : trustedFingerprint.value_or(QString()).toStdString();
    // Copied because coreLimits() returns one shared object. A captureEntries of 500 replaces the
    // 2000 here and leaves the other limits alone.
    Json limits = coreLimits();
    if (captureEntries)
        limits["capture-entries"] = *captureEntries;
    j["limits"] = limits;
    return j;
}

} // namespace kolven::models
