/*
 * Exercises the navigator with its card and fade routes: spring timing, pops in mid-motion,
 * covered pages, focus, barriers, reopened pages, arrival holds and stepping back. Time is stepped
 * by hand: a test adds a home route to a RoutesWindow, pushes another, calls frame() to look
 * inside the motion and settle() to bring it to rest. Results of pushes are read through watch(),
 * after settle() and flush() have let the exit finish and the callbacks run.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/deferred_push.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/arrival.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

QWidget* plainPage(const QString& name)
{
    auto* w = new QWidget();
    w->setObjectName(name);
    return w;
}

// Awaits a route future into a slot the test reads.
struct Result {
    // Kept apart from the value because a future can complete without one: done is then true while
    // value stays empty.
    bool done = false;
    std::optional<std::any> value;
};
std::shared_ptr<Result> watch(RouteFuture f)
{
    auto r = std::make_shared<Result>();
    // The callback holds its own share of the slot, so the slot stays alive even if the test
    // returns before the future completes.
    f.whenDone([r](const std::optional<std::any>& v) {
        r->done = true;
        r->value = v;
    });
    return r;
}

TEST(CardSpringTest, PushSpringSettlesIn449Milliseconds)
{
    EXPECT_NEAR(pushSpring().stiffness, 438.649, 1e-3);
    // Damping is twice the square root of the stiffness, 2 * 20.944 = 41.888, which for a unit
    // mass is critical damping.
    EXPECT_NEAR(pushSpring().damping, 41.888, 1e-3);
    EXPECT_EQ(settlingTimeOf(pushSpring(), 9.0).count(), 449);
    // Duration counts microseconds, so 449'000 is the 449 ms of the line above.
    EXPECT_EQ(cardTransitionDuration(), Duration(449'000));
}

TEST(CardPageRouteTest, PushHoldsOneFrameThenSettlesAtExactlyOneWithTheSpringTiming)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    auto* route = new CardPageRoute([](QWidget*) { return plainPage("detail"); });
    auto result = watch(w.navigator->pushRoute(route));

    // Frame N builds the page at its start; the motion starts in N+1, one frame in.
    w.frame();
    EXPECT_EQ(route->controller()->value(), 0.0);
    w.frame();
    // A second simulation, built from the same spring, gives the expected value one frame (1/60 s)
    // in, so no position has to be written down by hand.
    SpringSimulation reference(pushSpring(), 0.0, 1.0, 9.0, cardSpringTolerance(), true);
    EXPECT_NEAR(route->controller()->value(), reference.x(1.0 / 60.0), 1e-3);

    // It settles when the spring does: 449 ms after the held frame, which made up its frame.
    const Duration start = w.now() - Duration(16'000);
    int frames = 0;
    // The limit of 100 frames, well over a second, ends the loop if the controller never
    // completes; the value check below then fails.
    while (!route->controller()->isCompleted() && frames < 100) {
        w.frame();
        ++frames;
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(w.now() - start).count();
    EXPECT_EQ(route->controller()->value(), 1.0);
    // Completion is noticed only on a frame, hence the slack of about one frame. The start was put
    // 16 ms back because one moving frame had already run.
    EXPECT_NEAR(elapsedMs, 449.0, 17.0);
    // Arriving does not complete the push: its future waits until the route leaves.
    EXPECT_FALSE(result->done);
    EXPECT_FALSE(route->transition()->moving());
}

TEST(CardPageRouteTest, PopMidEntranceKeepsTheVelocityAndDeliversTheValue)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    auto* route = new CardPageRoute([](QWidget*) { return plainPage("detail"); });
    auto result = watch(w.navigator->pushRoute(route));
    // Six frames are about 100 ms, the first of them held, so the pop falls well inside the 449 ms
    // entrance.
    for (int i = 0; i < 6; ++i)
        w.frame();
    AnimationController* c = route->controller();
    ASSERT_TRUE(c->isRunning());
    const double before = c->velocity();
    const double value = c->value();
    // The check after the pop relies on a clear forward speed; with the card nearly at rest it
    // would hold without any velocity being carried over.
    ASSERT_GT(before, 0.5);
    ASSERT_TRUE(w.navigator->pop(std::any(42)));
    // The exit spring starts from where the entrance was, at the entrance's speed.
    EXPECT_EQ(c->status(), AnimationStatus::reverse);
    // No frame has run since the pop, so this compares the start of the exit with the very place
    // the entrance had reached.
    EXPECT_NEAR(c->value(), value, 1e-9);
    w.frame();
    EXPECT_GT(c->value(), value - 0.05); // still carried on by its own speed first
    w.settle();
    w.flush();
    ASSERT_TRUE(result->done);
    ASSERT_TRUE(result->value.has_value());
    EXPECT_EQ(std::any_cast<int>(*result->value), 42);
    EXPECT_EQ(w.navigator->history().size(), 1u);
}

TEST(CardPageRouteTest, APopThatServesALocalHistoryEntryDoesNotMoveTheCard)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    auto* route = new CardPageRoute([](QWidget*) { return plainPage("detail"); });
    w.navigator->pushRoute(route);
    w.settle();
    int closed = 0;
    LocalHistoryEntry entry([&] { ++closed; });
    route->addLocalHistoryEntry(&entry);
    // The entry is spent in place of the route: its callback runs once, and the pop still counts
    // as handled although the page stays.
    EXPECT_TRUE(w.navigator->maybePop());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(route->isActive());
    EXPECT_EQ(route->controller()->value(), 1.0);
    EXPECT_FALSE(route->controller()->isRunning());
}

TEST(CardPageRouteTest, TheCoveredCardSlidesAsideDimsAndTheBarItemsFollow)
{
    RoutesWindow w;
    auto* first = new CardPageRoute([](QWidget*) { return plainPage("one"); });
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    w.navigator->pushRoute(first);
    w.settle();
    auto* second = new CardPageRoute([](QWidget*) { return plainPage("two"); });
    w.navigator->pushRoute(second);
    // Five frames leave the second card in mid-entrance, so the values below are read while both
    // cards move.
    for (int i = 0; i < 5; ++i)
        w.frame();
    // The card beneath moves with the one above (its secondary animation) and is snapshotted.
    const double s = first->secondaryAnimation()->value();
    EXPECT_GT(s, 0.0);
    EXPECT_TRUE(first->snapshotAllowed());
    EXPECT_EQ(first->transition()->snapshotCount(), 1);
    // The covered card goes left by 0.3 of the 390 wide window, scaled by the progress of the card
    // above. At s = 0.4 that is 46.8, rounded to 47, with a scrim of 0.04.
    EXPECT_NEAR(first->transition()->cardRect().left(), -std::round(0.3 * 390 * s), 1.0);
    EXPECT_NEAR(first->transition()->scrimAlpha(), 0.1 * s, 1e-9);
    EXPECT_FALSE(first->barItems().shown);
    EXPECT_TRUE(first->barItems().moving);
    w.settle();
    // One grab per transition, never one per frame.
    EXPECT_EQ(first->transition()->snapshotCount(), 1);
    EXPECT_FALSE(first->host()->isVisible()); // fully covered by an opaque route that arrived
    w.navigator->pop();
    // Checked before a frame runs: the card beneath has to be visible as soon as the pop starts,
    // since the leaving card uncovers it at once.
    EXPECT_TRUE(first->host()->isVisible());
    w.settle();
    EXPECT_TRUE(first->barItems().shown);
    EXPECT_FALSE(first->transition()->moving());
}

TEST(CardRouteTest, HasComeFollowsTheDirectionOfTheAnimation)
{
    AnimationController c(Duration(100'000));
    EXPECT_FALSE(CardRoute::hasCome(&c));
    c.setValue(1.0);
    EXPECT_TRUE(CardRoute::hasCome(&c));
    ManualFrameDriver driver(Duration(10'000));
    c.reverse();
    EXPECT_TRUE(CardRoute::hasCome(&c)); // just started from 1
    driver.pump();
    driver.pump();
    // Two pumps of 10 ms are at most a fifth of the 100 ms run, so the value is still far from 0.
    // On the way down, having left 1 is enough for hasCome() to say no.
    EXPECT_FALSE(CardRoute::hasCome(&c));
    c.stop();
    // The frame clock is one instance for the whole process, so the run is stopped and the clock
    // reset to keep this test's time out of later ones.
    FrameClock::instance().resetForTesting();
}

TEST(TapBarrierTest, APressReleasedInsideIsATapAndAModalBarrierTapsOnlyWhenDismissible)
{
    int taps = 0;
    TapBarrier barrier(QStringLiteral("Close"), [&] { ++taps; });
    barrier.resize(100, 100);
    EXPECT_EQ(barrier.accessibleName(), QStringLiteral("Close"));
    QTest::mouseRelease(&barrier, Qt::LeftButton, {}, QPoint(50, 50)); // no press before it
    EXPECT_EQ(taps, 0);
    QTest::mousePress(&barrier, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(&barrier, Qt::LeftButton, {}, QPoint(150, 50)); // let go outside
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&barrier, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(taps, 1);

    int dismissals = 0;
    // Both barriers count into one variable, so a total of 1 means that one of the two clicks was
    // swallowed.
    ModalBarrier kept(std::nullopt, false, {}, [&] { ++dismissals; });
    ModalBarrier dismissible(std::nullopt, true, {}, [&] { ++dismissals; });
    for (ModalBarrier* b : {&kept, &dismissible}) {
        b->resize(100, 100);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(50, 50));
    }
    EXPECT_EQ(dismissals, 1);
}

TEST(NavigatorTest, FocusReturnsWhereItWasAfterAPopAndTheTrapKeepsKeysOnTop)
{
    RoutesWindow w(false);
    auto* home = new QWidget();
    auto* field = new QLineEdit(home);
    int shortcutHits = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), home);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutHits; });
    w.navigator->addRoute(new HomeRoute([home](QWidget*) { return home; }));
    // QApplication::focusWidget() reports a widget only in an active window, so the window is
    // activated before the focus is asked for.
    w.root.activateWindow();
    field->setFocus();
    w.flush();
    ASSERT_EQ(QApplication::focusWidget(), field);

    auto* pageField = new QLineEdit();
    auto* route = new CardPageRoute([pageField](QWidget*) {
        auto* page = new QWidget();
        // Created outside the builder so that the test can keep the pointer; from here on the page
        // owns it.
        pageField->setParent(page);
        return page;
    });
    w.navigator->pushRoute(route);
    w.flush();
    EXPECT_EQ(QApplication::focusWidget(), pageField);
    // Focus asked for by the covered page goes back to the top route.
    field->setFocus();
    w.flush();
    EXPECT_EQ(QApplication::focusWidget(), pageField);
    // A shortcut of the page beneath does not fire while it is covered.
    QShortcutEvent se(QKeySequence(Qt::CTRL | Qt::Key_K), 0);
    QCoreApplication::sendEvent(shortcut, &se);
    EXPECT_EQ(shortcutHits, 0);

    // Escape pops the top route; the focus returns to the field.
    QTest::keyClick(pageField, Qt::Key_Escape);
    w.settle();
    w.flush();
    EXPECT_EQ(w.navigator->routes().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QCoreApplication::sendEvent(shortcut, &se);
    EXPECT_EQ(shortcutHits, 1);
}

TEST(BaseNavigatorTest, MobilePushIsACardAndDesktopPushAFade)
{
    // True gives a mobile window and false a desktop one. pushPage() is called the same way in
    // both, and only the class of the route differs.
    RoutesWindow mobile(true);
    mobile.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    BaseNavigator::pushPage(mobile.navigator->currentRoute()->page(), plainPage("p"));
    EXPECT_NE(qobject_cast<CardPageRoute*>(mobile.navigator->currentRoute()), nullptr);

    RoutesWindow desktop(false);
    desktop.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    auto result = watch(BaseNavigator::pushPage(desktop.navigator->currentRoute()->page(), plainPage("p")));
    auto* fade = qobject_cast<FadePageRoute*>(desktop.navigator->currentRoute());
    ASSERT_NE(fade, nullptr);
    // The fade is linear over 200 ms after the held frame.
    desktop.frame();
    EXPECT_EQ(fade->pageOpacity(), 0.0);
    desktop.frame();
    // One frame into the linear fade: 16.666 / 200 is about 0.083.
    EXPECT_NEAR(fade->pageOpacity(), 16.666 / 200.0, 0.01);
    desktop.settle();
    EXPECT_EQ(fade->pageOpacity(), 1.0);
    desktop.navigator->pop(std::any(QStringLiteral("done")));
    desktop.settle();
    desktop.flush();
    ASSERT_TRUE(result->done);
    EXPECT_EQ(std::any_cast<QString>(*result->value), QStringLiteral("done"));
    // Not reopened after its exit.
    EXPECT_EQ(desktop.navigator->routes().size(), 1u);
}

TEST(BaseNavigatorTest, ADroppedDesktopPageIsReopenedAfterTheFrameAndItsResultFollows)
{
    RoutesWindow w(false);
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    QWidget* context = w.navigator->currentRoute()->page();
    // A QPointer turns null when its object dies, which lets the test tell a rescued page from a
    // destroyed one. The pointer to the first route below serves the same way.
    QPointer<QWidget> page = plainPage("p");
    auto result = watch(BaseNavigator::pushPage(context, page));
    w.settle();
    QPointer<Route> first = w.navigator->currentRoute();
    // Removing drops the route without a pop, so there is no result to deliver and the future must
    // stay open.
    w.navigator->removeRoute(first);
    w.flush();
    EXPECT_FALSE(result->done);
    ASSERT_TRUE(page); // rescued, not destroyed
    // The reopening waits for a frame; until then the page is alive but in no route of the
    // navigator.
    w.frame();
    w.flush();
    Route* again = w.navigator->currentRoute();
    ASSERT_NE(again, nullptr);
    // The old route is gone while its page lives on inside a new one, so code that kept the Route
    // pointer across this step would be left with a dead object.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(qobject_cast<FadePageRoute*>(again), nullptr);
    EXPECT_TRUE(again->host()->isAncestorOf(page));
    w.settle();
    w.navigator->pop(std::any(5));
    w.settle();
    w.flush();
    ASSERT_TRUE(result->done);
    // The future handed out for the first route is completed by the pop of the second.
    EXPECT_EQ(std::any_cast<int>(*result->value), 5);
}

TEST(BaseNavigatorTest, ADroppedDesktopPageWhoseCallerHasGoneCompletesWithNone)
{
    RoutesWindow w(false);
    auto* caller = new QWidget();
    w.navigator->addRoute(new HomeRoute([caller](QWidget*) { return caller; }));
    auto* inner = new QWidget(caller);
    auto result = watch(BaseNavigator::pushPage(inner, plainPage("p")));
    w.settle();
    Route* pushed = w.navigator->currentRoute();
    // The context goes before the route does. With no caller left the page is not opened again,
    // and the waiting future completes without a value instead of hanging.
    delete inner;
    w.navigator->removeRoute(pushed);
    w.flush();
    w.frame();
    w.flush();
    ASSERT_TRUE(result->done);
    EXPECT_FALSE(result->value.has_value());
    EXPECT_EQ(w.navigator->routes().size(), 1u);
}

TEST(RouteSettleTest, ArrivingAndSettledFollowTheRoutesThatCarryAContext)
{
    RoutesWindow w;
    QWidget outside;
    // A widget that lies in no route counts as settled.
    EXPECT_FALSE(isRouteArriving(&outside));
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    auto* route = new CardPageRoute([](QWidget*) { return plainPage("p"); });
    w.navigator->pushRoute(route);
    // The first frame is held at the start and the second one moves, so the page is truly on its
    // way in.
    w.frame();
    w.frame();
    QWidget* page = route->page();
    EXPECT_TRUE(isRouteArriving(page));
    bool settled = false;
    // Context and flag are passed as parameters, not captured. Captures live in the closure, a
    // temporary that is gone after this statement, while parameters are copied into the
    // coroutine's own frame and survive the wait.
    auto task = [](QWidget* ctx, bool* flag) -> QCoro::Task<void> {
        co_await whenRouteSettled(ctx);
        *flag = true;
    }(page, &settled);
    EXPECT_FALSE(settled);
    w.settle();
    w.flush();
    EXPECT_TRUE(settled);
    EXPECT_FALSE(isRouteArriving(page));
    // Nothing moves: it completes without a frame.
    bool again = false;
    auto task2 = [](QWidget* ctx, bool* flag) -> QCoro::Task<void> {
        co_await whenRouteSettled(ctx);
        *flag = true;
    }(page, &again);
    w.flush();
    EXPECT_TRUE(again);
}

TEST(DeferredPushTest, AnArrivalHoldDelaysTheEntranceAtMost200Milliseconds)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return plainPage("home"); }));
    std::shared_ptr<ArrivalHold> hold;
    auto* route = new CardPageRoute([&hold](QWidget* context) {
        auto* page = new QWidget(context);
        hold = std::make_shared<ArrivalHold>(page, false);
        return page;
    });
    w.navigator->pushRoute(route);
    // Already set although no frame has run: pushRoute() calls the page builder itself, and the
    // hold is taken in there.
    ASSERT_TRUE(hold);
    EXPECT_TRUE(hold->holding());
    EXPECT_EQ(route->deferredPush()->pendingHolds(), 1);
    // Four frames are about 67 ms, inside the 200 ms limit, so it is the hold that keeps the card
    // at 0.
    for (int i = 0; i < 4; ++i)
        w.frame();
    EXPECT_EQ(route->controller()->value(), 0.0);
    EXPECT_TRUE(isRouteArriving(route->page()));
    hold->release();
    // After the release one frame may still show the start, so two are run before movement is
    // expected.
    w.frame();
    w.frame();
    EXPECT_GT(route->controller()->value(), 0.0);
    w.settle();
    // Built after the first frame, a hold holds nothing.
    ArrivalHold late(route->page(), false);
    EXPECT_EQ(route->deferredPush()->pendingHolds(), 0);

    // A hold that never releases costs at most 200 ms.
    std::shared_ptr<ArrivalHold> stuck;
    auto* second = new CardPageRoute([&stuck](QWidget* context) {
        auto* page = new QWidget(context);
        stuck = std::make_shared<ArrivalHold>(page, false);
        return page;
    });
    w.navigator->pushRoute(second);
    // Twelve frames come to about 200 ms, with the card still at 0. Three more take it past the
    // limit and into motion, although the hold is never released.
    for (int i = 0; i < 12; ++i)
        w.frame();
    EXPECT_EQ(second->controller()->value(), 0.0);
    for (int i = 0; i < 3; ++i)
        w.frame();
    EXPECT_GT(second->controller()->value(), 0.0);
}

// Escape steps back the route in front: a page's own navigator before the root, an open search
// (a local history entry) before its page, a sheet over the root's first page before what sits
// below it; a navigator that is not shown is passed over, and the root's first page stays.
TEST(StepBackTest, TheRouteInFrontStepsBackAndHiddenNavigatorsArePassedOver)
{
    RoutesWindow w(false);
    auto* page = new QWidget;
    auto* nested = new Navigator(page);
    nested->setGeometry(0, 0, 390, 700);
    nested->addRoute(new RootPageRoute(plainPage("list")));
    // Both navigators live inside the root's first page. This one gets a second route while shown
    // and only then has its page hidden, so it would have something to pop if it were asked.
    auto* hiddenPage = new QWidget(page);
    auto* hidden = new Navigator(hiddenPage);
    hidden->addRoute(new RootPageRoute(plainPage("other")));
    w.navigator->addRoute(new HomeRoute([page](QWidget*) { return page; }));
    setRootNavigator(w.navigator);
    w.settle();
    (void)hidden->pushRoute(new CardPageRoute([](QWidget*) { return plainPage("menu left open"); }));
    hiddenPage->hide();
    w.settle();

    EXPECT_FALSE(stepBack()) << "nothing in front to step back from";
    EXPECT_EQ(hidden->routes().size(), 2u) << "a page that is not shown keeps its routes";

    (void)nested->pushRoute(new CardPageRoute([](QWidget*) { return plainPage("pushed"); }));
    w.settle();
    ASSERT_EQ(nested->routes().size(), 2u);
    EXPECT_TRUE(stepBack());
    w.settle();
    EXPECT_EQ(nested->routes().size(), 1u) << "the page's own navigator steps back";
    EXPECT_EQ(w.navigator->routes().size(), 1u);

    int searches = 0;
    LocalHistoryEntry search([&] { ++searches; });
    // The entry sits on the first route of the nested navigator, which cannot be popped itself, so
    // a step back that returns true must have spent the entry.
    nested->routes().front()->addLocalHistoryEntry(&search);
    EXPECT_TRUE(stepBack());
    EXPECT_EQ(searches, 1) << "the open search closes";

    (void)nested->pushRoute(new CardPageRoute([](QWidget*) { return plainPage("pushed"); }));
    w.settle();
    (void)w.navigator->pushRoute(new CardPageRoute([](QWidget*) { return plainPage("sheet"); }));
    w.settle();
    // Two navigators could step back now, the nested one with its pushed page and the root with
    // the sheet. The sheet covers the nested one and goes first.
    EXPECT_TRUE(stepBack());
    w.settle();
    EXPECT_EQ(w.navigator->routes().size(), 1u) << "the route over the first page goes first";
    EXPECT_EQ(nested->routes().size(), 2u);
    // The root navigator is set globally while the window ends with this test, so it is cleared to
    // leave no dangling pointer behind.
    setRootNavigator(nullptr);
}

} // namespace
} // namespace vantor_ui
