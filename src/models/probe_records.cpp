/*
 * Lists the JSON fields of probe requests and results in tables, and turns a raw service item into
 * a ServiceCheck. In the item the status is an id text, and zero or empty values can stand for
 * nothing known. The conversion maps the id to an enum value and leaves such unknowns at their
 * defaults; the node and the text form are then read from the finished check.
 */
#include "models/probe_records.h"

#include "models/record_fields.h"

namespace kolven::models {

ServiceProbeStatus serviceProbeStatusById(const QString& id)
{
    // An id that is not in the table counts as failed, so a new status has to be added there
    // before it shows as itself.
    return kServiceProbeStatusIds.find(id).value_or(ServiceProbeStatus::failed);
}

namespace {

const fieldtable::LazyRecordFields<ServiceCheckParams> kServiceCheckParamsFields {[] {
    return fieldtable::RecordFields<ServiceCheckParams> {"ServiceCheckParams", "serviceCheckParams", {
        {"proxy-name", &ServiceCheckParams::proxyName},
        {"names", &ServiceCheckParams::names},
        {"timeout", &ServiceCheckParams::timeout},
    }};
}};

const fieldtable::LazyRecordFields<ServiceCheckItem> kServiceCheckItemFields {[] {
    // The status stays plain text in this record and becomes an enum value only in
    // ServiceCheck::of.
    return fieldtable::RecordFields<ServiceCheckItem> {"ServiceCheckItem", "serviceCheckItem", {
        {"name", &ServiceCheckItem::name},
        {"status", &ServiceCheckItem::status},
        {"region", &ServiceCheckItem::region},
        {"delay", &ServiceCheckItem::delay},
        {"chains", &ServiceCheckItem::chains},
        {"checked-at", &ServiceCheckItem::checkedAt},
        {"core-epoch", &ServiceCheckItem::coreEpoch},
        {"route-version", &ServiceCheckItem::routeVersion},
        {"hits", &ServiceCheckItem::hits},
    }};
}};

const fieldtable::LazyRecordFields<OutboundIpParams> kOutboundIpParamsFields {[] {
    return fieldtable::RecordFields<OutboundIpParams> {"OutboundIpParams", "outboundIpParams", {
        {"proxy-name", &OutboundIpParams::proxyName},
        {"urls", &OutboundIpParams::urls},
        {"timeout", &OutboundIpParams::timeout},
    }};
}};

const fieldtable::LazyRecordFields<OutboundIpResult> kOutboundIpResultFields {[] {
    return fieldtable::RecordFields<OutboundIpResult> {"OutboundIpResult", "outboundIpResult", {
        {"url", &OutboundIpResult::url},
        {"body", &OutboundIpResult::body},
        {"delay", &OutboundIpResult::delay},
        {"chains", &OutboundIpResult::chains},
        {"error", &OutboundIpResult::error},
        {"core-epoch", &OutboundIpResult::coreEpoch},
        {"route-version", &OutboundIpResult::routeVersion},
        {"hits", &OutboundIpResult::hits},
        {"node-hits", &OutboundIpResult::nodeHits},
    }};
}};

} // namespace

KOLVEN_RECORD_WRITTEN_BY_FIELDS(ServiceCheckParams, kServiceCheckParamsFields)

KOLVEN_RECORD_BY_FIELDS(ServiceCheckItem, kServiceCheckItemFields)

KOLVEN_RECORD_WRITTEN_BY_FIELDS(OutboundIpParams, kOutboundIpParamsFields)

KOLVEN_RECORD_BY_FIELDS(OutboundIpResult, kOutboundIpResultFields)

ServiceCheck ServiceCheck::of(const ServiceCheckItem& item)
{
    ServiceCheck c;
    c.status = serviceProbeStatusById(item.status);
    // Zero and negative delays are not taken as measurements: the field keeps its default, while 1
    // is already accepted.
    if (item.delay >= 1)
        c.delay = item.delay;
    c.chains = item.chains;
    if (!item.region.isEmpty())
        c.region = item.region;
    // Milliseconds since the start of 1970 in UTC, converted to local time: 1500 is one and a half
    // seconds after it. Zero or less leaves the default.
    if (item.checkedAt >= 1)
        c.checkedAt = QDateTime::fromMSecsSinceEpoch(item.checkedAt).toLocalTime();
    // Copied as they are, with no test for zero, unlike the delay and the time.
    c.coreEpoch = item.coreEpoch;
    c.routeVersion = item.routeVersion;
    c.hits = item.hits;
    return c;
}

std::optional<QString> ServiceCheck::node() const
{
    // Taking the first entry needs a list that is not empty, hence the test; that first entry
    // counts as the node.
    if (chains.isEmpty())
        return std::nullopt;
    return chains.first();
}

QString ServiceCheck::toString() const
{
    return QStringLiteral("ServiceCheck(") + kServiceProbeStatusIds.text(status) + QStringLiteral(", delay: ")
        + text::show(delay) + QStringLiteral(", node: ") + text::show(node()) + QStringLiteral(", region: ")
        + text::show(region) + QLatin1Char(')');
}

} // namespace kolven::models
