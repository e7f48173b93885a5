#pragma once

#include <QString>

namespace kolven::models {

// The geodata files the core can update.
enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };

// "mmdb", "asn", "geo-ip"/"geoip", "geo-site"/"geosite", compared exactly; anything else throws
// a FormatError "Invalid argument (value): Invalid geo resource: <name>".
[[nodiscard]] GeoResource geoResourceFromJson(const QString& name);
// "MMDB", "ASN", "GEOIP", "GEOSITE".
[[nodiscard]] QString geoResourceName(GeoResource value);
// "GeoResource.MMDB", ...
[[nodiscard]] QString geoResourceText(GeoResource value);
// The key in the core configuration: "mmdb", "asn", "geoip", "geosite".
[[nodiscard]] QString geoResourceKey(GeoResource value);

// The key under which an update of the resource is tracked: "geo_resource_" + its name.
[[nodiscard]] inline QString geoResourceUpdatingKey(GeoResource value)
{
    return QStringLiteral("geo_resource_") + geoResourceName(value);
}

} // namespace kolven::models
