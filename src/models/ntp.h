/*
 * Holds the NTP settings with their defaults, and pairs an updated copy with the keys an override
 * named, since applying an override does not change the record it is called on.
 */
#pragma once

#include "models/config_json.h"
#include "models/override_keys.h"

namespace kolven::models {

// The "ntp" section of the core configuration.
struct Ntp {
    bool enable = false;
    QString server = QStringLiteral("time.apple.com");
    qint64 port = 123;
    qint64 interval = 30;
    QString dialerProxy;
    bool writeToSystem = false;

    static Ntp fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json overrideJson(const KeySet<NtpOverrideKey>& keys) const;
    [[nodiscard]] QString overrideYaml(const KeySet<NtpOverrideKey>& keys) const;
    // Only declared here because it holds an Ntp by value, which needs the complete type.
    struct Applied;
    [[nodiscard]] Applied applyOverrideYaml(const QString& yaml) const;

    friend bool operator==(const Ntp&, const Ntp&) = default;
};

struct Ntp::Applied {
    KeySet<NtpOverrideKey> keys;
    Ntp ntp;
};

// fromJson with value-by-value salvage ("ntp config").
[[nodiscard]] Ntp safeNtpFromJson(const Json& json);

} // namespace kolven::models
