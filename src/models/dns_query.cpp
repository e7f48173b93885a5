/*
 * Turns traffic samples and DNS queries into JSON, display text, search fields and filter facets.
 * resultFilters is the common source: tags, searchFields and the facets take their label texts
 * from it, so what a row shows is also what search and filters compare. The labels pass through
 * one process-wide lookup guarded by a mutex, with English as the fallback.
 */
#include "models/dns_query.h"

#include "util/format.h"
#include "util/search_query.h"
#include "models/record_fields.h"
#include "models/shared_list.h"

#include <array>
#include <cmath>
#include <mutex>

namespace kolven::models {

Traffic Traffic::fromJson(const Json& o)
{
    json::requireObject(o, "traffic");
    return {json::real(o, "up"), json::real(o, "down")};
}

Json Traffic::toJson() const
{
    Json o = Json::object();
    // The limit lies just under 2^53 (about 9.007e15), up to which a double holds whole numbers
    // exactly, and it keeps the cast within qint64. 1536.0 goes out as 1536 and 0.5 stays 0.5.
    // Infinity fails the limit and NaN fails the comparison with itself, so neither is cast.
    auto number = [](double v) {
        // Whole values go out as integers, as the core sends them.
        if (std::trunc(v) == v && std::abs(v) < 9.0e15)
            return Json(static_cast<qint64>(v));
        return Json(v);
    };
    o["up"] = number(up);
    o["down"] = number(down);
    return o;
}

QString Traffic::toString() const { return text::Record("Traffic").add("up", up).add("down", down).str(); }

QString Traffic::trayTitle() const
{
    return util::shortTraffic(up).show() + QStringLiteral("/s\n") + util::shortTraffic(down).show()
        + QStringLiteral("/s");
}

namespace {

std::mutex& lookupMutex()
{
    static std::mutex m;
    return m;
}

DnsLabelLookup& lookupSlot()
{
    static DnsLabelLookup lookup;
    return lookup;
}

QString label(const QString& key, const char* english)
{
    // The function is copied under the lock and called after its release, so a slow lookup does
    // not hold up other threads and one that calls setDnsLabelLookup does not deadlock.
    DnsLabelLookup lookup;
    {
        std::lock_guard lock(lookupMutex());
        lookup = lookupSlot();
    }
    if (lookup) {
        const QString t = lookup(key);
        // An empty translation counts as missing and falls through to the English text.
        if (!t.isEmpty())
            return t;
    }
    return QString::fromUtf8(english);
}

} // namespace

// An empty function brings the English labels back. A label call that has already copied the old
// lookup still finishes with it.
void setDnsLabelLookup(DnsLabelLookup lookup)
{
    std::lock_guard lock(lookupMutex());
    lookupSlot() = std::move(lookup);
}

QString dnsQueryInitiatorLabel(DnsQueryInitiator initiator)
{
    // The localisation key and English text of each initiator's label.
    static constexpr std::array<std::pair<const char*, const char*>, kDnsQueryInitiatorNames.size()> kLabels {{
        {"app", "App"}, {"rule", "Rule"}, {"direct", "Direct"}, {"proxies", "Proxies"}, {"other", "Other"},
    }};
    // The table is indexed by the member's value, so its rows follow the enumeration's order. Note
    // that proxy has the key "proxies". A value outside the enumeration gets an empty key and
    // empty English text.
    const auto [key, english] = runtime::enumEntry(kLabels, initiator, std::pair<const char*, const char*> {"", ""});
    return label(QString::fromLatin1(key), english);
}

QString dnsCacheLabel() { return label(QStringLiteral("cache"), "Cache"); }

namespace {

using fieldtable::Need;

const fieldtable::LazyRecordFields<DnsQuery> kDnsQueryFields {[] {
    return fieldtable::RecordFields<DnsQuery> {"DnsQuery", "dnsQuery", {
        {"domain", &DnsQuery::domain, Need::required},
        {"type", &DnsQuery::type, Need::required},
        {"initiator", &DnsQuery::initiator, kDnsQueryInitiatorNames, "DnsQueryInitiator", Need::lenient},
        {"upstream", &DnsQuery::upstream},
        {"cached", &DnsQuery::cached},
        {"answers", &DnsQuery::answers},
        {"rcode", &DnsQuery::rcode},
        {"error", &DnsQuery::error},
        {"delay", &DnsQuery::delay},
        {"time", &DnsQuery::time, Need::required},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(DnsQuery, kDnsQueryFields)

bool DnsQuery::hasFailureRcode() const { return !rcode.isEmpty() && rcode != QLatin1String("NOERROR"); }

// An error text is enough on its own, whatever the rcode; an empty rcode and NOERROR do not count
// as failures.
bool DnsQuery::isFailed() const { return !error.isEmpty() || hasFailureRcode(); }

QString DnsQuery::summary() const { return !error.isEmpty() ? error : answers.join(QStringLiteral(", ")); }

// The order is fixed: initiator, cache, rcode. With English labels, a cached query from a rule
// that ended in NXDOMAIN gives Rule, Cache, NXDOMAIN; a NOERROR adds nothing.
std::vector<RecordFilter> DnsQuery::resultFilters() const
{
    std::vector<RecordFilter> out;
    if (initiator)
        out.push_back({RecordFacetKind::initiator, dnsQueryInitiatorLabel(*initiator)});
    if (cached)
        out.push_back({RecordFacetKind::cache, dnsCacheLabel()});
    if (hasFailureRcode())
        out.push_back({RecordFacetKind::rcode, rcode});
    return out;
}

QStringList DnsQuery::tags() const
{
    QStringList t {type};
    for (const auto& f : resultFilters())
        t << f.value;
    return t;
}

// rcode is added besides the tags because those hold it only for failures; this way a search for
// NOERROR finds queries too. A failing rcode therefore appears twice.
QStringList DnsQuery::searchFields() const
{
    QStringList f {domain};
    f << tags() << rcode << upstream << error << answers;
    return f;
}

DnsQueryList DnsQueriesState::list() const
{
    const util::SearchQuery q(query);
    // With no query, or no list at all, the shared list itself is returned without copying, so the
    // result may be null. Otherwise the matches are copied into a new list in their old order.
    if (!q.isNotEmpty() || !dnsQueries)
        return dnsQueries;
    auto out = std::make_shared<std::vector<DnsQuery>>();
    for (const auto& d : *dnsQueries) {
        const QStringList fields = d.searchFields();
        if (q.matches(std::vector<std::optional<QString>>(fields.begin(), fields.end())))
            out->push_back(d);
    }
    return out;
}

QString DnsQueriesState::toString() const
{
    return text::Record("DnsQueriesState")
        .add("dnsQueries", dnsQueries)
        .add("query", query)
        .add("autoScrollToEnd", autoScrollToEnd)
        .str();
}

bool operator==(const DnsQueriesState& a, const DnsQueriesState& b)
{
    // The cheap comparisons come first, so the lists are looked at only when query and scroll flag
    // agree.
    return a.query == b.query && a.autoScrollToEnd == b.autoScrollToEnd
        && sameShared(a.dnsQueries, b.dnsQueries);
}

namespace {

// Yields one value or none for a query, since resultFilters adds a kind at most once.
QStringList filterValues(const DnsQuery& q, RecordFacetKind kind)
{
    QStringList out;
    for (const auto& f : q.resultFilters())
        if (f.kind == kind)
            out << f.value;
    return out;
}

} // namespace

const std::vector<RecordFacet<DnsQuery>>& dnsQueryFacets()
{
    // The list is built once, but the lambdas ask for the labels on each call, so a lookup
    // installed later still takes effect. type is read directly because resultFilters leaves it
    // out.
    static const std::vector<RecordFacet<DnsQuery>> kFacets {
        {RecordFacetKind::type, [](const DnsQuery& q) { return QStringList {q.type}; }, true, {}, {}},
        {RecordFacetKind::initiator, [](const DnsQuery& q) { return filterValues(q, RecordFacetKind::initiator); },
            true, {}, {}},
        {RecordFacetKind::cache, [](const DnsQuery& q) { return filterValues(q, RecordFacetKind::cache); }, true, {},
            {}},
        {RecordFacetKind::rcode, [](const DnsQuery& q) { return filterValues(q, RecordFacetKind::rcode); }, true, {},
            {}},
    };
    return kFacets;
}

} // namespace kolven::models
