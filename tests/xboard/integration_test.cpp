/*
 * Follows the start-up of XBoardIntegration: build() restores what is stored,
 * initializedChanged(true) starts the remote load, and a refresher repeats that load when remote
 * sources are configured. StartWorld replaces the outside parts with seams whose behaviour a test
 * steers through plain fields. Intervals run on the test clock, so hours pass at once, while
 * requests to the panel need the event loop pumped. The last two tests take the stored server
 * choice and the refresher on their own.
 */
#include "panel_support.h"

#include "xboard/integration.h"
#include "xboard/remote_refresh.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using namespace std::chrono_literals;
using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

// Builds an integration on top of a PanelWorld. The seams capture this, so the object must stay
// where it was built, and a test may change the fields at any time before the seam that reads them
// runs.
struct StartWorld {
    explicit StartWorld(bool remoteSources = true)
    {
        Json extensions{{"trustedCaPem", testing::TestAuthority::get().caPem.toStdString()}};
        if (remoteSources)
            extensions["remoteSources"] = Json::array({"https://r.example/client.json"});
        asset = QString::fromStdString(
            Json{{"RemoteHosts", Json::array({w.panel.origin().toStdString()})}, {"extensions", extensions}}.dump());
        XBoardIntegrationSeams seams;
        seams.readAsset = [this]() -> QCoro::Task<QString> { co_return asset; };
        seams.preferences = &w.prefs;
        // Hands out the world's own store, so a session written by a test before build() is the
        // one the integration finds.
        seams.makeStore = [this](XBoardPreferences&) { return w.store; };
        seams.makeProfiles = [this](std::function<XBoardConfig()> configuration) {
            return std::make_shared<MarvokXBoardProfiles>(w.host, w.encryption, std::move(configuration));
        };
        // With restored unset the base comes back unchanged, as if no remote configuration had
        // been cached.
        seams.restoreRemote = [this](XBoardConfig base, XBoardPreferences&) -> QCoro::Task<XBoardConfig> {
            co_return restored ? *restored : base;
        };
        // The start time is recorded first, so a load that throws or waits is counted as well. A
        // load then fails, waits at the gate or takes its time on the clock, and finally returns
        // the base with a new website and interval.
        seams.loadRemote = [this](XBoardConfig base, XBoardPreferences&) -> QCoro::Task<XBoardConfig> {
            loads.push_back(w.clock.now());
            if (loadThrows)
                throw std::runtime_error("no network");
            if (loadGate)
                co_await Completion::wait(loadGate);
            if (loadTakes.count() > 0)
                co_await runtime::delay(loadTakes);
            base.extensions["remoteRefreshMinutes"] = refreshMinutes;
            base.website = "https://remote.example/";
            co_return base;
        };
        seams.appInitialized = [] { return true; };
        seams.autoCheckUpdate = [this] { ++updateChecks; };
        integration = XBoardIntegration::create(std::move(seams));
    }
    // Stops the integration while the fields its seams refer to still exist.
    ~StartWorld() { integration->dispose(); }

    PanelWorld w;
    QString asset;
    std::optional<XBoardConfig> restored;
    std::vector<runtime::Millis> loads;
    std::shared_ptr<Completion> loadGate;
    runtime::Millis loadTakes{0};
    int refreshMinutes = 120;
    bool loadThrows = false;
    int updateChecks = 0;
    std::shared_ptr<XBoardIntegration> integration;
};

// The first load is held at a gate to show that start-up waits for it. After that the interval is
// counted from the end of a load, not its start, so a slow load pushes the next one back.
TEST(XBoardIntegration, FirstStartWaitsForTheRemoteLoadThenTheRefresherTicksFromTheEndOfEachLoad)
{
    StartWorld s;
    s.loadGate = std::make_shared<Completion>();
    auto controller = blockOn(s.integration->build());
    EXPECT_TRUE(controller->initializing());
    s.integration->initializedChanged(true);
    ASSERT_EQ(s.loads.size(), 1u);
    EXPECT_TRUE(controller->initializing()); // no session, no cache: the start-up screen stays
    s.loadGate->complete();
    // Later loads skip the gate and take loadTakes on the clock instead.
    s.loadGate.reset();
    EXPECT_FALSE(controller->initializing());
    EXPECT_EQ(controller->config().website, "https://remote.example/");
    ASSERT_TRUE(s.integration->refresher());
    EXPECT_EQ(s.integration->refresher()->interval(), 120min);

    // "CloudUpdateHours" 2: the next tick comes 120 minutes after the previous one ended.
    s.loadTakes = 10min;
    s.w.clock.advance(120min - 1ms);
    EXPECT_EQ(s.loads.size(), 1u);
    s.w.clock.advance(1ms);
    ASSERT_EQ(s.loads.size(), 2u);
    // Counted from the first load, the second starts at 120 minutes and ends at 130, so the third
    // is due at 250. This stops one millisecond before it.
    s.w.clock.advance(10min + 120min - 1ms); // the load itself takes 10 minutes
    EXPECT_EQ(s.loads.size(), 2u);
    s.w.clock.advance(1ms);
    EXPECT_EQ(s.loads.size(), 3u);
    EXPECT_EQ(s.loads[2] - s.loads[1], 130min);

    // The start-up step runs once however often the state reports initialised.
    s.integration->initializedChanged(true);
    EXPECT_EQ(s.loads.size(), 3u);
    // The third load has started but not ended at this point, so disposal must also keep it from
    // scheduling another.
    s.integration->dispose();
    s.w.clock.advance(24h);
    EXPECT_EQ(s.loads.size(), 3u);
}

// A stored session for the same panel is enough to open the application while the remote load is
// still held at the gate. The subscription and the notices are fetched only once, after the gate
// opens.
TEST(XBoardIntegration, AStoredSessionOpensAtOnceAndIsRefreshedOnceWithoutARefresher)
{
    StartWorld s(false);
    s.w.servePanel();
    const XBoardSession stored{s.w.config.identity(), "a@b.c", "Bearer fresh", 77, std::nullopt};
    blockOn(s.w.store->writeSession(stored.encode()));
    s.loadGate = std::make_shared<Completion>();
    auto controller = blockOn(s.integration->build());
    ASSERT_TRUE(controller->session());
    s.integration->initializedChanged(true);
    EXPECT_FALSE(controller->initializing()); // opened before the network answered
    s.w.clock.flush();
    EXPECT_EQ(s.updateChecks, 1);
    s.loadGate->complete();
    ASSERT_TRUE(testing::pumpUntil([&] { return !controller->busy() && s.w.panel.count(s.w.api("user/getSubscribe")) == 1; }));
    ASSERT_TRUE(testing::pumpUntil([&] { return s.w.panel.count(s.w.api("user/notice/fetch")) == 1; }));
    EXPECT_TRUE(controller->profileReady());
    EXPECT_FALSE(s.integration->refresher()); // no remote sources
}

// An ordinary exception from the loader must not leave the start-up screen in place: it ends
// start-up and shows as a network failure. No refresher is made, although the asset names a remote
// source.
TEST(XBoardIntegration, AFailedRemoteLoadEndsStartUpWithANetworkFailure)
{
    StartWorld s;
    s.loadThrows = true;
    auto controller = blockOn(s.integration->build());
    s.integration->initializedChanged(true);
    EXPECT_FALSE(controller->initializing());
    EXPECT_EQ(controller->error(), XBoardFailure::network);
    EXPECT_FALSE(s.integration->refresher());
}

// Tries text that is not JSON, a server without TLS and a usable one. The first two give the
// shipped configuration back unchanged and are deleted from the preferences, so they are not met
// again at the next start.
TEST(XBoardIntegration, ADamagedStoredServerIsDroppedForTheShippedOne)
{
    PanelWorld w;
    const XBoardConfig asset = w.config;
    runtime::ScopedLogCapture log;
    w.prefs.setString("xboard.server", "{not json");
    EXPECT_EQ(applyStoredXBoardServer(asset, w.prefs), asset);
    EXPECT_FALSE(w.prefs.getString("xboard.server"));
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.text.contains("Stored panel server dropped");
    EXPECT_TRUE(logged);

    w.prefs.setString("xboard.server", R"({"baseUrl": "http://plain.example", "apiPrefix": "/api/v1"})");
    EXPECT_EQ(applyStoredXBoardServer(asset, w.prefs), asset);
    EXPECT_FALSE(w.prefs.getString("xboard.server"));

    w.prefs.setString("xboard.server", R"({"baseUrl": "https://mirror.example", "apiPrefix": "/api/v2"})");
    const XBoardConfig chosen = applyStoredXBoardServer(asset, w.prefs);
    EXPECT_EQ(chosen.identity(), "https://mirror.example/api/v2");
    XBoardConfig locked = asset;
    // The usable choice from above is still stored, so getting the same configuration back shows
    // that the lock overrides it.
    locked.allowServerChange = false;
    EXPECT_EQ(applyStoredXBoardServer(locked, w.prefs), locked);
}

// The result of a tick sets what follows. The first, at 5 minutes, throws and keeps the interval,
// so the second comes at 10; that one returns 7 minutes, so the third comes at 17; its nullopt
// ends the refresher.
TEST(XBoardRemoteRefresher, TicksNeverOverlapAFailureKeepsTheIntervalAndNoneStops)
{
    runtime::FakeScheduler clock;
    std::vector<runtime::Millis> ticks;
    int calls = 0;
    auto refresher = XBoardRemoteRefresher::create(5min, [&]() -> QCoro::Task<std::optional<std::chrono::minutes>> {
        ticks.push_back(clock.now());
        ++calls;
        if (calls == 1)
            throw std::runtime_error("offline");
        if (calls == 2)
            co_return 7min;
        co_return std::nullopt;
    });
    refresher->start();
    refresher->start(); // a second start while pending changes nothing
    clock.advance(5min);
    clock.advance(5min);
    clock.advance(7min);
    EXPECT_EQ(ticks, (std::vector<runtime::Millis>{5min, 10min, 17min}));
    EXPECT_TRUE(refresher->disposed());
    clock.advance(1h);
    // A further hour brings no fourth call, so nothing was left scheduled.
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace kolven::xboard
