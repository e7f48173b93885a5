#pragma once

#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kolven::models {

// What the core reports through its "message" callback; wire names are the member names.
enum class CoreEventType { log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop };

inline constexpr EnumNames<CoreEventType, 10> kCoreEventTypeNames {{"log", "delay", "request", "requestTraffic", "dns",
    "loaded", "crash", "geoUpdate", "routeChanged", "dialerLoop"}};

struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    std::optional<json::Json> data;

    // "type" must be one of the ten names, matched exactly; "data" is taken unchanged, null as none.
    [[nodiscard]] static CoreEvent fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const CoreEvent& a, const CoreEvent& b);
};

// One connection's counters of a "requestTraffic" event.
struct RequestTraffic {
    QString id;
    qint64 upload = 0;
    qint64 download = 0;

    [[nodiscard]] static RequestTraffic fromJson(const json::Json& o);
    [[nodiscard]] QString toString() const;
    friend bool operator==(const RequestTraffic&, const RequestTraffic&) = default;
};
// The data of a "requestTraffic" event: an array of objects with "id", "upload", "download".
[[nodiscard]] std::vector<RequestTraffic> requestTrafficsOf(const json::Json& data);

// The data of a "geoUpdate" event.
struct GeoUpdate {
    QString type; // the geodata resource's name, in any letter case
    bool updating = false;
    bool skipped = false;
    std::optional<QString> error;

    [[nodiscard]] static GeoUpdate fromJson(const json::Json& o);
    [[nodiscard]] QString toString() const;
    friend bool operator==(const GeoUpdate&, const GeoUpdate&) = default;
};

// The core's route state: epoch and version together.
struct RouteSnapshot {
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;

    [[nodiscard]] static RouteSnapshot fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const RouteSnapshot&, const RouteSnapshot&) = default;
};

// One host as a probe reached it; missing texts read as empty, never rejected.
struct RouteHit {
    QString host;
    QString proxy;
    QString exit;

    [[nodiscard]] static RouteHit fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const RouteHit&, const RouteHit&) = default;
};

// Sent with "route.check".
struct CheckRoutesParams {
    std::vector<std::vector<RouteHit>> routes;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const CheckRoutesParams&, const CheckRoutesParams&) = default;
};

// The answer of "route.check": one flag per route asked, in order.
struct RouteCheck {
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    std::vector<bool> held;

    [[nodiscard]] static RouteCheck fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const RouteCheck&, const RouteCheck&) = default;
};

} // namespace kolven::models
