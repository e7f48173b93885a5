#pragma once

#include "models/config_json.h"
#include "models/override_keys.h"

namespace kolven::models {

// The settings of one sniffed protocol.
struct SnifferConfig {
    QStringList ports;
    std::optional<bool> overrideDest;

    static SnifferConfig fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const SnifferConfig&, const SnifferConfig&) = default;
};

// The "sniffer" section of the core configuration.
struct Sniffer {
    bool enable = false;
    bool overrideDest = true;
    bool forceDnsMapping = true;
    bool parsePureIp = true;
    QStringList forceDomain;
    QStringList skipDomain;
    QStringList skipSrcAddress;
    QStringList skipDstAddress;
    TextMap<SnifferConfig> sniff;

    static Sniffer fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    // The settings under a protocol key (sniffHttp, sniffTls, sniffQuic), or empty settings.
    [[nodiscard]] SnifferConfig sniffOf(SnifferOverrideKey key) const;
    [[nodiscard]] Sniffer withSniff(SnifferOverrideKey key, const SnifferConfig& config) const;

    [[nodiscard]] Json overrideSource() const;
    [[nodiscard]] Json overrideJson(const KeySet<SnifferOverrideKey>& keys) const;
    [[nodiscard]] QString overrideYaml(const KeySet<SnifferOverrideKey>& keys) const;
    struct Applied;
    [[nodiscard]] Applied applyOverrideYaml(const QString& yaml) const;

    friend bool operator==(const Sniffer&, const Sniffer&) = default;
};

struct Sniffer::Applied {
    KeySet<SnifferOverrideKey> keys;
    Sniffer sniffer;
};

// fromJson with value-by-value salvage ("sniffer config").
[[nodiscard]] Sniffer safeSnifferFromJson(const Json& json);

// The protocol map of a core sniffer map, from "sniff" or the older "sniffing" list.
[[nodiscard]] Json rawSniff(const Json& sniffer);
[[nodiscard]] Json mergeSnifferOverride(const Json& base, const Json& override);

// A port list read as texts: null gives none, numbers become their text form.
[[nodiscard]] QStringList formJsonPorts(const Json& list);

} // namespace kolven::models
