#include "models/probe_records.h"

#include "models/record_text.h"

namespace kolven::models {



ServiceProbeStatus serviceProbeStatusById(const QString& id)
{
    return kServiceProbeStatusIds.find(id).value_or(ServiceProbeStatus::failed);
}

Json ServiceCheckParams::toJson() const
{
    Json o = Json::object();
    o["proxy-name"] = json::str(proxyName);
    o["names"] = json::strList(names);
    o["timeout"] = timeout;
    return o;
}

QString ServiceCheckParams::toString() const
{
    return text::Record("ServiceCheckParams")
        .add("proxyName", proxyName)
        .add("names", names)
        .add("timeout", timeout)
        .str();
}

ServiceCheckItem ServiceCheckItem::fromJson(const Json& o)
{
    json::requireObject(o, "serviceCheckItem");
    ServiceCheckItem i;
    i.name = json::text(o, "name");
    i.status = json::text(o, "status");
    i.region = json::text(o, "region");
    i.delay = json::integer(o, "delay");
    i.chains = json::textList(o, "chains");
    i.checkedAt = json::integer(o, "checked-at");
    i.coreEpoch = json::integer(o, "core-epoch");
    i.routeVersion = json::integer(o, "route-version");
    i.hits = routeHitsOf(o, "hits");
    return i;
}

Json ServiceCheckItem::toJson() const
{
    Json o = Json::object();
    o["name"] = json::str(name);
    o["status"] = json::str(status);
    o["region"] = json::str(region);
    o["delay"] = delay;
    o["chains"] = json::strList(chains);
    o["checked-at"] = checkedAt;
    o["core-epoch"] = coreEpoch;
    o["route-version"] = routeVersion;
    o["hits"] = routeHitsJson(hits);
    return o;
}

QString ServiceCheckItem::toString() const
{
    return text::Record("ServiceCheckItem")
        .add("name", name)
        .add("status", status)
        .add("region", region)
        .add("delay", delay)
        .add("chains", chains)
        .add("checkedAt", checkedAt)
        .add("coreEpoch", coreEpoch)
        .add("routeVersion", routeVersion)
        .add("hits", hits)
        .str();
}

Json OutboundIpParams::toJson() const
{
    Json o = Json::object();
    o["proxy-name"] = json::str(proxyName);
    o["urls"] = json::strList(urls);
    o["timeout"] = timeout;
    return o;
}

QString OutboundIpParams::toString() const
{
    return text::Record("OutboundIpParams").add("proxyName", proxyName).add("urls", urls).add("timeout", timeout).str();
}

OutboundIpResult OutboundIpResult::fromJson(const Json& o)
{
    json::requireObject(o, "outboundIpResult");
    OutboundIpResult r;
    r.url = json::text(o, "url");
    r.body = json::text(o, "body");
    r.delay = json::integer(o, "delay");
    r.chains = json::textList(o, "chains");
    r.error = json::optText(o, "error");
    r.coreEpoch = json::integer(o, "core-epoch");
    r.routeVersion = json::integer(o, "route-version");
    r.hits = routeHitsOf(o, "hits");
    r.nodeHits = routeHitsOf(o, "node-hits");
    return r;
}

Json OutboundIpResult::toJson() const
{
    Json o = Json::object();
    o["url"] = json::str(url);
    o["body"] = json::str(body);
    o["delay"] = delay;
    o["chains"] = json::strList(chains);
    o["error"] = json::optStr(error);
    o["core-epoch"] = coreEpoch;
    o["route-version"] = routeVersion;
    o["hits"] = routeHitsJson(hits);
    o["node-hits"] = routeHitsJson(nodeHits);
    return o;
}

QString OutboundIpResult::toString() const
{
    return text::Record("OutboundIpResult")
        .add("url", url)
        .add("body", body)
        .add("delay", delay)
        .add("chains", chains)
        .add("error", error)
        .add("coreEpoch", coreEpoch)
        .add("routeVersion", routeVersion)
        .add("hits", hits)
        .add("nodeHits", nodeHits)
        .str();
}

ServiceCheck ServiceCheck::of(const ServiceCheckItem& item)
{
    ServiceCheck c;
    c.status = serviceProbeStatusById(item.status);
    if (item.delay >= 1)
        c.delay = item.delay;
    c.chains = item.chains;
    if (!item.region.isEmpty())
        c.region = item.region;
    if (item.checkedAt >= 1)
        c.checkedAt = QDateTime::fromMSecsSinceEpoch(item.checkedAt).toLocalTime();
    c.coreEpoch = item.coreEpoch;
    c.routeVersion = item.routeVersion;
    c.hits = item.hits;
    return c;
}

std::optional<QString> ServiceCheck::node() const
{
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
