#include "models/tracker_info.h"

#include "util/search_query.h"
#include "models/record_text.h"
#include "models/search_cache.h"

namespace kolven::models {

Metadata Metadata::fromJson(const Json& o)
{
    json::requireObject(o, "metadata");
    Metadata m;
    m.uid = json::integer(o, "uid");
    m.network = json::text(o, "network");
    m.sourceIP = json::text(o, "sourceIP");
    m.sourcePort = json::text(o, "sourcePort");
    m.destinationIP = json::text(o, "destinationIP");
    m.destinationPort = json::text(o, "destinationPort");
    m.host = json::text(o, "host");
    m.dnsMode = json::lenientEnumField(o, "dnsMode", kDnsModeTexts);
    m.process = json::text(o, "process");
    m.processPath = json::text(o, "processPath");
    m.remoteDestination = json::text(o, "remoteDestination");
    m.sourceGeoIP = json::textList(o, "sourceGeoIP");
    m.destinationGeoIP = json::textList(o, "destinationGeoIP");
    m.destinationIPASN = json::text(o, "destinationIPASN");
    m.sourceIPASN = json::text(o, "sourceIPASN");
    m.specialRules = json::text(o, "specialRules");
    m.specialProxy = json::text(o, "specialProxy");
    m.mitm = json::boolean(o, "mitm");
    m.mitmRefused = json::boolean(o, "mitmRefused");
    return m;
}

Json Metadata::toJson() const
{
    Json o = Json::object();
    o["uid"] = uid;
    o["network"] = json::str(network);
    o["sourceIP"] = json::str(sourceIP);
    o["sourcePort"] = json::str(sourcePort);
    o["destinationIP"] = json::str(destinationIP);
    o["destinationPort"] = json::str(destinationPort);
    o["host"] = json::str(host);
    o["dnsMode"] = dnsMode ? Json(kDnsModeTexts.name(*dnsMode)) : Json(nullptr);
    o["process"] = json::str(process);
    o["processPath"] = json::str(processPath);
    o["remoteDestination"] = json::str(remoteDestination);
    o["sourceGeoIP"] = json::strList(sourceGeoIP);
    o["destinationGeoIP"] = json::strList(destinationGeoIP);
    o["destinationIPASN"] = json::str(destinationIPASN);
    o["sourceIPASN"] = json::str(sourceIPASN);
    o["specialRules"] = json::str(specialRules);
    o["specialProxy"] = json::str(specialProxy);
    o["mitm"] = mitm;
    o["mitmRefused"] = mitmRefused;
    return o;
}

QString Metadata::toString() const
{
    return text::Record("Metadata")
        .add("uid", uid)
        .add("network", network)
        .add("sourceIP", sourceIP)
        .add("sourcePort", sourcePort)
        .add("destinationIP", destinationIP)
        .add("destinationPort", destinationPort)
        .add("host", host)
        .add("dnsMode", dnsMode ? enumText("DnsMode", kDnsModeNames, *dnsMode) : QStringLiteral("null"))
        .add("process", process)
        .add("processPath", processPath)
        .add("remoteDestination", remoteDestination)
        .add("sourceGeoIP", sourceGeoIP)
        .add("destinationGeoIP", destinationGeoIP)
        .add("destinationIPASN", destinationIPASN)
        .add("sourceIPASN", sourceIPASN)
        .add("specialRules", specialRules)
        .add("specialProxy", specialProxy)
        .add("mitm", mitm)
        .add("mitmRefused", mitmRefused)
        .str();
}

TrackerInfo TrackerInfo::fromJson(const Json& o)
{
    json::requireObject(o, "connection");
    TrackerInfo t;
    t.id = json::requiredText(o, "id");
    t.upload = json::integer(o, "upload");
    t.download = json::integer(o, "download");
    t.start = json::requiredDateTime(o, "start");
    t.metadata = Metadata::fromJson(json::requiredObject(o, "metadata"));
    t.chains = json::requiredTextList(o, "chains");
    t.rule = json::requiredText(o, "rule");
    t.rulePayload = json::requiredText(o, "rulePayload");
    t.downloadSpeed = json::optInteger(o, "downloadSpeed");
    t.uploadSpeed = json::optInteger(o, "uploadSpeed");
    return t;
}

Json TrackerInfo::toJson() const
{
    Json o = Json::object();
    o["id"] = json::str(id);
    o["upload"] = upload;
    o["download"] = download;
    o["start"] = json::dateTimeText(start);
    o["metadata"] = metadata.toJson();
    o["chains"] = json::strList(chains);
    o["rule"] = json::str(rule);
    o["rulePayload"] = json::str(rulePayload);
    o["downloadSpeed"] = json::opt(downloadSpeed);
    o["uploadSpeed"] = json::opt(uploadSpeed);
    return o;
}

QString TrackerInfo::toString() const
{
    return text::Record("TrackerInfo")
        .add("id", id)
        .add("upload", upload)
        .add("download", download)
        .add("start", start)
        .add("metadata", metadata)
        .add("chains", chains)
        .add("rule", rule)
        .add("rulePayload", rulePayload)
        .add("downloadSpeed", downloadSpeed)
        .add("uploadSpeed", uploadSpeed)
        .str();
}

QString TrackerInfo::title() const { return metadata.host.isEmpty() ? metadata.destinationIP : metadata.host; }

QString TrackerInfo::ruleText() const
{
    return rulePayload.isEmpty() ? rule : rule + QLatin1Char('(') + rulePayload + QLatin1Char(')');
}

QString TrackerInfo::progressText() const
{
    QString t = metadata.process;
    if (metadata.uid != 0)
        t += QLatin1Char('(') + QString::number(metadata.uid) + QLatin1Char(')');
    return t.trimmed();
}

QStringList TrackerInfo::searchFields() const
{
    const Metadata& m = metadata;
    QStringList f {m.network, m.host, m.destinationIP, m.destinationPort, m.sourceIP, m.sourcePort, m.process,
        m.processPath, m.remoteDestination, m.destinationIPASN};
    f << m.destinationGeoIP;
    f << m.specialProxy << m.specialRules << rule << rulePayload;
    f << chains;
    return f;
}

std::vector<TrackerInfo> trackerInfosOf(const Json& value)
{
    std::vector<TrackerInfo> out;
    const Json& connections = json::at(value, "connections");
    if (!connections.is_array())
        return out;
    out.reserve(connections.size());
    for (const auto& e : connections)
        if (e.is_object())
            out.push_back(TrackerInfo::fromJson(e));
    return out;
}

namespace {

QString searchTextOf(const QStringList& fields)
{
    std::vector<std::optional<QString>> values(fields.begin(), fields.end());
    return util::SearchQuery::textOf(values);
}

SearchTextCache<TrackerInfo>& trackerInfoSearchTexts()
{
    static SearchTextCache<TrackerInfo> cache;
    return cache;
}

} // namespace

bool TrackerInfosState::isSearching() const { return util::SearchQuery(query).isNotEmpty(); }

TrackerInfoList TrackerInfosState::list() const
{
    const util::SearchQuery q(query);
    if (!q.isNotEmpty() || !trackerInfos)
        return trackerInfos;
    auto texts = trackerInfoSearchTexts().textsOf(trackerInfos,
        [](const TrackerInfo& t) { return searchTextOf(t.searchFields()); });
    auto out = std::make_shared<std::vector<TrackerInfo>>();
    for (std::size_t i = 0; i < trackerInfos->size(); ++i)
        if (q.matchesText((*texts)[i]))
            out->push_back((*trackerInfos)[i]);
    return out;
}

QString TrackerInfosState::toString() const
{
    return text::Record("TrackerInfosState")
        .add("trackerInfos", trackerInfos ? *trackerInfos : std::vector<TrackerInfo> {})
        .add("query", query)
        .add("autoScrollToEnd", autoScrollToEnd)
        .str();
}

bool operator==(const TrackerInfosState& a, const TrackerInfosState& b)
{
    if (a.query != b.query || a.autoScrollToEnd != b.autoScrollToEnd)
        return false;
    if (a.trackerInfos == b.trackerInfos)
        return true;
    return a.trackerInfos && b.trackerInfos && *a.trackerInfos == *b.trackerInfos;
}

const std::vector<RecordFacet<TrackerInfo>>& trackerInfoFacets()
{
    static const std::vector<RecordFacet<TrackerInfo>> kFacets {
        {RecordFacetKind::network, [](const TrackerInfo& t) { return QStringList {t.metadata.network}; }, true,
            {QStringLiteral("tcp"), QStringLiteral("udp")},
            [](const QString& v) -> std::optional<QString> { return v.toUpper(); }},
        {RecordFacetKind::rule, [](const TrackerInfo& t) { return QStringList {t.rule}; }, true, {}, {}},
        {RecordFacetKind::mitm,
            [](const TrackerInfo& t) { return t.metadata.mitm ? QStringList {QStringLiteral("MITM")} : QStringList {}; },
            true, {}, {}},
        {RecordFacetKind::app, [](const TrackerInfo& t) { return QStringList {t.metadata.process}; }, false, {}, {}},
        {RecordFacetKind::proxy, [](const TrackerInfo& t) { return t.chains; }, false, {}, {}},
    };
    return kFacets;
}

const std::vector<RecordGrouper<TrackerInfo>>& trackerInfoGroupers()
{
    static const std::vector<RecordGrouper<TrackerInfo>> kGroupers {
        {RecordGrouping::app, [](const TrackerInfo& t) { return t.metadata.process; }},
        {RecordGrouping::host, [](const TrackerInfo& t) { return t.title(); }},
        {RecordGrouping::rule, [](const TrackerInfo& t) { return t.ruleText(); }},
        {RecordGrouping::exit, [](const TrackerInfo& t) { return t.chains.isEmpty() ? QString() : t.chains.first(); }},
    };
    return kGroupers;
}

} // namespace kolven::models
