#pragma once

#include "views/records/dns_query_records.h"
#include "views/records/record_table_frame.h"
#include "vantor_ui/theme/kit_widget.h"

#include <memory>

namespace kolven::reactive {
class ProviderContainer;
}
namespace vantor_ui {
class NullStatusSwitcher;
}

namespace kolven::views::records {

class RecordSearchBar;

// The DNS queries the core reports: a live list with the newest at the top that follows new
// queries while the reader stays there, searchable, narrowed by clicked values, sortable and
// resizable as a table on wide windows, each query opening its details. UI thread only.
class DnsQueriesView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static inline const QString kThrottleTag = QStringLiteral("FunctionTag.dnsQueries");

    explicit DnsQueriesView(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~DnsQueriesView() override;

    [[nodiscard]] DnsQueryListController& listController() { return m_list; }
    [[nodiscard]] RecordFilterController<DnsQueryRef>& filters() { return *m_filters; }
    [[nodiscard]] RecordTableFrame<DnsQueryRef>* frame() const { return m_frame; }
    [[nodiscard]] RecordSearchBar* searchBar() const { return m_searchBar; }

    // Takes the provider's current list in (what the throttled update does).
    void takeLatest();
    // Asks the core to drop its DNS cache and reports the outcome in a banner.
    QCoro::Task<void> clearDnsCache();
    // Opens the details of one query as a page.
    void showDetail(const DnsQueryRef& query);

private:
    void applyList(const DnsQueryRefList& list);
    void rebuildBody();
    [[nodiscard]] RecordCard cardOf(const DnsQueryRef& q) const;

    reactive::ProviderContainer& m_container;
    DnsQueryIntake m_intake;
    DnsQueryListController m_list;
    std::unique_ptr<RecordFilterController<DnsQueryRef>> m_filters;
    RecordTableFrame<DnsQueryRef>* m_frame = nullptr;
    RecordSearchBar* m_searchBar = nullptr;
    vantor_ui::NullStatusSwitcher* m_switcher = nullptr;
    // Each view throttles under a tag of its own: two views of one feed (a page and the
    // dashboard's) would otherwise drop each other's refreshes.
    const QString m_throttleTag = kThrottleTag + u'.' + QString::number(recordViewSerial());
};

} // namespace kolven::views::records
