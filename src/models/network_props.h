#pragma once

#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QString>
#include <QStringList>

namespace kolven::models {

// The credentials the core's inbound proxy demands. The password is sealed in the stored form
// and never shown in a text form.
struct AuthenticationProps {
    bool enable = false;
    QString username;
    QString password;

    // "password" may be sealed or, from older documents, plain.
    [[nodiscard]] static AuthenticationProps fromJson(const json::Json& o);
    // Seals a non-empty password with the local configuration key (throws without one).
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    // "user:password" while enabled with a user name, else nothing.
    [[nodiscard]] QStringList credentials() const;
    friend bool operator==(const AuthenticationProps&, const AuthenticationProps&) = default;
};

[[nodiscard]] const QStringList& defaultBypassDomain();

struct NetworkProps {
    bool systemProxy = true;
    QStringList bypassDomain = defaultBypassDomain();
    bool bypassPrivateRoute = true;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;
    AuthenticationProps authentication;

    // Null gives the defaults; the legacy "routeMode" is handled by the settings document.
    [[nodiscard]] static NetworkProps fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const NetworkProps&, const NetworkProps&) = default;
};

enum class AccessControlMode { acceptSelected, rejectSelected };
inline constexpr EnumNames<AccessControlMode, 2> kAccessControlModeNames {{"acceptSelected", "rejectSelected"}};
enum class AccessSortType { none, name, time };
inline constexpr EnumNames<AccessSortType, 3> kAccessSortTypeNames {{"none", "name", "time"}};

// Per-application access control; both lists are kept so switching mode loses nothing.
struct AccessControlProps {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    QStringList acceptList;
    QStringList rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;

    [[nodiscard]] static AccessControlProps fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const AccessControlProps&, const AccessControlProps&) = default;
};

struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = false;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    [[nodiscard]] static VpnProps fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const VpnProps&, const VpnProps&) = default;
};

} // namespace kolven::models
