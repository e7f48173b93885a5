/*
 * Reads the TUN settings, derives the core's TUN block and the VPN routes from them, and converts
 * older documents to the separate override form. Tun holds the application's own values, while
 * ProfileTun holds override values that are used together with a set of keys.
 * withLegacyTunOverride joins the two: it reads the old section as a Tun, copies the shared values
 * into a ProfileTun and lists the keys that differ from the defaults.
 */
#include "models/tun.h"

#include "util/background_tasks.h"
#include "util/salvage.h"
#include "models/record_fields.h"

namespace kolven::models {

const QStringList& privateRanges()
{
    static const QStringList ranges { "0.0.0.0/8", "10.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12",
        "192.168.0.0/16", "224.0.0.0/4", "255.255.255.255/32", "fc00::/7", "fe80::/10", "ff00::/8" };
    return ranges;
}

qint64 mtuFromJson(qint64 mtu)
{
    // Has to precede the lower bound, or 0 would become 1280 instead of the default. So -5 gives
    // 9000, 500 gives 1280, 1500 stays and 70000 gives 65535.
    if (mtu <= 0)
        return 9000;
    if (mtu < 1280)
        return 1280;
    if (mtu > 65535)
        return 65535;
    return mtu;
}

namespace {

using fieldtable::Need;

const fieldtable::LazyRecordFields<Tun> kTunFields {[] {
    return fieldtable::RecordFields<Tun> {"Tun", "tun", {
        {"enable", &Tun::enable},
        {"device", &Tun::device},
        {"stack", &Tun::stack, kTunStackNames, "TunStack"},
        {"route-address", &Tun::routeAddress},
        {"mtu", &Tun::mtu, [](const Json& o) { return json::has(o, "mtu") ? mtuFromJson(json::integer(o, "mtu")) : 9000; }},
        {"congestion-controller", &Tun::congestionController,
            [](const Json& o) {
                const QString c = json::text(o, "congestion-controller");
                // Empty text becomes the default, so withLegacyTunOverride does not take it for an
                // override.
                return c.isEmpty() ? QStringLiteral("cubic") : c;
            }},
        {"route-exclude-address", &Tun::routeExcludeAddress},
    }};
}};

// Unlike the table above, this one reads "mtu" without a reader of its own, so mtuFromJson is not
// applied here.
const fieldtable::LazyRecordFields<ProfileTun> kProfileTunFields {[] {
    return fieldtable::RecordFields<ProfileTun> {"ProfileTun", "tun", {
        {"mtu", &ProfileTun::mtu},
        {"congestion-controller", &ProfileTun::congestionController},
        {"strict-route", &ProfileTun::strictRoute},
        {"route-address", &ProfileTun::routeAddress},
        {"route-exclude-address", &ProfileTun::routeExcludeAddress},
        {"dns-hijack", &ProfileTun::dnsHijack},
        {"udp-timeout", &ProfileTun::udpTimeout},
        {"disable-icmp-forwarding", &ProfileTun::disableIcmpForwarding},
        {"gso", &ProfileTun::gso},
        {"include-interface", &ProfileTun::includeInterface},
        {"exclude-interface", &ProfileTun::excludeInterface},
        {"include-uid", &ProfileTun::includeUid},
        {"exclude-uid", &ProfileTun::excludeUid},
        {"exclude-src-port", &ProfileTun::excludeSrcPort},
        {"exclude-dst-port", &ProfileTun::excludeDstPort},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(Tun, kTunFields)

Tun Tun::safeFormJson(const Json& json)
{
    if (json.is_null())
        return {};
    return util::decodeSalvaging(QStringLiteral("tun config"), json, &Tun::fromJson);
}

Json Tun::coreJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["device"] = device.toStdString();
    j["stack"] = kTunStackNames.name(stack);
    // Not a setting: the block always asks for automatic routes. MTU, congestion controller and
    // route lists are not part of it.
    j["auto-route"] = true;
    return j;
}

QStringList Tun::excludedRoutes(bool bypassPrivate) const
{
    // Works on a copy, so the private ranges never enter the stored list. Duplicates are kept.
    QStringList out = routeExcludeAddress;
    if (bypassPrivate)
        out += privateRanges();
    return out;
}

QCoro::Task<QStringList> Tun::vpnRouteAddress(bool bypassPrivate) const
{
    // Both lists are locals of the coroutine, so they stay valid while the subtraction is pending,
    // even if this Tun changes or goes away.
    const QStringList routes = routeAddress;
    const QStringList excluded = excludedRoutes(bypassPrivate);
    // Both lists must be empty to stop here; exclusions alone still go through the subtraction.
    if (routes.isEmpty() && excluded.isEmpty())
        co_return QStringList {};
    co_return co_await util::subtractCidrsTask(routes, excluded);
}

KOLVEN_RECORD_BY_FIELDS(ProfileTun, kProfileTunFields)

ProfileTun ProfileTun::safeFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("tun override"), json, &ProfileTun::fromJson);
}

Json ProfileTun::overrideJson(const KeySet<TunOverrideKey>& keys) const
{
    // The qualifier is required: inside the class the plain name finds this one-argument member
    // and hides the free function.
    return models::overrideJson(toJson(), keys);
}

KeySet<TunOverrideKey> tunOverrideKeysFromJson(const Json& list)
{
    return keySetFromJson<TunOverrideKey>(list);
}

Json withLegacyTunOverride(const Json& settings)
{
    // The key list marks a converted document. It is written below even when empty, so a second
    // run changes nothing.
    if (!settings.is_object() || settings.contains("tun-override-keys"))
        return settings;
    auto it = settings.find("tun");
    if (it == settings.end() || !it->is_object())
        return settings;
    // Salvage keeps one damaged value from blocking the conversion, and the values arrive
    // normalised: a stored MTU of 500 is carried over as 1280.
    const Tun tun = Tun::safeFormJson(*it);
    // Tun has no member for this key, so it is taken from the raw section; anything but a boolean
    // true counts as off.
    const auto sr = it->find("strict-route");
    const bool strict = sr != it->end() && sr->is_boolean() && sr->get<bool>();

    ProfileTun over;
    over.mtu = tun.mtu;
    over.congestionController = tun.congestionController;
    over.strictRoute = strict;
    over.routeAddress = tun.routeAddress;
    over.routeExcludeAddress = tun.routeExcludeAddress;

    // The "tun" section stays in the copy, since Tun still reads its own values from there.
    Json copy = settings;
    copy["tun-override"] = over.toJson();
    Json keys = Json::array();
    // Only values that differ from the defaults become active overrides. An MTU of 1500 with
    // "cubic", strict routing and no routes gives ["mtu", "strict-route"]; a stored MTU of 0 was
    // read as 9000 and is not listed.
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
