#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace kolven::core {

// The closed table of wire methods of the core protocol, in wire order.
enum class CoreMethod {
    coreInit,
    coreInitialized,
    coreGc,
    coreMemory,
    coreCrash,
    configSetup,
    configClear,
    configUpdate,
    configValidate,
    configDecrypt,
    configRead,
    profileBase,
    profileOutbounds,
    profileBuild,
    profileClearEffect,
    clientRequest,
    proxyList,
    proxySelect,
    proxyDefinition,
    proxyTestDelay,
    proxyValidate,
    proxyConvert,
    shareLinkEncode,
    shareLinkDecode,
    filterValidate,
    providerList,
    providerGet,
    providerUpdate,
    providerSideLoad,
    ruleSetDump,
    ruleSetCompile,
    geoUpdate,
    trafficCurrent,
    trafficTotal,
    trafficReset,
    connectionList,
    connectionCount,
    connectionClose,
    connectionCloseAll,
    connectionReset,
    dnsClearCache,
    networkChanged,
    logStart,
    logStop,
    listenerStart,
    listenerStop,
    routeWatch,
    routeCheck,
    probeOutboundIp,
    probeServices,
    mitmCertificate,
    mitmGenerateCertificate,
    mitmValidate,
    mitmIssueCertificate,
    mitmRunScript,
    mitmExchanges,
    mitmExchange,
    mitmBody,
    message
};

inline constexpr std::size_t kCoreMethodCount = 59;

[[nodiscard]] std::string_view wireName(CoreMethod m);
// The wire name as text, for messages.
[[nodiscard]] QString wireText(CoreMethod m);
// Member name, such as "coreInit".
[[nodiscard]] std::string_view memberName(CoreMethod m);
// "CoreMethod.coreInit".
[[nodiscard]] QString toString(CoreMethod m);
// Throws InvalidArgument("name", "Unknown Core method") for a name outside the table.
[[nodiscard]] CoreMethod coreMethodFromWireName(std::string_view name);
[[nodiscard]] const std::array<CoreMethod, kCoreMethodCount>& allCoreMethods();

} // namespace kolven::core
