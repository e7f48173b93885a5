/*
 * Checks that updates handed to a RouteMotionHold while its page's route is moving are kept back
 * until the route settles, and that only the newest of them then runs. Each test pushes a card
 * route over a home route, steps frames by hand until the route is under way, then calls settle()
 * and flush() before it looks at what ran.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/route_motion_hold.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

TEST(RouteMotionHoldTest, UpdatesWaitForTheRouteToSettleAndOnlyTheNewestRuns)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    QPointer<QWidget> page;
    auto* route = new CardPageRoute([&page](QWidget*) {
        page = new QWidget();
        return page.data();
    });
    w.navigator->pushRoute(route);
    auto* hold = new RouteMotionHold(page);
    std::vector<int> applied;
    w.frame();
    // The held first frame: moving, but not under way, so first content shows at once.
    EXPECT_TRUE(isRouteMoving(page));
    hold->showFirstContent([&] { applied.push_back(0); });
    EXPECT_EQ(applied, std::vector<int>{0});
    w.frame();
    hold->updateWhenRouteSettled([&] { applied.push_back(1); });
    hold->updateWhenRouteSettled([&] { applied.push_back(2); });
    EXPECT_TRUE(hold->holding());
    EXPECT_EQ(applied.size(), 1u);
    w.settle();
    w.flush();
    EXPECT_EQ(applied, (std::vector<int>{0, 2}));
    // Still: an update runs at once.
    hold->updateWhenRouteSettled([&] { applied.push_back(3); });
    EXPECT_EQ(applied.back(), 3);
}

TEST(RouteMotionHoldTest, AHeldUpdateIsDroppedWithItsOwner)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    QPointer<QWidget> page;
    w.navigator->pushRoute(new CardPageRoute([&page](QWidget*) {
        page = new QWidget();
        return page.data();
    }));
    // One frame leaves the route in its held first frame, where content is shown at once. The
    // second puts it under way, so the update below is kept back.
    w.frame();
    w.frame();
    bool ran = false;
    auto* hold = new RouteMotionHold(page);
    hold->updateWhenRouteSettled([&] { ran = true; });
    ASSERT_TRUE(hold->holding());
    delete hold;
    w.settle();
    w.flush();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vantor_ui
