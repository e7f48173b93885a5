#include "models/core_event.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

using fieldtable::Need;

const fieldtable::RecordFields<RequestTraffic> kRequestTrafficFields {"RequestTraffic", "requestTraffic", {
    {"id", &RequestTraffic::id, Need::required},
    {"upload", &RequestTraffic::upload, Need::required},
    {"download", &RequestTraffic::download, Need::required},
}};

const fieldtable::RecordFields<GeoUpdate> kGeoUpdateFields {"GeoUpdate", "geoUpdate", {
    {"type", &GeoUpdate::type, Need::required},
    {"updating", &GeoUpdate::updating, Need::required},
    {"skipped", &GeoUpdate::skipped},
    {"error", &GeoUpdate::error},
}};

const fieldtable::RecordFields<RouteSnapshot> kRouteSnapshotFields {"RouteSnapshot", "routeSnapshot", {
    {"core-epoch", &RouteSnapshot::coreEpoch},
    {"route-version", &RouteSnapshot::routeVersion},
}};

const fieldtable::RecordFields<RouteHit> kRouteHitFields {"RouteHit", "hit", {
    {"host", &RouteHit::host},
    {"proxy", &RouteHit::proxy},
    {"exit", &RouteHit::exit},
}};

} // namespace

CoreEvent CoreEvent::fromJson(const Json& o)
{
    json::requireObject(o, "event");
    CoreEvent e;
    e.type = json::enumValue(kCoreEventTypeNames, json::at(o, "type"));
    // null reads as none, like any absent value, so a written event without data reads back equal.
    if (json::has(o, "data"))
        e.data = o.at("data");
    return e;
}

Json CoreEvent::toJson() const
{
    Json o = Json::object();
    o["type"] = kCoreEventTypeNames.name(type);
    o["data"] = data ? *data : Json(nullptr);
    return o;
}

QString CoreEvent::toString() const
{
    return text::Record("CoreEvent").add("type", kCoreEventTypeNames.text(type)).add("data", data).str();
}

bool operator==(const CoreEvent& a, const CoreEvent& b)
{
    if (a.type != b.type || a.data.has_value() != b.data.has_value())
        return false;
    return !a.data || json::deepEquals(*a.data, *b.data);
}

KOLVEN_RECORD_READ_BY_FIELDS(RequestTraffic, kRequestTrafficFields)

std::vector<RequestTraffic> requestTrafficsOf(const Json& data)
{
    if (!data.is_array())
        json::failType("requestTraffic", "array", data);
    std::vector<RequestTraffic> out;
    out.reserve(data.size());
    for (const auto& e : data)
        out.push_back(RequestTraffic::fromJson(e));
    return out;
}

KOLVEN_RECORD_READ_BY_FIELDS(GeoUpdate, kGeoUpdateFields)

KOLVEN_RECORD_BY_FIELDS(RouteSnapshot, kRouteSnapshotFields)

KOLVEN_RECORD_BY_FIELDS(RouteHit, kRouteHitFields)

std::vector<RouteHit> routeHitsOf(const Json& o, const char* key)
{
    const Json& v = json::at(o, key);
    std::vector<RouteHit> out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        json::failType(key, "array", v);
    out.reserve(v.size());
    for (const auto& e : v)
        out.push_back(RouteHit::fromJson(e));
    return out;
}

Json routeHitsJson(const std::vector<RouteHit>& hits)
{
    Json a = Json::array();
    for (const auto& h : hits)
        a.push_back(h.toJson());
    return a;
}

Json CheckRoutesParams::toJson() const
{
    Json a = Json::array();
    for (const auto& route : routes)
        a.push_back(routeHitsJson(route));
    Json o = Json::object();
    o["routes"] = std::move(a);
    return o;
}

QString CheckRoutesParams::toString() const { return text::Record("CheckRoutesParams").add("routes", routes).str(); }

RouteCheck RouteCheck::fromJson(const Json& o)
{
    json::requireObject(o, "routeCheck");
    RouteCheck r;
    r.coreEpoch = json::integer(o, "core-epoch");
    r.routeVersion = json::integer(o, "route-version");
    const Json& held = json::at(o, "held");
    if (!held.is_null()) {
        if (!held.is_array())
            json::failType("held", "array", held);
        for (const auto& e : held)
            r.held.push_back(json::toBool(e, "held"));
    }
    return r;
}

Json RouteCheck::toJson() const
{
    Json o = Json::object();
    o["core-epoch"] = coreEpoch;
    o["route-version"] = routeVersion;
    Json a = Json::array();
    for (bool b : held)
        a.push_back(b);
    o["held"] = std::move(a);
    return o;
}

QString RouteCheck::toString() const
{
    QStringList flags;
    for (bool b : held)
        flags << text::show(b);
    return text::Record("RouteCheck")
        .add("coreEpoch", coreEpoch)
        .add("routeVersion", routeVersion)
        .add("held", flags)
        .str();
}

} // namespace kolven::models
