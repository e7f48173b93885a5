/*
 * Converts the network, VPN, access control and proxy login settings to and from JSON, and
 * supplies the default bypass list and the login text. Each struct has its own field table, and
 * the tables nest as the structs do: NetworkProps holds AuthenticationProps, and VpnProps holds
 * AccessControlProps. Each table passes Whole::objectOrNull, so a null is accepted where the
 * object would stand.
 */
#include "models/network_props.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

using fieldtable::Whole;

// The password goes through sealedCredential with hiddenSecret instead of a bare member pointer.
// Listing it like username would put it in clear in the stored JSON and the text form.
const fieldtable::LazyRecordFields<AuthenticationProps> kAuthenticationPropsFields {[] {
    return fieldtable::RecordFields<AuthenticationProps> {"AuthenticationProps", "authentication", {
        {"enable", &AuthenticationProps::enable},
        {"username", &AuthenticationProps::username},
        fieldtable::sealedCredential("password", &AuthenticationProps::password, &fieldtable::hiddenSecret),
    }, Whole::objectOrNull};
}};

const fieldtable::LazyRecordFields<NetworkProps> kNetworkPropsFields {[] {
    return fieldtable::RecordFields<NetworkProps> {"NetworkProps", "networkProps", {
        {"systemProxy", &NetworkProps::systemProxy},
        {"bypassDomain", &NetworkProps::bypassDomain},
        {"bypassPrivateRoute", &NetworkProps::bypassPrivateRoute},
        {"autoSetSystemDns", &NetworkProps::autoSetSystemDns},
        {"appendSystemDns", &NetworkProps::appendSystemDns},
        {"authentication", &NetworkProps::authentication},
    }, Whole::objectOrNull};
}};

// Both enum entries carry their name table and type name. Neither is marked lenient, unlike the
// level of a log line.
const fieldtable::LazyRecordFields<AccessControlProps> kAccessControlPropsFields {[] {
    return fieldtable::RecordFields<AccessControlProps> {"AccessControlProps", "accessControlProps", {
        {"enable", &AccessControlProps::enable},
        {"mode", &AccessControlProps::mode, kAccessControlModeNames, "AccessControlMode"},
        {"acceptList", &AccessControlProps::acceptList},
        {"rejectList", &AccessControlProps::rejectList},
        {"sort", &AccessControlProps::sort, kAccessSortTypeNames, "AccessSortType"},
        {"isFilterSystemApp", &AccessControlProps::isFilterSystemApp},
        {"isFilterNonInternetApp", &AccessControlProps::isFilterNonInternetApp},
    }, Whole::objectOrNull};
}};

const fieldtable::LazyRecordFields<VpnProps> kVpnPropsFields {[] {
    return fieldtable::RecordFields<VpnProps> {"VpnProps", "vpnProps", {
        {"enable", &VpnProps::enable},
        {"systemProxy", &VpnProps::systemProxy},
        {"ipv6", &VpnProps::ipv6},
        {"allowBypass", &VpnProps::allowBypass},
        {"dnsHijacking", &VpnProps::dnsHijacking},
        {"accessControlProps", &VpnProps::accessControlProps},
    }, Whole::objectOrNull};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(AuthenticationProps, kAuthenticationPropsFields)

QStringList AuthenticationProps::credentials() const
{
    // Only the user name has to be non-empty. An enabled "user" with an empty password still gives
    // the single entry "user:".
    if (!enable || username.isEmpty())
        return {};
    return {username + QLatin1Char(':') + password};
}

const QStringList& defaultBypassDomain()
{
    static const QStringList kDomains {
        QStringLiteral("*.zhihu.com"),
        QStringLiteral("*.zhimg.com"),
        QStringLiteral("*.jd.com"),
        QStringLiteral("*.360buyimg.com"),
        QStringLiteral("*.xfyun.cn"),
        QStringLiteral("localhost"),
        QStringLiteral("*.local"),
        QStringLiteral("127.*"),
        QStringLiteral("10.*"),
        QStringLiteral("172.16.*"),
        QStringLiteral("172.17.*"),
        QStringLiteral("172.18.*"),
        QStringLiteral("172.19.*"),
        QStringLiteral("172.2*"),
        QStringLiteral("172.30.*"),
        QStringLiteral("172.31.*"),
        QStringLiteral("192.168.*"),
    };
    return kDomains;
}

// Writing NetworkProps also writes the nested login, so a non-empty password brings the need for
// the sealing key here too.
KOLVEN_RECORD_BY_FIELDS(NetworkProps, kNetworkPropsFields)

KOLVEN_RECORD_BY_FIELDS(AccessControlProps, kAccessControlPropsFields)

KOLVEN_RECORD_BY_FIELDS(VpnProps, kVpnPropsFields)

} // namespace kolven::models
