// The core container over the real state and actions, with the core answered by hand: each
// settings listener reacts to its own condition only, and core events land in the runtime
// notifiers, the banners and the core.
#include "manager/core_container.h"
#include "manager/core_wiring.h"

#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "database/rule_notifiers.h"
#include "providers/action_test_support.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/log_state.h"
#include "providers/patch_setting.h"
#include "providers/route_tracker.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/updating_action.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using core::CoreStatus;
using runtime::blockOn;
using runtime::Millis;

namespace {

// Drives a CoreContainer over real providers and checks which calls reach the core and what core
// events leave in the state. A test changes a provider or sends an event, pumps the pending work,
// moves the harness clock past the debounce in question, and then counts the calls sent. Calls
// without a standing answer stay open until the test answers or fails them, so a test answers one
// before it expects follow-up work. The container goes before the harness it refers to.
struct CoreContainerTest : ::testing::Test {
    ActionHarness h{{fileProfile(1, QStringLiteral("One")), fileProfile(7, QStringLiteral("Seven"))}, 1};
    // Raised by each proxyList call. Tests that look at it compare with a value taken earlier, so
    // reloads made while the container settles do not matter.
    int groupReloads = 0;

    void SetUp() override
    {
        h.core->standing[CoreMethod::profileBase] = [](const Json&) { return coreProfileBase("d1"); };
        // Every group reload lists the proxies; the harness answers the list.
        auto list = h.core->standing[CoreMethod::proxyList];
        // The earlier handler is captured by value: it must outlive SetUp, and looking it up in
        // the map at call time would find this wrapper again and never end.
        h.core->standing[CoreMethod::proxyList] = [this, list](const Json& arguments) {
            ++groupReloads;
            return list(arguments);
        };
    }
    template<typename P>
    auto notifier(const P& p)
    {
        return h.c->read(p.notifier());
    }
    models::PatchClashConfig patch() { return h.c->read(patchClashConfigProvider); }
    // Counts calls as sent, answered or not, which is why tests can wait for a count of 1 and
    // answer afterwards.
    int sent(CoreMethod m) const { return h.core->count(m); }
};

} // namespace

TEST_F(CoreContainerTest, ProfileChangeRunsOneFullSetupAfterTheFrameAndReselectingRunsNone)
{
    manager::CoreContainer container(*h.c);
    // Lets the work of installing the listeners finish, so what follows is caused by the profile
    // change alone.
    h.pump();
    notifier(currentProfileIdProvider)->setState(7);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::configSetup), 0) << "waits for the frame";
    h.clock.produceFrame();
    ASSERT_TRUE(h.pumpUntil([&] { return sent(CoreMethod::configSetup) == 1; }));
    // Without an answer the first setup would still be open when the profile is selected again,
    // and the later count could not tell a skipped setup from a waiting one.
    h.core->answerAll(CoreMethod::configSetup);
    h.pump();

    notifier(currentProfileIdProvider)->setState(7);
    // A frame is produced here too: a setup wrongly scheduled by the equal value would be waiting
    // for it.
    h.clock.produceFrame();
    h.pump();
    EXPECT_EQ(sent(CoreMethod::configSetup), 1);
    EXPECT_EQ(sent(CoreMethod::configUpdate), 0);
}

TEST_F(CoreContainerTest, PendingFullSetupIsDroppedWhenTheContainerGoes)
{
    {
        manager::CoreContainer container(*h.c);
        // No frame is produced inside this scope, so the setup is still pending when the container
        // is destroyed.
        notifier(currentProfileIdProvider)->setState(7);
    }
    // The frame the setup was waiting for comes only now and must find nothing left to run.
    h.clock.produceFrame();
    h.pump();
    EXPECT_EQ(sent(CoreMethod::configSetup), 0);
}

TEST_F(CoreContainerTest, RuntimeSettingsUpdateTheCoreAndSetupSettingsApplyTheProfile)
{
    manager::CoreContainer container(*h.c);
    // Outlasts both waits used below, 700 ms for the update and 2,100 ms for the setup, so a call
    // triggered by installing would be counted.
    h.advance(Millis(2'500));
    EXPECT_EQ(sent(CoreMethod::configUpdate) + sent(CoreMethod::configSetup), 0) << "installing triggers nothing";

    auto p = patch();
    p.mixedPort = p.mixedPort + 1; // carried by the runtime update only
    notifier(patchClashConfigProvider)->setState(p);
    h.advance(Millis(700));
    EXPECT_EQ(sent(CoreMethod::configUpdate), 1);
    h.core->answerAll(CoreMethod::configUpdate);
    // Long enough for a setup to appear as well, which shows that the port change takes the update
    // path only.
    h.advance(Millis(2'500));
    EXPECT_EQ(sent(CoreMethod::configSetup), 0);

    auto network = h.c->read(networkSettingProvider);
    // Flipped rather than set, so the value differs from the current one whatever the default is.
    network.appendSystemDns = !network.appendSystemDns; // needs a new configuration
    notifier(networkSettingProvider)->setState(network);
    h.advance(Millis(2'100));
    ASSERT_TRUE(h.pumpUntil([&] { return sent(CoreMethod::configSetup) == 1; }));
    h.core->answerAll(CoreMethod::configSetup);
    // Still the one update from the port change: this setting takes the setup path only.
    EXPECT_EQ(sent(CoreMethod::configUpdate), 1);

    // p is what the provider already holds, so neither path may start; both counts stay at 1.
    notifier(patchClashConfigProvider)->setState(p); // the same settings again
    h.advance(Millis(2'500));
    EXPECT_EQ(sent(CoreMethod::configUpdate), 1);
    EXPECT_EQ(sent(CoreMethod::configSetup), 1);
}

TEST_F(CoreContainerTest, GlobalRulesReapplyOnlyAfterTheirFirstLoad)
{
    manager::CoreContainer container(*h.c);
    // The rules load asynchronously, so the test waits for the first value itself; otherwise the
    // quiet period below could end before the load arrived and prove nothing.
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(database::globalRulesProvider).hasValue(); })) << "first load arrived";
    h.advance(Millis(2'500));
    EXPECT_EQ(sent(CoreMethod::configSetup), 0) << "the first load does not re-apply";

    models::Rule rule;
    rule.id = 5;
    rule.ruleAction = models::RuleAction::MATCH;
    notifier(database::globalRulesProvider)->put(rule);
    // Pumped before the clock moves, so the stored rule reaches the listener and its wait starts
    // before the 2,100 ms are counted.
    h.pump();
    h.advance(Millis(2'100));
    EXPECT_TRUE(h.pumpUntil([&] { return sent(CoreMethod::configSetup) == 1; }));
    EXPECT_EQ(sent(CoreMethod::configUpdate), 0);
}

TEST_F(CoreContainerTest, LogStreamFollowsTheSettingAndIsResentAfterReconnection)
{
    {
        // Installed while connected: the current choice (off) is sent at once.
        manager::CoreContainer container(*h.c);
        h.pump();
        EXPECT_EQ(sent(CoreMethod::logStop), 1);
    }
    // Forgets the first container's calls, so the counts below belong to the second one alone.
    h.core->calls.clear();
    // Set before the second container is built, because installing while connected sends the
    // current choice at once.
    notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    manager::CoreContainer container(*h.c);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStart) + sent(CoreMethod::logStop), 0) << "nothing is sent while disconnected";

    auto app = h.c->read(appSettingProvider);
    app.openLogs = true;
    notifier(appSettingProvider)->setState(app);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStart), 0) << "a change while disconnected waits for the connection";

    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStart), 1);
    // The listener follows openLogs only; app still carries it as true, so this change must not
    // send the start again.
    app.autoLaunch = !app.autoLaunch; // another setting: nothing
    notifier(appSettingProvider)->setState(app);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStart), 1);

    // Both changes are made without a pump between them, so a listener that saw only the final
    // state would find connected as before and miss the reconnection.
    notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStart), 2) << "sent again after reconnecting";

    app.openLogs = false;
    notifier(appSettingProvider)->setState(app);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStop), 1);
    // The same round trip with logging off repeats the stop: one for the setting and one for the
    // reconnection make 2, while the starts stay at 2.
    notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    h.pump();
    EXPECT_EQ(sent(CoreMethod::logStop), 2);
    EXPECT_EQ(sent(CoreMethod::logStart), 2);
}

TEST_F(CoreContainerTest, ErrorBannersAreThrottledAndDelayBurstsReloadTheGroupsOnce)
{
    manager::CoreContainer container(*h.c);
    h.pump();
    models::Log error;
    error.logLevel = models::LogLevel::error;
    error.payload = QStringLiteral("broken");
    // Ten equal errors at 0, 100 ... 900 ms, with the clock left at 1,000 ms. All are logged, but
    // only the first shows a banner.
    for (int i = 0; i < 10; ++i) {
        container.onLog(error);
        h.advance(Millis(100));
    }
    EXPECT_EQ(h.c->read(logsProvider).size(), 10u) << "every entry is kept";
    EXPECT_EQ(h.services->banners, std::vector<QString>{QStringLiteral("broken")});
    // The loop has used 1,000 ms already, so this brings the clock to 3,500 ms after the first
    // banner, when the next error may show one again.
    h.advance(Millis(3'500 - 1'000));
    container.onLog(error);
    EXPECT_EQ(h.services->banners.size(), 2u);

    const int before = groupReloads;
    // Each delay arrives 1 s after the one before and restarts the 5 s wait, so 20 s go by without
    // a reload. The last value is 100 + 19 = 119.
    for (int i = 0; i < 20; ++i) {
        container.onDelay(models::Delay{QStringLiteral("a"), QStringLiteral("http://t"), 100 + i});
        h.advance(Millis(1'000));
    }
    EXPECT_EQ(h.c->read(delayDataSourceProvider).at(QStringLiteral("http://t")).at(QStringLiteral("a")), 119)
        << "every delay is taken as it arrives";
    EXPECT_EQ(groupReloads, before);
    // The loop ended 1,000 ms after the last delay, so this makes 5,400 ms, still short of 5,000 +
    // 600 = 5,600 ms. The next 400 ms reach 5,800 ms and the single reload has happened.
    h.advance(Millis(4'000 + 400));
    EXPECT_EQ(groupReloads, before) << "5 s after the last delay and the group debounce's 600 ms";
    h.advance(Millis(400));
    EXPECT_EQ(groupReloads, before + 1);
}

TEST_F(CoreContainerTest, CoreEventsLandInTheRuntimeNotifiers)
{
    manager::CoreContainer container(*h.c);
    models::Log log;
    log.payload = QStringLiteral("hello");
    container.onLog(log);
    ASSERT_EQ(h.c->read(logsProvider).size(), 1u);
    EXPECT_EQ(h.c->read(logsProvider)[0].payload, QStringLiteral("hello"));
    EXPECT_TRUE(h.services->banners.empty()) << "only errors show a banner";

    models::TrackerInfo request;
    request.id = QStringLiteral("c1");
    container.onRequest(request);
    // Two entries for one id: the later one's values pass.
    container.onRequestTraffic({{QStringLiteral("c1"), 1, 2}, {QStringLiteral("c1"), 4, 30}});
    // The traffic finds the request by its id and changes it in place, so there is still one
    // entry. It holds 4 up and 30 down, not the sums 5 and 32.
    ASSERT_EQ(h.c->read(requestsProvider).size(), 1u);
    EXPECT_EQ(h.c->read(requestsProvider)[0].download, 30);
    EXPECT_EQ(h.c->read(requestsProvider)[0].upload, 4);
    EXPECT_EQ(h.c->read(requestCountProvider), 1);

    models::DnsQuery query;
    query.domain = QStringLiteral("example.com");
    container.onDns(query);
    // The same query twice on purpose: equal queries are not merged, so both the list and the
    // count reach 2.
    container.onDns(query);
    EXPECT_EQ(h.c->read(dnsQueriesProvider).size(), 2u);
    EXPECT_EQ(h.c->read(dnsQueryCountProvider), 2);

    const models::RouteSnapshot snapshot{.coreEpoch = 3, .routeVersion = 9};
    container.onRouteChanged(snapshot);
    EXPECT_EQ(h.c->read(routeTrackerProvider).coreEpoch, 3);
    EXPECT_EQ(h.c->read(routeTrackerProvider).routeVersion, 9);
}

TEST_F(CoreContainerTest, ALoadedProviderIsReadBackAndReloadsTheGroupsLater)
{
    manager::CoreContainer container(*h.c);
    h.pump();
    models::ExternalProvider listed;
    listed.name = QStringLiteral("rules");
    listed.count = 1;
    // The provider is listed with a count of 1 first, so the 3 answered below can only come from
    // the read.
    notifier(providersProvider)->setState({listed});
    const int before = groupReloads;
    // The event carries only the name. The container asks the core for the rest with providerGet,
    // so the test has to wait for that call before it can answer it.
    core::CoreEventManager::instance().sendEvent(core::CoreEvent{core::CoreEventType::loaded, Json("rules")});
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::providerGet).empty(); }));
    h.core->answer(CoreMethod::providerGet,
                   Json{{"name", "rules"}, {"type", "Rule"}, {"vehicle-type", "HTTP"}, {"count", 3}, {"update-at", "2024-01-01T00:00:00Z"}});
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(providersProvider).front().count == 3; })) << "the listed one is replaced";
    // Past the 5 s wait and the 600 ms group debounce, 5,600 ms together.
    h.advance(Millis(5'700));
    EXPECT_EQ(groupReloads, before + 1);

    // A failed read changes nothing and reloads nothing.
    core::CoreEventManager::instance().sendEvent(core::CoreEvent{core::CoreEventType::loaded, Json("gone")});
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::providerGet).empty(); }));
    // The core refuses the read of a name that is not listed. The wait after it is as long as
    // before, so a reload started in spite of the failure would be counted.
    h.core->fail(CoreMethod::providerGet, QStringLiteral("not_found"));
    h.advance(Millis(5'700));
    ASSERT_EQ(h.c->read(providersProvider).size(), 1u);
    EXPECT_EQ(h.c->read(providersProvider).front().count, 3);
    EXPECT_EQ(groupReloads, before + 1);
}

TEST_F(CoreContainerTest, ACrashMarksOnlyAConnectedCoreLostAndShowsItOnlyInTheForeground)
{
    manager::CoreContainer container(*h.c);
    h.pump();
    // Events pass through the process-wide manager, not through the container's own methods, so
    // this also checks that the container is subscribed to it.
    auto& events = core::CoreEventManager::instance();
    const auto crash = [&] {
        events.sendEvent(core::CoreEvent{core::CoreEventType::crash, Json("boom")});
        h.pump();
    };
    notifier(appVisibleProvider)->setState(false);
    crash();
    // The status follows the crash even in the background; visibility decides only about the
    // banner.
    EXPECT_EQ(h.c->read(coreStatusProvider), CoreStatus::disconnected);
    EXPECT_TRUE(h.services->banners.empty()) << "in the background nothing is shown";

    notifier(appVisibleProvider)->setState(true);
    // The first crash already left the status disconnected, so this one has no connection to lose,
    // and no banner appears although the application is visible now.
    crash();
    EXPECT_TRUE(h.services->banners.empty()) << "a core that is not connected changes nothing";

    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    crash();
    EXPECT_EQ(h.c->read(coreStatusProvider), CoreStatus::disconnected);
    ASSERT_EQ(h.services->banners.size(), 1u);
    // Only the beginning is compared: it carries the event's text in brackets, and more may follow
    // it.
    EXPECT_TRUE(h.services->banners[0].startsWith(QStringLiteral("The core stopped unexpectedly (boom)")))
        << h.services->banners[0].toStdString();
}

TEST_F(CoreContainerTest, TheSweepOfStaleUpdatingMarkersLivesWithTheManager)
{
    // Nothing has created the provider so far, so its existence below is the work of the
    // container.
    EXPECT_FALSE(h.c->exists(updatingActionProvider));
    manager::CoreContainer container(*h.c);
    EXPECT_TRUE(h.c->exists(updatingActionProvider));
}

TEST(CoreWiring, TheControllerBuildsGroupsWithTheConfigurationLayersRules)
{
    // Answers every method with the same listing: one direct proxy and one selector group that
    // contains it. That is enough for one group to be built, whatever the controller asks for.
    class ListingCore final : public core::CoreHandlerInterface {
    public:
        QCoro::Task<core::Json> callCore(CoreMethod, const core::Json&, std::optional<std::chrono::milliseconds>) override
        {
            co_return core::Json{{"proxies",
                                  {{"a", {{"name", "a"}, {"type", "Direct"}}},
                                   {"G", {{"name", "G"}, {"type", "Selector"}, {"all", {"a"}}}}}},
                                 {"all", {"G"}}};
        }
    } listing;
    manager::wireCoreController();
    const auto groups = blockOn(core::CoreController(listing).getProxiesGroups({}, {}, {}, models::ProxiesSortType::none));
    // The builder is static and would stay in place for later tests. It is cleared before the
    // checks, because a failing ASSERT leaves the test at once.
    core::CoreController::setGroupsBuilder({});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("G"));
}
