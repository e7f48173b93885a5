/*
 * Maps each core method to its name on the wire and its member name, and maps wire names back to
 * methods. One constant table feeds both directions: forward lookups use the enum value as a row
 * index, while the reverse lookup goes through a hash map built from the rows on first use. The
 * forward path therefore depends on row order, and the reverse path does not.
 */
#include "core/core_method.h"

#include "core/core_errors.h"

#include <unordered_map>

namespace kolven::core {

namespace {
// The views point at string literals, which last for the whole program, so they can be handed out
// and used as map keys without copying.
struct Entry {
    CoreMethod method;
    std::string_view wire;
    std::string_view member;
};
// Row order must equal the enum's numeric order, because wireName and memberName index by value
// and never check the row's method field. If the mitmExchange and mitmBody rows were swapped,
// wireName(mitmBody) would give "mitm.exchange", while looking up "mitm.body" would still find
// mitmBody. Too many rows fail to compile, but a missing one does not: the last slot would be left
// with empty names and the enum value 0. A new method needs its enum value, the count and its row
// changed together.
constexpr std::array<Entry, kCoreMethodCount> kTable {{
    {CoreMethod::coreInit, "core.init", "coreInit"},
    {CoreMethod::coreInitialized, "core.initialized", "coreInitialized"},
    {CoreMethod::coreGc, "core.gc", "coreGc"},
    {CoreMethod::coreMemory, "core.memory", "coreMemory"},
    {CoreMethod::coreCrash, "core.crash", "coreCrash"},
    {CoreMethod::configSetup, "config.setup", "configSetup"},
    {CoreMethod::configClear, "config.clear", "configClear"},
    {CoreMethod::configUpdate, "config.update", "configUpdate"},
    {CoreMethod::configValidate, "config.validate", "configValidate"},
    {CoreMethod::configDecrypt, "config.decrypt", "configDecrypt"},
    {CoreMethod::configRead, "config.read", "configRead"},
    {CoreMethod::profileBase, "profile.base", "profileBase"},
    {CoreMethod::profileOutbounds, "profile.outbounds", "profileOutbounds"},
    {CoreMethod::profileBuild, "profile.build", "profileBuild"},
    {CoreMethod::profileClearEffect, "profile.clearEffect", "profileClearEffect"},
    {CoreMethod::clientRequest, "client.request", "clientRequest"},
    {CoreMethod::proxyList, "proxy.list", "proxyList"},
    {CoreMethod::proxySelect, "proxy.select", "proxySelect"},
    {CoreMethod::proxyDefinition, "proxy.definition", "proxyDefinition"},
    {CoreMethod::proxyTestDelay, "proxy.testDelay", "proxyTestDelay"},
    {CoreMethod::proxyValidate, "proxy.validate", "proxyValidate"},
    {CoreMethod::proxyConvert, "proxy.convert", "proxyConvert"},
    {CoreMethod::shareLinkEncode, "shareLink.encode", "shareLinkEncode"},
    {CoreMethod::shareLinkDecode, "shareLink.decode", "shareLinkDecode"},
    {CoreMethod::filterValidate, "filter.validate", "filterValidate"},
    {CoreMethod::providerList, "provider.list", "providerList"},
    {CoreMethod::providerGet, "provider.get", "providerGet"},
    {CoreMethod::providerUpdate, "provider.update", "providerUpdate"},
    {CoreMethod::providerSideLoad, "provider.sideLoad", "providerSideLoad"},
    {CoreMethod::ruleSetDump, "ruleSet.dump", "ruleSetDump"},
    {CoreMethod::ruleSetCompile, "ruleSet.compile", "ruleSetCompile"},
    {CoreMethod::geoUpdate, "geo.update", "geoUpdate"},
    {CoreMethod::trafficCurrent, "traffic.current", "trafficCurrent"},
    {CoreMethod::trafficTotal, "traffic.total", "trafficTotal"},
    {CoreMethod::trafficReset, "traffic.reset", "trafficReset"},
    {CoreMethod::connectionList, "connection.list", "connectionList"},
    {CoreMethod::connectionCount, "connection.count", "connectionCount"},
    {CoreMethod::connectionClose, "connection.close", "connectionClose"},
    {CoreMethod::connectionCloseAll, "connection.closeAll", "connectionCloseAll"},
    {CoreMethod::connectionReset, "connection.reset", "connectionReset"},
    {CoreMethod::dnsClearCache, "dns.clearCache", "dnsClearCache"},
    {CoreMethod::networkChanged, "network.changed", "networkChanged"},
    {CoreMethod::logStart, "log.start", "logStart"},
    {CoreMethod::logStop, "log.stop", "logStop"},
    {CoreMethod::listenerStart, "listener.start", "listenerStart"},
    {CoreMethod::listenerStop, "listener.stop", "listenerStop"},
    {CoreMethod::routeWatch, "route.watch", "routeWatch"},
    {CoreMethod::routeCheck, "route.check", "routeCheck"},
    {CoreMethod::probeOutboundIp, "probe.outboundIp", "probeOutboundIp"},
    {CoreMethod::probeServices, "probe.services", "probeServices"},
    {CoreMethod::mitmCertificate, "mitm.certificate", "mitmCertificate"},
    {CoreMethod::mitmGenerateCertificate, "mitm.generateCertificate", "mitmGenerateCertificate"},
    {CoreMethod::mitmValidate, "mitm.validate", "mitmValidate"},
    {CoreMethod::mitmIssueCertificate, "mitm.issueCertificate", "mitmIssueCertificate"},
    {CoreMethod::mitmRunScript, "mitm.runScript", "mitmRunScript"},
    {CoreMethod::mitmExchanges, "mitm.exchanges", "mitmExchanges"},
    {CoreMethod::mitmExchange, "mitm.exchange", "mitmExchange"},
    {CoreMethod::mitmBody, "mitm.body", "mitmBody"},
    {CoreMethod::message, "message", "message"}
}};
} // namespace

// There is no bounds check: m must be a declared method whose value is below kCoreMethodCount.
std::string_view wireName(CoreMethod m)
{
    return kTable[static_cast<std::size_t>(m)].wire;
}

QString wireText(CoreMethod m)
{
    const auto n = wireName(m);
    // The length is passed explicitly because a string_view does not promise a terminating zero.
    // Latin-1 is enough, as the names are plain ASCII.
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

std::string_view memberName(CoreMethod m)
{
    return kTable[static_cast<std::size_t>(m)].member;
}

// Builds the text from the member name, not the wire name: configSetup gives
// "CoreMethod.configSetup", not "CoreMethod.config.setup".
QString toString(CoreMethod m)
{
    return QString::fromUtf8("CoreMethod.") + QString::fromLatin1(memberName(m).data(), qsizetype(memberName(m).size()));
}

// Matches the whole wire name, case included: "core.gc" gives coreGc, while "coreGc" or an empty
// name throws InvalidArgument. Callers that take names from outside must be ready for that
// exception.
CoreMethod coreMethodFromWireName(std::string_view name)
{
    static const auto lookup = [] {
        std::unordered_map<std::string_view, CoreMethod> map;
        for (const auto& e : kTable)
            map.emplace(e.wire, e.method);
        return map;
    }();
    auto it = lookup.find(name);
    if (it == lookup.end())
        throw InvalidArgument(QString::fromUtf8("name"), QString::fromUtf8("Unknown Core method"));
    return it->second;
}

// Lists the methods in table order. The array is built once and each call returns the same one, so
// the reference stays valid until static objects are destroyed at exit.
const std::array<CoreMethod, kCoreMethodCount>& allCoreMethods()
{
    static const auto all = [] {
        std::array<CoreMethod, kCoreMethodCount> a{};
        for (std::size_t i = 0; i < kCoreMethodCount; ++i)
            a[i] = kTable[i].method;
        return a;
    }();
    return all;
}

} // namespace kolven::core
