// The dashboard's cards against the simulating core, a real process on a real socket: a click
// on the status card's glass toggle starts and stops the proxy, the speed card draws the traffic the core reports,
// and the mode card's choice reaches the core.
#include "support/test_paths.h"
#include "dashboard_test_support.h"
#include "support/sim_core_home.h"

#include "config/proxy_groups.h"
#include "core/core_controller.h"
#include "core/core_paths.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/action.h"
#include "providers/common_action.h"
#include "providers/config_state.h"
#include "providers/core_action.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "providers/setup_action.h"
#include "views/dashboard/dashboard_connected_buttons.h"
#include "views/dashboard/current_outbound_card.h"
#include "views/dashboard/mode_cards.h"
#include "views/dashboard/network_speed_card.h"
#include "views/dashboard/start_toggle.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/surfaces/line_chart.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using runtime::blockOn;

namespace {

const char* kSimFixture = KOLVEN_FIXTURES_DIR "/core-config.yaml";

// Hands every call to the service and keeps what was sent.
class RecordingCore final : public core::CoreHandlerInterface {
public:
    // The same service pointer goes to ServiceLifecycle in the test, so calls and lifecycle steps
    // reach one core.
    explicit RecordingCore(std::shared_ptr<core::CoreService> service) : service(std::move(service)) { }
    std::shared_ptr<core::CoreService> service;
    // Calls in the order they were made, with copies of their arguments. The list grows until the
    // test clears it.
    std::vector<std::pair<core::CoreMethod, core::Json>> sent;

    QCoro::Task<core::Json> callCore(core::CoreMethod method, const core::Json& arguments,
                                     std::optional<std::chrono::milliseconds> timeout) override
    {
        // Recorded before the service is awaited, so a call that fails or is still pending is in
        // the list too.
        sent.emplace_back(method, arguments);
        co_return co_await service->callCore(method, arguments, timeout);
    }
};

// Lets the providers start and restart the core through the service itself. Nothing is recorded
// here: only calls made through RecordingCore appear in its list.
class ServiceLifecycle final : public CoreLifecycleControl {
public:
    explicit ServiceLifecycle(std::shared_ptr<core::CoreService> service) : m_service(std::move(service)) { }
    QCoro::Task<core::CoreLifecycleResult> start() override { return m_service->start(); }
    QCoro::Task<core::CoreLifecycleResult> restart() override { return m_service->restart(); }

private:
    std::shared_ptr<core::CoreService> m_service;
};

} // namespace

TEST(DashboardWithSimulatingCore, StatusCardStartsAndStopsSpeedCardDrawsTrafficModeCardReachesTheCore)
{
    // The texts expected below, such as "Running" and "Stop", are the English ones, so the locale
    // is fixed before a card is built.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    kolven::testing::SimCoreHome sim(QString::fromLatin1(kSimFixture), QStringLiteral("MarvokSocket_2.sock"));
    ASSERT_TRUE(sim.ready());
    auto& database = sim.database;
    auto service = sim.service;
    auto recording = std::make_shared<RecordingCore>(service);
    models::PatchClashConfig settings;
    {
        // Port 0 lets the system pick an unused port. The number is noted while the listener holds
        // it, and the end of this block closes the listener so that the port can be bound again as
        // the proxy's mixed port.
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
        settings.mixedPort = free.serverPort();
    }

    // The container sits in the global state, so it outlives the cards that take it by reference
    // and has to be taken down by hand at the end. It also holds a plain pointer to the database
    // inside sim, so it must go before sim does.
    globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override> {
        coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(recording)),
        coreLifecycleProvider.overrideWithValue(std::static_pointer_cast<CoreLifecycleControl>(
            std::make_shared<ServiceLifecycle>(service))),
        appDatabaseProvider.overrideWithValue(&database),
        currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
        patchClashConfigProvider.overrideWithValue(settings),
        initProvider.overrideWithValue(true),
        dashboard_test::offlineIpQuality(),
    });
    auto& c = *globalState().container;
    // The callback does nothing; the subscription itself is what counts, and it is held until the
    // teardown closes it.
    reactive::Subscription keepSettings = c.listen(configProvider, [] { });
    ASSERT_TRUE(kolven::testing::startCoreAndApply(c));

    {
        // The card stands where the kit's glass is on, so its toggle shows the glass face.
        QWidget glassHost;
        vantor_ui::LiquidGlassScope::install(&glassHost, vantor_ui::LiquidGlassQuality::standard);
        auto* statusCard = new views::dashboard::CurrentOutboundCard(c, {}, &glassHost);
        auto& status = *statusCard;
        // The host takes the card's preferred height at a width of 420 and the card then fills the
        // host. This comes before faceRect is read, since the click point depends on the toggle's
        // final geometry.
        glassHost.resize(420, status.sizeHint().height());
        status.resize(glassHost.size());
        views::dashboard::StartToggle* toggle = status.toggle();
        ASSERT_TRUE(toggle->glassFace());
        // The point is in the toggle's own coordinates, which is what QTest::mouseClick expects
        // for the widget it is given.
        const QPoint face = toggle->faceRect().center().toPoint();
        views::dashboard::NetworkSpeedCard speed(c, true);
        views::dashboard::OutboundModeCard mode(c);
        ASSERT_TRUE(status.toggleEnabled()) << "a profile exists";
        EXPECT_EQ(status.chipText(), QStringLiteral("Not running"));

        // Start with a click on the toggle; the run state the action reports drives the card.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, face);
        // The click only sets the start going, so the test waits up to 20 seconds for the run
        // state to change. It is an assertion because the traffic and mode steps below need a
        // running proxy.
        ASSERT_TRUE(core::testing::pumpUntil([&] { return c.read(isStartProvider); }, 20000));
        EXPECT_EQ(status.chipText(), QStringLiteral("Running"));
        EXPECT_EQ(status.toggleLabel(), QStringLiteral("Stop"));
        EXPECT_TRUE(toggle->running());

        // Traffic the core reports reaches the speed card's figures and chart.
        auto common = c.read(commonActionProvider.notifier());
        // Every pass asks for one traffic update, waits for it to finish and then reads the card
        // again, for at most 10 seconds. On failure the last text shown is printed.
        EXPECT_TRUE(core::testing::pumpUntil([&] {
            blockOn(common->updateTraffic());
            return speed.speedText(views::dashboard::TrafficDirection::download) == QStringLiteral("4 KB/s");
        }, 10000)) << speed.speedText(views::dashboard::TrafficDirection::download).toStdString();
        EXPECT_EQ(speed.speedText(views::dashboard::TrafficDirection::upload), QStringLiteral("1 KB/s"));
        const auto& drawn = speed.chart(views::dashboard::TrafficDirection::download)->series()->buffer();
        // The card's text is rounded for reading but the chart holds bytes per second: 4 KB/s is 4
        // * 1024 = 4096. That value is exact in a double, so a plain equality search finds it.
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), 4096.0), drawn.end()) << "the chart draws the reported speed";
        // The total depends on how many reports have come in by now, so only its leaving zero is
        // checked.
        EXPECT_NE(speed.totalText(views::dashboard::TrafficDirection::download), QStringLiteral("Total 0 B"));

        // The mode card's choice is stored and sent to the core with the next update.
        mode.buttons()[1]->click();
        EXPECT_EQ(c.read(patchClashConfigProvider).mode, models::Mode::global);
        // Drops the calls made so far, so that only a configUpdate sent by the updateConfig below
        // can satisfy the search.
        recording->sent.clear();
        blockOn(c.read(setupActionProvider.notifier())->updateConfig());
        bool sentGlobal = false;
        // The arguments are checked to be an object before the mode is looked up in them. A
        // missing mode reads as an empty string and does not match.
        for (const auto& [method, args] : recording->sent)
            if (method == core::CoreMethod::configUpdate && args.is_object() && args.value("mode", std::string()) == "global")
                sentGlobal = true;
        EXPECT_TRUE(sentGlobal) << "config.update carried the global mode to the core";

        // Stop with a second click.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->faceRect().center().toPoint());
        ASSERT_TRUE(core::testing::pumpUntil([&] { return !c.read(isStartProvider); }, 20000));
        EXPECT_EQ(status.chipText(), QStringLiteral("Not running"));
        EXPECT_EQ(status.runTimeText(), QStringLiteral("\u2014"));
    }

    // The order matters: the cards went with the block above, the subscription closes while its
    // container still exists, and the core is closed before the container is dropped.
    keepSettings.close();
    blockOn(service->close());
    globalState().container.reset();
    // Static state outlives this test while the database is a local of it, so the pointer is
    // cleared before sim is destroyed. The asset loader is emptied for the same reason: a later
    // test in this process must not inherit it.
    database::RuleListNotifier::setDatabase(nullptr);
    core::CoreController::setAssetLoader({});
}
