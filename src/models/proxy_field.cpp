/*
 * Maps each proxy field to its name and to the place of its value in a nested proxy configuration.
 * Two constant tables, indexed by the enum's numeric value, hold the names and the slash-separated
 * paths; the paths are split into key lists once and then handed out by reference.
 */
#include "models/proxy_field.h"

#include <array>

namespace kolven::models {

namespace {

// The order must follow the ProxyField enumerators exactly, because the position is the only link
// between a field and its name.
constexpr EnumNames<ProxyField, kProxyFieldCount> kNames { { "username", "password", "uuid", "psk", "key", "privateKey", "publicKey", "privateKeyPassphrase", "preSharedKey", "authStr", "cipher", "alterId", "protocol", "obfs", "transport", "up", "down", "network", "flow", "wsPath", "wsHost", "wsHeaders", "wsMaxEarlyData", "wsEarlyDataHeaderName", "wsHttpUpgrade", "wsHttpUpgradeFastOpen", "httpMethod", "httpPath", "httpHost", "httpHeaders", "h2Host", "h2Path", "grpcServiceName", "xhttpPath", "xhttpHost", "mkcpSeed", "mkcpHeader", "mekyaUrl", "headers", "tls", "sni", "servername", "alpn", "skipCertVerify", "clientFingerprint", "realityPublicKey", "realityShortId", "plugin", "pluginMode", "pluginHost", "pluginPath", "pluginUsername", "pluginPassword", "pluginVersion", "pluginVersionHint", "pluginRestlsScript", "pluginKey", "pluginCrypt", "pluginTls", "pluginMux", "pluginSkipCertVerify", "udpOverTcp", "protocolParam", "obfsParam", "obfsPassword", "obfsSecret", "obfsMode", "obfsHost", "version", "ports", "hopInterval", "congestionController", "udpRelayMode", "reduceRtt", "ip", "ipv6", "allowedIps", "dns", "remoteDnsResolve", "mtu", "tfo", "mptcp", "interfaceName", "routingMark", "ipVersion" } };
// Same order as kNames: wsHost stands where "ws-opts/headers/Host" does. A field added in the
// middle has to go into the enum and both tables at the same position. std::array accepts too
// short a list and fills the rest with null pointers, so the compiler does not report a forgotten
// path.
constexpr std::array<const char*, kProxyFieldCount> kPaths { "username", "password", "uuid", "psk", "key", "private-key", "public-key", "private-key-passphrase", "pre-shared-key", "auth-str", "cipher", "alterId", "protocol", "obfs", "transport", "up", "down", "network", "flow", "ws-opts/path", "ws-opts/headers/Host", "ws-opts/headers", "ws-opts/max-early-data", "ws-opts/early-data-header-name", "ws-opts/v2ray-http-upgrade", "ws-opts/v2ray-http-upgrade-fast-open", "http-opts/method", "http-opts/path", "http-opts/headers/Host", "http-opts/headers", "h2-opts/host", "h2-opts/path", "grpc-opts/grpc-service-name", "xhttp-opts/path", "xhttp-opts/host", "kcp-opts/seed", "kcp-opts/header", "mekya-opts/url", "headers", "tls", "sni", "servername", "alpn", "skip-cert-verify", "client-fingerprint", "reality-opts/public-key", "reality-opts/short-id", "plugin", "plugin-opts/mode", "plugin-opts/host", "plugin-opts/path", "plugin-opts/username", "plugin-opts/password", "plugin-opts/version", "plugin-opts/version-hint", "plugin-opts/restls-script", "plugin-opts/key", "plugin-opts/crypt", "plugin-opts/tls", "plugin-opts/mux", "plugin-opts/skip-cert-verify", "udp-over-tcp", "protocol-param", "obfs-param", "obfs-password", "obfs-opts/secret", "obfs-opts/mode", "obfs-opts/host", "version", "ports", "hop-interval", "congestion-controller", "udp-relay-mode", "reduce-rtt", "ip", "ipv6", "allowed-ips", "dns", "remote-dns-resolve", "mtu", "tfo", "mptcp", "interface-name", "routing-mark", "ip-version" };

} // namespace

const EnumNames<ProxyField, kProxyFieldCount>& proxyFieldNames() { return kNames; }

const QStringList& proxyFieldPath(ProxyField field)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this initialisation thread-safe.
    static const std::array<QStringList, kProxyFieldCount> paths = [] {
        std::array<QStringList, kProxyFieldCount> out;
        for (std::size_t i = 0; i < kProxyFieldCount; ++i)
            out[i] = QString::fromLatin1(kPaths[i]).split(QLatin1Char('/'));
        return out;
    }();
    // The index is not range-checked, so field must be a real enumerator.
    return paths[static_cast<std::size_t>(field)];
}

// ProxyField::wsPath gives "ProxyField.wsPath".
QString proxyFieldText(ProxyField field)
{
    return QStringLiteral("ProxyField.") + kNames.text(field);
}

} // namespace kolven::models
