#pragma once

#include "models/config_json.h"
#include "models/dns.h"
#include "models/geo_resource.h"
#include "models/mitm.h"
#include "models/override_keys.h"
#include "models/proxy_provider_options.h"
#include "models/tun.h"

namespace kolven::models {

enum class Mode { rule, global, direct };
inline constexpr EnumNames<Mode, 3> kModeNames { { "rule", "global", "direct" } };
enum class LogLevel { debug, info, warning, error, silent };
inline constexpr EnumNames<LogLevel, 5> kLogLevelNames { { "debug", "info", "warning", "error", "silent" } };
enum class FindProcessMode { always, off, strict };
inline constexpr EnumNames<FindProcessMode, 3> kFindProcessModeNames { { "always", "off", "strict" } };
enum class InterfaceNameMode { clear, follow, custom };
inline constexpr EnumNames<InterfaceNameMode, 3> kInterfaceNameModeNames { { "clear", "follow", "custom" } };
enum class GeodataLoader { standard, memconservative };
inline constexpr EnumNames<GeodataLoader, 2> kGeodataLoaderNames { { "standard", "memconservative" } };
enum class ExternalControllerStatus { close, open };
inline constexpr EnumNames<ExternalControllerStatus, 2> kExternalControllerNames { { "close", "open" } };
inline constexpr EnumNames<ExternalControllerStatus, 2> kExternalControllerAddresses { { "", "127.0.0.1:9090" } };

// Geodata download address per resource, keyed by the resource's core key ("mmdb", "geoip", ...).
using GeoXUrl = TextMap<QString>;

// The application's general core settings, laid over every profile.
struct PatchClashConfig {
    static const GeoXUrl& defaultGeoXUrl();

    qint64 mixedPort = 7890;
    qint64 socksPort = 0;
    qint64 port = 0;
    qint64 redirPort = 0;
    qint64 tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
    QString interfaceName;
    qint64 keepAliveInterval = 30;
    qint64 keepAliveIdle = 15;
    bool disableKeepAlive = false;
    qint64 routingMark = 0;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    KeySet<DnsOverrideKey> dnsOverrideKeys;
    ProfileTun tunOverride;
    KeySet<TunOverrideKey> tunOverrideKeys;
    GeoXUrl geoXUrl = defaultGeoXUrl();
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    std::optional<QString> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    QString secret;
    StringMap hosts;
    bool geoAutoUpdate = false;
    qint64 geoUpdateInterval = 24;
    QString testUrl = QString::fromLatin1(kDefaultTestUrl);
    KeySet<GeneralOverrideKey> generalOverrideKeys;
    Mitm mitm;

    // Reads a stored section after its legacy migrations; a sealed secret is opened.
    static PatchClashConfig fromJson(const Json& json);
    // The core's form: the secret as it is, for the configuration and the core.
    [[nodiscard]] Json toJson() const;
    // The form kept at rest: the secret sealed with the local configuration key.
    [[nodiscard]] Json toStoredJson() const;
    // The text form; a set secret shows as asterisks.
    [[nodiscard]] QString toString() const;

    [[nodiscard]] PatchClashConfig ensureControllerSecret() const;
    [[nodiscard]] PatchClashConfig setupOnly() const;
    [[nodiscard]] Json generalOverrideJson() const;

    friend bool operator==(const PatchClashConfig&, const PatchClashConfig&) = default;
};

[[nodiscard]] Json withLegacyDnsOverrideKeys(const Json& settings);
[[nodiscard]] Json withLegacyGeneralOverrideKeys(const Json& settings);

} // namespace kolven::models
