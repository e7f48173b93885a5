#include "models/tun.h"

#include "util/background_tasks.h"
#include "util/salvage.h"

namespace kolven::models {

const QStringList& privateRanges()
{
    static const QStringList ranges { "0.0.0.0/8", "10.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
        "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32", "fc00::/7", "fe80::/10", "ff00::/8" };
    return ranges;
}

qint64 mtuFromJson(qint64 mtu)
{
    if (mtu <= 0)
        return 9000;
    if (mtu < 1280)
        return 1280;
    if (mtu > 65535)
        return 65535;
    return mtu;
}

Tun Tun::fromJson(const Json& json)
{
    json::requireObject(json, "tun");
    Tun t;
    t.enable = json::boolean(json, "enable", false);
    t.device = json::text(json, "device", t.device);
    t.stack = json::enumField(json, "stack", kTunStackNames, kDefaultStack);
    t.routeAddress = json::textList(json, "route-address");
    if (json::field(json, "mtu"))
        t.mtu = mtuFromJson(json::integer(json, "mtu", 9000));
    t.congestionController = json::text(json, "congestion-controller", t.congestionController);
    if (t.congestionController.isEmpty())
        t.congestionController = QStringLiteral("cubic");
    t.routeExcludeAddress = json::textList(json, "route-exclude-address");
    return t;
}

Tun Tun::safeFormJson(const Json& json)
{
    if (json.is_null())
        return {};
    return util::decodeSalvaging(QStringLiteral("tun config"), json, &Tun::fromJson);
}

Json Tun::toJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["device"] = device.toStdString();
    j["stack"] = kTunStackNames.name(stack);
    j["route-address"] = json::strList(routeAddress);
    j["mtu"] = mtu;
    j["congestion-controller"] = congestionController.toStdString();
    j["route-exclude-address"] = json::strList(routeExcludeAddress);
    return j;
}

QString Tun::toString() const
{
    return text::Record("Tun")
        .add("enable", enable)
        .add("device", device)
        .add("stack", enumText("TunStack", kTunStackNames, stack))
        .add("routeAddress", routeAddress)
        .add("mtu", mtu)
        .add("congestionController", congestionController)
        .add("routeExcludeAddress", routeExcludeAddress)
        .str();
}

Json Tun::coreJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["device"] = device.toStdString();
    j["stack"] = kTunStackNames.name(stack);
    j["auto-route"] = true;
    return j;
}

QStringList Tun::excludedRoutes(bool bypassPrivate) const
{
    QStringList out = routeExcludeAddress;
    if (bypassPrivate)
        out += privateRanges();
    return out;
}

QCoro::Task<QStringList> Tun::vpnRouteAddress(bool bypassPrivate) const
{
    const QStringList routes = routeAddress;
    const QStringList excluded = excludedRoutes(bypassPrivate);
    if (routes.isEmpty() && excluded.isEmpty())
        co_return QStringList {};
    co_return co_await util::subtractCidrsTask(routes, excluded);
}

ProfileTun ProfileTun::fromJson(const Json& json)
{
    json::requireObject(json, "tun");
    ProfileTun t;
    t.mtu = json::integer(json, "mtu", 9000);
    t.congestionController = json::text(json, "congestion-controller", t.congestionController);
    t.strictRoute = json::boolean(json, "strict-route", false);
    t.routeAddress = json::textList(json, "route-address");
    t.routeExcludeAddress = json::textList(json, "route-exclude-address");
    t.dnsHijack = json::textList(json, "dns-hijack", t.dnsHijack);
    t.udpTimeout = json::integer(json, "udp-timeout", 300);
    t.disableIcmpForwarding = json::boolean(json, "disable-icmp-forwarding", false);
    t.gso = json::boolean(json, "gso", false);
    t.includeInterface = json::textList(json, "include-interface");
    t.excludeInterface = json::textList(json, "exclude-interface");
    t.includeUid = json::integerList(json, "include-uid");
    t.excludeUid = json::integerList(json, "exclude-uid");
    t.excludeSrcPort = json::integerList(json, "exclude-src-port");
    t.excludeDstPort = json::integerList(json, "exclude-dst-port");
    return t;
}

ProfileTun ProfileTun::safeFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("tun override"), json, &ProfileTun::fromJson);
}

Json ProfileTun::toJson() const
{
    Json j = Json::object();
    j["mtu"] = mtu;
    j["congestion-controller"] = congestionController.toStdString();
    j["strict-route"] = strictRoute;
    j["route-address"] = json::strList(routeAddress);
    j["route-exclude-address"] = json::strList(routeExcludeAddress);
    j["dns-hijack"] = json::strList(dnsHijack);
    j["udp-timeout"] = udpTimeout;
    j["disable-icmp-forwarding"] = disableIcmpForwarding;
    j["gso"] = gso;
    j["include-interface"] = json::strList(includeInterface);
    j["exclude-interface"] = json::strList(excludeInterface);
    j["include-uid"] = json::intList(includeUid);
    j["exclude-uid"] = json::intList(excludeUid);
    j["exclude-src-port"] = json::intList(excludeSrcPort);
    j["exclude-dst-port"] = json::intList(excludeDstPort);
    return j;
}

QString ProfileTun::toString() const
{
    return text::Record("ProfileTun")
        .add("mtu", mtu)
        .add("congestionController", congestionController)
        .add("strictRoute", strictRoute)
        .add("routeAddress", routeAddress)
        .add("routeExcludeAddress", routeExcludeAddress)
        .add("dnsHijack", dnsHijack)
        .add("udpTimeout", udpTimeout)
        .add("disableIcmpForwarding", disableIcmpForwarding)
        .add("gso", gso)
        .add("includeInterface", includeInterface)
        .add("excludeInterface", excludeInterface)
        .add("includeUid", includeUid)
        .add("excludeUid", excludeUid)
        .add("excludeSrcPort", excludeSrcPort)
        .add("excludeDstPort", excludeDstPort)
        .str();
}

Json ProfileTun::overrideJson(const KeySet<TunOverrideKey>& keys) const
{
    return models::overrideJson(toJson(), keys);
}

KeySet<TunOverrideKey> tunOverrideKeysFromJson(const Json& list)
{
    return keySetFromJson<TunOverrideKey>(list);
}

Json withLegacyTunOverride(const Json& settings)
{
    if (!settings.is_object() || settings.contains("tun-override-keys"))
        return settings;
    auto it = settings.find("tun");
    if (it == settings.end() || !it->is_object())
        return settings;
    const Tun tun = Tun::safeFormJson(*it);
    const auto sr = it->find("strict-route");
    const bool strict = sr != it->end() && sr->is_boolean() && sr->get<bool>();

    ProfileTun over;
    over.mtu = tun.mtu;
    over.congestionController = tun.congestionController;
    over.strictRoute = strict;
    over.routeAddress = tun.routeAddress;
    over.routeExcludeAddress = tun.routeExcludeAddress;

    Json copy = settings;
    copy["tun-override"] = over.toJson();
    Json keys = Json::array();
    if (over.mtu != 9000)
        keys.push_back("mtu");
    if (over.congestionController != QLatin1String("cubic"))
        keys.push_back("congestion-controller");
    if (strict)
        keys.push_back("strict-route");
    if (!over.routeAddress.isEmpty())
        keys.push_back("route-address");
    if (!over.routeExcludeAddress.isEmpty())
        keys.push_back("route-exclude-address");
    copy["tun-override-keys"] = keys;
    return copy;
}

} // namespace kolven::models
