/*
 * Converts geo resources to and from their texts through tables indexed by the enumeration's
 * value, so the name order must follow the enumeration.
 */
#include "models/geo_resource.h"

#include "models/enum_names.h"

namespace kolven::models {

namespace {

constexpr EnumNames<GeoResource, 4> kGeoResourceNames {{"MMDB", "ASN", "GEOIP", "GEOSITE"}};
constexpr EnumNames<GeoResource, 4> kGeoResourceKeys {{"mmdb", "asn", "geoip", "geosite"}};
// Older configurations spell the two geo files with a dash.
constexpr EnumNames<GeoResource, 4> kGeoResourceDashedKeys {{"mmdb", "asn", "geo-ip", "geo-site"}};

} // namespace

GeoResource geoResourceFromJson(const QString& name)
{
    const std::string text = name.toStdString();
    // The dashed table matters only for geo-ip and geo-site. Both spellings give the same member,
    // and geoResourceKey writes it without the dash, so geo-ip comes back as geoip.
    if (auto r = kGeoResourceKeys.find(std::string_view(text)))
        return *r;
    if (auto r = kGeoResourceDashedKeys.find(std::string_view(text)))
        return *r;
    throw FormatError(QStringLiteral("Invalid argument (value): Invalid geo resource: %1").arg(name));
}

QString geoResourceName(GeoResource value) { return kGeoResourceNames.text(value); }

QString geoResourceText(GeoResource value) { return enumText("GeoResource", kGeoResourceNames, value); }

QString geoResourceKey(GeoResource value) { return kGeoResourceKeys.text(value); }

} // namespace kolven::models
