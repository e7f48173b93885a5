#pragma once

#include "models/json_fields.h"

#include <QString>

namespace kolven::models {

// The public address and its country as an IP-information service reports it. Each reader
// fails with a FormatError "invalid json" or "invalid trace".
struct IpInfo {
    QString ip;
    QString countryCode;

    [[nodiscard]] static IpInfo fromIdentMeJson(const json::Json& o);
    [[nodiscard]] static IpInfo fromIpQueryJson(const json::Json& o);
    [[nodiscard]] static IpInfo fromCountryIsJson(const json::Json& o);
    [[nodiscard]] static IpInfo fromIpInfoIoJson(const json::Json& o);
    [[nodiscard]] static IpInfo fromGeoJsJson(const json::Json& o);
    [[nodiscard]] static IpInfo fromIpWhoIsJson(const json::Json& o);
    [[nodiscard]] static IpInfo fromIpSbJson(const json::Json& o);
    // key=value lines; needs "ip" and "loc".
    [[nodiscard]] static IpInfo fromCloudflareTrace(const QString& text);

    [[nodiscard]] QString toString() const;
    friend bool operator==(const IpInfo&, const IpInfo&) = default;
};

} // namespace kolven::models
