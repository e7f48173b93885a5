/*
 * Decodes the core's connection records and prepares them for searching, filtering and grouping.
 * trackerInfosOf turns a connection answer into records, while TrackerInfosState pairs a shared
 * list with a query that list() applies. For that, the search fields of each record are joined
 * into one text and held in a cache that the states share. The facets and groupers are fixed
 * tables of small functions that pick the value of a record to filter or group by.
 */
#include "models/tracker_info.h"

#include "util/search_query.h"
#include "models/record_fields.h"
#include "models/shared_list.h"
#include "models/search_cache.h"

namespace kolven::models {

namespace {

using fieldtable::Need;

const fieldtable::LazyRecordFields<Metadata> kMetadataFields {[] {
    return fieldtable::RecordFields<Metadata> {"Metadata", "metadata", {
        {"uid", &Metadata::uid},
        {"network", &Metadata::network},
        {"sourceIP", &Metadata::sourceIP},
        {"sourcePort", &Metadata::sourcePort},
        {"destinationIP", &Metadata::destinationIP},
        {"destinationPort", &Metadata::destinationPort},
        {"host", &Metadata::host},
        {"dnsMode", &Metadata::dnsMode, kDnsModeTexts, "DnsMode", Need::lenient, &kDnsModeNames},
        {"process", &Metadata::process},
        {"processPath", &Metadata::processPath},
        {"remoteDestination", &Metadata::remoteDestination},
        {"sourceGeoIP", &Metadata::sourceGeoIP},
        {"destinationGeoIP", &Metadata::destinationGeoIP},
        {"destinationIPASN", &Metadata::destinationIPASN},
        {"sourceIPASN", &Metadata::sourceIPASN},
        {"specialRules", &Metadata::specialRules},
        {"specialProxy", &Metadata::specialProxy},
        {"mitm", &Metadata::mitm},
        {"mitmRefused", &Metadata::mitmRefused},
    }};
}};

// Traffic counters and speeds are not marked as required: the counters start at 0 and the speeds
// are optional members. The fields that identify and describe the connection are required.
const fieldtable::LazyRecordFields<TrackerInfo> kTrackerInfoFields {[] {
    return fieldtable::RecordFields<TrackerInfo> {"TrackerInfo", "connection", {
        {"id", &TrackerInfo::id, Need::required},
        {"upload", &TrackerInfo::upload},
        {"download", &TrackerInfo::download},
        {"start", &TrackerInfo::start, Need::required},
        {"metadata", &TrackerInfo::metadata, Need::required},
        {"chains", &TrackerInfo::chains, Need::required},
        {"rule", &TrackerInfo::rule, Need::required},
        {"rulePayload", &TrackerInfo::rulePayload, Need::required},
        {"downloadSpeed", &TrackerInfo::downloadSpeed},
        {"uploadSpeed", &TrackerInfo::uploadSpeed},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(Metadata, kMetadataFields)

KOLVEN_RECORD_BY_FIELDS(TrackerInfo, kTrackerInfoFields)

QString TrackerInfo::title() const { return metadata.host.isEmpty() ? metadata.destinationIP : metadata.host; }

QString TrackerInfo::ruleText() const
{
    // Also serves as a grouping key, so two payloads of one rule form two groups, whereas the rule
    // facet below looks at the rule name alone.
    return rulePayload.isEmpty() ? rule : rule + QLatin1Char('(') + rulePayload + QLatin1Char(')');
}

QString TrackerInfo::progressText() const
{
    QString t = metadata.process;
    // 0 is the member's initial value and counts as no uid. Process "curl" with uid 1000 gives
    // "curl(1000)"; an empty process with the same uid gives "(1000)".
    if (metadata.uid != 0)
        t += QLatin1Char('(') + QString::number(metadata.uid) + QLatin1Char(')');
    return t.trimmed();
}

QStringList TrackerInfo::searchFields() const
{
    // Decides what a search can find. The source's geo and ASN data, the DNS mode and the
    // connection id are left out, so a query does not match on them.
    const Metadata& m = metadata;
    QStringList f {m.network, m.host, m.destinationIP, m.destinationPort, m.sourceIP, m.sourcePort, m.process,
        m.processPath, m.remoteDestination, m.destinationIPASN};
    f << m.destinationGeoIP;
    f << m.specialProxy << m.specialRules << rule << rulePayload;
    // Appends the entries one by one, so each proxy of the chain is a field of its own.
    f << chains;
    return f;
}

std::vector<TrackerInfo> trackerInfosOf(const Json& value)
{
    std::vector<TrackerInfo> out;
    const Json& connections = json::at(value, "connections");
    // Covers a missing list as well as one of another type.
    if (!connections.is_array())
        return out;
    // An upper bound, since elements that are not objects are skipped below.
    out.reserve(connections.size());
    // Nothing is caught here: an exception from fromJson ends the whole read instead of dropping
    // one record.
    for (const auto& e : connections)
        if (e.is_object())
            out.push_back(TrackerInfo::fromJson(e));
    return out;
}

namespace {

QString searchTextOf(const QStringList& fields)
{
    // textOf works on optional texts, so the plain fields are wrapped first; none of them is empty
    // in the optional sense.
    std::vector<std::optional<QString>> values(fields.begin(), fields.end());
    return util::SearchQuery::textOf(values);
}

SearchTextCache<TrackerInfo>& trackerInfoSearchTexts()
{
    // A single instance for all states, created by the first search that needs it.
    static SearchTextCache<TrackerInfo> cache;
    return cache;
}

} // namespace

// Asks the parsed query rather than the raw text, the same test list() makes. When this is false,
// list() hands back the stored pointer.
bool TrackerInfosState::isSearching() const { return util::SearchQuery(query).isNotEmpty(); }

TrackerInfoList TrackerInfosState::list() const
{
    const util::SearchQuery q(query);
    // Returns the same pointer without copying a record. A null list comes back as null, also
    // during a search, so callers have to expect it.
    if (!q.isNotEmpty() || !trackerInfos)
        return trackerInfos;
    // The texts run parallel to the records: text i belongs to record i, which the loop below
    // relies on.
    auto texts = trackerInfoSearchTexts().textsOf(trackerInfos,
        [](const TrackerInfo& t) { return searchTextOf(t.searchFields()); });
    // Matching records are copied into a new list on each call, so the result has a different
    // address every time, even for an unchanged query.
    auto out = std::make_shared<std::vector<TrackerInfo>>();
    for (std::size_t i = 0; i < trackerInfos->size(); ++i)
        if (q.matchesText((*texts)[i]))
            out->push_back((*trackerInfos)[i]);
    return out;
}

QString TrackerInfosState::toString() const
{
    return text::Record("TrackerInfosState")
        .add("trackerInfos", trackerInfos)
        .add("query", query)
        .add("autoScrollToEnd", autoScrollToEnd)
        .str();
}

bool operator==(const TrackerInfosState& a, const TrackerInfosState& b)
{
    // The cheap members come first, so the lists are compared only when query and scroll flag
    // agree.
    return a.query == b.query && a.autoScrollToEnd == b.autoScrollToEnd
        && sameShared(a.trackerInfos, b.trackerInfos);
}

const std::vector<RecordFacet<TrackerInfo>>& trackerInfoFacets()
{
    // Each function returns a list because a record may have several values or none: the proxy
    // facet yields the whole chain, and the MITM facet yields nothing for a connection without it.
    // The network facet keeps "tcp" as the value and turns it into "TCP" through its last
    // function.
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
    // Unlike a facet, a grouper gives exactly one key per record. Grouping by host uses title(),
    // so connections without a host gather under their destination IP. The exit is the first chain
    // entry; the check is needed because first() must not be called on an empty list.
    static const std::vector<RecordGrouper<TrackerInfo>> kGroupers {
        {RecordGrouping::app, [](const TrackerInfo& t) { return t.metadata.process; }},
        {RecordGrouping::host, [](const TrackerInfo& t) { return t.title(); }},
        {RecordGrouping::rule, [](const TrackerInfo& t) { return t.ruleText(); }},
        {RecordGrouping::exit, [](const TrackerInfo& t) { return t.chains.isEmpty() ? QString() : t.chains.first(); }},
    };
    return kGroupers;
}

} // namespace kolven::models
