// Record screens: live connections and recent requests (table and cards, flat and grouped),
// DNS queries, a connection's detail and a captured exchange with its body dump.
#include "gallery.h"
#include "platform/runtime/wall_clock.h"

#include "core/core_handler_interface.h"
#include "platform/reactive/provider_container.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "ui/scaffold.h"
#include "views/records/dns_queries_view.h"
#include "views/records/record_search_bar.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup_menu.h"
#include "l10n/app_localizations.h"
#include "views/records/mitm_exchange_views.h"
#include "views/records/requests_view.h"
#include "views/records/tracker_info_views.h"

#include <QApplication>
#include <QVBoxLayout>

#include <random>

namespace {

using namespace kolven;
using models::TrackerInfo;

// Refuses every call: a poll of the live list fails and ranks nothing, so a picture shows the
// reads its page applied itself. (A poll that read them again ranked them on its worker at
// whatever moment it ran, before or after those reads, and the speeds came out differently.)
class GalleryRecordsCore final : public core::CoreHandlerInterface {
public:
    // The exception must come out of the returned task, where a caller awaiting it can handle a
    // failed call, and not out of the call itself.
    QCoro::Task<core::Json> callCore(core::CoreMethod, const core::Json&, std::optional<std::chrono::milliseconds>) override
    {
        throw std::runtime_error("not in the gallery");
        // Never reached, but needed: a co_return in the body is what makes this function a
        // coroutine. Without it the throw above would leave the call directly, before any task
        // existed.
        co_return core::Json();
    }
};

// Builds n connections whose fields follow from the index alone, apart from the start time, which
// is counted from the clock. The scale multiplies only the two byte counters, so two calls with
// different scales give the same connections, with the same ids, at two moments of their transfer.
std::vector<TrackerInfo> galleryConnections(int n, qint64 scale)
{
    static const char* hosts[] = {"www.youtube.com", "i.ytimg.com", "gateway.icloud.com", "api.github.com",
                                  "cdn.discordapp.com", "fonts.gstatic.com", "registry.npmjs.org", "mtalk.google.com",
                                  "", "pbs.twimg.com"};
    static const char* procs[] = {"Safari", "Google Chrome", "curl", "Telegram", "Music", "git"};
    static const char* rules[] = {"DomainSuffix", "GeoIP", "Match", "RuleSet"};
    static const char* payloads[] = {"youtube.com", "CN", "", "apple"};
    static const char* exits[] = {"HK 01", "JP Tokyo", "DIRECT", "US West", "SG 02"};
    std::vector<TrackerInfo> out;
    for (int i = 0; i < n; ++i) {
        TrackerInfo t;
        t.id = QStringLiteral("conn-%1").arg(i);
        // For index 3 and scale 1 the upload is 23757 + 800 = 24557, and with scale 2 it is 49114.
        // The added constants keep the counters above zero even at index 0.
        t.upload = (i * 7919 % 50000 + 800) * scale;
        // The product of the index is formed in int before the scale widens it, so indices must
        // stay below about 20,500. The callers here ask for 40 at most.
        t.download = (i * 104729 % 9000000 + 12000) * scale;
        // Puts the start between 3 and 4002 seconds back, so a connection never starts in the
        // future. Index 2 started 77 seconds ago.
        t.start = kolven::runtime::currentDateTime().addSecs(-(i * 37 % 4000) - 3);
        // The divisors here and below are the lengths of the arrays, written out by hand. Change
        // them together with the tables, or the added entries go unused and a removed one is read
        // past the end.
        t.metadata.host = QString::fromLatin1(hosts[i % 10]);
        // The address is set for each row, which matters for those with an empty host: index 8 has
        // no name and is known only as 142.250.8.104.
        t.metadata.destinationIP = QStringLiteral("142.250.%1.%2").arg(i % 200).arg(i * 13 % 250);
        t.metadata.destinationPort = i % 5 == 3 ? QStringLiteral("80") : QStringLiteral("443");
        // Every fourth connection, starting at index 1, is UDP. This gives the TCP filter in
        // requestsScreen something to remove.
        t.metadata.network = i % 4 == 1 ? QStringLiteral("udp") : QStringLiteral("tcp");
        t.metadata.process = QString::fromLatin1(procs[i % 6]);
        t.metadata.sourceIP = QStringLiteral("192.168.1.23");
        t.metadata.sourcePort = QString::number(50000 + i * 17);
        t.metadata.mitm = i % 7 == 2;
        // Rule and payload use the same index, so they stay paired: GeoIP goes with CN, and Match
        // with the empty payload.
        t.rule = QString::fromLatin1(rules[i % 4]);
        t.rulePayload = QString::fromLatin1(payloads[i % 4]);
        const QString exit = QString::fromLatin1(exits[i % 5]);
        // The exit comes first and the group that chose it second. A direct connection has no
        // group, so its chain has a single element, as at index 2.
        t.chains = exit == u"DIRECT" ? QStringList{exit} : QStringList{exit, QStringLiteral("Proxy")};
        out.push_back(std::move(t));
    }
    return out;
}

// Builds one query from its index. Domain, type and result all repeat after seven, so the domain
// that does not exist always meets the NXDOMAIN result at remainder 2, while the other fields run
// on shorter cycles and mix freely with them.
models::DnsQuery galleryQuery(int i)
{
    static const char* domains[] = {"www.youtube.com", "api.github.com", "doesnotexist.example", "gateway.icloud.com",
                                    "cdn.discordapp.com", "time.apple.com", "connectivitycheck.gstatic.com"};
    static const char* types[] = {"A", "AAAA", "A", "HTTPS", "A", "AAAA", "A"};
    models::DnsQuery q;
    q.domain = QString::fromLatin1(domains[i % 7]);
    q.type = QString::fromLatin1(types[i % 7]);
    q.initiator = i % 3 == 0 ? models::DnsQueryInitiator::rule : models::DnsQueryInitiator::proxy;
    q.upstream = i % 2 ? QStringLiteral("https://1.1.1.1/dns-query") : QStringLiteral("223.5.5.5");
    q.cached = i % 4 == 1;
    q.rcode = i % 7 == 2 ? QStringLiteral("NXDOMAIN") : QStringLiteral("NOERROR");
    if (q.rcode == u"NOERROR")
        q.answers = {QStringLiteral("142.250.%1.14").arg(i % 90), QStringLiteral("142.250.%1.46").arg(i % 90)};
    // Multiplication and remainder bind before the addition, so the value stays between 3 and 82.
    // Index 12 gives 84 % 80 + 3 = 7.
    q.delay = 3 + i * 7 % 80;
    // A higher index means a later query: index 0 is 60 seconds old and index 39 is 21 seconds
    // old. Adding them in index order therefore fills the ring from oldest to newest, and indices
    // above 60 would lie in the future.
    q.time = kolven::runtime::currentDateTime().addSecs(-(60 - i));
    return q;
}

// Holds the page's container for as long as the screen lives, under the view facts of the
// shot's size, as the application's window gives them.
class RecordsStage final : public QWidget {
public:
    // The override passes on m_core, so the core has to be initialised first. Members are
    // initialised in the order of their declaration, not of this list, so m_core must also stay
    // declared above m_container.
    explicit RecordsStage(QSize size)
        : m_core(std::make_shared<GalleryRecordsCore>()),
          m_container(std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
              providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(m_core))}))
    {
        gallery::installViewScope(this, size);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }
    reactive::ProviderContainer& container() { return *m_container; }
    // Adding the widget to the layout makes it a child of the stage, which then owns it. Meant for
    // one screen per stage, as a second would be stacked below the first.
    void setScreen(QWidget* w) { layout()->addWidget(w); }

private:
    std::shared_ptr<GalleryRecordsCore> m_core;
    std::unique_ptr<reactive::ProviderContainer> m_container;
};

// Builds the requests view for all four request pictures and for the menu picture. The order is
// status and records first, then the view, then its filters, and for the live feed the two
// readings last.
QWidget* requestsScreen(QSize size, bool live, bool grouped)
{
    auto* stage = new RecordsStage(size);
    auto& c = stage->container();
    // The core refuses its calls and so cannot report a connection itself. The status is set by
    // hand, before the view is created, so the view finds a connected core from the start.
    c.read(providers::coreStatusProvider.notifier())->setState(core::CoreStatus::connected);
    auto ring = c.read(providers::requestsProvider.notifier());
    // Fills the ring of recent requests with 40 records in either mode. The live feed additionally
    // gets its rows from applyConnections further down.
    for (const auto& t : galleryConnections(40, 1))
        ring->add(t);
    // Two readings of the same 24 connections, the second with doubled counters. Between them each
    // counter grows by exactly its first value.
    const auto first = galleryConnections(24, 1);
    const auto second = galleryConnections(24, 2);
    auto* view = new views::records::RequestsView(c, live ? models::RequestFeed::live : models::RequestFeed::recent);
    if (grouped)
        view->filters().setGrouping(models::RecordGrouping::host);
    // Leaves 18 of the 24 live connections and 30 of the 40 recent requests. It is added before
    // the readings are applied, so they arrive in a view that is already filtered.
    view->filters().add({models::RecordFacetKind::network, QStringLiteral("tcp")});
    if (live) {
        // Read once for both calls, so the readings are exactly one second apart however long the
        // first call takes. Growth per second then equals the first counter: index 3 uploads 24557
        // bytes in that second, and the ranking comes out alike on each run.
        const QDateTime now = kolven::runtime::currentDateTime();
        view->applyConnections(first, now.addSecs(-2));
        view->applyConnections(second, now.addSecs(-1));
    }
    stage->setScreen(view);
    return stage;
}

QWidget* dnsScreen(QSize size)
{
    auto* stage = new RecordsStage(size);
    auto& c = stage->container();
    auto ring = c.read(providers::dnsQueriesProvider.notifier());
    // Added in index order, which by the times in galleryQuery is from oldest to newest.
    for (int i = 0; i < 40; ++i)
        ring->add(galleryQuery(i));
    auto* view = new views::records::DnsQueriesView(c);
    // The queries were in the ring before this view existed, so it is told to take them over now,
    // before it is shown.
    view->takeLatest();
    stage->setScreen(view);
    return stage;
}

QWidget* connectionDetail(QSize size)
{
    auto* stage = new RecordsStage(size);
    // Three connections are made because the wanted one has index 2, a direct TCP connection
    // marked mitm, with the Match rule and no payload. The scale of 40 raises its counters to
    // 665,520 up and 8,858,320 down.
    auto info = galleryConnections(3, 40)[2];
    // These three fields are not set by galleryConnections. Filling them here gives the detail
    // page values to show for them.
    info.metadata.destinationGeoIP = {QStringLiteral("US")};
    info.metadata.destinationIPASN = QStringLiteral("15169 Google LLC");
    info.metadata.dnsMode = models::DnsMode::fakeIp;
    stage->setScreen(new ui::Scaffold(l10n::currentAppLocalizations().connectionDetails(),
                                      views::records::belowPageBar(views::records::trackerInfoDetailView(stage->container(), info))));
    return stage;
}

QWidget* exchangeOverview(QSize size)
{
    // The values have to agree with each other: the first byte at 212 falls within the duration of
    // 1540, and the two URLs differ in just the version that the url-rewrite action below names.
    models::MitmExchange e;
    e.id = 42;
    e.start = kolven::runtime::currentDateTime().addSecs(-12);
    e.duration = 1540;
    e.ttfb = 212;
    e.method = QStringLiteral("POST");
    e.url = QStringLiteral("https://api.example.com/v2/sync?device=mac");
    e.originalUrl = QStringLiteral("https://api.example.com/v1/sync?device=mac");
    e.proto = QStringLiteral("HTTP/2.0");
    e.status = 200;
    e.requestSize = 1832;
    e.responseSize = 48211;
    // One action on the request with a description and one on the response without, so the
    // overview shows both forms.
    e.actions = {{QStringLiteral("url-rewrite"), QStringLiteral("request"), QStringLiteral("v1 → v2")},
                 {QStringLiteral("header-rewrite"), QStringLiteral("response"), QString()}};
    const auto t = l10n::currentAppLocalizations();
    auto* tabs = new views::records::DetailTabs();
    // The builder keeps its own copy of the exchange, since the local one is gone once this
    // function returns, and it looks up the translations afresh when it runs. The other two tabs
    // are blank widgets, there just to complete the tab bar.
    tabs->setTabs({{t.overview(), [e] { return new views::records::RecordDetailList(views::records::mitmExchangeOverview(l10n::currentAppLocalizations(), e)); }},
                   {t.request(), [] { return new QWidget(); }},
                   {t.response(), [] { return new QWidget(); }}});
    auto* stage = new RecordsStage(size);
    stage->setScreen(new ui::Scaffold(t.requestDetails(), views::records::belowPageBar(tabs)));
    return stage;
}

QWidget* hexDump(QSize size)
{
    config::MitmBodyContent body;
    body.kind = config::MitmBodyKind::binary;
    // Stepping by 37 runs through all 256 byte values, and adding i / 16 shifts the pattern by one
    // for each 16 bytes, so it does not simply repeat after 256. Byte 16 is 592 + 1 = 593, which
    // the mask cuts to 0x51. In rows of 16, the 700 bytes make 43 full rows and a last one of 12.
    for (int i = 0; i < 700; ++i)
        body.bytes.append(char((i * 37 + (i / 16)) & 0xff));
    // Set by hand, as nothing was really cut off here. It makes the view present the 700 bytes as
    // part of a longer body.
    body.truncated = true;
    auto* stage = new RecordsStage(size);
    stage->setScreen(new ui::Scaffold(l10n::currentAppLocalizations().responseBody(), views::records::belowPageBar(new views::records::MitmHexView(body))));
    return stage;
}

// A narrow records screen as the application shows it, under a navigator, with its More menu
// open and the "Filter" submenu unfolded.
class MenuStage final : public QWidget {
public:
    // Only stores the screen and creates the navigator. The screen is not put under the navigator
    // until start() runs, which the applyState callback of the shot does.
    explicit MenuStage(QWidget* screen) : m_screen(screen) { m_navigator = new vantor_ui::Navigator(this); }
    // Works in steps that each depend on the one before: route, built screen, open menu, submenu.
    // Where a step finds nothing it returns quietly, and the picture shows what was reached so
    // far.
    void start()
    {
        m_navigator->setGeometry(rect());
        // A local copy lets the route's builder capture the screen alone and not this stage.
        QWidget* home = m_screen;
        m_navigator->addRoute(new vantor_ui::HomeRoute([home](QWidget*) { return home; }));
        // Lets the navigator bring in the screen and lay it out, because the position of the menu
        // below depends on the screen's width.
        QApplication::processEvents();
        auto* bar = m_screen->findChild<views::records::RecordSearchBar*>();
        if (!bar)
            return;
        const auto items = bar->menuItems();
        // Stays at -1 when no item carries the label. The comparison uses the translated text, so
        // the item is found in whatever language the picture is taken.
        int filter = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->label == l10n::currentAppLocalizations().filter())
                filter = int(i);
        // The anchor is 24 in from the right edge and 96 down, so at a width of 390 it lies at
        // (366, 96).
        vantor_ui::showPopupMenuAt(m_screen, QPointF(m_screen->width() - 24, 96), items);
        // The menu opens as a route of its own. Its pending events must run before currentRoute()
        // is asked for it and its widgets are searched.
        QApplication::processEvents();
        if (filter < 0)
            return;
        // The current route is now that of the menu. The index found above is passed on as it is,
        // so it must refer to the same item list the menu was opened with.
        if (auto* route = m_navigator->currentRoute(); route && route->host())
            if (auto* menu = route->host()->findChild<vantor_ui::PopupMenu*>())
                menu->pushSubmenu(filter);
    }

protected:
    // Safe to run before start(), since the navigator exists from the constructor on.
    void resizeEvent(QResizeEvent*) override { m_navigator->setGeometry(rect()); }

private:
    QWidget* m_screen;
    vantor_ui::Navigator* m_navigator;
};

// Registers a narrow picture that wraps the given screen in a MenuStage. The cast in applyState
// relies on make in the same description returning a MenuStage, so the two must be changed
// together. The 60 settle frames give the menu and its submenu time to finish moving.
void addFilterMenuShot(QString id, QString title, std::function<QWidget*(QSize)> screen)
{
    gallery::add({.page = QStringLiteral("Records"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = {390, 780},
                  .make = [screen](const gallery::Shot& shot) { return new MenuStage(screen(shot.size)); },
                  .applyState = [](QWidget* w, const gallery::Shot&) { static_cast<MenuStage*>(w)->start(); },
                  .settleFrames = 60,
                  .fullBleed = true});
}

const gallery::Registrar registrar([] {
    // Shared by the pictures whose narrow form is 390 by 780, and copied into each description.
    // Those with another narrow size spell out their own.
    const std::vector<std::pair<QString, QSize>> narrow{{QStringLiteral("narrow"), {390, 780}}};
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-live-connections"),
                  .title = QStringLiteral("Live connections ranked by speed, filtered to TCP"), .size = {1240, 720},
                  .make = [](const gallery::Shot& shot) { return requestsScreen(shot.size, true, false); }, .variants = narrow,
                  .fullBleed = true, .everyLanguage = true});
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-live-connections-grouped"),
                  .title = QStringLiteral("Live connections grouped by host"), .size = {1240, 720},
                  .make = [](const gallery::Shot& shot) { return requestsScreen(shot.size, true, true); }, .variants = narrow,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-recent-requests"),
                  .title = QStringLiteral("Recent requests, newest at the top"), .size = {1100, 720},
                  .make = [](const gallery::Shot& shot) { return requestsScreen(shot.size, false, false); }, .variants = narrow,
                  .fullBleed = true});
    // The TCP filter and the grouping both apply here, as requestsScreen adds the filter in each
    // case.
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-recent-requests-grouped"),
                  .title = QStringLiteral("Recent requests grouped by host"), .size = {1100, 720},
                  .make = [](const gallery::Shot& shot) { return requestsScreen(shot.size, false, true); }, .variants = narrow,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-dns-queries"),
                  .title = QStringLiteral("DNS queries"), .size = {1100, 720},
                  .make = [](const gallery::Shot& shot) { return dnsScreen(shot.size); }, .variants = narrow, .fullBleed = true,
                  .textScales = gallery::kTextScaleEnds});
    // Already narrow at its normal size, so its variant goes down to a width of 360. With textsFit
    // and everyLanguage set, the long labels of other languages are covered at both widths.
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-connection-detail"),
                  .title = QStringLiteral("Connection details (narrow: the narrowest side panel)"), .size = {480, 820},
                  .make = [](const gallery::Shot& shot) { return connectionDetail(shot.size); },
                  .variants = {{QStringLiteral("narrow"), {360, 820}}}, .fullBleed = true, .textsFit = true,
                  .everyLanguage = true});
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-exchange-detail"),
                  .title = QStringLiteral("Captured exchange overview"), .size = {480, 820},
                  .make = [](const gallery::Shot& shot) { return exchangeOverview(shot.size); }, .fullBleed = true});
    gallery::add({.page = QStringLiteral("Records"), .id = QStringLiteral("records-body-hex"),
                  .title = QStringLiteral("Body hex dump of a truncated body"), .size = {720, 520},
                  .make = [](const gallery::Shot& shot) { return hexDump(shot.size); }, .variants = {{QStringLiteral("narrow"), {390, 520}}},
                  .fullBleed = true});
    addFilterMenuShot(QStringLiteral("records-dns-queries-narrow-filter"),
                      QStringLiteral("DNS queries, narrow: the Filter submenu of the More menu"),
                      [](QSize size) { return dnsScreen(size); });
    // TCP shows up as a keyword because requestsScreen adds that filter itself; nothing is chosen
    // in the menu for it.
    addFilterMenuShot(QStringLiteral("records-recent-requests-narrow-filter"),
                      QStringLiteral("Recent requests, narrow: the Filter submenu, TCP as a removable keyword"),
                      [](QSize size) { return requestsScreen(size, false, false); });
});

} // namespace
