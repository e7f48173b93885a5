/*
 * Shows the DNS queries as a table or cards with search, facet filters, a detail page and a bar
 * action that clears the DNS cache. The provider's list passes through m_intake into m_list, which
 * also takes the search text; rebuildBody then applies m_filters to what m_list gives and hands
 * the result to the switcher and the frame. Both m_list and m_filters report changes by signals
 * that lead back to rebuildBody. Updates from the provider are throttled, so a stream of queries
 * does not refresh the view one by one.
 */
#include "views/records/dns_queries_view.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "providers/core_failure_log.h"
#include "providers/runtime_state.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"
#include "util/format.h"
#include "views/records/record_detail.h"
#include "views/records/record_glyphs.h"
#include "views/records/record_menu.h"
#include "views/records/record_search_bar.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/null_status_switcher.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::records {

// The order matters: the filters exist before the widgets whose callbacks use them, and the
// signals are connected before the first takeLatest. The closing rebuildBody sets the first state
// even if no signal came.
DnsQueriesView::DnsQueriesView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    // A record screen takes all the height it is given, also as the one page of a side sheet.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const auto t = l10n::currentAppLocalizations();
    m_filters = std::make_unique<RecordFilterController<DnsQueryRef>>(dnsQueryRefFacets());

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    // The bar of the page frame lies over the top of its body.
    column->setContentsMargins(0, 0, 0, 0);
    ui::padBelowBar(body, column, 0);
    column->setSpacing(8);
    RecordFilterScope::install(body, [this](const RecordFilter& f) { m_filters->add(f); });
    m_searchBar = new RecordSearchBar([this](const QString& text) { m_list.search(text); },
                                      [this](bool options) {
                                          return recordMenuItems(*m_filters, options, l10n::currentAppLocalizations());
                                      });
    m_searchBar->followKeywords([this](bool options) { return options ? m_filters->optionKeywords() : m_filters->filterKeywords(); });
    column->addWidget(m_searchBar);

    RecordRowsLook<DnsQueryRef> look;
    // The key is the address of the shared record, in hex. Two queries with equal content
    // therefore stay two rows, and a record keeps its key for as long as the same object is passed
    // on.
    look.keyOf = [](const DnsQueryRef& q) {
        return QString::number(reinterpret_cast<quintptr>(q.get()), 16);
    };
    look.cardOf = [this](const DnsQueryRef& q) { return cardOf(q); };
    look.onOpen = [this](const DnsQueryRef& q) { showDetail(q); };
    m_frame = new RecordTableFrame<DnsQueryRef>(
        &m_container, QStringLiteral("dns"), true, [this](double w) { return dnsQueryColumns(this, w); }, std::move(look));
    m_frame->setScrollLabel([](const DnsQueryRef& q) { return q->time; });
    // Tells the frame whether the list follows its end, and how to leave and resume that. Resuming
    // takes the provider's list as it is now instead of waiting for the next throttled update,
    // then offers it to the filters just as applyList does.
    m_frame->setFollowing([this] { return m_list.value().autoScrollToEnd; }, [this] { m_list.setAutoScrollToEnd(); },
                          [this] {
                              m_list.resumeAutoScrollToEnd(
                                  m_intake.take(m_container.read(providers::dnsQueriesProvider)));
                              m_filters->offer(*m_list.value().dnsQueries);
                          });
    m_switcher = new vantor_ui::NullStatusSwitcher(
        {}, [] { return new QWidget(); },
        [this]() -> QWidget* {
            const auto tt = l10n::currentAppLocalizations();
            // The same test as in rebuildBody. A search of spaces alone does not count: with "  "
            // an empty list reads as no queries yet, with "abc" as no results.
            const bool filtered = m_filters->isFiltering() || !m_list.value().query.trimmed().isEmpty();
            if (filtered)
                return new vantor_ui::NullStatus(vantor_ui::searchIllustration(), tt.noSearchResults());
            return new vantor_ui::NullStatus(dnsIllustration(), tt.noDnsQueriesYet());
        },
        m_frame, false);
    column->addWidget(m_switcher, 1);

    auto* scaffold = new ui::Scaffold(
        t.dnsQueries(), body,
        {ui::IconButtonData{.glyph = &recordBroomGlyph(), .onPressed = [this] { clearDnsCache(); }, .tooltip = t.clearDnsCache()}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    connect(&m_list, &DnsQueryListController::changed, this, [this] { rebuildBody(); });
    // A changed filter alters both the keywords and the rows. Changed options, below, alter only
    // what can be picked, so there the rows are left alone.
    connect(m_filters.get(), &RecordFilterSignals::stateChanged, this, [this] {
        m_searchBar->refreshKeywords();
        rebuildBody();
    });
    connect(m_filters.get(), &RecordFilterSignals::optionsChanged, this, [this] { m_searchBar->refreshKeywords(); });

    takeLatest();
    QPointer<DnsQueriesView> guard(this);
    m_container.listen(this, providers::dnsQueriesProvider, [guard](const auto&) {
        if (!guard)
            return;
        // The guard is tested again inside, because the throttled call may run after the view is
        // gone. The list is not captured: takeLatest reads the provider when it runs, so updates
        // skipped in between are not lost.
        util::Throttler::instance().call(guard->m_throttleTag, std::function<void()>([guard] {
                                             if (guard)
                                                 guard->takeLatest();
                                         }),
                                         std::chrono::milliseconds(300));
    });
    rebuildBody();
}

DnsQueriesView::~DnsQueriesView() = default;

void DnsQueriesView::takeLatest()
{
    applyList(m_intake.take(m_container.read(providers::dnsQueriesProvider)));
}

// The filters are offered the list as the controller holds it, not the argument. That is why
// setDnsQueries goes first: in the other order they would get the previous list.
void DnsQueriesView::applyList(const DnsQueryRefList& list)
{
    m_list.setDnsQueries(list);
    m_filters->offer(*m_list.value().dnsQueries);
}

// The empty state and the rows come from the same filtered list, so they cannot disagree. If
// m_list gives 50 queries and a type filter matches none, isEmpty and isFiltered are both true and
// the page says that the search found nothing.
void DnsQueriesView::rebuildBody()
{
    const auto shown = m_filters->apply(m_list.list());
    m_switcher->setState({.loading = false, .isEmpty = shown->empty(),
                          .isFiltered = m_filters->isFiltering() || !m_list.value().query.trimmed().isEmpty()});
    m_frame->setRecords(shown);
}

// The type and result chips carry the filter they stand for; the time, the summary and the
// upstream carry none. Empty parts add no line, so a query without summary, result filters and
// upstream shows just its header, delay and domain.
RecordCard DnsQueriesView::cardOf(const DnsQueryRef& ref) const
{
    const models::DnsQuery& q = *ref;
    RecordCard card;
    card.header = {CellPart{util::showFull(q.time), CellRole::normal, std::nullopt},
                   CellPart{q.type, CellRole::chip, RecordFilter{models::RecordFacetKind::type, q.type}}};
    card.trailing = l10n::millisText(q.delay);
    card.lines.push_back({CardLineStyle::title, cellText(q.domain)});
    const QString summary = q.summary();
    if (!summary.isEmpty())
        card.lines.push_back({CardLineStyle::caption, {CellPart{summary, q.isFailed() ? CellRole::error : CellRole::normal, std::nullopt}}});
    RecordCell tags;
    // Only the rcode facet is drawn as an error chip; results of other kinds get the plain one.
    for (const auto& f : q.resultFilters())
        tags.push_back({f.value, f.kind == models::RecordFacetKind::rcode ? CellRole::errorChip : CellRole::chip, f});
    if (!q.upstream.isEmpty())
        tags.push_back({q.upstream, CellRole::normal, std::nullopt});
    if (!tags.empty())
        card.lines.push_back({CardLineStyle::caption, tags});
    return card;
}

// The view can be destroyed while the core works. So the container is read before the suspension,
// and after it only the guard and locals of the coroutine are used. A failure is logged in any
// case, but a banner appears only if the view still exists and is visible.
QCoro::Task<void> DnsQueriesView::clearDnsCache()
{
    QPointer<DnsQueriesView> guard(this);
    const auto t = l10n::currentAppLocalizations();
    try {
        auto core = m_container.read(providers::coreHandlerProvider);
        co_await core->clearDnsCache();
        if (guard && guard->isVisible())
            ui::Dialogs::instance().showBanner(t.dnsCacheCleared(), vantor_ui::BannerLevel::success);
    } catch (...) {
        const auto e = std::current_exception();
        providers::logCoreFailure(QStringLiteral("clearDnsCache error: "), e);
        if (guard && guard->isVisible())
            ui::Dialogs::instance().showBanner(t.clearDnsCacheFailed(), vantor_ui::BannerLevel::error);
    }
}

// The page is built from the record that was opened and has no tie to m_list, so later updates or
// filters leave it as it is.
void DnsQueriesView::showDetail(const DnsQueryRef& query)
{
    const auto t = l10n::currentAppLocalizations();
    pushRecordPage(this, recordPage(t.dnsQueryDetails(), new RecordDetailList(dnsQueryDetailSections(t, *query))));
}

} // namespace kolven::views::records
