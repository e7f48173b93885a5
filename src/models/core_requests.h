#pragma once

#include "models/json_fields.h"
#include "models/network_props.h"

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
