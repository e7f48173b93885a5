#include "models/geo_resource.h"

#include "models/format_error.h"

namespace kolven::models {

GeoResource geoResourceFromJson(const QString& name)
{
    if (name == QLatin1String("mmdb"))
        return GeoResource::MMDB;
    if (name == QLatin1String("asn"))
        return GeoResource::ASN;
    if (name == QLatin1String("geo-ip") || name == QLatin1String("geoip"))
        return GeoResource::GEOIP;
    if (name == QLatin1String("geo-site") || name == QLatin1String("geosite"))
        return GeoResource::GEOSITE;
    throw FormatError(QStringLiteral("Invalid argument (value): Invalid geo resource: %1").arg(name));
}

QString geoResourceName(GeoResource value)
{
    switch (value) {
    case GeoResource::MMDB: return QStringLiteral("MMDB");
    case GeoResource::ASN: return QStringLiteral("ASN");
    case GeoResource::GEOIP: return QStringLiteral("GEOIP");
    case GeoResource::GEOSITE: return QStringLiteral("GEOSITE");
    }
    return {};
}

QString geoResourceText(GeoResource value) { return QStringLiteral("GeoResource.") + geoResourceName(value); }

QString geoResourceKey(GeoResource value) { return geoResourceName(value).toLower(); }

} // namespace kolven::models
