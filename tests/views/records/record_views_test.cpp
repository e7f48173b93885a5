/*
 * Runs the record tables and the request and DNS screens as real widgets, with a harness supplying
 * the providers, the clock and a core whose answers each test sets. Records enter through a
 * provider's notifier or a core reply, pass through the view's list controller, and reach a table
 * frame that shows them as rows or cards. A test mounts the widget first, then feeds it, then
 * advances the clock or pumps events, because feeds are throttled and replies arrive later.
 * Results are read from the controllers, the frame, the search bar and the painted viewport. The
 * interface language is shared by the process, so a test that changes it sets it back.
 */
#include "views/records/dns_queries_view.h"
#include "views/records/record_settings.h"
#include "views/records/record_table_frame.h"
#include "views/records/requests_view.h"
#include "views/records/tracker_info_columns.h"
#include "views/records/tracker_info_views.h"

#include "providers/settings_state.h"
#include "records_test_support.h"
#include "ui/scaffold.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/lists/table_header.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme_data.h"
#include "vantor_ui/theme/view_scope.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "views/records/record_detail.h"
#include "views/records/record_search_bar.h"
#include "vantor_ui/theme/elision.h"
#include "util/format.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::records;
using namespace records_test;
using models::TrackerInfo;

namespace {

// The start time, network and chain are fixed, so connections made here differ in just the id, the
// download and the host a test passes in.
TrackerInfo liveConn(const QString& id, qint64 down, const QString& host = QStringLiteral("example.com"))
{
    TrackerInfo t;
    t.id = id;
    t.download = down;
    t.start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    t.metadata.host = host;
    t.metadata.network = "tcp";
    t.chains = {"Proxy"};
    return t;
}

// The shape of the core's reply to a connection list call: an object with the list under
// "connections".
Json connectionsJson(const std::vector<TrackerInfo>& list)
{
    Json arr = Json::array();
    for (const auto& t : list)
        arr.push_back(t.toJson());
    return Json{{"connections", arr}};
}

// Reads the list after filtering and sorting, so it gives the order on screen in both the table
// and the card form.
QStringList shownIds(RecordTableFrame<TrackerInfo>* frame)
{
    QStringList out;
    for (const auto& t : *frame->shown())
        out << t.id;
    return out;
}

// Frames made here share the key "connections", under which column widths are stored, so a second
// frame on the same container picks up the widths of the first. With no parent given, the caller
// has to place the frame in a window or layout.
RecordTableFrame<TrackerInfo>* makeFrame(reactive::ProviderContainer& c, QWidget* parent = nullptr)
{
    RecordRowsLook<TrackerInfo> look;
    // Rows are told apart by connection id, so the ids within one list must differ.
    look.keyOf = [](const TrackerInfo& t) { return t.id; };
    look.cardOf = [](const TrackerInfo& t) { return trackerInfoCard(t, true, QDateTime::currentDateTime()); };
    return new RecordTableFrame<TrackerInfo>(&c, QStringLiteral("connections"), false,
                                             [](double w) { return trackerInfoColumns(nullptr, true, w); }, look, parent);
}

// A window's worth of room under the window's view facts, wide at first; facts->setValue makes
// it narrow.
struct FactsHost {
    QWidget* host = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(host);
    vantor_ui::ViewScope::ScopeType* facts = vantor_ui::ViewScope::install(host, {QSizeF(1100, 700), false, QSizeF()});
    // Without margins the view gets the full size of the host.
    FactsHost() { layout->setContentsMargins(0, 0, 0, 0); }
};

// Whether the search bar's menu offers the "Filter" entry of the narrow form.
bool offersFilterEntry(RecordSearchBar* bar)
{
    const auto items = bar->menuItems();
    return std::any_of(items.begin(), items.end(),
                       [](const auto& item) { return item->label == l10n::currentAppLocalizations().filter(); });
}

} // namespace

TEST(RecordTableFrameWidget, FixedColumnsFitTheirHeaderTitlesAsTheHeaderDrawsThem)
{
    RecordsHarness h;
    auto* context = new vantor_ui::KitWidget;
    // The context must stand in a window before its text style is read, since the style is looked
    // up from the place of the widget.
    Mounted m(context);
    const QFontMetricsF fm(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, context, true).toFont());
    for (const bool live : {true, false}) {
        // 1240 is above the last step of the live feed, so its protocol and duration columns are
        // checked too.
        for (const auto& c : trackerInfoColumns(context, live, 1240)) {
            // A column without a fixed width has no number to hold its title against.
            if (!c.column.width)
                continue;
            SCOPED_TRACE(c.column.id.toStdString());
            // Sorted, the title is followed by its chevron.
            EXPECT_LE(fm.horizontalAdvance(c.column.title) + 14, *c.column.width - 2 * vantor_ui::TableHeader::kCellPadding);
        }
    }
}

// In the narrowest side panel a side sheet gets, in Russian, every label and value of a
// connection's overview shows whole: a value too long for its line wraps beside its label.
TEST(RecordDetailListWidget, ValuesWrapInsteadOfBeingCutInTheNarrowestPanel)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("ru")));
    TrackerInfo info = liveConn("c", 8'400'000, "cdn-edge-07.gateway.icloud.com");
    info.metadata.sourceIP = "192.168.1.23";
    info.metadata.sourcePort = "50034";
    info.metadata.destinationIPASN = "15169 Google LLC";
    auto* list = new RecordDetailList(trackerInfoDetailSections(kolven::l10n::currentAppLocalizations(), info));
    // The height of 1400 leaves room for the rows to be painted without scrolling; a row outside
    // the widget would not be checked.
    Mounted m(list, {360, 1400});
    // Has to exist before the list is rendered, because it gathers the texts that are cut while
    // painting.
    const vantor_ui::ElisionRecord cuts;
    QImage image(list->size(), QImage::Format_ARGB32_Premultiplied);
    // Rendering into an image paints at once, without waiting for a paint event.
    list->render(&image);
    for (const auto& cut : cuts.elisions())
        ADD_FAILURE() << "cut: " << cut.text.toStdString() << " as " << cut.shown.toStdString();
    // Reached after cuts as well, since ADD_FAILURE does not leave the test. Without it the tests
    // that follow would run in Russian.
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
}

TEST(RecordTableFrameWidget, NarrowWindowsShowCardsUnsortedAndTheSortComesBack)
{
    RecordsHarness h;
    auto* frame = makeFrame(h.c);
    // 720 is the narrowest width that still shows a table; one less gives cards.
    Mounted m(frame, {720, 600});
    frame->setRecords(std::make_shared<const std::vector<TrackerInfo>>(
        std::vector<TrackerInfo>{liveConn("a", 1), liveConn("b", 3), liveConn("c", 2)}));
    ASSERT_TRUE(frame->table());
    frame->sortBy(QStringLiteral("download"));
    // Both keys give the same order here, because the connections differ in download alone: 3, 2,
    // 1, largest first, is b, c, a.
    frame->sortBy(QStringLiteral("traffic"));
    EXPECT_EQ(shownIds(frame), (QStringList{"b", "c", "a"}));
    m.app->resize(719, 600);
    // The new width must reach the frame before its form is read.
    QApplication::processEvents();
    EXPECT_FALSE(frame->table());
    // Cards keep the order in which the records were set, whatever sort the table had.
    EXPECT_EQ(shownIds(frame), (QStringList{"a", "b", "c"}));
    m.app->resize(720, 600);
    QApplication::processEvents();
    EXPECT_TRUE(frame->table());
    // Nothing sorted again in between: the frame held on to the sort while it showed cards.
    EXPECT_EQ(shownIds(frame), (QStringList{"b", "c", "a"}));
}

// A grouped table made before it is placed (as a screen builds its tables before it is pushed)
// sizes its group headers at the text scale of the place it is shown in, as one made there does.
TEST(RecordTableFrameWidget, GroupHeadersOfATableMadeBeforeItIsPlacedTakeTheTextScaleOfItsPlace)
{
    RecordsHarness h;
    auto* home = new QWidget;
    auto* layout = new QHBoxLayout(home);
    // Made with no parent and before the app exists, so at this point there is no text scale to
    // find but the default.
    auto* early = makeFrame(h.c);
    layout->addWidget(early);
    vantor_ui::VantorAppOptions o;
    o.home = home;
    o.theme = vantor_ui::ThemeData::create();
    // Must differ from 1; at the normal scale a header sized too early would have the right height
    // by chance.
    o.textScale = 1.6;
    vantor_ui::VantorApp app(std::move(o));
    app.resize(1100, 700);
    app.show();
    QApplication::processEvents();
    auto* inPlace = makeFrame(h.c, home);
    layout->addWidget(inPlace);
    // A child added to a window already on screen starts hidden, and the header is measured below.
    inPlace->show();
    const std::vector<RecordGroup<TrackerInfo>> groups{{QStringLiteral("example.com"), {liveConn("a", 1), liveConn("b", 2)}}};
    for (auto* frame : {early, inPlace})
        frame->setRecords(std::make_shared<const std::vector<TrackerInfo>>(), groups);
    QApplication::processEvents();

    const auto earlyHeader = early->list()->rowRect(0);
    const auto inPlaceHeader = inPlace->list()->rowRect(0);
    // A row that is not laid out has no rectangle, so both are checked before they are
    // dereferenced.
    ASSERT_TRUE(earlyHeader && inPlaceHeader);
    EXPECT_EQ(earlyHeader->height(), inPlaceHeader->height());
}

TEST(RecordTableFrameWidget, ResizedWidthsSurviveARestartAndAResetDropsTheEntry)
{
    RecordsHarness h;
    {
        auto* frame = makeFrame(h.c);
        Mounted m(frame);
        frame->setRecords(std::make_shared<const std::vector<TrackerInfo>>(std::vector<TrackerInfo>{liveConn("a", 1)}));
        frame->header()->dragBorder(0, 40);
        // The drag is finished by hand with the widths the header now holds; this signal is what
        // carries them to the frame and the settings.
        emit frame->header()->resizeEnded(frame->header()->storedWidths());
        ASSERT_FALSE(frame->columnWidths().isEmpty());
    }
    const auto stored = h.c.read(providers::appSettingProvider).tableColumnWidths;
    ASSERT_TRUE(stored.contains(QStringLiteral("connections")));
    auto* again = makeFrame(h.c);
    Mounted m(again);
    // The second frame was never dragged, so its widths can come from the stored entry alone.
    EXPECT_EQ(again->columnWidths(), savedColumnWidths(h.c, QStringLiteral("connections")));
    EXPECT_FALSE(again->columnWidths().isEmpty());
    emit again->header()->resetRequested();
    EXPECT_FALSE(h.c.read(providers::appSettingProvider).tableColumnWidths.contains(QStringLiteral("connections")))
        << "an entry never holds an empty object";
}

TEST(RequestsViewWidget, LiveConnectionsAppearUpdateAndClose)
{
    RecordsHarness h;
    // This vector is the core's state. Both answers below hold it by reference, so changing it
    // changes what the next poll returns, and it must outlive the calls.
    std::vector<TrackerInfo> live{liveConn("a", 100, QStringLiteral("a.example")), liveConn("b", 200, QStringLiteral("b.example"))};
    h.core->answers[CoreMethod::connectionList] = [&](const Json&) { return connectionsJson(live); };
    h.core->answers[CoreMethod::connectionClose] = [&](const Json& args) {
        const QString id = QString::fromStdString(args.at("id").get<std::string>());
        // Closing removes the connection from the core's list, so the view can learn of it by
        // reading the list again.
        std::erase_if(live, [&](const TrackerInfo& t) { return t.id == id; });
        return Json();
    };
    auto* view = new RequestsView(h.c, models::RequestFeed::live);
    Mounted m(view);

    // Disconnected: the first poll ends the loading state with the empty list.
    ASSERT_TRUE(h.c.read(providers::coreStatusProvider) != core::CoreStatus::connected);
    h.pump();
    view->poll();
    h.pump();
    EXPECT_TRUE(view->hasLiveContent());
    EXPECT_TRUE(view->liveController().value().trackerInfos->empty());
    // The empty list was made by the view itself; without a connection the core is not asked.
    EXPECT_EQ(h.core->calls[CoreMethod::connectionList], 0);

    h.connect();
    view->poll();
    // The reply arrives after poll() has returned. The size is asserted again afterwards because
    // the wait can run out without failing the test.
    h.pumpUntil([&] { return view->liveController().value().trackerInfos->size() == 2; });
    ASSERT_EQ(view->liveController().value().trackerInfos->size(), 2u)
        << "reads: " << h.core->calls[CoreMethod::connectionList];

    // The rows are painted: tools that read the screen find each by its host, as a table row on
    // a wide window and as a card on a narrow one.
    for (const int width : {1100, 500}) {
        m.app->resize(width, 700);
        QApplication::processEvents();
        // Grabbing the viewport forces a paint, and the property with the row labels is read after
        // it. Reading it first could give the rows of the previous width.
        QWidget* viewport = view->liveFrame()->list()->viewport();
        (void)viewport->grab();
        QStringList told;
        for (const QVariant& row : viewport->property("shownRows").toList())
            told << row.toMap().value(QStringLiteral("label")).toString();
        // The label may go on after the host, so its beginning is compared and not the whole text.
        for (const char* host : {"a.example", "b.example"})
            EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const QString& t) { return t.startsWith(QLatin1String(host)); }))
                << width << ": " << told.join(QStringLiteral(" | ")).toStdString();
    }
    m.app->resize(1100, 700);
    QApplication::processEvents();

    // One known connection changes and one is new, so a single poll has to handle both.
    live[0].download = 5000;
    live.push_back(liveConn("c", 0));
    view->poll();
    h.pumpUntil([&] { return view->liveController().value().trackerInfos->size() == 3; });
    ASSERT_EQ(view->liveController().value().trackerInfos->size(), 3u);

    // No poll follows this call: the step from three connections to two must come from a read that
    // closing itself starts.
    view->closeConnection(live[1]);
    h.pumpUntil([&] { return view->liveController().value().trackerInfos->size() == 2; });
    EXPECT_EQ(h.core->calls[CoreMethod::connectionClose], 1);
    const auto& after = *view->liveController().value().trackerInfos;
    ASSERT_EQ(after.size(), 2u) << "the list is read again right after closing";
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const TrackerInfo& t) { return t.id == "b"; }));
}

TEST(RequestsViewWidget, ABurstOfRequestsRefreshesTheRecentFeedOnceWithAll)
{
    RecordsHarness h;
    auto* view = new RequestsView(h.c, models::RequestFeed::recent);
    Mounted m(view);
    auto requests = h.c.read(providers::requestsProvider.notifier());
    int refreshes = 0;
    // Counts refreshes rather than records, as a refresh for each request would end with the same
    // list.
    QObject::connect(&view->recentController(), &TrackerInfoListController::changed, view, [&] { ++refreshes; });
    // The clock does not move during the loop, so all 50 requests fall into one throttle period.
    for (int i = 0; i < 50; ++i)
        requests->add(liveConn(QString::number(i), i));
    // Nothing may show after 100 ms, and one refresh must have come by 100 + 250 = 350 ms. The
    // throttle period can be tuned between these two points without breaking the test.
    h.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(refreshes, 0);
    h.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(view->recentController().value().trackerInfos->size(), 50u);
    // The feed follows its end: the newest request is the top row.
    EXPECT_DOUBLE_EQ(view->recentFrame()->list()->scrollOffset(), 0);

    // Reading older requests: new ones do not move the list, returning follows again.
    view->recentController().setAutoScrollToEnd(false);
    for (int i = 50; i < 60; ++i)
        requests->add(liveConn(QString::number(i), i));
    h.advance(std::chrono::milliseconds(400));
    // While the reader is away from the end, new requests still join the list: 50 + 10.
    EXPECT_EQ(view->recentController().value().trackerInfos->size(), 60u);
    view->showLatestRequests();
    EXPECT_TRUE(view->recentController().value().autoScrollToEnd);
}

TEST(RequestsViewWidget, ASearchStaysAcrossFeedsAndTheDashboardFeedIsNotStored)
{
    RecordsHarness h;
    auto* view = new RequestsView(h.c, models::RequestFeed::recent);
    Mounted m(view);
    // The query is set on both controllers by hand, so the check is that switching feeds does not
    // clear it.
    view->recentController().search("example");
    view->liveController().search("example");
    // This view was given its feed when it was made, so choosing another one changes the view and
    // leaves the setting alone.
    view->selectFeed(models::RequestFeed::live);
    EXPECT_EQ(view->liveController().value().query, "example");
    EXPECT_EQ(h.c.read(providers::appSettingProvider).requestFeed, models::RequestFeed::live)
        << "default unchanged";
    view->selectFeed(models::RequestFeed::recent);
    // Recent is shown, yet the setting still holds its default, live.
    EXPECT_EQ(h.c.read(providers::appSettingProvider).requestFeed, models::RequestFeed::live);

    // Made without a feed, the view works from the stored setting, and its choice is written back
    // there.
    auto* own = new RequestsView(h.c);
    Mounted m2(own);
    own->selectFeed(models::RequestFeed::recent);
    EXPECT_EQ(h.c.read(providers::appSettingProvider).requestFeed, models::RequestFeed::recent);
}

// The feeds are switched from the title: pressed, it lists both feeds with the shown one marked,
// and the bar keeps no button of its own for them.
TEST(RequestsViewWidget, TheTitleOpensTheFeedMenuWithTheShownFeedMarked)
{
    RecordsHarness h;
    const auto t = kolven::l10n::currentAppLocalizations();
    auto* view = new RequestsView(h.c, models::RequestFeed::recent);
    // On a navigator, for the menu to open on.
    auto* navigator = new vantor_ui::Navigator;
    navigator->addRoute(new vantor_ui::HomeRoute([view](QWidget*) { return view; }));
    Mounted m(navigator);
    h.pump();
    // The frame of the shown feed (the one before goes later).
    const auto shownScaffold = [&]() -> ui::Scaffold* {
        // Both feeds can have a scaffold here for a while after a switch, so the hidden one is
        // passed over.
        for (auto* s : view->findChildren<ui::Scaffold*>(Qt::FindDirectChildrenOnly))
            if (!s->isHidden())
                return s;
        return nullptr;
    };
    // The title button is recognised by its accessible name, which must equal the scaffold's
    // title. It is looked up anew for each feed, because the scaffold changes with the feed.
    const auto titleAnchor = [&]() -> vantor_ui::PopupAnchor* {
        auto* scaffold = shownScaffold();
        for (auto* a : scaffold ? scaffold->findChildren<vantor_ui::PopupAnchor*>() : QList<vantor_ui::PopupAnchor*>{})
            if (a->child() && a->child()->accessibleName() == scaffold->title())
                return a;
        return nullptr;
    };
    // The order matters: the view starts on recent, and the choice at the end of the first round
    // brings up live for the second.
    for (const auto& [feed, title] : {std::pair{models::RequestFeed::recent, t.recentRequests()},
                                      std::pair{models::RequestFeed::live, t.running()}}) {
        SCOPED_TRACE(title.toStdString());
        auto* scaffold = shownScaffold();
        ASSERT_NE(scaffold, nullptr);
        EXPECT_EQ(scaffold->title(), title);
        // A button for switching would carry the name of the feed that is not shown.
        for (const auto& action : scaffold->actions())
            EXPECT_NE(action.tooltip, feed == models::RequestFeed::live ? t.recentRequests() : t.running());
        vantor_ui::PopupAnchor* anchor = titleAnchor();
        ASSERT_NE(anchor, nullptr) << "the title is no menu button";
        anchor->open();
        // The menu may be the route's page or lie inside it. The result is null until the route
        // has a page, which is what the wait below relies on.
        const auto menuOf = [&]() -> vantor_ui::PopupMenu* {
            QWidget* page = anchor->route() ? anchor->route()->page() : nullptr;
            if (auto* menu = qobject_cast<vantor_ui::PopupMenu*>(page))
                return menu;
            return page ? page->findChild<vantor_ui::PopupMenu*>() : nullptr;
        };
        h.pumpUntil([&] { return menuOf() != nullptr; }, 1000);
        vantor_ui::PopupMenu* menu = menuOf();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->entries().size(), 2u);
        EXPECT_EQ(menu->entries()[0]->label, t.recentRequests());
        EXPECT_EQ(menu->entries()[1]->label, t.running());
        EXPECT_EQ(menu->entries()[0]->checked, feed == models::RequestFeed::recent);
        EXPECT_EQ(menu->entries()[1]->checked, feed == models::RequestFeed::live);
        // Choosing the other feed closes the menu and shows that feed.
        const auto choose = menu->entries()[feed == models::RequestFeed::recent ? 1 : 0]->onPressed;
        if (vantor_ui::AnchoredPopupRoute* route = anchor->route())
            route->navigator()->popRoute(route, std::any());
        h.pump();
        choose();
        h.pump();
        // Each round has to end on the other feed, or the next one would look for the wrong title.
        EXPECT_NE(view->feed(), feed);
    }
}

// The requests screen takes the narrow form as the DNS screen does: the options move into a
// "Filter" entry, active filters become removable keywords, and the thumb names a request's time.
TEST(RequestsViewWidget, NarrowWindowsOfferTheFilterSubmenuAndRemovableKeywordsAndTheThumbNamesTheTime)
{
    RecordsHarness h;
    FactsHost window;
    auto* view = new RequestsView(h.c, models::RequestFeed::recent);
    window.layout->addWidget(view);
    Mounted m(window.host);
    auto requests = h.c.read(providers::requestsProvider.notifier());
    QStringList times;
    // Sixty requests one second apart, from 07:00:00 to 07:00:59, give each a time text of its own
    // and more rows than the window can show. The seconds come straight from the index, so the
    // count cannot go above 60.
    for (int i = 0; i < 60; ++i) {
        TrackerInfo t = liveConn(QString::number(i), i, QStringLiteral("host%1.example").arg(i));
        t.start = QDateTime(QDate(2024, 3, 5), QTime(7, 0, i));
        times << util::showFull(t.start);
        requests->add(t);
    }
    // Long enough for the throttled feed to take the burst.
    h.advance(std::chrono::milliseconds(350));
    QApplication::processEvents();
    ASSERT_FALSE(view->searchBar()->strip()->keywords().empty());
    EXPECT_FALSE(offersFilterEntry(view->searchBar()));

    // The form follows the window's facts; no widget is resized here.
    window.facts->setValue({QSizeF(400, 700), true, QSizeF()});
    QApplication::processEvents();
    EXPECT_TRUE(view->searchBar()->strip()->keywords().empty()) << "no filter is active yet";
    EXPECT_TRUE(offersFilterEntry(view->searchBar()));
    // All the requests use tcp, so the filter becomes active without removing a row, and the list
    // stays long enough to scroll.
    view->filters().add({models::RecordFacetKind::network, QStringLiteral("tcp")});
    QApplication::processEvents();
    const auto& narrow = view->searchBar()->strip()->keywords();
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_TRUE(narrow.front().onRemove);

    auto* list = view->recentFrame()->list();
    QApplication::processEvents();
    // Without a scroll range there is no position for the thumb to name.
    ASSERT_GT(list->maxScrollOffset(), 0);
    // Which row the thumb stands for is left open here; the label just has to be the full time of
    // one of the requests.
    EXPECT_TRUE(times.contains(list->scrollbar()->hintLabel())) << list->scrollbar()->hintLabel().toStdString();
}

TEST(DnsQueriesViewWidget, TakesQueriesThrottledAndKeepsTheHeadWhileReading)
{
    RecordsHarness h;
    auto* view = new DnsQueriesView(h.c);
    Mounted m(view);
    auto queries = h.c.read(providers::dnsQueriesProvider.notifier());
    models::DnsQuery q;
    q.domain = "example.com";
    q.type = "A";
    q.cached = true;
    // The same query ten times over, so a list that merged equal values would end up with one row.
    for (int i = 0; i < 10; ++i)
        queries->add(q);
    h.advance(std::chrono::milliseconds(350));
    ASSERT_EQ(view->listController().value().dnsQueries->size(), 10u) << "equal queries are separate rows";
    // Clicking the cache keyword narrows the list to cached answers.
    const auto& options = view->filters().offeredOptions();
    ASSERT_TRUE(options.contains(models::RecordFacetKind::cache));
    // The value is taken from the offered options, which come from the queries received, so the
    // test does not depend on its wording.
    view->filters().add({models::RecordFacetKind::cache, options.at(models::RecordFacetKind::cache).front()});
    // All ten answers are cached, so none drops out.
    EXPECT_EQ(view->frame()->shown()->size(), 10u);

    // While clearing fails (no core), the list stays as it is.
    view->clearDnsCache();
    h.pump();
    EXPECT_EQ(view->listController().value().dnsQueries->size(), 10u);
}

TEST(DnsQueriesViewWidget, NarrowWindowsOfferTheFilterSubmenuAndRemovableKeywordsAndTheThumbNamesTheTime)
{
    RecordsHarness h;
    FactsHost window;
    auto* view = new DnsQueriesView(h.c);
    window.layout->addWidget(view);
    Mounted m(window.host);
    auto queries = h.c.read(providers::dnsQueriesProvider.notifier());
    for (int i = 0; i < 60; ++i) {
        models::DnsQuery q;
        q.domain = QStringLiteral("host%1.example").arg(i);
        // Odd queries are of type A, which leaves 30 of the 60 once the filter below is set, the
        // newest among them.
        q.type = i % 2 ? "A" : "AAAA";
        q.time = QDateTime(QDate(2024, 3, 5), QTime(7, 0, i));
        queries->add(q);
    }
    h.advance(std::chrono::milliseconds(350));
    QApplication::processEvents();

    // The desktop form: the options as keywords, no "Filter" entry.
    const auto& wide = view->searchBar()->strip()->keywords();
    ASSERT_FALSE(wide.empty());
    // A desktop keyword is tapped to switch an option; a narrow one stands for an active filter
    // and can be removed.
    EXPECT_TRUE(wide.front().onTap) << "desktop keywords toggle the offered options";
    EXPECT_FALSE(offersFilterEntry(view->searchBar()));

    window.facts->setValue({QSizeF(400, 700), true, QSizeF()});
    QApplication::processEvents();
    EXPECT_TRUE(view->searchBar()->strip()->keywords().empty()) << "no filter is active yet";
    EXPECT_TRUE(offersFilterEntry(view->searchBar())) << "the options move into the menu";
    view->filters().add({models::RecordFacetKind::type, QStringLiteral("A")});
    QApplication::processEvents();
    const auto& narrow = view->searchBar()->strip()->keywords();
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_TRUE(narrow.front().onRemove) << "the active filter, removable";

    // A view made before it stands under the window's facts takes the narrow form once shown.
    auto* late = new DnsQueriesView(h.c);
    // Hidden before it is added, so that the layout does not show it by itself and show() below is
    // the moment it meets the window's facts.
    late->hide();
    window.layout->addWidget(late);
    late->show();
    QApplication::processEvents();
    EXPECT_TRUE(late->searchBar()->strip()->keywords().empty()) << "no desktop options in a narrow window";
    // Gives the room back to the first view, whose scrolling is checked next.
    late->hide();

    // The thumb's label is the time of the record at the scrolled fraction.
    auto* bar = view->frame()->list()->scrollbar();
    // At offset 0 the scrolled fraction is zero, so the label must name the first row shown, after
    // the filter.
    view->frame()->list()->setScrollOffset(0);
    QApplication::processEvents();
    // The thirty rows left by the filter must still be taller than the list.
    ASSERT_GT(view->frame()->list()->maxScrollOffset(), 0);
    EXPECT_EQ(bar->hintLabel(), util::showFull(view->frame()->shown()->front()->time));
}
