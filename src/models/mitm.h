#pragma once

#include "models/config_json.h"

namespace kolven::models {

enum class MitmList { hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, script };
inline constexpr EnumNames<MitmList, 6> kMitmListKeys { { "hostname", "url-rewrite", "header-rewrite", "body-rewrite",
    "map-local", "script" } };

// The rule lists merged from the enabled MITM modules, host names first.
struct MitmRules {
    QStringList hostname;
    QStringList urlRewrite;
    QStringList headerRewrite;
    QStringList bodyRewrite;
    QStringList mapLocal;
    QStringList script;

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const MitmRules&, const MitmRules&) = default;
};

// The MITM section of the application-wide core settings.
struct Mitm {
    bool enable = false;
    QStringList hostname;
    bool skipServerCertVerify = false;
    bool autoQuicBlock = true;
    bool h2 = false;
    bool decryptUntrusted = false;
    std::optional<QString> trustedFingerprint;
    bool capture = false;
    std::optional<qint64> captureEntries;

    static Mitm fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    // The "mitm" block of a built configuration.
    [[nodiscard]] Json coreJson(const MitmRules& rules) const;

    // The core's resource limits.
    static const Json& coreLimits();

    friend bool operator==(const Mitm&, const Mitm&) = default;
};

} // namespace kolven::models
