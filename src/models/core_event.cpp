/*
 * Decodes events and route records exchanged with the core, and writes the ones that travel the
 * other way. CoreEvent is handled by hand because its data can have any JSON shape; a second step,
 * such as requestTrafficsOf, turns that data into a typed record. The other records take their
 * readers, writers and text forms from the field tables, where a key marked required must be
 * present.
 */
#include "models/core_event.h"

#include "models/record_fields.h"

namespace kolven::models {

namespace {

using fieldtable::Need;

const fieldtable::LazyRecordFields<RequestTraffic> kRequestTrafficFields {[] {
    return fieldtable::RecordFields<RequestTraffic> {"RequestTraffic", "requestTraffic", {
        {"id", &RequestTraffic::id, Need::required},
        {"upload", &RequestTraffic::upload, Need::required},
        {"download", &RequestTraffic::download, Need::required},
    }};
}};

// An update report must say what it concerns and whether it is running; the skipped flag and the
// error text may be left out.
const fieldtable::LazyRecordFields<GeoUpdate> kGeoUpdateFields {[] {
    return fieldtable::RecordFields<GeoUpdate> {"GeoUpdate", "geoUpdate", {
        {"type", &GeoUpdate::type, Need::required},
        {"updating", &GeoUpdate::updating, Need::required},
        {"skipped", &GeoUpdate::skipped},
        {"error", &GeoUpdate::error},
    }};
}};

const fieldtable::LazyRecordFields<RouteSnapshot> kRouteSnapshotFields {[] {
    return fieldtable::RecordFields<RouteSnapshot> {"RouteSnapshot", "routeSnapshot", {
        {"core-epoch", &RouteSnapshot::coreEpoch},
        {"route-version", &RouteSnapshot::routeVersion},
    }};
}};

const fieldtable::LazyRecordFields<RouteHit> kRouteHitFields {[] {
    return fieldtable::RecordFields<RouteHit> {"RouteHit", "hit", {
        {"host", &RouteHit::host},
        {"proxy", &RouteHit::proxy},
        {"exit", &RouteHit::exit},
    }};
}};

// This record is only sent, so the table is used for writing and text, not for reading.
const fieldtable::LazyRecordFields<CheckRoutesParams> kCheckRoutesParamsFields {[] {
    return fieldtable::RecordFields<CheckRoutesParams> {"CheckRoutesParams", "checkRoutes", {
        {"routes", &CheckRoutesParams::routes},
    }};
}};

const fieldtable::LazyRecordFields<RouteCheck> kRouteCheckFields {[] {
    return fieldtable::RecordFields<RouteCheck> {"RouteCheck", "routeCheck", {
        {"core-epoch", &RouteCheck::coreEpoch},
        {"route-version", &RouteCheck::routeVersion},
        {"held", &RouteCheck::held},
    }};
}};

} // namespace

CoreEvent CoreEvent::fromJson(const Json& o)
{
    json::requireObject(o, "event");
    CoreEvent e;
    // The type is checked before the data is looked at, so an unknown event name fails whatever
    // its data holds.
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
    // The data key is written even when there is none, as null, which fromJson turns back into
    // none.
    o["data"] = data ? *data : Json(nullptr);
    return o;
}

QString CoreEvent::toString() const
{
    return text::Record("CoreEvent").add("type", kCoreEventTypeNames.text(type)).add("data", data).str();
}

bool operator==(const CoreEvent& a, const CoreEvent& b)
{
    // Once both sides agree on having data, testing a alone is enough before both are dereferenced
    // below.
    if (a.type != b.type || a.data.has_value() != b.data.has_value())
        return false;
    return !a.data || json::deepEquals(*a.data, *b.data);
}

KOLVEN_RECORD_READ_BY_FIELDS(RequestTraffic, kRequestTrafficFields)

std::vector<RequestTraffic> requestTrafficsOf(const Json& data)
{
    // Null is rejected too; an event with nothing to report has to carry an empty array.
    if (!data.is_array())
        json::failType("requestTraffic", "array", data);
    std::vector<RequestTraffic> out;
    out.reserve(data.size());
    // Order and duplicate ids are kept as they came, and an entry its reader rejects fails the
    // whole list.
    for (const auto& e : data)
        out.push_back(RequestTraffic::fromJson(e));
    return out;
}

KOLVEN_RECORD_READ_BY_FIELDS(GeoUpdate, kGeoUpdateFields)

KOLVEN_RECORD_BY_FIELDS(RouteSnapshot, kRouteSnapshotFields)

KOLVEN_RECORD_BY_FIELDS(RouteHit, kRouteHitFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(CheckRoutesParams, kCheckRoutesParamsFields)

KOLVEN_RECORD_BY_FIELDS(RouteCheck, kRouteCheckFields)

} // namespace kolven::models
