/*
 * Checks the order in which a page answers Back: an open BackLayerScope takes the request first,
 * then a PopGuard is asked, and with neither in the way the route pops at once. Each test pushes a
 * card page through Paged and hangs its scope or guard on that page. A layer joins the route's
 * local history only once a frame has passed, so the tests run frame() before they count on it.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/pop_scope.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// The route's builder captures this object, so a Paged must stay where it was constructed.
// Settling and flushing in the constructor means the page has been built by the time a test uses
// it as a parent.
struct Paged {
    explicit Paged(RoutesWindow& w)
    {
        w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        route = new CardPageRoute([this](QWidget*) {
            page = new QWidget();
            return page.data();
        });
        w.navigator->pushRoute(route);
        w.settle();
        w.flush();
    }
    QPointer<CardPageRoute> route;
    QPointer<QWidget> page;
};

TEST(BackLayerScopeTest, TheFirstBackClosesTheLayerAndTheSecondLeavesThePage)
{
    RoutesWindow w;
    Paged p(w);
    int closed = 0;
    auto* layer = new BackLayerScope([&] { ++closed; }, nullptr, p.page);
    EXPECT_FALSE(layer->registered());
    w.frame();
    EXPECT_TRUE(layer->registered());
    EXPECT_TRUE(w.navigator->maybePop());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(p.route->isActive());
    delete layer; // the page removes the layer once it closed
    EXPECT_TRUE(w.navigator->maybePop());
    EXPECT_FALSE(p.route->isActive());
}

TEST(BackLayerScopeTest, RemovingTheScopeTakesItsStepAwayWithoutClosing)
{
    RoutesWindow w;
    Paged p(w);
    int closed = 0;
    auto* layer = new BackLayerScope([&] { ++closed; }, nullptr, p.page);
    w.frame();
    EXPECT_EQ(p.route->localHistoryCount(), 1);
    delete layer;
    EXPECT_EQ(p.route->localHistoryCount(), 0);
    EXPECT_EQ(closed, 0);
}

TEST(BackLayerScopeTest, AnInactivePageClosesItsLayerAFrameLater)
{
    RoutesWindow w;
    Paged p(w);
    bool active = true;
    BackLayerScope::setActivityReader([&](QWidget*) { return active; });
    int closed = 0;
    auto* layer = new BackLayerScope([&] { ++closed; }, nullptr, p.page);
    w.frame();
    ASSERT_TRUE(layer->registered());
    active = false;
    layer->dependenciesChanged();
    EXPECT_FALSE(layer->registered()); // taken away without closing
    EXPECT_EQ(closed, 0);
    w.frame();
    EXPECT_EQ(closed, 1);
    // The reader is static and its lambda holds the local flag by reference, so it must be cleared
    // before the test returns.
    BackLayerScope::setActivityReader({});
    delete layer;
}

TEST(PopGuardTest, TheGuardDecidesAndBackStepsComeFirst)
{
    RoutesWindow w;
    Paged p(w);
    bool answer = false;
    int after = 0;
    auto* guard = new PopGuard(
        nullptr, [&](QWidget*) -> QCoro::Task<bool> { co_return answer; },
        [&]() -> QCoro::Task<void> {
            ++after;
            co_return;
        },
        p.page);
    // The guard answers through a coroutine, so maybePop() returns false whether the answer will
    // be yes or no. The outcome shows only after flush().
    EXPECT_FALSE(w.navigator->maybePop());
    w.flush();
    EXPECT_TRUE(p.route->isActive());
    EXPECT_EQ(after, 0);
    // A back layer is served without asking the guard.
    int closed = 0;
    auto* layer = new BackLayerScope([&] { ++closed; }, nullptr, p.page);
    w.frame();
    answer = true;
    EXPECT_TRUE(w.navigator->maybePop());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(p.route->isActive());
    delete layer;
    // Now the guard answers yes: the route is popped once, then afterPop runs.
    EXPECT_FALSE(w.navigator->maybePop());
    w.flush();
    EXPECT_FALSE(p.route->isActive());
    EXPECT_EQ(after, 1);
    Q_UNUSED(guard);
}

TEST(PopGuardTest, WithoutAGuardItIsAsIfAbsent)
{
    RoutesWindow w;
    Paged p(w);
    // An empty guard function must not cost the asynchronous round trip: maybePop() pops and
    // returns true in the same call.
    new PopGuard(nullptr, {}, {}, p.page);
    EXPECT_TRUE(w.navigator->maybePop());
    EXPECT_FALSE(p.route->isActive());
}

} // namespace
} // namespace vantor_ui
