/*
 * Reads and writes a profile's overrides of the core configuration and merges its TUN part with
 * the application-wide one. Each of the four sections pairs its values with a set of overridden
 * keys, and a value counts only when its key is in that set.
 */
#include "models/profile_overrides.h"

#include "models/record_fields.h"

#include "util/salvage.h"

namespace kolven::models {

namespace {

using fieldtable::section;

const fieldtable::LazyRecordFields<ProfileOverrides> kProfileOverridesFields {[] {
    return fieldtable::RecordFields<ProfileOverrides> {"ProfileOverrides", "overrides", {
        section("dns", &ProfileOverrides::dns, &safeDnsFromJson),
        {"dns-override-keys", &ProfileOverrides::dnsOverrideKeys},
        section("ntp", &ProfileOverrides::ntp, &safeNtpFromJson),
        {"ntp-override-keys", &ProfileOverrides::ntpOverrideKeys},
        section("sniffer", &ProfileOverrides::sniffer, &safeSnifferFromJson),
        {"sniffer-override-keys", &ProfileOverrides::snifferOverrideKeys},
        section("tun", &ProfileOverrides::tun, &ProfileTun::safeFromJson),
        {"tun-override-keys", &ProfileOverrides::tunOverrideKeys},
        {"proxy-providers", &ProfileOverrides::proxyProviders},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(ProfileOverrides, kProfileOverridesFields)

ProfileOverrides ProfileOverrides::safeFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("profile overrides"), json, &ProfileOverrides::fromJson);
}

ProfileOverrides ProfileOverrides::overAppTun(const ProfileTun& appTun, const KeySet<TunOverrideKey>& appKeys) const
{
    Json map = appTun.toJson();
    // Going through JSON lets a key select its value by name. If the application sets two keys and
    // this profile one of them, the profile's value replaces that one and the other stays.
    const Json own = tun.toJson();
    for (TunOverrideKey k : tunOverrideKeys) {
        const std::string key = overrideKey(k).toStdString();
        map[key] = own.at(key);
    }
    // The union of both sets, so values taken from the application still count as overridden.
    KeySet<TunOverrideKey> keys = appKeys;
    for (TunOverrideKey k : tunOverrideKeys)
        keys.insert(k);
    ProfileOverrides copy = *this;
    copy.tun = ProfileTun::fromJson(map);
    copy.tunOverrideKeys = keys;
    return copy;
}

bool ProfileOverrides::customDnsEnabled() const
{
    // Without an override DNS counts as enabled, unlike NTP and the sniffer below, which default
    // to off.
    return dnsOverrideKeys.contains(DnsOverrideKey::enable) ? dns.enable : true;
}

bool ProfileOverrides::customNtpEnabled() const
{
    return ntpOverrideKeys.contains(NtpOverrideKey::enable) ? ntp.enable : false;
}

bool ProfileOverrides::customSnifferEnabled() const
{
    return snifferOverrideKeys.contains(SnifferOverrideKey::enable) ? sniffer.enable : false;
}

} // namespace kolven::models
