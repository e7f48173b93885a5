#pragma once

#include "models/dns_query.h"
#include "views/records/record_table.h"
#include "util/fixed_list.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

class QWidget;

namespace kolven::views::records {

// One DNS query as the screen holds it: a shared record, so that rows are keyed by the record
// itself. Two queries with equal contents are still two rows.
using DnsQueryRef = std::shared_ptr<const models::DnsQuery>;
using DnsQueryRefList = std::shared_ptr<const std::vector<DnsQueryRef>>;

// Gives every query of the ring one shared record for as long as it stays in the ring. The ring
// only appends, so the version tells each item's place in the stream of all queries ever added.
class DnsQueryIntake final {
public:
    [[nodiscard]] DnsQueryRefList take(const util::FixedList<models::DnsQuery>& ring);

private:
    qint64 m_firstSerial = 0;
    std::vector<DnsQueryRef> m_refs;
    // Held, so that a new snapshot can never take the address of this one.
    std::shared_ptr<const std::vector<models::DnsQuery>> m_lastSnapshot;
    DnsQueryRefList m_last;
};

[[nodiscard]] std::vector<RecordFacet<DnsQueryRef>> dnsQueryRefFacets();

// The DNS screen's list state: follows the provider's list, or keeps the dropped head in view
// (up to twice the provider's 3000) while the user reads older queries. UI thread only.
class DnsQueryListController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kRetainLimit = 6000;
    struct State {
        DnsQueryRefList dnsQueries = std::make_shared<const std::vector<DnsQueryRef>>();
        QString query;
        bool autoScrollToEnd = true;
        bool operator==(const State&) const = default;
    };

    [[nodiscard]] const State& value() const { return m_state; }

    void setDnsQueries(const DnsQueryRefList& list);
    void search(const QString& text);
    void setAutoScrollToEnd();
    void resumeAutoScrollToEnd(const DnsQueryRefList& list);
    // All queries, or those of which every search term occurs in a search field.
    [[nodiscard]] DnsQueryRefList list() const;

signals:
    void changed();

private:
    void publish(State next);
    State m_state;
    mutable State m_listFor;
    mutable DnsQueryRefList m_listCache;
};

[[nodiscard]] std::vector<RecordColumn<DnsQueryRef>> dnsQueryColumns(QWidget* context, double width);
// The result cell: the keywords of the result except the initiator's, then the summary.
[[nodiscard]] RecordCell dnsResultCell(const models::DnsQuery& q);

} // namespace kolven::views::records
