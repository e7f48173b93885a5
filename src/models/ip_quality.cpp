/*
 * Binds the members of an IP quality record to their JSON keys in one field table, which is handed
 * to the record macro at the end.
 */
#include "models/ip_quality.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

using fieldtable::Need;

// Address, source and type are marked as required, the others are not. A new member of the record
// needs a row here.
const fieldtable::LazyRecordFields<IpQuality> kIpQualityFields {[] {
    return fieldtable::RecordFields<IpQuality> {"IpQuality", "ipQuality", {
        {"ip", &IpQuality::ip, Need::required},
        {"source", &IpQuality::source, kIpQualitySourceNames, "IpQualitySource", Need::required},
        {"type", &IpQuality::type, kIpTypeNames, "IpType", Need::required},
        {"organization", &IpQuality::organization},
        {"asn", &IpQuality::asn},
        {"isProxy", &IpQuality::isProxy},
        {"isVpn", &IpQuality::isVpn},
        {"isTor", &IpQuality::isTor},
        {"isAbuser", &IpQuality::isAbuser},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(IpQuality, kIpQualityFields)

} // namespace kolven::models
