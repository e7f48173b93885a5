// The record screens against the simulating core, a real process on a real socket: requests
// made through the core appear as live connections, their traffic grows from poll to poll, a
// closed one leaves, and the recent requests and DNS queries follow the newest end.
#include "support/test_paths.h"
#include "support/sim_core_home.h"

#include "manager/core_container.h"
#include "providers/config_state.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "views/records/dns_queries_view.h"
#include "views/records/requests_view.h"

#include "records_test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using models::TrackerInfo;
using runtime::blockOn;

namespace {

const char* kRecordsSimFixture = KOLVEN_FIXTURES_DIR "/core-config.yaml";

// Passes start and restart to the service it shares, so a lifecycle call made through the provider
// reaches the same simulated core that the test drives directly. The shared pointer keeps that
// service alive for as long as the container holds this object.
class RecordsSimLifecycle final : public CoreLifecycleControl {
public:
    explicit RecordsSimLifecycle(std::shared_ptr<core::CoreService> service) : m_service(std::move(service)) { }
    QCoro::Task<core::CoreLifecycleResult> start() override { return m_service->start(); }
    QCoro::Task<core::CoreLifecycleResult> restart() override { return m_service->restart(); }

private:
    std::shared_ptr<core::CoreService> m_service;
};

// Returns the first record with this host, or null if there is none. The list must not be null,
// and the result points into it, so it is good only while something still holds that list.
const TrackerInfo* findConnection(const models::TrackerInfoList& list, const QString& host)
{
    for (const auto& t : *list)
        if (t.metadata.host == host)
            return &t;
    return nullptr;
}

} // namespace

TEST(RecordsWithSimulatingCore, ConnectionsAppearUpdateAndCloseAndTheFeedsFollowTheirEnd)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    kolven::testing::SimCoreHome sim(QString::fromLatin1(kRecordsSimFixture), QStringLiteral("MarvokSocket_5.sock"));
    ASSERT_TRUE(sim.ready());
    models::PatchClashConfig settings;
    {
        QTcpServer free;
        // Port 0 lets the system pick an unused port. The listener closes at the end of this
        // block, so the number it got can be bound again as the mixed port.
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
        settings.mixedPort = free.serverPort();
    }
    globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
        coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(sim.service)),
        coreLifecycleProvider.overrideWithValue(
            std::static_pointer_cast<CoreLifecycleControl>(std::make_shared<RecordsSimLifecycle>(sim.service))),
        appDatabaseProvider.overrideWithValue(&sim.database),
        currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
        patchClashConfigProvider.overrideWithValue(settings),
        initProvider.overrideWithValue(true),
    });
    auto& c = *globalState().container;
    // The callback is empty because only the listening matters: it lasts for the whole test and is
    // closed before the container goes.
    reactive::Subscription keepSettings = c.listen(configProvider, [] { });
    {
        // The core's events reach the request and DNS rings as in the application.
        auto events = std::make_unique<manager::CoreContainer>(c);
        // The core starts only after the event handler exists, so the first request already has
        // someone to report to.
        ASSERT_TRUE(kolven::testing::startCoreAndApply(c));

        // The three mounted views live in this inner block and are destroyed at its end, while the
        // container they were built on still exists.
        auto* live = new views::records::RequestsView(c, models::RequestFeed::live);
        records_test::Mounted liveRoot(live);
        auto* recent = new views::records::RequestsView(c, models::RequestFeed::recent);
        records_test::Mounted recentRoot(recent);
        auto* dns = new views::records::DnsQueriesView(c);
        records_test::Mounted dnsRoot(dns);

        // Blocks until the call has completed, so the requests go out one after another. The
        // checks on the newest record at the end depend on that order.
        const auto request = [&](const char* url) {
            blockOn(sim.service->clientRequest(core::Json{{"url", url}}));
        };
        request("https://example.com/a");
        request("https://api.github.com/b");

        const auto liveList = [&] { return live->liveController().value().trackerInfos; };
        blockOn(live->poll());
        // The null check comes first because the list may not be there before the first poll has
        // delivered.
        ASSERT_TRUE(core::testing::pumpUntil([&] { return liveList() && liveList()->size() == 2; }, 10000));
        const TrackerInfo* first = findConnection(liveList(), QStringLiteral("example.com"));
        ASSERT_NE(first, nullptr);
        // The count and the record are copied now, since the pointer leads into a list that the
        // next poll may replace.
        const qint64 before = first->download;
        const TrackerInfo closing = *first;

        // The next read finds the traffic grown; a new request adds a connection.
        request("https://www.youtube.com/c");
        blockOn(live->poll());
        ASSERT_TRUE(core::testing::pumpUntil([&] { return liveList()->size() == 3; }, 10000));
        const TrackerInfo* again = findConnection(liveList(), QStringLiteral("example.com"));
        ASSERT_NE(again, nullptr);
        // Strictly greater: an equal count would mean that the second poll brought no new reading
        // for the same connection.
        EXPECT_GT(again->download, before);
        EXPECT_EQ(live->liveFrame()->shown()->size(), 3u) << "the table shows what the list holds";

        // The record was copied before the second poll, so its traffic is out of date, yet it
        // still has to name the right connection.
        blockOn(live->closeConnection(closing));
        // The test makes no poll of its own here: the shorter list, three down to two, has to
        // arrive as a result of the close or of the view's own work.
        ASSERT_TRUE(core::testing::pumpUntil([&] { return liveList()->size() == 2; }, 10000));
        EXPECT_EQ(findConnection(liveList(), QStringLiteral("example.com")), nullptr);
        EXPECT_NE(findConnection(liveList(), QStringLiteral("www.youtube.com")), nullptr);

        // The recent requests and the DNS queries: three each, the newest at the top, in view.
        ASSERT_TRUE(core::testing::pumpUntil([&] {
            const auto r = recent->recentController().value().trackerInfos;
            const auto d = dns->listController().value().dnsQueries;
            return r && r->size() == 3 && d && d->size() == 3;
        }, 10000)) << "recent " << (recent->recentController().value().trackerInfos ? recent->recentController().value().trackerInfos->size() : 0)
                   << ", ring " << c.read(requestsProvider).size() << ", dns "
                   << (dns->listController().value().dnsQueries ? dns->listController().value().dnsQueries->size() : 0)
                   << ", dns ring " << c.read(dnsQueriesProvider).size();
        // The feeds hold their records oldest first and draw the newest at the top.
        const auto& shownRequests = *recent->recentFrame()->shown();
        ASSERT_EQ(shownRequests.size(), 3u);
        EXPECT_EQ(shownRequests.back().metadata.host, QStringLiteral("www.youtube.com"));
        EXPECT_TRUE(recent->recentController().value().autoScrollToEnd);
        // Offset 0 is the top of the list, where the newest record is drawn, although that record
        // is the last one in the data.
        EXPECT_DOUBLE_EQ(recent->recentFrame()->list()->scrollOffset(), 0);
        const auto& shownQueries = *dns->frame()->shown();
        ASSERT_EQ(shownQueries.size(), 3u);
        EXPECT_EQ(shownQueries.back()->domain, QStringLiteral("www.youtube.com"));
        EXPECT_TRUE(dns->listController().value().autoScrollToEnd);

        // The event handler goes first, while the views and the container are still there.
        events.reset();
    }
    keepSettings.close();
    // The service is closed before the container lets go of its share in it.
    blockOn(sim.service->close());
    globalState().container.reset();
    // The database belongs to sim and dies with it at the end of this function, so the static
    // pointer must be cleared by then. The asset loader is static as well and is emptied for the
    // same reason: the next test in this process should not inherit it.
    database::RuleListNotifier::setDatabase(nullptr);
    core::CoreController::setAssetLoader({});
}
