/*
 * Checks who gets a horizontal drag, the control under the pointer or the page's drag back, and
 * what the drag back then does with it. The claim is tested first as a plain decision on facts,
 * then on real widgets. The later tests push a card page over a home page and take a drag from
 * start through updates to its end, calling the drag object directly or sending mouse events. The
 * route's controller follows the drag, and the navigator reports a gesture until it has settled.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/routes/page_transition.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

TEST(DragClaimTest, TheControlUnderThePointerOrTheDragBackTakesTheDrag)
{
    struct Case {
        const char* name;
        // Facts left out of a case are false, so each row names only what matters to it.
        DragClaimFacts facts;
        DragClaim claim;
    };
    const Case cases[] = {
        {"plain page", {}, DragClaim::dragBack},
        {"text selection", {.textField = true}, DragClaim::control},
        {"horizontal slider", {.slider = true}, DragClaim::control},
        {"horizontal scroll that can still move that way", {.horizontalScroll = true, .canScrollTowardStart = true},
         DragClaim::control},
        {"horizontal scroll already at its start edge", {.horizontalScroll = true, .canScrollTowardStart = false},
         DragClaim::dragBack},
        {"vertical scroll only", {.verticalScroll = true}, DragClaim::dragBack},
        {"a widget that claims horizontal drags", {.claimsHorizontalDrag = true}, DragClaim::control},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dragClaimOf(c.facts), c.claim);
    }
}

TEST(DragClaimTest, FactsComeFromTheWidgetsBetweenThePointerAndThePage)
{
    QWidget page;
    auto* field = new QLineEdit(&page);
    auto* slider = new QSlider(Qt::Horizontal, &page);
    auto* vertical = new QSlider(Qt::Vertical, &page);
    auto* area = new QScrollArea(&page);
    auto* wide = new QWidget();
    // Far wider than the 200 of the scroll area, so there is a horizontal range to scroll through.
    wide->setFixedSize(2000, 50);
    area->setWidget(wide);
    area->resize(200, 100);
    // Neither scrolls nor claims anything itself: its answers below come from the scroll area
    // among its ancestors.
    auto* inside = new QWidget(wide);
    page.resize(400, 400);
    // Shown before the checks so that the scroll area gets its real size and range; a scroll bar
    // clamps its value to that range, and 300 has to fit.
    page.show();
    EXPECT_EQ(dragClaimAt(field, &page, 1.0), DragClaim::control);
    EXPECT_EQ(dragClaimAt(slider, &page, 1.0), DragClaim::control);
    // A vertical slider does not need sideways movement, so the page may have the drag.
    EXPECT_EQ(dragClaimAt(vertical, &page, 1.0), DragClaim::dragBack);
    // At its start edge the scroll lets the page go; scrolled in, it keeps the drag.
    EXPECT_EQ(dragClaimAt(inside, &page, 1.0), DragClaim::dragBack);
    area->horizontalScrollBar()->setValue(300);
    EXPECT_EQ(dragClaimAt(inside, &page, 1.0), DragClaim::control);
    EXPECT_EQ(dragClaimAt(&page, &page, 1.0), DragClaim::dragBack);
}

TEST(DragBackTest, ARubberBandBeyondTheStartAndThePopRule)
{
    // The home page lies beneath the card page, which gives the drag a page to go back to.
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto* route = new CardPageRoute([](QWidget*) { return new QWidget(); });
    w.navigator->pushRoute(route);
    w.settle();
    DragBack* drag = route->dragBack();
    ASSERT_TRUE(drag->canDragBack());
    drag->start(QPointF(10, 100), QSizeF(390, 700));
    EXPECT_TRUE(w.navigator->userGestureInProgress());
    EXPECT_FALSE(drag->canDragBack()); // one drag at a time
    // Within the page width of 390 the target equals the distance dragged, and beyond it stops at
    // 390. Below zero it gives way less and less: even -1000 stays short of half the width, 195.
    EXPECT_EQ(drag->targetOf(100), 100);
    EXPECT_EQ(drag->targetOf(500), 390);
    EXPECT_LT(drag->targetOf(-1000), 0);
    EXPECT_GT(drag->targetOf(-1000), -195);
    // At rest, the page must have covered 46.65 % of its width, about 182 of 390. A distance of
    // 100 falls short, but a speed of 300 adds 105 and brings it to 205.
    EXPECT_TRUE(drag->pops(0.4665 * 390, 0));
    EXPECT_FALSE(drag->pops(100, 0));
    EXPECT_TRUE(drag->pops(100, 300)); // 100 + 0.35 * 300 passes 46.65 %
    drag->update(120);
    for (int i = 0; i < 6; ++i)
        w.frame();
    // The controller is at 1 when the page is fully in place, so 120 of 390 leaves about 0.69. The
    // frames before this let the page catch up with the pointer, hence the tolerance.
    EXPECT_NEAR(route->controller()->value(), 1.0 - 120.0 / 390.0, 0.02);
    // Released short and slow: it springs back and the focus comes home.
    drag->end(0.0);
    w.settle();
    w.flush();
    EXPECT_FALSE(drag->dragging());
    EXPECT_EQ(route->controller()->value(), 1.0);
    EXPECT_TRUE(route->isActive());
    EXPECT_FALSE(w.navigator->userGestureInProgress());
}

TEST(DragBackTest, AFlingPopsTheRouteAndThePopDoesNotStartASettleOfItsOwn)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto* route = new CardPageRoute([](QWidget*) { return new QWidget(); });
    auto popped = w.navigator->pushRoute(route);
    w.settle();
    DragBack* drag = route->dragBack();
    drag->start(QPointF(10, 100), QSizeF(390, 700));
    drag->update(60);
    w.frame();
    w.frame();
    // Only 60 was dragged, but 60 + 0.35 * 1500 = 585 is far past the mark of about 182, so the
    // speed alone pops the route.
    drag->end(1500.0);
    // The route stops being active at once, while the drag still counts as dragging until the page
    // has moved out.
    EXPECT_FALSE(route->isActive());
    EXPECT_TRUE(drag->dragging()); // settling
    w.settle();
    w.flush();
    EXPECT_TRUE(popped.isDone());
    // The push completes, but without a value: a drag back gives no result.
    EXPECT_FALSE(popped.result().has_value());
    EXPECT_EQ(w.navigator->routes().size(), 1u);
}

TEST(DragBackTest, APointerDragOnTheDetectorMovesThePageButATextFieldKeepsIt)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    // Filled in by the page builder, so it can be used only once the page has been built.
    QPointer<QLineEdit> field;
    auto* route = new CardPageRoute([&field](QWidget*) {
        auto* page = new QWidget();
        field = new QLineEdit(page);
        field->setGeometry(20, 20, 200, 30);
        return page;
    });
    w.navigator->pushRoute(route);
    w.settle();
    w.flush();
    // On the text field: text selection keeps the drag.
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(field, QPoint(80, 10));
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(80, 10));
    EXPECT_FALSE(route->dragBack()->dragging());
    // On the page itself the drag goes to the drag back.
    QWidget* page = route->page();
    // Well below the text field, which ends at y 50, so no control claims this drag.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 300));
    // Once the page moves it is drawn from a snapshot; the pointer keeps to the host.
    QWidget* host = route->host()->content(); // the detector: it stays in place
    QTest::mouseMove(host, QPoint(110, 300));
    QTest::mouseMove(host, QPoint(250, 300));
    EXPECT_TRUE(route->dragBack()->dragging());
    // Taken before the release, because a pop may delete the route.
    QPointer<CardPageRoute> alive(route);
    QTest::mouseRelease(host, Qt::LeftButton, {}, QPoint(250, 300));
    // Tracking ends with the release, even if the page still has to settle.
    EXPECT_FALSE(route->dragBack()->tracking());
    w.settle();
    w.flush();
    // A drag of 150 is under the distance mark, so the release speed decides whether the page pops
    // or returns. Both are accepted, provided no drag is left running.
    EXPECT_TRUE(!alive || !alive->dragBack()->dragging());
    EXPECT_FALSE(w.navigator->userGestureInProgress());
}

} // namespace
} // namespace vantor_ui
