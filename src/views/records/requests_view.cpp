/*
 * Runs one screen with two feeds, recent requests and live connections, which share the filters
 * and the search text but have their own controller, table and empty page. Recent records are
 * taken from a provider, throttled; live ones are polled each second, ranked in a worker and
 * brought back to the UI thread. Changes in controllers and filters lead to rebuildBody(), which
 * filters and groups the records of the feed in view and passes them to its table. A LiveRanking
 * object stands for one stay on the live feed, and a poll result is dropped if that object has
 * been replaced since the poll began.
 */
#include "views/records/requests_view.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "platform/runtime/wall_clock.h"
#include "providers/core_failure_log.h"
#include "providers/core_reads.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/active_polling.h"
#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"
#include "views/records/record_detail.h"
#include "views/records/record_glyphs.h"
#include "views/records/record_menu.h"
#include "views/records/record_search_bar.h"
#include "views/records/tracker_info_columns.h"
#include "views/records/tracker_info_views.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/null_status_switcher.h"

#include <QApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kolven::views::records {

using models::TrackerInfo;

std::vector<TrackerInfo> decodeConnectionList(const nlohmann::ordered_json& raw)
{
    // A bare array is wrapped into the object form, so [a, b] is read as {"connections": [a, b]}
    // and one decoder serves both shapes.
    if (raw.is_array())
        return models::trackerInfosOf(nlohmann::ordered_json{{"connections", raw}});
    return models::trackerInfosOf(raw);
}

std::unique_ptr<RecordFilterController<TrackerInfo>> trackerInfoFilterController(reactive::ProviderContainer& container)
{
    // The save callback keeps this pointer, so the container has to outlive the controller.
    auto* c = &container;
    return std::make_unique<RecordFilterController<TrackerInfo>>(
        models::trackerInfoFacets(), models::trackerInfoGroupers(), savedRecordGrouping(container),
        [c](std::optional<RecordGrouping> g) { saveRecordGrouping(*c, g); });
}

RequestsView::RequestsView(reactive::ProviderContainer& container, std::optional<Feed> feed, QWidget* parent)
    : KitWidget(parent), m_container(container), m_feedGiven(feed.has_value())
{
    // A record screen takes all the height it is given, also as the one page of a side sheet.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A feed given by the caller wins over the saved one, and m_feedGiven later keeps such a
    // screen from overwriting the setting.
    m_feed = feed ? *feed : container.read(providers::appSettingProvider).requestFeed;
    m_filters = trackerInfoFilterController(container);

    m_body = new QWidget();
    auto* column = new QVBoxLayout(m_body);
    // The bar of the page frame lies over the top of its body.
    column->setContentsMargins(0, 0, 0, 0);
    ui::padBelowBar(m_body, column, 0);
    column->setSpacing(8);
    // Filters picked by tapping a label in either table arrive here.
    RecordFilterScope::install(m_body, [this](const RecordFilter& f) { m_filters->add(f); });
    m_searchBar = new RecordSearchBar(
        [this](const QString& text) {
            // Both controllers get the text, so a search still holds after switching feeds.
            m_recent.search(text);
            m_live.search(text);
        },
        [this](bool options) { return recordMenuItems(*m_filters, options, l10n::currentAppLocalizations()); });
    m_searchBar->followKeywords([this](bool options) { return options ? m_filters->optionKeywords() : m_filters->filterKeywords(); });
    column->addWidget(m_searchBar);

    auto* stack = new QWidget();
    auto* stacked = new QStackedLayout(stack);
    const auto now = [] { return runtime::currentDateTime(); };
    // The live table runs top-down and the recent one is reversed, with its last request on top.
    // Each has its own key, so column widths are saved separately.
    m_liveFrame = new RecordTableFrame<TrackerInfo>(
        &m_container, QStringLiteral("connections"), false,
        [this, now](double w) { return trackerInfoColumns(this, true, w, now); }, rowsLook(true));
    m_recentFrame = new RecordTableFrame<TrackerInfo>(
        &m_container, QStringLiteral("requests"), true,
        [this, now](double w) { return trackerInfoColumns(this, false, w, now); }, rowsLook(false));
    for (auto* frame : {m_liveFrame, m_recentFrame})
        frame->setScrollLabel([](const TrackerInfo& info) { return info.start; });
    // Scrolling away from the top stops the following; coming back does more than switch it on
    // again, as it also fetches the requests that have arrived since.
    m_recentFrame->setFollowing([this] { return m_recent.value().autoScrollToEnd; },
                                [this] { m_recent.setAutoScrollToEnd(false); }, [this] { showLatestRequests(); });
    const auto emptyOf = [this](bool live) {
        // Returns a builder that runs later, so the text depends on the filter and search state at
        // that moment. An active filter or search gives "no results" rather than "nothing yet".
        return [this, live]() -> QWidget* {
            const auto t = l10n::currentAppLocalizations();
            const auto& c = live ? m_live : m_recent;
            if (m_filters->isFiltering() || c.value().isSearching())
                return new vantor_ui::NullStatus(vantor_ui::searchIllustration(), t.noSearchResults());
            return live ? new vantor_ui::NullStatus(connectionsIllustration(), t.noConnectionsYet())
                        : new vantor_ui::NullStatus(requestsIllustration(), t.noRequestsYet());
        };
    };
    m_liveSwitcher = new vantor_ui::NullStatusSwitcher(
        {.loading = true}, [] { return new vantor_ui::ActivityIndicator(); }, emptyOf(true), m_liveFrame, false);
    m_recentSwitcher = new vantor_ui::NullStatusSwitcher({}, [] { return new QWidget(); }, emptyOf(false),
                                                         m_recentFrame, false);
    stacked->addWidget(m_liveSwitcher);
    stacked->addWidget(m_recentSwitcher);
    column->addWidget(stack, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildScaffold();

    // Connected only now because rebuildBody() uses the frames and switchers made above.
    connect(&m_recent, &TrackerInfoListController::changed, this, [this] { rebuildBody(); });
    connect(&m_live, &TrackerInfoListController::changed, this, [this] { rebuildBody(); });
    connect(m_filters.get(), &RecordFilterSignals::stateChanged, this, [this] {
        m_searchBar->refreshKeywords();
        rebuildBody();
    });
    // New options alone change what the search bar can suggest, not which records pass, so the
    // body is left as it is.
    connect(m_filters.get(), &RecordFilterSignals::optionsChanged, this, [this] { m_searchBar->refreshKeywords(); });

    // The throttled call may run after the view is gone, so it holds a guarded pointer and tests
    // it again inside.
    QPointer<RequestsView> guard(this);
    m_container.listen(this, providers::requestsProvider, [guard](const auto&) {
        if (!guard)
            return;
        // The feed is checked when the delayed call runs, not when it is queued, because the user
        // may have switched in between.
        util::Throttler::instance().call(guard->m_throttleTag, std::function<void()>([guard] {
                                             if (guard && guard->m_feed == Feed::recent)
                                                 guard->takeRecent();
                                         }),
                                         std::chrono::milliseconds(300));
    });

    // Asks for a poll every 1000 ms, but only while the live feed is chosen.
    m_polling = new ui::ActivePolling(this, {.interval = [] { return runtime::Millis(1000); }, .name = QStringLiteral("_LiveFeedState"),
                                             .extraCondition = [this] { return m_feed == Feed::live; }},
                                      [this](ui::ActivePolling::IsCurrent isCurrent) { return poll(isCurrent); });
    // The ranking must exist before polling starts, since poll() returns at once without one.
    if (m_feed == Feed::recent)
        showLatestRequests();
    else
        m_ranking = std::make_shared<LiveRanking>();
    rebuildBody();
    m_polling->startPolling();
}

RequestsView::~RequestsView()
{
    m_polling->dispose();
}

RecordRowsLook<TrackerInfo> RequestsView::rowsLook(bool live)
{
    RecordRowsLook<TrackerInfo> look;
    look.keyOf = [](const TrackerInfo& i) { return i.id; };
    // The time is read each time a card is built, so ages shown on it are current at that moment.
    look.cardOf = [live](const TrackerInfo& i) { return trackerInfoCard(i, live, runtime::currentDateTime()); };
    look.onOpen = [this](const TrackerInfo& i) { showDetail(i); };
    look.menuOf = [this, live](const TrackerInfo& i) {
        // Stays empty for recent requests, so the menu gets a close action only for live
        // connections.
        std::function<void(const TrackerInfo&)> close;
        if (live)
            close = [this](const TrackerInfo& r) { closeConnection(r); };
        return trackerInfoMenuItems(this, i, close);
    };
    if (live) {
        look.groupTrailing = [](const RecordGroup<TrackerInfo>& g) {
            qint64 up = 0, down = 0;
            for (const auto& r : g.records) {
                // A connection with no known speed adds 0: speeds of 100, none and 50 sum to 150.
                up += r.uploadSpeed.value_or(0);
                down += r.downloadSpeed.value_or(0);
            }
            return trackerSpeedText(up, down);
        };
    }
    return look;
}

void RequestsView::rebuildScaffold()
{
    const auto t = l10n::currentAppLocalizations();
    std::vector<ui::IconButtonData> actions;
    if (m_feed == Feed::live)
        actions.push_back({.glyph = &recordBinGlyph(), .onPressed = [this] { closeAll(); }, .tooltip = t.closeConnections()});
    // The body is taken out first because deleting the old scaffold would delete its children too,
    // and the same body goes into the new one.
    m_body->setParent(nullptr);
    if (m_scaffold) {
        // Focus leaves the old bar while its buttons are whole (the feed menu was pressed there).
        if (QWidget* focus = QApplication::focusWidget(); focus && m_scaffold->isAncestorOf(focus))
            focus->clearFocus();
        m_scaffold->hide();
        // Deletion waits for the event loop, as this can run from a menu entry or button that
        // belongs to the old scaffold.
        m_scaffold->deleteLater();
    }
    m_scaffold = new ui::Scaffold({.title = m_feed == Feed::live ? t.running() : t.recentRequests(),
                                   .titleMenuItems = feedMenuItems(),
                                   .body = m_body,
                                   .actions = std::move(actions)},
                                  this);
    layout()->addWidget(m_scaffold);
    static_cast<QStackedLayout*>(m_liveSwitcher->parentWidget()->layout())
        ->setCurrentWidget(m_feed == Feed::live ? static_cast<QWidget*>(m_liveSwitcher) : m_recentSwitcher);
}

std::vector<vantor_ui::PopupMenuItemRef> RequestsView::feedMenuItems()
{
    const auto t = l10n::currentAppLocalizations();
    using vantor_ui::PopupMenuItem;
    // A menu entry can be pressed after the view is gone, hence the guarded pointer.
    QPointer<RequestsView> self(this);
    const auto select = [self](Feed feed) {
        return [self, feed] {
            if (self)
                self->selectFeed(feed);
        };
    };
    return {PopupMenuItem::make({.label = t.recentRequests(), .onPressed = select(Feed::recent), .checked = m_feed == Feed::recent}),
            PopupMenuItem::make({.label = t.running(), .onPressed = select(Feed::live), .checked = m_feed == Feed::live})};
}

void RequestsView::selectFeed(Feed feed)
{
    if (feed == m_feed)
        return;
    // While the live feed was shown, new requests were not taken over, so the recent list is
    // brought up to date before it comes into view.
    if (feed == Feed::recent)
        showLatestRequests();
    m_feed = feed;
    // Leaving the live feed forgets its speeds; coming back starts afresh, loading included.
    if (feed == Feed::live) {
        // A new object makes any poll still under way from an earlier stay fail its check and be
        // dropped. Clearing m_hasContent brings the loading indicator back.
        m_ranking = std::make_shared<LiveRanking>();
        m_hasContent = false;
    } else {
        m_ranking.reset();
    }
    rebuildScaffold();
    rebuildBody();
    // Comes after m_feed has changed, because the polling condition reads it.
    m_polling->syncPolling();
    if (!m_feedGiven) {
        m_container.read(providers::appSettingProvider.notifier())->update([feed](models::AppSettingProps p) {
            p.requestFeed = feed;
            return p;
        });
    }
}

void RequestsView::rebuildBody()
{
    const bool live = m_feed == Feed::live;
    auto& controller = live ? m_live : m_recent;
    auto* frame = live ? m_liveFrame : m_recentFrame;
    auto* switcher = live ? m_liveSwitcher : m_recentSwitcher;
    const auto records = m_filters->apply(controller.value().list());
    auto groups = m_filters->groupsOf(*records, !live);
    // Only the live feed can be loading, and only until its first result, which may also be a
    // failed read.
    switcher->setState({.loading = live && !m_hasContent, .isEmpty = records->empty(),
                        .isFiltered = m_filters->isFiltering() || controller.value().isSearching()});
    frame->setRecords(records, std::move(groups));
}

void RequestsView::takeRecent()
{
    m_recent.setTrackerInfos(m_container.read(providers::requestsProvider).list());
    // Options are offered from the list the controller now holds, not from the raw provider list.
    m_filters->offer(*m_recent.value().trackerInfos);
}

void RequestsView::showLatestRequests()
{
    m_recent.resumeAutoScrollToEnd(m_container.read(providers::requestsProvider).list());
    m_filters->offer(*m_recent.value().trackerInfos);
    // The jump comes after the new list is in place, so that it ends at the newest request.
    m_recentFrame->jumpToEnd();
}

// Yields no value only if the read or its decoding failed; an empty list is a valid result.
QCoro::Task<std::optional<RequestsView::RankedRead>> RequestsView::readRanked(std::shared_ptr<LiveRanking> ranking)
{
    // Copied on the UI thread before anything is awaited, because the worker must not touch
    // m_filters while the user changes it.
    const std::vector<RecordFilter> filters = m_filters->state().filters;
    const auto facets = m_filters->facets();
    // Ranking and the options walk every connection: the worker's part of a poll.
    const auto rankRead = [ranking, filters, facets](std::vector<TrackerInfo> connections, const QDateTime& readAt) {
        RankedRead read;
        read.total = int(connections.size());
        {
            // Polls can overlap and share one ranker, so the lock lets them rank one at a time.
            // Collecting the options needs no lock and stays outside.
            const std::lock_guard lock(ranking->mutex);
            read.ranked = ranking->ranker.rank(std::move(connections), readAt);
        }
        read.offered = recordOfferedOptions(facets, filters, *read.ranked);
        // Sent back with the result so that showRanked() can tell whether the filters changed in
        // the meantime.
        read.filters = filters;
        return read;
    };
    // Without a connected core there is nothing to ask, and the answer is an empty list with a
    // total of 0, not a failure.
    if (m_container.read(providers::coreStatusProvider) != core::CoreStatus::connected)
        co_return rankRead({}, runtime::currentDateTime());
    try {
        auto raw = co_await providers::readConnectionList(m_container);
        // Taken right after the read, so the wait for a free worker does not distort the time
        // given to the ranker.
        const QDateTime readAt = runtime::currentDateTime();
        // Up to a few thousand records a second: decoded and ranked off the UI thread.
        co_return co_await runtime::runInWorker(
            [rankRead, raw = std::move(raw), readAt] { return rankRead(decodeConnectionList(raw), readAt); });
    } catch (...) {
        const auto e = std::current_exception();
        providers::logCoreFailure(QStringLiteral("updateConnections error: "), e);
        co_return std::nullopt;
    }
}

QCoro::Task<void> RequestsView::poll(std::function<bool()> isCurrent)
{
    // The local copy keeps the ranking alive while the worker uses it, and is compared with
    // m_ranking afterwards to see whether this is still the same stay.
    auto ranking = m_ranking;
    if (!ranking)
        co_return;
    const quint64 number = ++m_pollsStarted;
    auto result = co_await m_scope.guard(readRanked(ranking));
    // Results may arrive out of order: if poll 5 has been shown and poll 4 comes in late, 4 is
    // less than m_pollShown and is dropped. An empty isCurrent, as used after closing connections,
    // counts as current.
    if ((isCurrent && !isCurrent()) || m_feed != Feed::live || m_ranking != ranking || number < m_pollShown)
        co_return;
    // Before the first result a failed read counts as empty, so loading always ends.
    if (!result) {
        // Once something has been shown, a failed read leaves the old list standing.
        if (m_hasContent)
            co_return;
        // The total has no value here, so the count below is not set to 0 on account of a failure.
        result = RankedRead{std::nullopt, std::make_shared<const std::vector<TrackerInfo>>(), {}, {}};
    }
    m_pollShown = number;
    // The dashboard's figure follows the list the user is looking at.
    if (result->total)
        m_container.read(providers::liveConnectionCountProvider.notifier())->heard(*result->total);
    showRanked(*result);
}

// Ranks and shows a given list directly, without a worker or a poll number, and makes the ranking
// if there is none.
void RequestsView::applyConnections(std::vector<TrackerInfo> connections, const QDateTime& readAt)
{
    if (!m_ranking)
        m_ranking = std::make_shared<LiveRanking>();
    RankedRead read;
    {
        // A poll's worker may be using the same ranker, so the lock is needed on the UI thread as
        // well.
        const std::lock_guard lock(m_ranking->mutex);
        read.ranked = m_ranking->ranker.rank(std::move(connections), readAt);
    }
    read.filters = m_filters->state().filters;
    read.offered = recordOfferedOptions(m_filters->facets(), read.filters, *read.ranked);
    showRanked(read);
}

void RequestsView::showRanked(const RankedRead& read)
{
    // Noted before the flag is set, because setting the list below can already call rebuildBody(),
    // which reads it.
    const bool first = !m_hasContent;
    m_hasContent = true;
    m_live.setTrackerInfos(read.ranked);
    // The worker's options stand while they were made for this list and these filters.
    if (m_live.value().trackerInfos == read.ranked && m_filters->state().filters == read.filters)
        m_filters->offerOptions(read.offered);
    else
        m_filters->offer(*m_live.value().trackerInfos);
    // The first result must end the loading state even if an empty list made the controller signal
    // no change.
    if (first)
        rebuildBody();
}

QCoro::Task<void> RequestsView::closeAll()
{
    // The view can be closed while the core is still working, so it is looked up again after the
    // wait.
    QPointer<RequestsView> guard(this);
    auto core = m_container.read(providers::coreHandlerProvider);
    co_await providers::globalState().safeRun([core]() { return core->closeConnections(); },
                                              {.title = QStringLiteral("close connections")});
    // Polls at once so that the closed connections disappear without waiting for the next round.
    if (guard && guard->m_feed == Feed::live)
        co_await guard->poll();
}

// The record is taken by value because the coroutine goes on after the caller's row data may have
// been replaced.
QCoro::Task<void> RequestsView::closeConnection(TrackerInfo info)
{
    QPointer<RequestsView> guard(this);
    auto core = m_container.read(providers::coreHandlerProvider);
    co_await providers::globalState().safeRun([core, id = info.id]() { return core->closeConnection(id); },
                                              {.title = QStringLiteral("close connections")});
    if (guard && guard->m_feed == Feed::live)
        co_await guard->poll();
}

void RequestsView::showDetail(const TrackerInfo& info)
{
    const auto t = l10n::currentAppLocalizations();
    // The title follows the feed in view when the detail is opened.
    showTrackerInfoDetail(this, m_container, info, m_feed == Feed::live ? t.connectionDetails() : t.requestDetails());
}

} // namespace kolven::views::records
