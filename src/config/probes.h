#pragma once

#include "core/core_handler_interface.h"
#include "models/ip_info.h"
#include "models/probe_records.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::config {

// Services whose reachability the dashboard shows, in default display order.
enum class ServiceTarget {
    google, github, youtube, chatgpt, claude, gemini, netflix, disneyPlus, primeVideo, spotify, tiktok, discord,
    bilibili
};

struct ServiceTargetInfo {
    ServiceTarget target;
    const char* wireName;
    const char* label;
    const char* iconName;
};
[[nodiscard]] const std::vector<ServiceTargetInfo>& serviceTargets();
[[nodiscard]] const ServiceTargetInfo& serviceTargetInfo(ServiceTarget target);
[[nodiscard]] std::optional<ServiceTarget> serviceTargetByWireName(const QString& name);
// "assets/images/services/<icon>.svg"
[[nodiscard]] QString serviceTargetIconPath(ServiceTarget target);

// Every target once: the saved names first (unknown ones vanish), then the rest in order.
[[nodiscard]] std::vector<ServiceTarget> orderServiceTargets(const QStringList& savedOrder);

// The public IP-information services in the order they are sent to the core, each with the
// reader of its answer (throws models::FormatError for an answer of the wrong shape).
using IpInfoReader = std::function<models::IpInfo(const QString& body)>;
[[nodiscard]] const std::vector<std::pair<QString, IpInfoReader>>& ipInfoSources();

inline constexpr qint64 kOutboundIpTimeoutMs = 6000;
inline constexpr qint64 kServiceCheckTimeoutMs = 10000;

[[nodiscard]] std::optional<models::IpInfo> parseOutboundIp(const models::OutboundIpResult& result);
[[nodiscard]] QCoro::Task<models::OutboundIpResult> lookupOutboundIp(core::CoreHandlerInterface& core,
                                                                     QString proxyName);
[[nodiscard]] QCoro::Task<std::map<ServiceTarget, models::ServiceCheck>>
checkServices(core::CoreHandlerInterface& core, QString proxyName, std::vector<ServiceTarget> targets);
// The items of a "probe.services" answer by target: unknown names dropped, a later item wins.
[[nodiscard]] std::map<ServiceTarget, models::ServiceCheck>
serviceChecksOf(const std::vector<models::ServiceCheckItem>& items);

} // namespace kolven::config
