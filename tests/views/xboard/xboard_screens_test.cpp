// The panel's screens against the simulated panel: the gate, sign-in with a wrong password and
// then the demo account, the home page's plan card, the nodes page without a usable group and the
// session ending while signed in.
#include "ui/bar_bottom.h"
#include "panel_sim_world.h"
#include "views/dashboard/dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/theme/media.h"
#include "views/xboard/xboard_auth_page.h"
#include "views/xboard/xboard_gate.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/xboard_providers.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

using kolven::runtime::blockOn;
using kolven::xboard::testing::DemoPanel;
using kolven::xboard::testing::pumpUntil;
using kolven::xboard::testing::SimWorld;

struct XBoardScreensTest : ::testing::Test {
    XBoardScreensTest()
    {
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
    }
    [[nodiscard]] std::vector<reactive::Override> overrides()
    {
        auto controller = world.controller;
        return {kolven::xboard::xboardControllerProvider.overrideWith(
                    [controller](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardController>> {
                        co_return controller;
                    }),
                kolven::xboard::xboardServicesProvider.overrideWith(
                    [](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardServices>> {
                        co_return std::shared_ptr<kolven::xboard::XBoardServices>();
                    }),
                providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core)),
                dashboard_test::offlineIpQuality()};
    }
    XBoardGate* makeGate(QWidget* parent)
    {
        return new XBoardGate(*container, [](QWidget* p) -> QWidget* {
            auto* home = new QLabel(QStringLiteral("home"), p);
            home->setObjectName(QStringLiteral("test-home"));
            return home;
        }, parent);
    }

    // The home's guidance once the account's plan has arrived.
    QString guidanceAfterSignIn(const char* email)
    {
        blockOn(world.controller->login(QString::fromLatin1(email), DemoPanel::kDemoPassword, false));
        if (!world.controller->subscription())
            return QStringLiteral("(no subscription)");
        QWidget window;
        auto* home = new XBoardHomePage(*container, &window);
        pumpUntil([&] { return !home->guidanceTitle().isEmpty(); });
        return home->guidanceTitle();
    }

    SimWorld world;
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    std::unique_ptr<reactive::ProviderContainer> container = std::make_unique<reactive::ProviderContainer>(overrides());
};

TEST_F(XBoardScreensTest, AWrongPasswordIsSaidOnThePageThenTheDemoAccountOpensTheHome)
{
    QWidget window;
    XBoardGate* gate = makeGate(&window);
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
    auto* page = qobject_cast<XBoardAuthPage*>(gate->current());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !page->blocked(); }));

    page->emailController()->setText(DemoPanel::kDemoEmail);
    page->passwordController()->setText(QStringLiteral("not the password"));
    page->submit();
    ASSERT_TRUE(pumpUntil([&] { return page->errorText().has_value(); }));
    EXPECT_EQ(*page->errorText(), textsOf(page).xboardCredentialsError());
    EXPECT_FALSE(world.controller->session());

    page->passwordController()->setText(DemoPanel::kDemoPassword);
    page->submit();
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::home; }));
    EXPECT_EQ(gate->current()->objectName(), QStringLiteral("test-home"));
    EXPECT_TRUE(world.controller->session());
}

TEST_F(XBoardScreensTest, ASessionThePanelNoLongerKnowsReturnsToSignIn)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->session());
    QWidget window;
    XBoardGate* gate = makeGate(&window);
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::home; }));

    world.demo->expireSessions();
    blockOn(world.controller->refresh());
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
    EXPECT_NE(qobject_cast<XBoardAuthPage*>(gate->current()), nullptr);
}

TEST_F(XBoardScreensTest, TheHomeShowsThePlanWithItsTrafficAndExpiry)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->subscription());
    QWidget window;
    auto* home = new XBoardHomePage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return home->planText() == QStringLiteral("Pro"); }));
    EXPECT_TRUE(home->trafficText().endsWith(QStringLiteral(" / 200.00 GB"))) << home->trafficText().toStdString();
    EXPECT_TRUE(home->expiryText().startsWith(textsOf(home).xboardExpires())) << home->expiryText().toStdString();
    EXPECT_EQ(home->guidanceTitle(), QString()) << "an active plan far from its limits needs no guidance";
}

TEST_F(XBoardScreensTest, UpdateNodesPressedWhileASyncRunsIsRunOnceItEnds)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* home = new XBoardHomePage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return home->planText() == QStringLiteral("Pro"); }));
    int syncs = 0;
    bool wasBusy = false;
    const int listener = world.controller->addListener([&] {
        const bool busy = world.controller->busy();
        syncs += busy && !wasBusy;
        wasBusy = busy;
    });
    (void)world.controller->refresh(); // the sign-in's first sync, still running
    ASSERT_TRUE(world.controller->busy());
    home->updateNodes();
    EXPECT_TRUE(pumpUntil([&] {
        world.clock.drainMicrotasks();
        return syncs == 2 && !world.controller->busy();
    }))
        << "the press was dropped: " << syncs << " sync(s)";
    world.controller->removeListener(listener);
}

TEST_F(XBoardScreensTest, AnAccountWithoutAPlanIsToldToGetOne)
{
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->session());
    QWidget window;
    auto* home = new XBoardHomePage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return !home->guidanceTitle().isEmpty(); }));
    EXPECT_EQ(home->guidanceTitle(), textsOf(home).xboardPlanNeeded());
}

TEST_F(XBoardScreensTest, AnEndedPlanIsToldSo)
{
    const QString title = guidanceAfterSignIn(DemoPanel::kExpiredEmail);
    EXPECT_EQ(title, l10n::AppLocalizations::current()->xboardPlanExpired());
}

TEST_F(XBoardScreensTest, UsedUpTrafficWithTimeLeftIsToldSo)
{
    const QString title = guidanceAfterSignIn(DemoPanel::kUsedUpEmail);
    EXPECT_EQ(title, l10n::AppLocalizations::current()->xboardTrafficExhausted());
}

TEST_F(XBoardScreensTest, NodesWithoutAUsableGroupShowTheHint)
{
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    EXPECT_FALSE(nodes->groupName());
    EXPECT_NE(nodes->findChild<QWidget*>(QStringLiteral("xboard-no-usable-nodes")), nullptr);
}

TEST_F(XBoardScreensTest, ANodesPageOpenedBeforeTheGroupsArriveShowsThemOnceTheyDo)
{
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    ASSERT_FALSE(nodes->groupName());
    models::Group proxy;
    proxy.name = QStringLiteral("Proxy");
    models::Proxy node;
    node.name = QStringLiteral("HK 01");
    proxy.all.push_back(node);
    container->read(providers::groupsProvider.notifier())
        ->setState(std::make_shared<const std::vector<models::Group>>(std::vector{proxy}));
    EXPECT_TRUE(pumpUntil([&] { return nodes->groupName() == std::optional<QString>(QStringLiteral("Proxy")); }));
    EXPECT_TRUE(pumpUntil([&] { return !nodes->findChild<QWidget*>(QStringLiteral("xboard-no-usable-nodes")); }));
}

TEST_F(XBoardScreensTest, TheAccountPageNamesTheSignedInAccount)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* account = new XBoardAccountPage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return account->emailText() == DemoPanel::kDemoEmail; }));
    EXPECT_NE(account->findChild<QWidget*>(QStringLiteral("xboard-account-sign-out")), nullptr);
}

} // namespace
} // namespace kolven::views::xboard
