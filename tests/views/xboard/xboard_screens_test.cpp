// The panel's screens against the simulated panel: the gate, sign-in with a wrong password and
// then the demo account, the home page's plan card, the nodes page without a usable group and the
// session ending while signed in.
#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "ui/page_activity_scope.h"
#include "xboard_screen_world.h"
#include "views/dashboard/dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/theme/media.h"
#include "views/xboard/xboard_auth_page.h"
#include "views/xboard/xboard_gate.h"
#include "views/xboard/xboard_startup_page.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/surfaces/badge_dot.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "views/xboard/xboard_dashboard_clock.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_plan_sheets.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/xboard_providers.h"

#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/theme_data.h"
#include "vantor_ui/theme/view_scope.h"
#include "vantor_ui/app/vantor_app.h"
#include "views/xboard/xboard_profile_card.h"
#include "views/xboard/xboard_subscription_guidance.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/dashboard/dashboard_editor.h"
#include "providers/settings_state.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace kolven::views::xboard {
namespace {

using kolven::runtime::blockOn;
using kolven::xboard::testing::DemoPanel;
using kolven::xboard::testing::pumpUntil;
using kolven::xboard::testing::SimWorld;

// Adds to the shared world what the gate and guidance tests repeat: an application in the
// foreground, a gate with a recognisable home, and a sign-in that reads the home's guidance.
struct XBoardScreensTest : testing::XBoardScreenWorld {
    XBoardScreensTest()
    {
        // The dispatcher is one shared instance, so a lifecycle state left by another test would
        // carry over. Setting it here gives the tests of this fixture the same start.
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
    }
    XBoardGate* makeGate(QWidget* parent)
    {
        // The home is only a named label, so gate tests can recognise it by "test-home" without
        // building the real home page. The gate belongs to the parent passed in, which has to
        // outlive the test's use of it.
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
        // An account without a subscription returns a marker text at once. The caller's comparison
        // then fails with a readable value instead of after a full wait.
        if (!world.controller->subscription())
            return QStringLiteral("(no subscription)");
        QWidget window;
        auto* home = new XBoardHomePage(*container, &window);
        // The result of the wait is ignored on purpose of brevity: if no title arrives, the empty
        // title is returned and the caller's comparison fails. The title is copied out before the
        // window and its page go.
        pumpUntil([&] { return !home->guidanceTitle().isEmpty(); });
        return home->guidanceTitle();
    }

};

// Runs both outcomes through one page object: a rejected submit must leave the gate on the sign-in
// page with an error and no session, and a second submit on that same page must open the home.
TEST_F(XBoardScreensTest, AWrongPasswordIsSaidOnThePageThenTheDemoAccountOpensTheHome)
{
    QWidget window;
    XBoardGate* gate = makeGate(&window);
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
    auto* page = qobject_cast<XBoardAuthPage*>(gate->current());
    ASSERT_NE(page, nullptr);
    // The page can still be blocked when the gate first shows it, so the test waits before it
    // types and submits.
    ASSERT_TRUE(pumpUntil([&] { return !page->blocked(); }));

    page->emailController()->setText(DemoPanel::kDemoEmail);
    page->passwordController()->setText(QStringLiteral("not the password"));
    page->submit();
    ASSERT_TRUE(pumpUntil([&] { return page->errorText().has_value(); }));
    EXPECT_EQ(*page->errorText(), textsOf(page).xboardCredentialsError());
    // The error text alone would not prove the rejection; the controller must also be left without
    // a session.
    EXPECT_FALSE(world.controller->session());

    // Only the password is replaced. The email typed before the failed attempt has to be still in
    // its field for this submit to succeed.
    page->passwordController()->setText(DemoPanel::kDemoPassword);
    page->submit();
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::home; }));
    EXPECT_EQ(gate->current()->objectName(), QStringLiteral("test-home"));
    EXPECT_TRUE(world.controller->session());
}

TEST_F(XBoardScreensTest, AControllerThatCannotBeBuiltOffersRetryWhichBuildsItAgain)
{
    // Shared between the test and the provider's build function, which keeps its own copy of the
    // pointer. Both therefore see one count across the failed build and the rebuild.
    auto attempts = std::make_shared<int>(0);
    auto all = overrides();
    auto controller = world.controller;
    // Replaces the first override, which works because overrides() lists the controller's first. A
    // new entry put in front of it there would make this line replace the wrong provider.
    all.front() = kolven::xboard::xboardControllerProvider.overrideWith(
        [controller, attempts](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardController>> {
            // Fails in the build's first turn: the gate's listener reads the provider while the
            // failed build is still unwinding, and Retry must still reach the rebuilt controller.
            if ((*attempts)++ == 0)
                throw std::runtime_error("the account data could not be read");
            co_return controller;
        });
    // The fixture's first container is destroyed here, so the gate is made only afterwards, on the
    // new one.
    container = std::make_unique<reactive::ProviderContainer>(std::move(all));
    QWidget window;
    XBoardGate* gate = makeGate(&window);
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::storageError; }));
    auto* startup = qobject_cast<XBoardStartupPage*>(gate->current());
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(startup->messageText(), textsOf(startup).xboardStorageError());
    // The retry button is looked up further down, so the test stops here if the page offers none.
    ASSERT_TRUE(startup->offersRetry());
    EXPECT_EQ(startup->findChild<vantor_ui::ActivityIndicator*>(), nullptr) << "Retry stands where the indicator would";

    vantor_ui::TextButton* retry = startup->findChild<vantor_ui::TextButton*>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Built again, without a session: the sign-in page.
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }))
        << "attempts " << *attempts << " shown " << int(gate->shown());
    // One failed build and one from the button: 2. A higher count would mean that something
    // besides the press had built the controller again.
    EXPECT_EQ(*attempts, 2);
}

// A restored session waits on the start-up screen until start-up has ended; without a stored
// session the sign-in page shows at once.
TEST_F(XBoardScreensTest, AStoredSessionKeepsTheStartupScreenUntilStartupEnds)
{
    // Puts a container over the given controller in place of the fixture's. Widgets built on the
    // earlier container must be gone before this is called.
    auto gateOver = [&](const std::shared_ptr<kolven::xboard::XBoardController>& controller) {
        auto all = overrides();
        all.front() = kolven::xboard::xboardControllerProvider.overrideWith(
            [controller](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardController>> {
                co_return controller;
            });
        container = std::make_unique<reactive::ProviderContainer>(std::move(all));
    };
    {
        // Made from the same config, profiles and store as the world's controller, but before
        // anyone has signed in, so it has no session to restore.
        auto fresh = kolven::xboard::XBoardController::create(world.config, world.profiles, world.store);
        gateOver(fresh);
        // This window and its gate end with the block, before gateOver is called again and
        // replaces the container they were built on.
        QWidget window;
        XBoardGate* gate = makeGate(&window);
        EXPECT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
        // Start-up is still unfinished here, which shows that the sign-in page did not wait for
        // it. Without this check the case would also pass for a controller that was simply done.
        EXPECT_TRUE(fresh->initializing());
        fresh->dispose();
    }
    // Signs in through the world's own controller, so that a second controller over the same store
    // has a session to find, as after a restart of the application.
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    auto restarted = kolven::xboard::XBoardController::create(world.config, world.profiles, world.store);
    // Restores the session but does not end start-up. The two assertions below pin that state,
    // session present and still initializing, because the rest of the test depends on it.
    blockOn(restarted->initialize());
    ASSERT_TRUE(restarted->session());
    ASSERT_TRUE(restarted->initializing());
    gateOver(restarted);
    QWidget window;
    XBoardGate* gate = makeGate(&window);
    // The condition cannot become true, so this just runs the event loop until the limit. A gate
    // that opened the home too early gets the time to do so before the check below.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(gate->shown(), XBoardGate::Shown::startup);
    EXPECT_NE(qobject_cast<XBoardStartupPage*>(gate->current()), nullptr);
    // The one step that separates the start-up screen from the home in this test: the session was
    // there all along.
    restarted->finishInitialization();
    EXPECT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::home; }));
    restarted->dispose();
}

// Covers the panel ending a session on its own side, with no action by the user. The gate has to
// follow the controller back from the home to the sign-in page.
TEST_F(XBoardScreensTest, ASessionThePanelNoLongerKnowsReturnsToSignIn)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->session());
    QWidget window;
    XBoardGate* gate = makeGate(&window);
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::home; }));

    // Only the simulated panel forgets the session here. The controller learns of it from the next
    // request, which is the refresh below, so leaving that out would keep the home open.
    world.demo->expireSessions();
    blockOn(world.controller->refresh());
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
    EXPECT_NE(qobject_cast<XBoardAuthPage*>(gate->current()), nullptr);
}

// Pages over the home close when the panel rejects the session, once per expiry; signing out
// on purpose closes nothing, the user's own pages stay where they are.
TEST_F(XBoardScreensTest, AnExpiredSessionClosesThePagesOverTheHomeOnceAndASignOutNone)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    window.resize(800, 600);
    auto* navigator = new vantor_ui::Navigator(&window);
    navigator->setGeometry(0, 0, 800, 600);
    // Captured by reference and filled in by the route's builder. The wait below tests it for null
    // first, so it does not matter when the navigator builds its first route.
    XBoardGate* gate = nullptr;
    navigator->addRoute(new vantor_ui::HomeRoute([&](QWidget* p) -> QWidget* {
        gate = makeGate(p);
        return gate;
    }));
    window.show();
    // Runs 30 frames of 16 ms, 480 ms of fake time, so that page transitions can finish. The route
    // count is read only after this, since a page on its way out could otherwise still be counted.
    auto frames = [&] {
        for (int i = 0; i < 30; ++i) {
            world.clock.advance(runtime::Millis(16));
            world.clock.produceFrame();
            QCoreApplication::processEvents();
        }
    };
    // Opens a plain page over whatever the home route shows and lets its transition end.
    auto pushOver = [&] {
        (void)navigator->pushRoute(new vantor_ui::CardPageRoute([](QWidget* p) -> QWidget* { return new QLabel(QStringLiteral("over"), p); }));
        frames();
    };
    ASSERT_TRUE(pumpUntil([&] { return gate && gate->shown() == XBoardGate::Shown::home; }));
    pushOver();
    // The home route plus the page over it. The checks below compare against this count.
    ASSERT_EQ(navigator->routes().size(), 2u);

    // Signing out on purpose also brings the sign-in page, the same visible result as an expiry.
    // The number of routes is what tells the two cases apart.
    blockOn(world.controller->logout());
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
    frames();
    EXPECT_EQ(navigator->routes().size(), 2u) << "a sign-out is no expiry";
    // Closes the page by hand, so the expiry half below starts again from the home route alone.
    navigator->popRoute(navigator->routes().back());
    frames();
    ASSERT_EQ(navigator->routes().size(), 1u);

    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::home; }));
    pushOver();
    // The same two steps as an expiry in normal use: the panel drops the session, then a refresh
    // runs into it.
    world.demo->expireSessions();
    blockOn(world.controller->refresh());
    ASSERT_TRUE(pumpUntil([&] { return gate->shown() == XBoardGate::Shown::signIn; }));
    frames();
    EXPECT_EQ(navigator->routes().size(), 1u) << "the expiry closed the page over the home";

    // The same expiry seen again by a later rebuild leaves a page opened since alone.
    pushOver();
    world.controller->finishInitialization();
    frames();
    // Two routes are the home and the page just opened. One route would mean that a single expiry
    // had been acted on twice.
    EXPECT_EQ(navigator->routes().size(), 2u);
}

// Reads the plan card as text for the demo account, which has an active plan. Plan, total and
// expiry wording are fixed by the test; the traffic used so far is left open.
TEST_F(XBoardScreensTest, TheHomeShowsThePlanWithItsTrafficAndExpiry)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->subscription());
    QWidget window;
    auto* home = new XBoardHomePage(*container, &window);
    // The wait on the plan's name also covers the other texts, which are read right after it
    // without a further wait.
    ASSERT_TRUE(pumpUntil([&] { return home->planText() == QStringLiteral("Pro"); }));
    EXPECT_TRUE(home->trafficText().endsWith(QStringLiteral(" / 200.00 GB"))) << home->trafficText().toStdString();
    // Cuts the sentence for seven days just before its digit, so only the words in front of the
    // number are compared. The check then does not depend on how many days the demo plan has left.
    const QString daysLeft = textsOf(home).xboardPlanDaysLeft(7);
    EXPECT_TRUE(home->expiryText().startsWith(daysLeft.left(daysLeft.indexOf(QLatin1Char('7')))))
        << home->expiryText().toStdString();
    EXPECT_EQ(home->guidanceTitle(), QString()) << "an active plan far from its limits needs no guidance";
}

// Follows one sync from idle to busy and back, checking both the offer on the card and that a
// second request made meanwhile is dropped rather than queued.
TEST_F(XBoardScreensTest, ThePlanCardOffersUpdateNodesOnlyWhileNoSyncRuns)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* home = new XBoardHomePage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return home->planText() == QStringLiteral("Pro"); }));
    auto* card = home->findChild<XBoardProfileCard*>();
    ASSERT_NE(card, nullptr);
    // A sync left over from signing in has to end first, or the button would be missing and the
    // count below would start in the middle of it.
    ASSERT_TRUE(pumpUntil([&] { return !world.controller->busy(); }));
    EXPECT_TRUE(card->updateOffered());
    int syncs = 0;
    bool wasBusy = false;
    // Context object of the connection. It is declared after the two counters and so is destroyed
    // before them, which cuts the connection while what the lambda captures still exists.
    QObject listener;
    QObject::connect(world.controller.get(), &kolven::xboard::XBoardController::changed, &listener, [&] {
        const bool busy = world.controller->busy();
        // Counts only the step from idle to busy. Several change signals during one sync add
        // nothing: busy values false, true, true, false, true give 2.
        syncs += busy && !wasBusy;
        wasBusy = busy;
    });
    (void)world.controller->refresh();
    // The refresh above is not awaited, so this shows that the controller is already busy when the
    // call returns. The check on the card relies on that.
    ASSERT_TRUE(world.controller->busy());
    EXPECT_FALSE(card->updateOffered()) << "a spinner stands in for the button while the panel syncs";
    // A press that reaches the page meanwhile starts no second sync.
    home->updateNodes();
    ASSERT_TRUE(pumpUntil([&] { return !world.controller->busy(); }));
    // A dropped press leaves the count at 1. Had it been queued, a second sync could begin after
    // the first.
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(pumpUntil([&] { return card->updateOffered(); }));
    home->updateNodes();
    // Waiting for idle alone would succeed before the new sync has begun, so the count must have
    // reached 2 as well.
    EXPECT_TRUE(pumpUntil([&] { return syncs == 2 && !world.controller->busy(); }));
}

// The home's cards by the account's state: the chosen ones in their order, the plan alone once
// it has lapsed, none before there is a plan.
TEST_F(XBoardScreensTest, TheHomeShowsTheChosenCardsByThePlansState)
{
    const dashboard::DashboardWidgets chosen{dashboard::DashboardWidget::profiles, dashboard::DashboardWidget::networkSpeed, dashboard::DashboardWidget::vpnButton,
                                  dashboard::DashboardWidget::outboundMode};
    // The update function receives the settings by value and returns the changed copy, so the
    // other settings stay as they were.
    container->read(providers::appSettingProvider.notifier())->update([chosen](models::AppSettingProps a) {
        a.xboardDashboardWidgets = chosen;
        return a;
    });
    // One account and the exact cards its home must show. The comparison includes the order, so
    // the right cards in the wrong places fail too.
    struct Case {
        const char* email;
        dashboard::DashboardWidgets shown;
    };
    // The VPN card is never offered while the proxy control is unified.
    const Case cases[] = {
        {DemoPanel::kDemoEmail, {dashboard::DashboardWidget::profiles, dashboard::DashboardWidget::networkSpeed, dashboard::DashboardWidget::outboundMode}},
        {DemoPanel::kExpiredEmail, {dashboard::DashboardWidget::profiles}},
        {DemoPanel::kUsedUpEmail, {dashboard::DashboardWidget::profiles}},
        {DemoPanel::kFreshEmail, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        // The same stored choice serves the four accounts; only the plan's state differs between
        // rounds. That is why the settings are written once, before the loop.
        blockOn(world.controller->login(QString::fromLatin1(c.email), DemoPanel::kDemoPassword, false));
        ASSERT_TRUE(world.controller->session());
        QWidget window;
        auto* home = new XBoardHomePage(*container, &window);
        EXPECT_TRUE(pumpUntil([&] { return home->shownCards() == c.shown; }));
        // Ends the session while this round's page still exists, so the next account signs in on a
        // controller without one.
        blockOn(world.controller->logout());
    }
}

// Starts from the adaptive home, whose cards are not the stored ones, and follows what the first
// edit does to the settings: the cards on screen become the stored list and adaptive mode ends.
TEST_F(XBoardScreensTest, TheAdaptiveHomeShowsTheFixedCardsAndTheEditorStoresTheEditedList)
{
    container->read(providers::appSettingProvider.notifier())->update([](models::AppSettingProps a) {
        // A card that is not among the three fixed ones. If the home showed the stored list
        // despite the adaptive setting, the comparison below would fail.
        a.xboardDashboardWidgets = {dashboard::DashboardWidget::memoryInfo};
        a.adaptiveXboardDashboard = true;
        return a;
    });
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* home = new XBoardHomePage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return world.controller->profileReady(); }));
    EXPECT_TRUE(pumpUntil([&] {
        return home->shownCards()
            == dashboard::DashboardWidgets{dashboard::DashboardWidget::currentOutbound, dashboard::DashboardWidget::outboundMode, dashboard::DashboardWidget::profiles};
    }));
    home->setEditing(true);
    ASSERT_TRUE(pumpUntil([&] {
        // The switch to editing does not have to be complete when setEditing returns, so each poll
        // also drains the tasks queued on the fake clock.
        world.clock.drainMicrotasks();
        return home->editing();
    }));
    // The editor must open with the cards the user was just looking at. The stored memoryInfo card
    // is not among them.
    EXPECT_EQ(home->editor()->cards(), (dashboard::DashboardWidgets{dashboard::DashboardWidget::currentOutbound, dashboard::DashboardWidget::outboundMode,
                                                         dashboard::DashboardWidget::profiles}));
    // The settings are read straight after this with no pumping in between, so the edit has to be
    // stored before the call returns.
    home->editor()->add(dashboard::DashboardWidget::networkSpeed);
    const auto stored = container->read(providers::appSettingProvider);
    EXPECT_FALSE(stored.adaptiveXboardDashboard);
    // The three fixed cards followed by the added one. The earlier stored list is replaced, not
    // extended, so memoryInfo is gone.
    EXPECT_EQ(stored.xboardDashboardWidgets,
              (dashboard::DashboardWidgets{dashboard::DashboardWidget::currentOutbound, dashboard::DashboardWidget::outboundMode, dashboard::DashboardWidget::profiles,
                                dashboard::DashboardWidget::networkSpeed}));
    home->setEditing(false);
    EXPECT_TRUE(pumpUntil([&] {
        world.clock.drainMicrotasks();
        // Both must hold in the same poll: editing has ended, and the normal home shows the stored
        // list with the new card at its end.
        return !home->editing()
            && home->shownCards()
            == dashboard::DashboardWidgets{dashboard::DashboardWidget::currentOutbound, dashboard::DashboardWidget::outboundMode, dashboard::DashboardWidget::profiles,
                                dashboard::DashboardWidget::networkSpeed};
    }));
}

// One column at most 560 wide, centred, never closer than 16 to the sides.
TEST_F(XBoardScreensTest, TheHomeColumnIsCentredAndAtMost560Wide)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    // A page width with the card's expected left edge and width, in pixels.
    struct Case {
        int width;
        int left;
        int cardWidth;
    };
    // At 1000 the column takes its full 560 and the rest is halved: (1000 - 560) / 2 = 220. At 592
    // it just fits with both margins, 560 + 2 * 16. At 480 the margins win and leave 480 - 32 =
    // 448.
    for (const Case c : {Case{1000, 220, 560}, Case{592, 16, 560}, Case{480, 16, 448}}) {
        SCOPED_TRACE(c.width);
        QWidget window;
        window.resize(c.width, 900);
        auto* home = new XBoardHomePage(*container, &window);
        // No layout manages the page in this window, so it has to be given the window's size by
        // hand.
        home->resize(window.size());
        window.show();
        ASSERT_TRUE(pumpUntil([&] { return home->card(dashboard::DashboardWidget::profiles) != nullptr; }));
        QWidget* card = home->card(dashboard::DashboardWidget::profiles);
        // The card can exist before it has been placed, so its position is polled. The width is
        // read once the left edge is right.
        ASSERT_TRUE(pumpUntil([&] { return card->mapTo(home, QPoint(0, 0)).x() == c.left; }))
            << card->mapTo(home, QPoint(0, 0)).x() << " card " << card->width() << " page " << home->width();
        EXPECT_EQ(card->width(), c.cardWidth);
    }
}

// Tests the choice between the two layouts as plain arithmetic, without a widget. Only the wider
// line of the title block and the wider of the two dates matter.
TEST(XBoardPlanSummaryLayout, TheDatesGoUnderTheTitleOnlyWhenTheyDoNotFitBeside)
{
    struct Case {
        double name, meta, expiry, reset, width;
        bool stacks;
    };
    // The pairs of widths sit on either side of the limit. 120 + 170 leaves 16 at width 306, and
    // 200 + 100 leaves 16 at 316; one pixel less in either case stacks the dates.
    const Case cases[] = {
        {120, 90, 150, 170, 320, false},
        {120, 90, 150, 170, 306, false}, // exactly the room needed
        {120, 90, 150, 170, 305, true},
        {40, 200, 100, 60, 316, false},  // the meta line is the wider of the title block
        {40, 200, 100, 60, 315, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xboardPlanSummaryStacks(c.name, c.meta, c.expiry, c.reset, c.width), c.stacks)
            << c.name << " " << c.meta << " " << c.expiry << " " << c.reset << " at " << c.width;
}

// The summary's date lines and meta line by the plan's dates: the expiry warns from seven days
// left down to a lapsed plan, and saved nodes after a failed sync say so after the update time.
TEST_F(XBoardScreensTest, ThePlanSummaryCountsWholeDaysAndWarnsFromSevenLeft)
{
    // A day in milliseconds, the unit of the plan's dates.
    constexpr std::int64_t day = 86'400'000;
    const std::int64_t now = 1'767'225'600'000; // 2026-01-01 00:00 UTC
    QWidget window;
    auto* summary = new XBoardPlanSummary(&window);
    const auto t = textsOf(summary);
    // The plan's dates and sync state on one side and the four expected results on the other. An
    // unset date means no expiry, or no reset planned.
    struct Case {
        std::optional<std::int64_t> expiresAt, resetAt;
        bool savedNodes, updated;
        QString expiry, reset;
        bool warns;
        QString meta;
    };
    // The note on the failed sync stands in brackets, and the expected texts have to carry the
    // same ones.
    const QString failed = QStringLiteral("(") + t.delayFailed() + QStringLiteral(")");
    // Five minutes before now, the same moment the loop below puts into lastUpdate. The two must
    // stay equal or the ages in the texts differ.
    const QString updated = t.profileUpdatedAt(l10n::lastUpdateTimeDesc(t, QDateTime::fromMSecsSinceEpoch(now - 5 * 60'000),
                                                                       QDateTime::fromMSecsSinceEpoch(now)));
    // The warning starts between eight and seven days. 6 days and 1 ms already count as 7, and 1
    // ms as 1, while dates in the past give 0 rather than a negative number. A plan without an
    // expiry does not warn.
    const Case cases[] = {
        {now + 8 * day, now + 3 * day, false, true, t.xboardPlanDaysLeft(8), t.xboardResetDaysLeft(3), false, updated},
        {now + 7 * day, std::nullopt, false, false, t.xboardPlanDaysLeft(7), t.xboardResetNotScheduled(), true, QString()},
        {now + 6 * day + 1, now + 1, true, true, t.xboardPlanDaysLeft(7), t.xboardResetDaysLeft(1), true,
         updated + QLatin1Char(' ') + failed}, // part of a day counts whole
        {now - day, now - 1, true, false, t.xboardPlanDaysLeft(0), t.xboardResetDaysLeft(0), true, failed},
        {std::nullopt, std::nullopt, false, false, t.xboardNoExpiry(), t.xboardResetNotScheduled(), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry.toStdString());
        XBoardPlanSummary::Values values{.planName = QStringLiteral("Pro"), .savedNodes = c.savedNodes,
                                         .expiresAtMs = c.expiresAt, .nextResetAtMs = c.resetAt};
        // Left unset otherwise, in which case the meta line has no update time: it is empty, or
        // holds just the note on the failed sync.
        if (c.updated)
            values.lastUpdate = QDateTime::fromMSecsSinceEpoch(now - 5 * 60'000);
        // The time is passed in, so the counts do not depend on the machine's clock. One widget
        // shows the cases in turn, so nothing from the case before may remain.
        summary->show(values, now);
        EXPECT_EQ(summary->expiryText(), c.expiry);
        EXPECT_EQ(summary->resetText(), c.reset);
        EXPECT_EQ(summary->expiryWarns(), c.warns);
        EXPECT_EQ(summary->metaText(), c.meta);
    }

    // The day count is the one part of each date line in weight 600; a line without one has none.
    auto* expiry = summary->findChild<vantor_ui::TextLabel*>(QStringLiteral("xboard-plan-expiry"));
    auto* reset = summary->findChild<vantor_ui::TextLabel*>(QStringLiteral("xboard-plan-reset"));
    // Both labels are used through their pointers below, so a renamed one has to stop the test
    // here.
    ASSERT_TRUE(expiry && reset);
    // Twelve days gives a two-digit number, which shows that the emphasis covers the whole count
    // and not just one character.
    summary->show({.planName = QStringLiteral("Pro"), .expiresAtMs = now + 12 * day}, now);
    ASSERT_TRUE(expiry->emphasis());
    EXPECT_EQ(expiry->text().mid(expiry->emphasis()->start, expiry->emphasis()->length), QStringLiteral("12"));
    EXPECT_EQ(expiry->emphasis()->weight, 600);
    EXPECT_FALSE(reset->emphasis());
    // The reverse of the call before: now the expiry is missing. Its label still carried an
    // emphasis a moment ago, so this also checks that the old one is cleared.
    summary->show({.planName = QStringLiteral("Pro"), .nextResetAtMs = now + 3 * day}, now);
    EXPECT_FALSE(expiry->emphasis());
    ASSERT_TRUE(reset->emphasis());
    EXPECT_EQ(reset->text().mid(reset->emphasis()->start, reset->emphasis()->length), QStringLiteral("3"));

    // Updated a moment ago, the age reads as part of the sentence.
    summary->show({.planName = QStringLiteral("Pro"), .lastUpdate = QDateTime::fromMSecsSinceEpoch(now)}, now);
    EXPECT_EQ(summary->metaText(), t.profileUpdatedAt(t.justNowInSentence()));
}

// Checks the session and not the subscription after signing in. The helper for the other accounts
// is not used, as it gives up when there is no subscription.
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
    // The helper's window is already gone, so the expected text comes from the loaded language
    // instead of from a widget.
    EXPECT_EQ(title, l10n::AppLocalizations::current()->xboardPlanExpired());
}

// Separates traffic that has run out from time that has run out: this account must get the traffic
// title, not the one for an ended plan.
TEST_F(XBoardScreensTest, UsedUpTrafficWithTimeLeftIsToldSo)
{
    const QString title = guidanceAfterSignIn(DemoPanel::kUsedUpEmail);
    EXPECT_EQ(title, l10n::AppLocalizations::current()->xboardTrafficExhausted());
}

// No test code has set any groups, and the page is checked straight after it is built. The hint
// must therefore be there from the start and not only after a first update.
TEST_F(XBoardScreensTest, NodesWithoutAUsableGroupShowTheHint)
{
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    EXPECT_FALSE(nodes->groupName());
    EXPECT_NE(nodes->findChild<QWidget*>(QStringLiteral("xboard-no-usable-nodes")), nullptr);
}

// The hint is the page's whole message: wrapped over as many lines as it takes in every
// language, at the narrow and the wide window (Russian and Japanese lost its end after two lines).
TEST_F(XBoardScreensTest, TheNoUsableNodesHintShowsWholeInEveryLanguageAndWidth)
{
    // Keeps the test meaningful. If the texts became so short that none passed two lines, the
    // checks in the loop would hold without showing anything about wrapping.
    bool pastTwoLines = false;
    for (const char* language : {"en", "es", "fr", "ja", "ko", "ru", "zh_CN"}) {
        for (const int width : {390, 900}) {
            SCOPED_TRACE(::testing::Message() << language << " at " << width);
            const auto locale = l10n::getLocaleForString(QString::fromLatin1(language));
            ASSERT_TRUE(locale);
            // The loaded language is shared by the whole process and stays the last one of this
            // loop. The fixture's constructor loads English again for the tests that follow.
            l10n::AppLocalizations::load(*locale);
            const QString text = l10n::AppLocalizations::current()->xboardNoUsableNodes();
            // The window's facts as the application publishes them, narrow laid out for mobile.
            auto* host = new QWidget;
            // Has to be on the host before the page is built inside it. 390 counts as mobile and
            // 900 does not, the limit being 600.
            vantor_ui::ViewScope::install(host, {QSizeF(width, 720), width <= 600, QSizeF()});
            auto* nodes = new XBoardNodesPage(*container, host);
            (new QVBoxLayout(host))->addWidget(nodes);
            // Without this the layout's own margins would narrow the page, and the text would wrap
            // at a width other than the one under test.
            host->layout()->setContentsMargins(0, 0, 0, 0);
            vantor_ui::VantorAppOptions options;
            options.home = host;
            options.theme = vantor_ui::ThemeData::create();
            options.locale = QLocale(QString::fromLatin1(language));
            options.supportedLocales = {*options.locale};
            vantor_ui::VantorApp app(std::move(options));
            app.resize(width, 720);
            app.show();
            // Nothing here waits for a condition, so a few rounds of events let the layout settle
            // before sizes are read.
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
            auto* hint = nodes->findChild<QWidget*>(QStringLiteral("xboard-no-usable-nodes"));
            ASSERT_NE(hint, nullptr);
            vantor_ui::TextLabel* label = nullptr;
            // Matches on the complete message, so other labels inside the hint do not interfere.
            for (auto* candidate : hint->findChildren<vantor_ui::TextLabel*>())
                if (candidate->text() == text)
                    label = candidate;
            ASSERT_NE(label, nullptr);
            const QStringList lines = label->linesAt(label->width());
            // 0x2026 is the ellipsis, the mark of a line cut short. Looking at the lines at the
            // label's real width finds a cut that the stored text would not show.
            EXPECT_FALSE(lines.join(QString()).contains(QChar(0x2026))) << lines.join(QLatin1Char('|')).toStdString();
            // Complete lines are not enough: a label lower than its wrapped text needs would still
            // hide the last ones.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line has its room";
            pastTwoLines = pastTwoLines || lines.size() > 2;
        }
    }
    EXPECT_TRUE(pastTwoLines) << "some language needs more than two lines at the narrow width";
}

// Builds the page first and publishes the groups second, the opposite order to a page opened on
// data that is already there. The hint has to give way without the page being built again.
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
    proxy.hidden = false;
    // The groups are published as a whole list that is not changed afterwards. Listeners are told
    // of a new list, so editing proxy after this line would reach no one.
    container->read(providers::groupsProvider.notifier())
        ->setState(std::make_shared<const std::vector<models::Group>>(std::vector{proxy}));
    // The page opens the screen at the primary group after the frame.
    EXPECT_TRUE(pumpUntil([&] {
        world.clock.produceFrame();
        // Frames are produced inside the condition, since the page moves on a frame of the fake
        // clock and none comes by itself.
        return nodes->groupName() == std::optional<QString>(QStringLiteral("Proxy"));
    }));
    EXPECT_TRUE(pumpUntil([&] { return !nodes->findChild<QWidget*>(QStringLiteral("xboard-no-usable-nodes")); }));
}

// Another current profile, or arriving on the page, opens a fresh screen at the primary group;
// a change of the groups alone, once focused, keeps the screen the user scrolled.
TEST_F(XBoardScreensTest, TheNodesPageFocusesAgainAfterAProfileSwitchOrAnArrival)
{
    // Set before the page is built, so the page counts as the current one from the beginning and
    // its first focus is not an arrival.
    container->read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::proxies);
    models::Group proxy;
    proxy.name = QStringLiteral("Proxy");
    models::Proxy node;
    node.name = QStringLiteral("HK 01");
    proxy.all.push_back(node);
    proxy.hidden = false;
    // Publishes the same group with one node of the given name. The group's name stays "Proxy", so
    // only its content changes between calls.
    auto setGroups = [&](const QString& nodeName) {
        node.name = nodeName;
        proxy.all = {node};
        container->read(providers::groupsProvider.notifier())
            ->setState(std::make_shared<const std::vector<models::Group>>(std::vector{proxy}));
    };
    setGroups(QStringLiteral("HK 01"));
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    // Waits for one exact generation. A page that focuses once too often passes the number by and
    // fails, where a test for "at least" would let it through.
    auto settle = [&](int generation) {
        return pumpUntil([&] {
            world.clock.produceFrame();
            return nodes->focusGeneration() == generation;
        });
    };
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(nodes->groupName(), std::optional<QString>(QStringLiteral("Proxy")));

    setGroups(QStringLiteral("HK 02"));
    world.clock.produceFrame();
    // Proving that nothing happens takes time to pass: this runs the event loop to its limit, so
    // that an unwanted focus could show up first.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(nodes->focusGeneration(), 1) << "new nodes in the same profile are no arrival";

    // Any id other than the current one will do. With no profile set the value counts as 0 and the
    // new id is 41.
    const std::optional<qint64> other = container->read(providers::currentProfileIdProvider).value_or(0) + 41;
    container->read(providers::currentProfileIdProvider.notifier())->setValue(other);
    EXPECT_TRUE(settle(2)) << "another profile";
    EXPECT_EQ(nodes->groupName(), std::optional<QString>(QStringLiteral("Proxy")));

    container->read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::dashboard);
    world.clock.produceFrame();
    // Leaving the page is not an arrival and must not count. Only the return below takes the
    // generation from 2 to 3.
    EXPECT_EQ(nodes->focusGeneration(), 2);
    container->read(providers::currentPageLabelProvider.notifier())->setState(l10n::PageLabel::proxies);
    // The profile and the groups are the same as before leaving, so the page label alone has
    // caused this focus.
    EXPECT_TRUE(settle(3)) << "back on the page";
}

// In a narrow sheet a date wraps whole inside its tile, never cut with an ellipsis.
TEST_F(XBoardScreensTest, NarrowPlanTilesWrapTheirDatesWhole)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    window.resize(390, 800);
    auto* sheet = new XBoardPlanDetailSheet(*container, world.controller, &window);
    // The sheet is in no layout here, so it takes the window's narrow size by hand.
    sheet->resize(window.size());
    window.show();
    for (const char* id : {"xboard-plan-expiry", "xboard-plan-reset"}) {
        SCOPED_TRACE(id);
        auto* tile = sheet->findChild<QWidget*>(QString::fromLatin1(id));
        ASSERT_NE(tile, nullptr);
        // Under 190 a tile has less than half of the 390 wide window. This makes sure the narrow
        // case is really being tested before the wrapping is judged.
        ASSERT_TRUE(pumpUntil([&] { return tile->width() > 0 && tile->width() < 190; })) << tile->width();
        const auto labels = tile->findChildren<vantor_ui::TextLabel*>();
        ASSERT_EQ(labels.size(), 2);
        // Takes the first of the tile's two labels as the value. The count checked above guards
        // that assumption in part, but a changed order would go unnoticed.
        vantor_ui::TextLabel* value = labels[0];
        ASSERT_TRUE(pumpUntil([&] { return value->width() > 0; }));
        const QStringList lines = value->linesAt(value->width());
        EXPECT_FALSE(lines.join(QString()).contains(QChar(0x2026))) << lines.join(u'|').toStdString();
        // The label must also be as tall as its wrapped lines need, or a whole date could still be
        // clipped at the bottom.
        EXPECT_GE(value->height(), value->heightForWidth(value->width()));
    }
}

// Keeps one sheet open through a sign-out and a sign-in with another account. It covers the plan's
// figures, the list of providers and the reset offer as each of them follows the state.
TEST_F(XBoardScreensTest, ThePlanDetailsShowThePlanHeldAndOfferAResetOnlyWhenTrafficRunsOut)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* sheet = new XBoardPlanDetailSheet(*container, world.controller, &window);
    // Read without any pumping, since the account's data was there before the sheet was built.
    const QStringList tiles = sheet->tileValues();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0], QStringLiteral("Pro"));
    EXPECT_TRUE(tiles[1].endsWith(QStringLiteral(" days"))) << tiles[1].toStdString();
    // The expected date is formatted from the controller's own subscription, so the check holds on
    // whatever day the test runs.
    EXPECT_EQ(tiles[2], xboardDateText(*world.controller->subscription()->expiresAtMs));
    EXPECT_TRUE(sheet->trafficText().endsWith(QStringLiteral(" / 200.00 GB"))) << sheet->trafficText().toStdString();
    EXPECT_FALSE(sheet->offersReset());
    auto* email = sheet->findChild<vantor_ui::TextLabel*>(QStringLiteral("xboard-plan-account-details"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), DemoPanel::kDemoEmail);

    // The core's external providers are listed below the plan while it reports some.
    EXPECT_FALSE(sheet->showsProviders());
    // Kept for the whole test. It changes the list while the sheet shows the plan and again while
    // it shows the sign-in page.
    auto providerList = container->read(providers::providersProvider.notifier());
    providerList->setState({models::ExternalProvider{QStringLiteral("Ad Block"), QStringLiteral("Rule")}});
    // The sheet has to react within setState; there is no wait between the change and this check.
    EXPECT_TRUE(sheet->showsProviders());
    providerList->setState({});
    EXPECT_FALSE(sheet->showsProviders());

    // Signed out while open: the sheet becomes the sign-in page.
    blockOn(world.controller->logout());
    ASSERT_TRUE(pumpUntil([&] { return sheet->showsSignIn(); }));

    // The core's list changing meanwhile reaches only the new body, which shows it at once.
    providerList->setState({models::ExternalProvider{QStringLiteral("Ad Block"), QStringLiteral("Rule")}});
    // The list is not empty at this moment, so it is the sign-in page that keeps the providers
    // from showing.
    EXPECT_FALSE(sheet->showsProviders());

    blockOn(world.controller->login(DemoPanel::kEndingEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(pumpUntil([&] { return !sheet->showsSignIn(); }));
    EXPECT_TRUE(sheet->offersReset()) << "the ending account has used most of its traffic";
    // The list was filled while the sign-in page was up and has not changed since. The rebuilt
    // plan body must read the current value and not wait for the next change.
    EXPECT_TRUE(sheet->showsProviders());
}

// Covers the order of the two sources: a subscription held by the controller wins, and a stored
// profile is used only when there is none and it has usage figures.
TEST(XBoardPlanDetailSubscription, TheControllersElseOneMadeFromTheStoredProfile)
{
    kolven::xboard::XBoardSubscription held;
    held.planName = QStringLiteral("Pro");
    models::Profile profile;
    profile.label = QStringLiteral("My panel");
    EXPECT_EQ(xboardPlanDetailSubscription(held, profile), held);
    EXPECT_FALSE(xboardPlanDetailSubscription(std::nullopt, profile)) << "a profile without usage figures";
    // The label becomes the plan's name and the total becomes the traffic allowance, as the checks
    // below show. An expiry of 0 must not turn into a date in 1970.
    profile.subscriptionInfo = models::SubscriptionInfo{.upload = 1, .download = 2, .total = 10, .expire = 0};
    auto made = xboardPlanDetailSubscription(std::nullopt, profile);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->planName, QStringLiteral("My panel"));
    EXPECT_EQ(made->transferEnable, 10);
    EXPECT_FALSE(made->expiresAtMs) << "an expiry of 0 seconds is none";
    profile.subscriptionInfo->expire = 1'800'000'000;
    // The profile keeps seconds and the subscription milliseconds, so the value grows by a factor
    // of 1000.
    EXPECT_EQ(xboardPlanDetailSubscription(std::nullopt, profile)->expiresAtMs, 1'800'000'000'000);
}

// Lets a plan end purely by the passing of time. Nothing tells the controller, so the status
// change can come only from the clock's own timer.
TEST_F(XBoardScreensTest, TheDashboardClockNoticesAnExpiryAtTheMinuteTick)
{
    blockOn(world.controller->login(DemoPanel::kEndingEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    window.resize(400, 400);
    // Marks the page as active before the clock is built under it.
    ui::PageActivityScope::install(&window, true);
    std::vector<bool> ticks;
    // The callback receives true when the plan's status has changed since the last tick and false
    // when only time has passed.
    auto* clock = new XBoardDashboardClock([this] { return world.controller; },
                                           [&](bool changed) { ticks.push_back(changed); }, &window);
    window.show();
    world.clock.produceFrame();
    // Made after the clock and not as its child. It finds the clock through the window that both
    // are in.
    auto* inside = new QWidget(&window);
    EXPECT_EQ(XBoardDashboardClock::statusOf(inside), kolven::xboard::XBoardSubscriptionStatus::active);
    EXPECT_EQ(XBoardDashboardClock::maybeOf(inside), world.clock.wallClockMs());
    // Drops what the setup has reported, so the counts below are for the two timed ticks alone.
    ticks.clear();

    // The plan ends within the next minute; no controller change announces it.
    world.clock.skewWallClock(2 * 86'400'000);
    world.clock.advance(runtime::Millis(XBoardDashboardClock::kIntervalMs));
    pumpUntil([&] { return !ticks.empty(); });
    // The result of the wait is not checked, so this stops the test before back() would be called
    // on an empty list.
    ASSERT_FALSE(ticks.empty());
    EXPECT_TRUE(ticks.back());
    EXPECT_EQ(clock->status(), kolven::xboard::XBoardSubscriptionStatus::expired);
    world.clock.advance(runtime::Millis(XBoardDashboardClock::kIntervalMs));
    pumpUntil([&] { return ticks.size() > 1; });
    // Exactly one report per interval: 2 after two of them.
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_FALSE(ticks.back()) << "the same status a minute later";

    // A widget with no parent has no clock to find. Both lookups must then answer with nothing
    // rather than with a default status or time.
    QWidget outside;
    EXPECT_FALSE(XBoardDashboardClock::statusOf(&outside));
    EXPECT_FALSE(XBoardDashboardClock::maybeOf(&outside));
}

// ---- guidance and reminders -----------------------------------------------------------------

TEST(XBoardReminders, TheReminderDueNamesTheDaysAndTheTrafficShareUnlessSilenced)
{
    constexpr std::int64_t kNow = 1'800'000'000'000;
    constexpr std::int64_t kHour = 3'600'000;
    constexpr std::int64_t kGiB = 1073741824;
    // Builds a plan of 100 GiB with the given share used, in thousandths, and an expiry counted in
    // hours from kNow. A negative number of hours gives a plan that has already ended.
    const auto plan = [](std::int64_t usedPermille, std::optional<std::int64_t> expiresInHours) {
        kolven::xboard::XBoardSubscription s;
        s.planId = 2;
        s.transferEnable = 100 * kGiB;
        // Multiplied before it is divided, so whole numbers lose nothing: 950 gives exactly 95
        // GiB, and 949 stays just below the 95 % limit.
        s.download = s.transferEnable * usedPermille / 1000;
        if (expiresInHours)
            s.expiresAtMs = kNow + *expiresInHours * kHour;
        return s;
    };
    using Dismissed = std::optional<kolven::xboard::XBoardReminderDismissals>;
    // Expected days and percentage are independent of each other. When both are unset, no reminder
    // at all must be due.
    struct Case {
        const char* name;
        kolven::xboard::XBoardSubscription subscription;
        Dismissed dismissed;
        XBoardShownReminders shown;
        std::optional<std::int64_t> days;
        std::optional<QString> percentage;
    };
    // 47 hours is less than two full days and is still named as 2, since part of a day counts as a
    // whole one.
    const auto ending = plan(100, 47);
    const XBoardReminderKey endingKey{ending.expiresAtMs, ending.planId};
    // 24 * 30 hours is 30 days, far enough away that only the traffic can cause a reminder.
    const auto low = plan(950, 24 * 30);
    // The limits are met from both sides: 95 % reminds and 94.9 % does not, and 96.5 % is shown as
    // 97%. Silencing holds for one exact expiry, so a date 1 ms away reminds again. A plan used up
    // or expired is past reminding.
    const Case cases[] = {
        {"expiring in 47 hours", ending, {}, {}, 2, {}},
        {"exactly 95 % used", low, {}, {}, {}, QStringLiteral("95%")},
        {"94.9 % used", plan(949, 24 * 30), {}, {}, {}, {}},
        {"both at once", plan(965, 47), {}, {}, 2, QStringLiteral("97%")},
        {"far from both", plan(500, 24 * 30), {}, {}, {}, {}},
        {"this expiry silenced", ending, Dismissed({false, ending.expiresAtMs}), {}, {}, {}},
        {"another expiry silenced", ending, Dismissed({false, *ending.expiresAtMs - 1}), {}, 2, {}},
        {"traffic silenced", low, Dismissed({true, {}}), {}, {}, {}},
        {"this expiry already shown", ending, {}, {.expiry = ending.expiresAtMs}, {}, {}},
        {"traffic already shown for this key", low, {}, {.trafficKey = XBoardReminderKey{low.expiresAtMs, low.planId}}, {}, {}},
        {"traffic shown for another plan", low, {}, {.trafficKey = XBoardReminderKey{low.expiresAtMs, 1}}, {},
         QStringLiteral("95%")},
        {"used up is no reminder", plan(1000, 47), {}, {}, {}, {}},
        {"expired is no reminder", plan(100, -1), {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto due = xboardReminderAt(c.subscription, kNow, c.dismissed, c.shown);
        // A reminder must exist exactly when at least one of its two parts is expected.
        EXPECT_EQ(due.has_value(), c.days.has_value() || c.percentage.has_value()) << c.name;
        if (!due)
            continue;
        EXPECT_EQ(due->days, c.days) << c.name;
        EXPECT_EQ(due->percentage, c.percentage) << c.name;
        // The key ties a reminder to one expiry and one plan. Callers can store it to tell a
        // repeat from a new situation.
        EXPECT_EQ(due->key, (XBoardReminderKey{c.subscription.expiresAtMs, c.subscription.planId})) << c.name;
    }
    (void)endingKey;
    EXPECT_FALSE(xboardReminderAt(std::nullopt, kNow, {}, {})) << "no subscription, no reminder";
}

// The home of the signed-in account as the first page of the root navigator, where dialogs open.
struct GuidanceStage {
    explicit GuidanceStage(reactive::ProviderContainer& container)
    {
        window.resize(900, 800);
        // The activity scope and the root navigator are both in place before the route builds the
        // home, so the home finds them from its first moment.
        ui::PageActivityScope::install(&window, true);
        navigator = new vantor_ui::Navigator(&window);
        navigator->setGeometry(0, 0, 900, 800);
        vantor_ui::setRootNavigator(navigator);
        navigator->addRoute(new vantor_ui::HomeRoute([this, &container](QWidget*) -> QWidget* {
            home = new XBoardHomePage(container);
            return home;
        }));
        window.show();
    }
    // Clears the global pointer before the members are destroyed. The window, and the navigator in
    // it, go only afterwards, so the pointer does not outlast them.
    ~GuidanceStage() { vantor_ui::setRootNavigator(nullptr); }
    // A copy would clear the root navigator a second time, and the route's builder holds the
    // address of this object.
    GuidanceStage(const GuidanceStage&) = delete;
    GuidanceStage& operator=(const GuidanceStage&) = delete;
    // Needs the home to have been built by the route. The result is null while the home has no
    // guidance widget, so callers test it first.
    [[nodiscard]] XBoardSubscriptionGuidance* guidance() const { return home->findChild<XBoardSubscriptionGuidance*>(); }
    // One frame of the fake clock: routes move on it.
    static void frame(runtime::FakeScheduler& clock)
    {
        // Time moves before the frame is produced, so the frame sees a clock 16 ms further on.
        clock.advance(runtime::Millis(16));
        clock.produceFrame();
    }
    QWidget window;
    vantor_ui::Navigator* navigator = nullptr;
    XBoardHomePage* home = nullptr;
};

// Follows one reminder through three homes of the same account: closed without an answer, then
// silenced, then absent. At the end the same plan is checked on the nodes page, where silencing
// has no effect.
TEST_F(XBoardScreensTest, AnEndingPlanIsARemindedOnceOnTheHomeAndShownInlineAboveTheNodes)
{
    blockOn(world.controller->login(DemoPanel::kEndingEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->subscription());
    const auto t = textsOf(nullptr);
    {
        GuidanceStage stage(*container);
        // The dialog opens on a frame some time after the home is built, so frames are produced
        // until it is there.
        ASSERT_TRUE(pumpUntil([&] {
            world.clock.produceFrame();
            return stage.guidance() && stage.guidance()->reminderDialog();
        }));
        auto* dialog = stage.guidance()->reminderDialog();
        EXPECT_EQ(stage.home->guidanceTitle(), QString()) << "the early warnings are no card on the home";
        EXPECT_EQ(dialog->args().title, t.xboardTrafficAndPlanExpiring());
        // Gathers the texts apart from the title. A missing line then shows up in the failure
        // message together with those that were found.
        QStringList lines;
        for (auto* label : dialog->findChildren<vantor_ui::TextLabel*>())
            if (label->objectName() != QLatin1String("AlertTitle"))
                lines << label->text();
        EXPECT_TRUE(lines.contains(t.xboardTrafficUsageReminder(QStringLiteral("96%")))) << lines.join(" | ").toStdString();
        EXPECT_TRUE(lines.contains(t.xboardPlanExpiringRemaining(t.xboardDays(2)))) << lines.join(" | ").toStdString();
        QStringList actions;
        for (QWidget* action : dialog->args().actions)
            actions << vantor_ui::AlertDialog::actionLabel(action);
        EXPECT_EQ(actions, (QStringList{t.xboardDismissReminder(), t.xboardRenewPlan()}));

        // Tapping outside closes it and stores nothing; it does not come back while the page lives.
        stage.navigator->pop();
        // The dialog leaves on the fake clock, so time has to move as well. Producing frames alone
        // would not carry its transition to the end.
        ASSERT_TRUE(pumpUntil([&] {
            stage.frame(world.clock);
            return !stage.guidance()->reminderPending();
        }));
        EXPECT_FALSE(world.controller->reminderDismissals());
        // Gives the reminder five chances to return, with a press on Update nodes in each round,
        // since fresh data must not bring it back.
        for (int i = 0; i < 5; ++i) {
            world.clock.produceFrame();
            stage.home->updateNodes();
            pumpUntil([] { return false; }, 20);
        }
        EXPECT_FALSE(stage.guidance()->reminderPending());
        EXPECT_FALSE(stage.guidance()->reminderDialog());
    }
    {
        // A new home reminds again; "Don't remind me again" silences both for this account.
        GuidanceStage stage(*container);
        ASSERT_TRUE(pumpUntil([&] {
            world.clock.produceFrame();
            return stage.guidance() && stage.guidance()->reminderDialog();
        }));
        // Closing with false is the answer of "Don't remind me again". The earlier pop carried no
        // value, and that difference decides whether anything is stored.
        vantor_ui::Route::of(stage.guidance()->reminderDialog())->navigator()->pop(std::any(false));
        ASSERT_TRUE(pumpUntil([&] {
            stage.frame(world.clock);
            return !stage.guidance()->reminderPending();
        }));
        const auto dismissed = world.controller->reminderDismissals();
        ASSERT_TRUE(dismissed);
        // One answer silences both warnings, but differently: traffic by a flag, the expiry by its
        // exact date. A renewed plan with another date is therefore not covered.
        EXPECT_TRUE(dismissed->traffic);
        EXPECT_EQ(dismissed->expiry, world.controller->subscription()->expiresAtMs);
        const auto session = world.controller->session();
        // The controller knows the answer before the store necessarily does, so the stored copy is
        // polled. It is kept per panel and email.
        EXPECT_TRUE(pumpUntil([&] { return world.store->readReminderDismissals(session->panel, session->email) == dismissed; }))
            << "kept across restarts";
    }
    {
        GuidanceStage stage(*container);
        // There is no event to wait for when a dialog stays away, so several frames and turns of
        // the event loop pass before the check.
        for (int i = 0; i < 5; ++i) {
            world.clock.produceFrame();
            pumpUntil([] { return false; }, 20);
        }
        ASSERT_TRUE(stage.guidance());
        EXPECT_FALSE(stage.guidance()->reminderDialog()) << "silenced";
    }

    // Above the node list the same state is a card with the fixed hint and both ways out.
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    auto* guidance = nodes->findChild<XBoardSubscriptionGuidance*>();
    ASSERT_NE(guidance, nullptr);
    EXPECT_EQ(guidance->title(), t.xboardPlanExpiring());
    EXPECT_TRUE(guidance->lines().contains(t.xboardPlanExpiringHint()));
    EXPECT_TRUE(guidance->lines().contains(t.xboardTrafficLowHint()));
    EXPECT_EQ(guidance->actions(), (QStringList{t.xboardRenewPlan(), t.xboardBuyReset()}));
    // An ending plan is still active, so the page keeps its normal controls below the card.
    EXPECT_NE(nodes->findChild<QWidget*>(QStringLiteral("xboard-nodes-rule-mode")), nullptr);
    EXPECT_NE(nodes->findChild<QWidget*>(QStringLiteral("xboard-nodes-sync")), nullptr);
}

// A plan that lapses while the user edits the cards leaves the editor and offers no pencil; the
// editing comes back once the plan holds again.
TEST_F(XBoardScreensTest, EditingTheCardsPausesWhileThePlanHasLapsed)
{
    blockOn(world.controller->login(DemoPanel::kEndingEmail, DemoPanel::kDemoPassword, false));
    ASSERT_TRUE(world.controller->subscription());
    const auto t = textsOf(nullptr);
    GuidanceStage stage(*container);
    // Looks for the edit action by its tooltip among the bars of the window. It returns false when
    // no bar offers it, also before the page has placed its bar.
    auto pencil = [&] {
        // The page's bar is the scaffold it placed itself in.
        for (auto* scaffold : stage.window.findChildren<ui::Scaffold*>())
            for (const ui::IconButtonData& a : scaffold->actions())
                if (a.tooltip == t.editDashboard())
                    return true;
        return false;
    };
    // One full interval of the dashboard clock, so it reads the time of day again, then five
    // frames of 16 ms for the page to act on the result.
    auto tick = [&] {
        world.clock.advance(runtime::Millis(XBoardDashboardClock::kIntervalMs));
        for (int i = 0; i < 5; ++i)
            GuidanceStage::frame(world.clock);
        QCoreApplication::processEvents();
    };
    ASSERT_TRUE(pumpUntil([&] {
        GuidanceStage::frame(world.clock);
        return stage.home && pencil();
    }));
    // Asked for only once. The end of the test relies on this request being remembered while the
    // plan has lapsed.
    stage.home->setEditing(true);
    ASSERT_TRUE(pumpUntil([&] {
        GuidanceStage::frame(world.clock);
        return stage.home->editing();
    }));

    // Two days further on the ending plan is over. The skew alone changes nothing on the page
    // until the tick below.
    world.clock.skewWallClock(2 * 86'400'000);
    tick();
    EXPECT_TRUE(pumpUntil([&] {
        GuidanceStage::frame(world.clock);
        return !stage.home->editing();
    })) << "the editor stays over a lapsed plan";
    EXPECT_FALSE(pencil());
    // A lapsed plan leaves the plan card alone, the same rule as for an account that signs in
    // already expired.
    EXPECT_EQ(stage.home->shownCards(), dashboard::DashboardWidgets{dashboard::DashboardWidget::profiles});

    // Takes the time of day back to where the plan still holds. Only the wall clock goes back; the
    // timers keep moving forward.
    world.clock.skewWallClock(-2 * 86'400'000);
    tick();
    EXPECT_TRUE(pumpUntil([&] {
        GuidanceStage::frame(world.clock);
        // setEditing has not been called again, so the page itself has gone back to the editor.
        return stage.home->editing();
    })) << "the editing was not given back";
}

// A reminder belongs to the account it was opened for. When that account leaves, the dialog must
// close, and this must not be taken for an answer.
TEST_F(XBoardScreensTest, AReminderWhoseAccountSignsOutClosesItselfAndStoresNothing)
{
    blockOn(world.controller->login(DemoPanel::kEndingEmail, DemoPanel::kDemoPassword, false));
    GuidanceStage stage(*container);
    ASSERT_TRUE(pumpUntil([&] {
        world.clock.produceFrame();
        return stage.guidance() && stage.guidance()->reminderDialog();
    }));
    // Read before the sign-out, since the session that holds it is gone afterwards and the store
    // is asked by panel and email.
    const QString panel = world.controller->session()->panel;
    blockOn(world.controller->logout());
    ASSERT_TRUE(pumpUntil([&] {
        stage.frame(world.clock);
        // The dialog being gone is not enough: the guidance must also have finished waiting for
        // its answer, or something could still be stored after the check.
        return !stage.guidance()->reminderDialog() && !stage.guidance()->reminderPending();
    }));
    EXPECT_FALSE(world.store->readReminderDismissals(panel, DemoPanel::kEndingEmail));
}

// Checks one state on two pages at once. Unlike an ending plan, used-up traffic shows its card on
// the home as well.
TEST_F(XBoardScreensTest, UsedUpTrafficIsACardWithTheResetOnBothPagesAndNoReminder)
{
    blockOn(world.controller->login(DemoPanel::kUsedUpEmail, DemoPanel::kDemoPassword, false));
    const auto t = textsOf(nullptr);
    GuidanceStage stage(*container);
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    // Lets enough frames pass for a dialog to open, since the loop below expects that there is
    // none.
    for (int i = 0; i < 5; ++i) {
        world.clock.produceFrame();
        pumpUntil([] { return false; }, 20);
    }
    for (XBoardSubscriptionGuidance* guidance : {stage.guidance(), nodes->findChild<XBoardSubscriptionGuidance*>()}) {
        ASSERT_NE(guidance, nullptr);
        EXPECT_FALSE(guidance->reminderDialog());
        EXPECT_EQ(guidance->title(), t.xboardTrafficExhausted());
        // Only the reset is offered. The plan still has time left, so renewing is not among the
        // actions.
        EXPECT_EQ(guidance->actions(), QStringList{t.xboardBuyReset()});
        EXPECT_TRUE(guidance->lines().contains(t.xboardResetCountdown(15))) << guidance->lines().join(" | ").toStdString();
        EXPECT_TRUE(guidance->lines().contains(t.xboardResetHint()));
    }
    // The ending plan has this control on the same page, so its absence comes from the plan's
    // state.
    EXPECT_EQ(nodes->findChild<QWidget*>(QStringLiteral("xboard-nodes-rule-mode")), nullptr)
        << "an inactive plan shows only the guidance";
}

TEST_F(XBoardScreensTest, NoPlanIsTheShopCardOnTheHomeAndAnExpiredPlanOffersRenewalAndAnotherPlan)
{
    const auto t = textsOf(nullptr);
    blockOn(world.controller->login(DemoPanel::kExpiredEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    auto* nodes = new XBoardNodesPage(*container, &window);
    auto* guidance = nodes->findChild<XBoardSubscriptionGuidance*>();
    ASSERT_NE(guidance, nullptr);
    EXPECT_EQ(guidance->title(), t.xboardPlanExpired());
    EXPECT_EQ(guidance->actions(), (QStringList{t.xboardRenewPlan(), t.xboardChangePlanAction()}));
    // Two lines exactly, and the second one is read by its index below. It holds the expiry label,
    // two spaces and the date, which is left open.
    ASSERT_EQ(guidance->lines().size(), 2);
    EXPECT_TRUE(guidance->lines()[1].startsWith(t.xboardExpires() + QStringLiteral("  ")));

    // The nodes page stays open in the same window through this change of account, while the home
    // is built for the new one.
    blockOn(world.controller->logout());
    blockOn(world.controller->login(DemoPanel::kFreshEmail, DemoPanel::kDemoPassword, false));
    auto* home = new XBoardHomePage(*container, &window);
    ASSERT_TRUE(pumpUntil([&] { return !home->guidanceTitle().isEmpty(); }));
    auto* homeGuidance = home->findChild<XBoardSubscriptionGuidance*>();
    // Without a plan there is nothing to renew or reset, so the shop is the single way on.
    EXPECT_EQ(homeGuidance->actions(), QStringList{t.xboardShop()});
    EXPECT_NE(home->findChild<QWidget*>(QStringLiteral("xboard-guidance-no-plan")), nullptr);
}


// On a narrow home the lapsed plan's card is as tall as its wrapped text, and its two buttons stand
// one above the other once they no longer fit side by side whole, in every language.
TEST_F(XBoardScreensTest, TheExpiredCardOnANarrowHomeFitsItsWrappedTitleAndWholeButtons)
{
    blockOn(world.controller->login(DemoPanel::kExpiredEmail, DemoPanel::kDemoPassword, false));
    // A language and page width, and whether the second button must stand below the first.
    struct Case {
        const char* locale;
        int width;
        bool stacked;
    };
    // English appears at both widths, so the change to side by side is shown to come from the
    // width and not from the language.
    for (const Case c : {Case{"en", 390, true}, Case{"ru", 390, true}, Case{"ja", 390, true}, Case{"es", 390, true},
                         Case{"en", 900, false}}) {
        SCOPED_TRACE(std::string(c.locale) + " at " + std::to_string(c.width));
        // Loaded before the page is built, so that its texts are in this round's language from the
        // start.
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QString::fromLatin1(c.locale)));
        QWidget window;
        window.resize(c.width, 800);
        auto* home = new XBoardHomePage(*container, &window);
        home->resize(window.size());
        window.show();
        QWidget* card = nullptr;
        // The card is looked up anew in each poll, as it may not exist yet or have no size.
        // Measuring it earlier would compare meaningless positions.
        ASSERT_TRUE(pumpUntil([&] {
            card = home->findChild<QWidget*>(QStringLiteral("xboard-guidance-expired"));
            return card && card->isVisible() && card->width() > 0;
        }));
        // Runs the event loop to its limit, so that the wrapped texts and the buttons have their
        // final places before they are measured.
        pumpUntil([] { return false; }, 100);
        const auto labels = card->findChildren<vantor_ui::TextLabel*>();
        // Makes sure there is something to check: with hardly any labels found, the loop below
        // would pass without proving much.
        ASSERT_GE(labels.size(), 5u);
        std::vector<QRect> placed;
        for (vantor_ui::TextLabel* label : labels) {
            SCOPED_TRACE(label->text().toStdString());
            const QStringList lines = label->linesAt(label->width());
            EXPECT_FALSE(lines.join(QString()).contains(QChar(0x2026))) << lines.join(u'|').toStdString();
            // A label that does not wrap has no height for a width, so its size hint says how much
            // room it needs.
            const int needs = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needs);
            // Labels can be nested at different depths, so their positions are brought into the
            // card's coordinates before they are compared.
            const QRect at(label->mapTo(card, QPoint(0, 0)), label->size());
            EXPECT_TRUE(card->rect().contains(at)) << "outside the card";
            // Compares each label with those placed before it, which covers every pair once.
            for (const QRect& other : placed)
                EXPECT_FALSE(at.intersects(other)) << "overlaps another text";
            placed.push_back(at);
        }
        const auto buttons = card->findChildren<vantor_ui::LabelButton*>();
        ASSERT_EQ(buttons.size(), 2);
        const int firstY = buttons[0]->mapTo(card, QPoint(0, 0)).y();
        const int secondY = buttons[1]->mapTo(card, QPoint(0, 0)).y();
        // Side by side, the two buttons start at the same height, so the comparison is false. Any
        // greater y for the second one counts as stacked.
        EXPECT_EQ(secondY > firstY, c.stacked) << firstY << " " << secondY;
    }
    // The language is shared by the process, so the loop's last choice is not left behind.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
}

// A home built while another destination is shown (as after signing in from the settings page)
// puts the unread notices' dot beside the bell once the user comes to it, not where the bell stood
// before the page was ever laid out.
TEST_F(XBoardScreensTest, TheUnreadNoticesDotStandsAtTheBellOnceAHomeBuiltHiddenIsShown)
{
    blockOn(world.controller->login(DemoPanel::kDemoEmail, DemoPanel::kDemoPassword, false));
    QWidget window;
    window.resize(900, 700);
    // The empty first page is the one shown, so the home behind it is built and updated while
    // hidden. The home gets its parent when it is added to the stack.
    auto* stack = new QStackedWidget(&window);
    stack->setGeometry(window.rect());
    stack->addWidget(new QWidget);
    auto* home = new XBoardHomePage(*container);
    stack->addWidget(home);
    window.show();
    // The feed the home follows, checked as the signed-in duties do.
    const auto feed = blockOn(container->read(kolven::xboard::xboardNoticeFeedProvider.future()));
    // The provider may deliver no feed, so this is checked before the feed is used.
    ASSERT_TRUE(feed);
    blockOn(feed->check());
    // Without an unread notice the dot would rightly stay hidden, and the wait at the end would
    // fail for the wrong reason.
    ASSERT_TRUE(feed->unread());
    auto* dot = home->findChild<vantor_ui::BadgeDot*>(QStringLiteral("xboard-unread-notices"));
    ASSERT_NE(dot, nullptr);
    // The unread mark arrives while the home is still hidden.
    for (int i = 0; i < 10; ++i) {
        // These rounds let the home take in the unread mark before it is shown. Switching at once
        // would test a mark that arrives on a visible page instead.
        world.clock.produceFrame();
        pumpUntil([] { return false; }, 10);
    }

    stack->setCurrentWidget(home);
    const QString bellName = textsOf(home).xboardUnreadNotices();
    // Finds the bell by its accessible name, which speaks of unread notices here, as a home has
    // other icon buttons too. An invisible bell does not count.
    auto bellRect = [&] {
        for (auto* button : home->findChildren<vantor_ui::IconButton*>())
            if (button->accessibleName() == bellName && button->isVisible())
                return QRect(button->mapTo(home, QPoint(0, 0)), button->size());
        // An empty rectangle means that no bell is visible yet; besideTheBell takes it as not
        // ready.
        return QRect();
    };
    // The dot's top is level with the bell's and its outer edge 2 beyond the bell's end.
    auto besideTheBell = [&] {
        const QRect bell = bellRect();
        // Both right edges are measured the same way, so the difference is a true 2: a bell from x
        // 100 with width 40 ends at 139, and the dot must end at 141. The bell is mapped into the
        // home, so the dot's parent must share its origin.
        return !bell.isEmpty() && dot->isVisible() && dot->y() == bell.y()
               && dot->geometry().right() == bell.right() + 2;
    };
    EXPECT_TRUE(pumpUntil([&] {
        world.clock.produceFrame();
        return besideTheBell();
    })) << "dot " << (dot->isVisible() ? "shown" : "hidden") << " at " << dot->x() << "," << dot->y() << ", bell at " << bellRect().x() << "," << bellRect().y();
}

} // namespace
} // namespace kolven::views::xboard
