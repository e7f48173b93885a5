#include "models/mitm.h"

namespace kolven::models {

Json MitmRules::toJson() const
{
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

Mitm Mitm::fromJson(const Json& json)
{
    json::requireObject(json, "mitm");
    Mitm m;
    m.enable = json::boolean(json, "enable", false);
    m.hostname = json::textList(json, "hostname");
    m.skipServerCertVerify = json::boolean(json, "skip-server-cert-verify", false);
    m.autoQuicBlock = json::boolean(json, "auto-quic-block", true);
    m.h2 = json::boolean(json, "h2", false);
    m.decryptUntrusted = json::boolean(json, "decrypt-untrusted", false);
    m.trustedFingerprint = json::optText(json, "trusted-fingerprint");
    m.capture = json::boolean(json, "capture", false);
    m.captureEntries = json::optInteger(json, "capture-entries");
    return m;
}

Json Mitm::toJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["hostname"] = json::strList(hostname);
    j["skip-server-cert-verify"] = skipServerCertVerify;
    j["auto-quic-block"] = autoQuicBlock;
    j["h2"] = h2;
    j["decrypt-untrusted"] = decryptUntrusted;
    j["trusted-fingerprint"] = json::opt(trustedFingerprint);
    j["capture"] = capture;
    j["capture-entries"] = json::opt(captureEntries);
    return j;
}

QString Mitm::toString() const
{
    return text::Record("Mitm")
        .add("enable", enable)
        .add("hostname", hostname)
        .add("skipServerCertVerify", skipServerCertVerify)
        .add("autoQuicBlock", autoQuicBlock)
        .add("h2", h2)
        .add("decryptUntrusted", decryptUntrusted)
        .add("trustedFingerprint", trustedFingerprint)
        .add("capture", capture)
        .add("captureEntries", captureEntries)
        .str();
}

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
    j["decrypt-tls"] = decryptUntrusted || trustedFingerprint.has_value();
    j["ca-fingerprint"] = decryptUntrusted ? std::string() : trustedFingerprint.value_or(QString()).toStdString();
    Json limits = coreLimits();
    if (captureEntries)
        limits["capture-entries"] = *captureEntries;
    j["limits"] = limits;
    return j;
}

} // namespace kolven::models
