#include "views/records/dns_query_records.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "util/format.h"
#include "views/records/record_painter.h"
#include "util/search_query.h"

#include <QWidget>

namespace kolven::views::records {

using models::DnsQuery;

DnsQueryRefList DnsQueryIntake::take(const util::FixedList<DnsQuery>& ring)
{
    const auto snapshot = ring.list();
    if (snapshot == m_lastSnapshot && m_last)
        return m_last;
    // The serial of the ring's first item; a ring that went back (cleared, replaced) starts over.
    const qint64 first = qint64(ring.version()) - qint64(ring.size());
    const qint64 ownEnd = m_firstSerial + qint64(m_refs.size());
    if (first < m_firstSerial || first > ownEnd || qint64(ring.version()) < ownEnd) {
        m_refs.clear();
        m_firstSerial = first;
    }
    // Drop what fell off the head, add what arrived at the end.
    const qint64 dropped = first - m_firstSerial;
    if (dropped > 0)
        m_refs.erase(m_refs.begin(), m_refs.begin() + std::min<qint64>(dropped, qint64(m_refs.size())));
    m_firstSerial = first;
    for (std::size_t i = m_refs.size(); i < snapshot->size(); ++i)
        m_refs.push_back(std::make_shared<const DnsQuery>((*snapshot)[i]));
    if (m_refs.size() > snapshot->size())
        m_refs.resize(snapshot->size());
    m_lastSnapshot = snapshot;
    m_last = std::make_shared<const std::vector<DnsQueryRef>>(m_refs);
    return m_last;
}

std::vector<RecordFacet<DnsQueryRef>> dnsQueryRefFacets()
{
    std::vector<RecordFacet<DnsQueryRef>> out;
    for (const auto& f : models::dnsQueryFacets()) {
        RecordFacet<DnsQueryRef> r;
        r.kind = f.kind;
        r.offersOptions = f.offersOptions;
        r.fixedOptions = f.fixedOptions;
        r.labelOf = f.labelOf;
        r.valuesOf = [values = f.valuesOf](const DnsQueryRef& q) { return values(*q); };
        out.push_back(std::move(r));
    }
    return out;
}

void DnsQueryListController::publish(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit changed();
}

void DnsQueryListController::setDnsQueries(const DnsQueryRefList& list)
{
    State next = m_state;
    if (m_state.autoScrollToEnd) {
        next.dnsQueries = list;
    } else {
        auto merged = util::retainTrimmedHead(*m_state.dnsQueries, *list, kRetainLimit);
        next.dnsQueries = merged.size() == list->size()
                              ? list
                              : std::make_shared<const std::vector<DnsQueryRef>>(std::move(merged));
    }
    publish(std::move(next));
}

void DnsQueryListController::search(const QString& text)
{
    State next = m_state;
    next.query = text;
    publish(std::move(next));
}

void DnsQueryListController::setAutoScrollToEnd()
{
    State next = m_state;
    next.autoScrollToEnd = false;
    publish(std::move(next));
}

void DnsQueryListController::resumeAutoScrollToEnd(const DnsQueryRefList& list)
{
    State next = m_state;
    next.dnsQueries = list;
    next.autoScrollToEnd = true;
    publish(std::move(next));
}

DnsQueryRefList DnsQueryListController::list() const
{
    const util::SearchQuery q(m_state.query);
    if (!q.isNotEmpty())
        return m_state.dnsQueries;
    if (m_listCache && m_listFor.dnsQueries == m_state.dnsQueries && m_listFor.query == m_state.query)
        return m_listCache;
    auto out = std::make_shared<std::vector<DnsQueryRef>>();
    for (const auto& d : *m_state.dnsQueries) {
        const QStringList fields = d->searchFields();
        if (q.matches(std::vector<std::optional<QString>>(fields.begin(), fields.end())))
            out->push_back(d);
    }
    m_listFor = m_state;
    m_listCache = std::move(out);
    return m_listCache;
}

RecordCell dnsResultCell(const DnsQuery& q)
{
    RecordCell cell;
    for (const auto& f : q.resultFilters()) {
        if (f.kind == models::RecordFacetKind::initiator)
            continue;
        cell.push_back({f.value, f.kind == models::RecordFacetKind::rcode ? CellRole::errorChip : CellRole::chip, f});
    }
    const QString summary = q.summary();
    if (!summary.isEmpty())
        cell.push_back({summary, q.isFailed() ? CellRole::error : CellRole::secondary, std::nullopt});
    return cell;
}

namespace {
using DnsColumn = RecordColumn<DnsQueryRef>;

QString initiatorLabelOf(const DnsQuery& q)
{
    return q.initiator ? models::dnsQueryInitiatorLabel(*q.initiator) : QString();
}
} // namespace

std::vector<RecordColumn<DnsQueryRef>> dnsQueryColumns(QWidget* context, double width)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    std::vector<DnsColumn> cols;
    {
        DnsColumn c;
        c.column = {.id = QStringLiteral("time"), .title = t.time(), .width = recordTimeColumnWidth(context)};
        c.descendingFirst = true;
        c.cell = [](const DnsQueryRef& q) { return cellText(util::showTime(q->time).trimmed(), true); };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(q->time.toMSecsSinceEpoch()); };
        cols.push_back(std::move(c));
    }
    {
        DnsColumn c;
        c.column = {.id = QStringLiteral("domain"), .title = t.domain(), .weight = 1.3};
        c.cell = [](const DnsQueryRef& q) { return cellText(q->domain); };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(q->domain.toLower()); };
        cols.push_back(std::move(c));
    }
    {
        DnsColumn c;
        c.column = {.id = QStringLiteral("type"), .title = t.ipType(), .width = 72.0};
        c.cell = [](const DnsQueryRef& q) {
            return RecordCell{CellPart{q->type, CellRole::chip, RecordFilter{models::RecordFacetKind::type, q->type}}};
        };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(q->type); };
        cols.push_back(std::move(c));
    }
    {
        DnsColumn c;
        c.column = {.id = QStringLiteral("initiator"), .title = t.initiatorShort(), .width = 72.0};
        c.cell = [](const DnsQueryRef& q) {
            const QString label = initiatorLabelOf(*q);
            if (label.isEmpty())
                return RecordCell{};
            return RecordCell{CellPart{label, CellRole::chip, RecordFilter{models::RecordFacetKind::initiator, label}}};
        };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(initiatorLabelOf(*q)); };
        cols.push_back(std::move(c));
    }
    {
        DnsColumn c;
        c.column = {.id = QStringLiteral("result"), .title = t.result(), .weight = 1.0};
        c.cell = [](const DnsQueryRef& q) { return dnsResultCell(*q); };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(q->summary().toLower()); };
        cols.push_back(std::move(c));
    }
    if (width >= 1000) {
        DnsColumn c;
        c.column = {.id = QStringLiteral("upstream"), .title = t.source(), .weight = 0.8};
        c.cell = [](const DnsQueryRef& q) { return cellText(q->upstream, true); };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(q->upstream.toLower()); };
        cols.push_back(std::move(c));
    }
    {
        DnsColumn c;
        c.column = {.id = QStringLiteral("elapsed"), .title = t.elapsed(), .width = 76.0, .alignEnd = true};
        c.descendingFirst = true;
        c.cell = [](const DnsQueryRef& q) { return cellText(l10n::millisText(q->delay), true); };
        c.sortKey = [](const DnsQueryRef& q) { return SortKey(q->delay); };
        cols.push_back(std::move(c));
    }
    return cols;
}

} // namespace kolven::views::records
