#pragma once

#include "models/core_event.h"
#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace kolven::models {

// Outcomes of a service check; the ids are the texts the core reports.
enum class ServiceProbeStatus {
    available,
    unavailable,
    restricted,
    disallowedIsp,
    blocked,
    unsupportedRegion,
    originalsOnly,
    comingSoon,
    timeout,
    failed,
};

inline constexpr EnumNames<ServiceProbeStatus, 10> kServiceProbeStatusIds {{"available", "unavailable", "restricted",
    "disallowed-isp", "blocked", "unsupported-region", "originals-only", "coming-soon", "timeout", "failed"}};

// The status with that id; failed for any other text.
[[nodiscard]] ServiceProbeStatus serviceProbeStatusById(const QString& id);

// Sent with "probe.services".
struct ServiceCheckParams {
    QString proxyName;
    QStringList names;
    qint64 timeout = 0;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ServiceCheckParams&, const ServiceCheckParams&) = default;
};

// One element of the "probe.services" answer.
struct ServiceCheckItem {
    QString name;
    QString status;
    QString region;
    qint64 delay = 0;
    QStringList chains;
    qint64 checkedAt = 0; // milliseconds since the epoch, 0 when not given
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    std::vector<RouteHit> hits;

    [[nodiscard]] static ServiceCheckItem fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ServiceCheckItem&, const ServiceCheckItem&) = default;
};

// Sent with "probe.outboundIp".
struct OutboundIpParams {
    QString proxyName;
    QStringList urls;
    qint64 timeout = 0;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const OutboundIpParams&, const OutboundIpParams&) = default;
};

// The answer of "probe.outboundIp"; read in full even when "error" is present.
struct OutboundIpResult {
    QString url;
    QString body;
    qint64 delay = 0;
    QStringList chains;
    std::optional<QString> error;
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    std::vector<RouteHit> hits;
    std::vector<RouteHit> nodeHits;

    [[nodiscard]] static OutboundIpResult fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const OutboundIpResult&, const OutboundIpResult&) = default;
};

// The reachability of one service as the application keeps and shows it.
struct ServiceCheck {
    ServiceProbeStatus status = ServiceProbeStatus::failed;
    std::optional<qint64> delay;
    QStringList chains;
    std::optional<QString> region;
    std::optional<QDateTime> checkedAt;
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    std::vector<RouteHit> hits;

    [[nodiscard]] static ServiceCheck of(const ServiceCheckItem& item);
    // The first of the chains: the node that carried the check.
    [[nodiscard]] std::optional<QString> node() const;
    // Only status, delay, node and region are shown.
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ServiceCheck&, const ServiceCheck&) = default;
};

} // namespace kolven::models
