/*
 * Maps the NTP record to and from JSON through one field table and builds or applies partial
 * overrides on that JSON, so the table's key texts must match those listed for NtpOverrideKey.
 */
#include "models/ntp.h"

#include "util/salvage.h"

#include "models/config_yaml.h"
#include "models/record_fields.h"

namespace kolven::models {

namespace {

const fieldtable::LazyRecordFields<Ntp> kNtpFields {[] {
    return fieldtable::RecordFields<Ntp> {"Ntp", "ntp", {
        {"enable", &Ntp::enable},
        {"server", &Ntp::server},
        {"port", &Ntp::port},
        {"interval", &Ntp::interval},
        {"dialer-proxy", &Ntp::dialerProxy},
        {"write-to-system", &Ntp::writeToSystem},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(Ntp, kNtpFields)

Ntp safeNtpFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("ntp config"), json, &Ntp::fromJson);
}

Json Ntp::overrideJson(const KeySet<NtpOverrideKey>& keys) const
{
    // The qualifier is needed: the member of the same name would hide the shared template.
    return models::overrideJson(toJson(), keys);
}

QString Ntp::overrideYaml(const KeySet<NtpOverrideKey>& keys) const
{
    return writeYamlJson(overrideJson(keys));
}

Ntp::Applied Ntp::applyOverrideYaml(const QString& yaml) const
{
    Json target = toJson();
    auto keys = models::applyOverrideYaml<NtpOverrideKey>(yaml, target, QStringLiteral("NTP"));
    // An empty document names no keys, so the record comes back unchanged.
    if (!keys)
        return { {}, *this };
    return { *keys, Ntp::fromJson(target) };
}

} // namespace kolven::models
