/*
 * Reduces the answers of several IP-information services to an address and a country code. The
 * JSON services differ mainly in the key that holds the country, so most readers just hand that
 * key to fromKeys; the nested answer and the plain-text one are read on their own.
 */
#include "models/ip_info.h"

#include "models/record_text.h"

#include <QRegularExpression>

#include <map>

namespace kolven::models {

namespace {

IpInfo fromKeys(const Json& o, const char* countryKey)
{
    // Null stands in for a missing key or a non-object o, so the one check below covers every bad
    // shape.
    const Json& ip = json::at(o, "ip");
    const Json& country = json::at(o, countryKey);
    if (!o.is_object() || !ip.is_string() || !country.is_string())
        throw FormatError(QStringLiteral("invalid json"));
    return {json::qtext(ip), json::qtext(country)};
}

} // namespace

IpInfo IpInfo::fromIdentMeJson(const Json& o) { return fromKeys(o, "cc"); }

IpInfo IpInfo::fromIpQueryJson(const Json& o)
{
    const Json& ip = json::at(o, "ip");
    const Json& location = json::at(o, "location");
    // location may be null here; this lookup then gives null too and the check fails.
    const Json& country = json::at(location, "country_code");
    if (!ip.is_string() || !location.is_object() || !country.is_string())
        throw FormatError(QStringLiteral("invalid json"));
    return {json::qtext(ip), json::qtext(country)};
}

IpInfo IpInfo::fromCountryIsJson(const Json& o) { return fromKeys(o, "country"); }
IpInfo IpInfo::fromIpInfoIoJson(const Json& o) { return fromKeys(o, "country"); }
IpInfo IpInfo::fromGeoJsJson(const Json& o) { return fromKeys(o, "country_code"); }
IpInfo IpInfo::fromIpWhoIsJson(const Json& o) { return fromKeys(o, "country_code"); }
IpInfo IpInfo::fromIpSbJson(const Json& o) { return fromKeys(o, "country_code"); }

IpInfo IpInfo::fromCloudflareTrace(const QString& text)
{
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    std::map<QString, QString> values;
    for (const QString& line : text.split(kLineBreak)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        // Only the first "=" splits, so "a=b=c" stores "b=c" under "a". A repeated key keeps its
        // last value.
        values[line.left(eq)] = line.mid(eq + 1);
    }
    auto ip = values.find(QStringLiteral("ip"));
    auto loc = values.find(QStringLiteral("loc"));
    if (ip == values.end() || loc == values.end())
        throw FormatError(QStringLiteral("invalid trace"));
    return {ip->second, loc->second};
}

QString IpInfo::toString() const { return text::Record("IpInfo").add("ip", ip).add("countryCode", countryCode).str(); }

} // namespace kolven::models
