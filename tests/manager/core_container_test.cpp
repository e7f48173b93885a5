// The core container over a real state container: each settings listener reacts to its own
// condition only, and core events land in the runtime notifiers.
#include "manager/core_container.h"
#include "manager/core_wiring.h"
#include "manager/action_bridge.h"

#include "core/core_controller.h"

#include "core/core_event_manager.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "providers/core_status.h"
#include "providers/log_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/route_tracker.h"
#include "providers/updating_action.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using core::CoreMethod;
using core::CoreStatus;
using runtime::blockOn;

namespace {

class FakeCore final : public core::CoreHandlerInterface {
public:
    std::vector<CoreMethod> sent;
    QCoro::Task<core::Json> callCore(CoreMethod m, const core::Json&, std::optional<std::chrono::milliseconds>) override
    {
        sent.push_back(m);
        co_return core::Json();
    }
    int count(CoreMethod m) const { return static_cast<int>(std::count(sent.begin(), sent.end(), m)); }
};

class FakeActions final : public manager::CoreManagerActions {
public:
    int fullSetups = 0, configUpdates = 0, profileApplies = 0, globalRuleApplies = 0, mitmUpdates = 0;
    int delays = 0, groupReloads = 0, geoUpdates = 0, routeSnapshots = 0;
    std::vector<QString> banners;
    bool foreground = true;

    QCoro::Task<bool> fullSetup() override
    {
        ++fullSetups;
        co_return true;
    }
    void updateConfigDebounce() override { ++configUpdates; }
    void applyProfileDebounce(bool) override { ++profileApplies; }
    void applyIfGlobalRulesUsed() override { ++globalRuleApplies; }
    void mitmAutoUpdate() override { ++mitmUpdates; }
    void setDelay(const models::Delay&) override { ++delays; }
    void updateGroupsDebounce() override { ++groupReloads; }
    void handleGeoCoreUpdate(const QString&, bool, bool, const std::optional<QString>&) override { ++geoUpdates; }
    void applyRouteSnapshot(const models::RouteSnapshot&) override { ++routeSnapshots; }
    void showErrorBanner(const QString& text) override { banners.push_back(text); }
    bool isForeground() const override { return foreground; }
};

struct CoreContainerTest : ::testing::Test {
    runtime::FakeScheduler sched;
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    FakeActions actions;
    std::unique_ptr<reactive::ProviderContainer> state;

    void SetUp() override
    {
        secure::setKeyForTesting(QByteArray(32, 'k'));
        database::RuleListNotifier::setDatabase(&database);
        state = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core))});
    }
    void TearDown() override
    {
        state.reset();
        database::RuleListNotifier::setDatabase(nullptr);
    }
    // Lets database watches and queued deliveries arrive.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            blockOn(database.sql().read([](sql::Connection&) { }));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            sched.drainMicrotasks();
        }
    }
    template<typename P>
    auto notifier(const P& p)
    {
        return state->read(p.notifier());
    }
    models::PatchClashConfig patch() { return state->read(patchClashConfigProvider); }
};

} // namespace

TEST_F(CoreContainerTest, ProfileChangeRunsOneFullSetupAfterTheFrameAndReselectingRunsNone)
{
    manager::CoreContainer container(*state, actions);
    notifier(currentProfileIdProvider)->setState(7);
    EXPECT_EQ(actions.fullSetups, 0) << "waits for the frame";
    sched.produceFrame();
    EXPECT_EQ(actions.fullSetups, 1);

    notifier(currentProfileIdProvider)->setState(7);
    sched.produceFrame();
    EXPECT_EQ(actions.fullSetups, 1);
    EXPECT_EQ(actions.configUpdates + actions.profileApplies + actions.globalRuleApplies, 0);
}

TEST_F(CoreContainerTest, PendingFullSetupIsDroppedWhenTheContainerGoes)
{
    {
        manager::CoreContainer container(*state, actions);
        notifier(currentProfileIdProvider)->setState(8);
    }
    sched.produceFrame();
    EXPECT_EQ(actions.fullSetups, 0);
}

TEST_F(CoreContainerTest, RuntimeSettingsUpdateTheCoreAndSetupSettingsApplyTheProfile)
{
    manager::CoreContainer container(*state, actions);
    settle();
    EXPECT_EQ(actions.configUpdates + actions.profileApplies, 0) << "installing triggers nothing";

    auto p = patch();
    p.mixedPort = p.mixedPort + 1; // carried by the runtime update only
    notifier(patchClashConfigProvider)->setState(p);
    settle();
    EXPECT_EQ(actions.configUpdates, 1);
    EXPECT_EQ(actions.profileApplies, 0);

    auto network = state->read(networkSettingProvider);
    network.appendSystemDns = !network.appendSystemDns; // needs a new configuration
    notifier(networkSettingProvider)->setState(network);
    settle();
    EXPECT_EQ(actions.profileApplies, 1);
    EXPECT_EQ(actions.configUpdates, 1);

    notifier(patchClashConfigProvider)->setState(p); // the same settings again
    settle();
    EXPECT_EQ(actions.configUpdates, 1);
    EXPECT_EQ(actions.profileApplies, 1);
}

TEST_F(CoreContainerTest, GlobalRulesReapplyOnlyAfterTheirFirstLoad)
{
    manager::CoreContainer container(*state, actions);
    settle();
    ASSERT_TRUE(state->read(database::globalRulesProvider).hasValue()) << "first load arrived";
    EXPECT_EQ(actions.globalRuleApplies, 0) << "the first load does not re-apply";

    models::Rule rule;
    rule.id = 5;
    rule.ruleAction = models::RuleAction::MATCH;
    notifier(database::globalRulesProvider)->put(rule);
    settle();
    EXPECT_EQ(actions.globalRuleApplies, 1);
    EXPECT_EQ(actions.profileApplies, 0);
}

TEST_F(CoreContainerTest, MitmUpdatesOnlyWhenInterceptionTurnsOn)
{
    manager::CoreContainer container(*state, actions);
    auto p = patch();
    p.mitm.capture = !p.mitm.capture; // another field: nothing
    notifier(patchClashConfigProvider)->setState(p);
    EXPECT_EQ(actions.mitmUpdates, 0);
    p.mitm.enable = true;
    notifier(patchClashConfigProvider)->setState(p);
    EXPECT_EQ(actions.mitmUpdates, 1);
    p.mitm.hostname = QStringList{QStringLiteral("a.example")}; // still on
    notifier(patchClashConfigProvider)->setState(p);
    p.mitm.enable = false;
    notifier(patchClashConfigProvider)->setState(p);
    EXPECT_EQ(actions.mitmUpdates, 1);
}

TEST_F(CoreContainerTest, LogStreamFollowsTheSettingAndIsResentAfterReconnection)
{
    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    {
        // Installed while connected: the current choice (off) is sent at once.
        manager::CoreContainer container(*state, actions);
        sched.drainMicrotasks();
        EXPECT_EQ(core->count(CoreMethod::logStop), 1);
    }
    core->sent.clear();
    notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    manager::CoreContainer container(*state, actions);
    EXPECT_TRUE(core->sent.empty()) << "nothing is sent while disconnected";

    auto app = state->read(appSettingProvider);
    app.openLogs = true;
    notifier(appSettingProvider)->setState(app);
    EXPECT_TRUE(core->sent.empty()) << "a change while disconnected waits for the connection";

    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    EXPECT_EQ(core->count(CoreMethod::logStart), 1);
    app.autoLaunch = !app.autoLaunch; // another setting: nothing
    notifier(appSettingProvider)->setState(app);
    EXPECT_EQ(core->count(CoreMethod::logStart), 1);

    notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    EXPECT_EQ(core->count(CoreMethod::logStart), 2) << "sent again after reconnecting";

    app.openLogs = false;
    notifier(appSettingProvider)->setState(app);
    EXPECT_EQ(core->count(CoreMethod::logStop), 1);
    notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    EXPECT_EQ(core->count(CoreMethod::logStop), 2);
    EXPECT_EQ(core->count(CoreMethod::logStart), 2);
}

TEST_F(CoreContainerTest, CoreEventsLandInTheRuntimeNotifiers)
{
    manager::CoreContainer container(*state, actions);
    models::Log log;
    log.payload = QStringLiteral("hello");
    container.addLog(log);
    ASSERT_EQ(state->read(logsProvider).size(), 1u);
    EXPECT_EQ(state->read(logsProvider)[0].payload, QStringLiteral("hello"));

    models::TrackerInfo request;
    request.id = QStringLiteral("c1");
    container.appendRequest(request);
    container.updateRequestTraffic({{QStringLiteral("c1"), {30, 4}}});
    ASSERT_EQ(state->read(requestsProvider).size(), 1u);
    EXPECT_EQ(state->read(requestsProvider)[0].download, 30);
    EXPECT_EQ(state->read(requestsProvider)[0].upload, 4);
    EXPECT_EQ(state->read(requestCountProvider), 1);

    models::DnsQuery query;
    query.domain = QStringLiteral("example.com");
    container.appendDnsQuery(query);
    container.appendDnsQuery(query);
    EXPECT_EQ(state->read(dnsQueriesProvider).size(), 2u);
    EXPECT_EQ(state->read(dnsQueryCountProvider), 2);

    // A crash through the event manager: only a connected core is marked lost.
    core::CoreEventManager::instance().sendEvent(core::CoreEvent{core::CoreEventType::crash, core::Json("boom")});
    sched.drainMicrotasks();
    EXPECT_EQ(state->read(coreStatusProvider), CoreStatus::disconnected);
    EXPECT_TRUE(actions.banners.empty());
    notifier(coreStatusProvider)->setState(CoreStatus::connected);
    core::CoreEventManager::instance().sendEvent(core::CoreEvent{core::CoreEventType::crash, core::Json("boom")});
    sched.drainMicrotasks();
    EXPECT_EQ(state->read(coreStatusProvider), CoreStatus::disconnected);
    ASSERT_EQ(actions.banners.size(), 1u);
    EXPECT_TRUE(actions.banners[0].startsWith(QStringLiteral("The core stopped unexpectedly (boom)"))) << actions.banners[0].toStdString();
}

TEST(CoreWiring, TheControllerBuildsGroupsWithTheConfigurationLayersRules)
{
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
    core::CoreController::setGroupsBuilder({});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("G"));
}

TEST_F(CoreContainerTest, TheSweepOfStaleUpdatingMarkersLivesWithTheManager)
{
    EXPECT_FALSE(state->exists(updatingActionProvider));
    manager::CoreContainer container(*state, actions);
    EXPECT_TRUE(state->exists(updatingActionProvider));
}

TEST(ActionBridgeTest, ARouteChangeReachesTheRouteTrackerWhenNoHookTakesIt)
{
    runtime::FakeScheduler sched;
    reactive::ProviderContainer state;
    auto bridge = manager::makeCoreManagerActions(state, {});
    const models::RouteSnapshot snapshot{.coreEpoch = 3, .routeVersion = 9};
    bridge->applyRouteSnapshot(snapshot);
    const RouteState route = state.read(routeTrackerProvider);
    EXPECT_EQ(route.coreEpoch, 3);
    EXPECT_EQ(route.routeVersion, 9);
}
