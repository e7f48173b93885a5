#pragma once

#include "models/json_fields.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "models/tun.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kolven::models {

// Sent with "core.init"; the facade adds "config-encryption-key" only when the key is loaded.
struct InitParams {
    QString homeDir;
    qint64 version = 0;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const InitParams&, const InitParams&) = default;
};

// The core-side base of a profile and the overlay laid over it; alone with "profile.build".
struct SetupBase {
    QString path;
    QString overlay;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const SetupBase&, const SetupBase&) = default;
};

// Nested as "options" in the setup and update requests.
struct CoreOptions {
    QString testUrl;
    bool skipCertVerify = false;
    qint64 delayTestTimeout = 0;
    bool mitmCapture = false; // the MITM feature is off in this build

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const CoreOptions&, const CoreOptions&) = default;
};

// Sent with "config.setup"; "base" is left out when none.
struct SetupParams {
    std::optional<SetupBase> base;
    std::map<QString, QString> selectedMap;
    CoreOptions options;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const SetupParams&, const SetupParams&) = default;
};

// Sent with "config.update"; only toUpdateParams builds it. The three optional booleans are
// written as null when none.
struct UpdateParams {
    Tun tun;
    qint64 mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::error;
    std::optional<bool> ipv6;
    std::optional<bool> tcpConcurrent;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    QString secret;
    std::optional<bool> unifiedDelay;
    QStringList authentication;
    bool geoAutoUpdate = false;
    qint64 geoUpdateInterval = 0;
    GeoXUrl geoXUrl;
    CoreOptions options;

    [[nodiscard]] json::Json toJson() const;
    // The controller secret shows as asterisks.
    [[nodiscard]] QString toString() const;
    friend bool operator==(const UpdateParams&, const UpdateParams&) = default;
};

// The update record of the core settings; ipv6, TCP concurrency and unified delay only when
// their general override key is set.
[[nodiscard]] UpdateParams toUpdateParams(const PatchClashConfig& config, const QStringList& authentication,
    const CoreOptions& options);

// Sent with "proxy.select".
struct ChangeProxyParams {
    QString groupName;
    QString proxyName;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ChangeProxyParams&, const ChangeProxyParams&) = default;
};

// Sent with "proxy.testDelay"; timeout in whole milliseconds.
struct TestDelayParams {
    QString proxyName;
    QString testUrl;
    qint64 timeout = 0;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TestDelayParams&, const TestDelayParams&) = default;
};

// The derived TUN options the application keeps; camelCase keys, never sent to the core.
struct VpnOptions {
    bool enable = false;
    qint64 port = 0;
    bool ipv6 = false;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;
    bool allowBypass = false;
    bool systemProxy = false;
    QStringList bypassDomain;
    QString stack;
    QStringList routeAddress;
    qint64 mtu = 0;
    QString congestionController;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const VpnOptions&, const VpnOptions&) = default;
};

} // namespace kolven::models
