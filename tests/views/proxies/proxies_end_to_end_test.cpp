// The proxies screen against the simulating core, a real process on a real socket: choosing a
// proxy on a card reaches the core, and a choice the core refuses is rolled back with the banner.
#include "support/test_paths.h"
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
#include "providers/config_state.h"
#include "providers/core_action.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/setup_state.h"
#include "views/proxies/proxies_canvas.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxy_selection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using runtime::blockOn;

namespace {

// Takes one choice from the list's canvas through the stored selection to the core and back
// through the refreshed groups, then makes a second one fail. The services object records each
// banner, which is how the refusal is noticed. Locale, simulated home, services and container are
// set up in that order before the core starts. The first choice must be confirmed by the core
// before the second is made, because it is the value the rollback has to restore.
class BannerServices final : public AppServices {
public:
    // Must still be empty after the accepted choice, since the refusal is recognised by the first
    // entry.
    std::vector<QString> banners;
    void showErrorBanner(const QString& message) override { banners.push_back(message); }
    // Completes at once, so a coroutine awaiting an alert goes on with nobody to dismiss it.
    QCoro::Task<void> showAlert(QString, QString) override { co_return; }
    void showFailures(const std::vector<models::UpdatingMessage>&) override { }
    QString userMessage(const std::exception_ptr& e) override { return runtime::errorText(e); }
    QString tipTitle() override { return QStringLiteral("Tip"); }
};

// The two literals are joined at compile time, so the macro has to expand to a string literal.
const char* kSimFixture = KOLVEN_FIXTURES_DIR "/core-config.yaml";

} // namespace

TEST(ProxiesEndToEnd, ACardsChoiceReachesTheCoreAndARefusalRollsBackWithTheBanner)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    kolven::testing::SimCoreHome sim(QString::fromLatin1(kSimFixture), QStringLiteral("MarvokSocket_2.sock"));
    ASSERT_TRUE(sim.ready());
    auto& database = sim.database;
    auto service = sim.service;
    auto services = std::make_shared<BannerServices>();
    globalState().setServices(services);
    globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
        coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(service)),
        appDatabaseProvider.overrideWithValue(&database),
        currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
        initProvider.overrideWithValue(true),
    });
    // Refers into the global container, so it must not be used once the container is reset at the
    // end.
    auto& c = *globalState().container;
    reactive::Subscription keepSettings = c.listen(configProvider, [] { });
    ASSERT_TRUE(kolven::testing::startCoreAndApply(c));
    auto proxies = c.read(proxiesActionProvider.notifier());

    // The selector group with two members the screen shows in rule mode.
    const models::GroupsState shown = c.read(currentGroupsStateProvider);
    // Points into the list that shown holds, so it stays valid while later refreshes replace the
    // groups.
    const models::Group* selector = nullptr;
    for (const auto& g : *shown.value)
        if (g.type == models::GroupType::Selector && g.all.size() >= 2)
            selector = &g;
    // Checked before the name and the second member are read through the pointer.
    ASSERT_NE(selector, nullptr);
    const QString group = selector->name;
    const QString choice = selector->all[1].name;
    proxies->updateCurrentUnfoldSet({group});
    views::proxies::ProxiesListView list(c);
    list.resize(1000, 1600);
    list.show();
    QApplication::processEvents();
    // A card has a status only while it is on screen, so the list scrolls to the group before
    // waiting for one.
    list.canvas()->jumpTo(list.groupOffset(group));
    list.canvas()->setSnapshot(views::proxies::takeProxiesSnapshot(c));
    ASSERT_TRUE(core::testing::pumpUntil([&] { return list.canvas()->statusOf(group, choice).has_value(); }));

    // The card's tap: stored at once, sent after the debounce, and the core now uses it.
    ASSERT_TRUE(views::proxies::selectGroupProxy(c, group, selector->type, choice));
    // Read without pumping in between, so this sees the stored choice before the core has
    // answered.
    EXPECT_EQ(c.read(proxyNameProvider(group)), std::optional<QString>(choice));
    // Each round fetches the groups again, because the core's own choice becomes visible only
    // through a refresh. The group may be missing for a moment, hence the null check.
    ASSERT_TRUE(core::testing::pumpUntil([&] {
        blockOn(proxies->updateGroups());
        const models::Group* g = models::getGroup(c.read(groupsProvider), group);
        return g && g->now == std::optional<QString>(choice);
    }, 8000));
    ASSERT_TRUE(core::testing::pumpUntil([&] { return list.canvas()->statusOf(group, choice)->selected; }));
    EXPECT_TRUE(services->banners.empty());

    // A member the core no longer has: it refuses, the previous choice comes back with the banner.
    ASSERT_TRUE(views::proxies::selectGroupProxy(c, group, selector->type, QStringLiteral("gone from the core")));
    ASSERT_TRUE(core::testing::pumpUntil([&] { return !services->banners.empty(); }, 8000));
    EXPECT_EQ(services->banners.front(), l10n::AppLocalizations().changeProxyFailedTip());
    // Waited for separately, so the test does not depend on whether the banner or the rollback
    // comes first.
    ASSERT_TRUE(core::testing::pumpUntil([&] { return c.read(proxyNameProvider(group)) == std::optional<QString>(choice); }));
    ASSERT_TRUE(core::testing::pumpUntil([&] { return list.canvas()->statusOf(group, choice)->selected; }));

    list.hide();
    keepSettings.close();
    // Waits for the service to close while the container and the sim's database still exist.
    blockOn(service->close());
    globalState().container.reset();
    globalState().setServices(nullptr);
    // The database belongs to the sim and dies with this test, so the class-wide pointer to it is
    // cleared.
    database::RuleListNotifier::setDatabase(nullptr);
    core::CoreController::setAssetLoader({});
}
