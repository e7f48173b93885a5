#pragma once

#include "models/enum_names.h"

#include <QStringList>

namespace kolven::models {

// The fields a proxy definition can hold; each knows its key path inside the definition.
enum class ProxyField {
    username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase, preSharedKey, authStr, cipher, alterId, protocol, obfs, transport, up, down, network, flow, wsPath, wsHost, wsHeaders, wsMaxEarlyData, wsEarlyDataHeaderName, wsHttpUpgrade, wsHttpUpgradeFastOpen, httpMethod, httpPath, httpHost, httpHeaders, h2Host, h2Path, grpcServiceName, xhttpPath, xhttpHost, mkcpSeed, mkcpHeader, mekyaUrl, headers, tls, sni, servername, alpn, skipCertVerify, clientFingerprint, realityPublicKey, realityShortId, plugin, pluginMode, pluginHost, pluginPath, pluginUsername, pluginPassword, pluginVersion, pluginVersionHint, pluginRestlsScript, pluginKey, pluginCrypt, pluginTls, pluginMux, pluginSkipCertVerify, udpOverTcp, protocolParam, obfsParam, obfsPassword, obfsSecret, obfsMode, obfsHost, version, ports, hopInterval, congestionController, udpRelayMode, reduceRtt, ip, ipv6, allowedIps, dns, remoteDnsResolve, mtu, tfo, mptcp, interfaceName, routingMark, ipVersion
};
inline constexpr std::size_t kProxyFieldCount = 85;

[[nodiscard]] const EnumNames<ProxyField, kProxyFieldCount>& proxyFieldNames();
// The keys leading to the field inside a proxy definition ("ws-opts", "path").
[[nodiscard]] const QStringList& proxyFieldPath(ProxyField field);
// "ProxyField.privateKey".
[[nodiscard]] QString proxyFieldText(ProxyField field);

} // namespace kolven::models
