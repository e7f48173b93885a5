/*
 * Holds a verdict on one IP address, with the service it came from and the kind of network, and
 * gives the text names of both enumerations.
 */
#pragma once

#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QString>

#include <optional>

namespace kolven::models {

enum class IpQualitySource { identMe, ipApiCom, ipQuery, ipLocate, proxyCheck, ipApiIs };
// The names stand in the order of the enumerators. A new service needs its name at the same
// position and a larger count.
inline constexpr EnumNames<IpQualitySource, 6> kIpQualitySourceNames {{"identMe", "ipApiCom", "ipQuery", "ipLocate",
    "proxyCheck", "ipApiIs"}};
enum class IpType { residential, mobile, business, hosting };
inline constexpr EnumNames<IpType, 4> kIpTypeNames {{"residential", "mobile", "business", "hosting"}};

// What IP-information services say about one address; cached as the JSON text of toJson.
struct IpQuality {
    QString ip;
    IpQualitySource source = IpQualitySource::identMe;
    IpType type = IpType::residential;
    // This member and asn can be unset. The flags below cannot, so false is also what a flag holds
    // when nothing has set it.
    std::optional<QString> organization;
    std::optional<qint64> asn;
    bool isProxy = false;
    bool isVpn = false;
    bool isTor = false;
    bool isAbuser = false;

    [[nodiscard]] static IpQuality fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const IpQuality&, const IpQuality&) = default;
};

} // namespace kolven::models
