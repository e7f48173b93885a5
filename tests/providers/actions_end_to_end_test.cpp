// The actions against the simulating core, a real process on a real socket: the shared example
// configuration is applied, the proxy started on a taken mixed port, a group's proxy changed,
// the group's delays tested, traffic read, and the proxy stopped.
#include "support/test_paths.h"
#include "support/sim_core_home.h"

#include "config/proxy_groups.h"
#include "core/core_controller.h"
#include "core/core_paths.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/common_action.h"
#include "providers/config_state.h"
#include "providers/core_action.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/proxies_action.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/setup_state.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using runtime::blockOn;

namespace {

QString fixturePath()
{
    return QStringLiteral(KOLVEN_FIXTURES_DIR "/core-config.yaml");
}

} // namespace

TEST(ActionsEndToEnd, AppliesStartsSelectsTestsReadsTrafficAndStops)
{
    // The home brings up the database and the service used below, and the ready() assertion stops
    // the test before either is touched if that setup failed.
    kolven::testing::SimCoreHome sim(fixturePath(), QStringLiteral("MarvokSocket_1.sock"));
    ASSERT_TRUE(sim.ready());
    auto& database = sim.database;
    auto service = sim.service;

    // The configured mixed port is taken, so the start has to move to a free one.
    QTcpServer squatter;
    // Port 0 lets the system pick a free port, and the open listener then keeps it occupied for
    // the whole test, so the configured mixed port cannot be bound.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    models::PatchClashConfig settings;
    settings.mixedPort = squatter.serverPort();

    // The container goes into the global state before any action is read from it. It receives the
    // bare address of the home's database, so it must be reset before the home goes out of scope.
    globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
        coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(service)),
        appDatabaseProvider.overrideWithValue(&database),
        currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
        patchClashConfigProvider.overrideWithValue(settings),
        initProvider.overrideWithValue(true),
    });
    auto& c = *globalState().container;
    // The callback does nothing. The subscription keeps configProvider listened to through start
    // and stop, and it is closed before the container goes.
    reactive::Subscription keepSettings = c.listen(configProvider, [] { });
    auto setup = c.read(setupActionProvider.notifier());
    auto proxies = c.read(proxiesActionProvider.notifier());
    auto common = c.read(commonActionProvider.notifier());

    ASSERT_TRUE(kolven::testing::startCoreAndApply(c));
    ASSERT_TRUE(globalState().appliedCounts.has_value());
    // A lower bound, so an example with more proxies still passes and one with 30 or fewer fails.
    EXPECT_GE(globalState().appliedCounts->proxies, 31);
    const models::GroupList groups = c.read(groupsProvider);
    const models::Group* selector = nullptr;
    // The built-in GLOBAL group is passed over, and two members are required because the test
    // later picks the one at index 1. The pointer stays good only while the local group list
    // lives, which is why name and choice are copied out as strings.
    for (const auto& g : *groups)
        if (g.type == models::GroupType::Selector && g.all.size() >= 2 && g.name != QStringLiteral("GLOBAL")) {
            selector = &g;
            break;
        }
    ASSERT_NE(selector, nullptr) << "the example has a select group";
    const QString groupName = selector->name;
    const QString choice = selector->all[1].name;

    EXPECT_TRUE(blockOn(setup->setRunning(true)));
    EXPECT_TRUE(c.read(isStartProvider));
    // Read again from the provider, since the local settings object still holds the taken port.
    const qint64 movedPort = c.read(patchClashConfigProvider).mixedPort;
    EXPECT_NE(movedPort, qint64(squatter.serverPort())) << "the retry stored a free port";
    QTcpServer probe;
    // A refused bind is the evidence that something listens on the moved port. The probe is left
    // unbound by the failure, so the same object can try again after the stop.
    EXPECT_FALSE(probe.listen(QHostAddress::LocalHost, quint16(movedPort))) << "the core listens there now";

    blockOn(proxies->changeProxy(groupName, choice));
    // The choice is checked in a freshly fetched group list, because the earlier local one is a
    // snapshot from before the change.
    blockOn(proxies->updateGroups());
    const models::Group* changed = models::getGroup(c.read(groupsProvider), groupName);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->now, std::optional<QString>(choice));

    const models::Group tested = *changed;
    blockOn(proxies->delayTestGroups({tested}));
    std::size_t measured = 0;
    // Delays are kept per test address and then per proxy name. Summing over the addresses counts
    // the results without knowing which address the group used, and a group of two or more members
    // must give at least two.
    for (const auto& [url, byName] : c.read(delayDataSourceProvider))
        measured += byName.size();
    EXPECT_GE(measured, 2u);
    // The pending set has to be empty once the awaited test returns, otherwise a proxy would go on
    // showing as being tested.
    EXPECT_TRUE(c.read(pendingDelayTestsProvider).empty());

    blockOn(common->updateTraffic());
    EXPECT_GT(c.read(totalTrafficProvider).down, 0);
    EXPECT_GE(c.read(trafficsProvider).size(), 1u) << "the ticker samples too while the proxy runs";

    EXPECT_TRUE(blockOn(setup->setRunning(false)));
    EXPECT_FALSE(c.read(isStartProvider));
    // Stopping puts the total back to a default Traffic, although it was above zero just before.
    EXPECT_EQ(c.read(totalTrafficProvider), models::Traffic{});
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, quint16(movedPort))) << "the listener is closed";

    // Teardown goes from user to used: the subscription closes while its container exists, and the
    // service is closed before the container that shares it. The static database pointer and asset
    // loader are cleared last, so nothing of this test's home stays behind in them.
    keepSettings.close();
    blockOn(service->close());
    globalState().container.reset();
    database::RuleListNotifier::setDatabase(nullptr);
    core::CoreController::setAssetLoader({});
}
