/*
 * Checks the elastic press effect on two levels: pressTransformOf and rubberBand against worked
 * numbers, and ElasticPress as a widget moved on by FakeTime. Presses and moves are sent as mouse
 * events to the child inside the ElasticPress, while drags from outside and hover are driven by
 * direct calls. After each stretch of time the tests read pressValue, pull or lift, which settle
 * back to zero once the press or hover has ended.
 */
#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/elastic_press.h"
#include "vantor_ui/runtime/motion_policy.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

// Sends one mouse event straight to the widget, with the position in that widget's own
// coordinates. As Qt reports them, a release lists no button as held, and a move names no button
// as its cause but still lists the held one. sendEvent is synchronous, so the widget has handled
// the event on return.
void pressMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(ElasticPressTest, TransformSwellsStretchesAndFollowsThePull)
{
    const QRectF box(0, 0, 100, 40);
    struct Case {
        double lift, swell;
        QPointF pull;
        double sx, sy, dx, dy;
    };
    // Scaling is about the centre (50, 20). A swell of 16 on a width of 100 gives 1.16 and shifts
    // by -50 * 0.16 = -8 and -20 * 0.16 = -3.2. A swell of 40 would give 1.4 but stops at 1.25. A
    // pull of 20 stretches x by 1.1 and moves the centre by 20, so dx = 20 - 50 * 0.1 = 15.
    for (const Case c : {Case{1, 16, {}, 1.16, 1.16, -8, -3.2}, Case{1, 40, {}, 1.25, 1.25, -12.5, -5},
                         Case{0, 16, {20, 0}, 1.1, 1.0, 15, 0}, Case{1, 16, {20, 0}, 1.16 * 1.1, 1.16, 20 - 50 * (1.16 * 1.1 - 1), -3.2},
                         Case{0, 16, {}, 1, 1, 0, 0}}) {
        const QTransform t = pressTransformOf(c.lift, c.pull, c.swell, box);
        EXPECT_NEAR(t.m11(), c.sx, 1e-9) << c.lift << " " << c.swell;
        EXPECT_NEAR(t.m22(), c.sy, 1e-9);
        EXPECT_NEAR(t.dx(), c.dx, 1e-9);
        EXPECT_NEAR(t.dy(), c.dy, 1e-9);
    }
    // A small element swells by a quarter at most: 40 wide grows by 10.
    EXPECT_NEAR(pressTransformOf(1, {}, 16, QRectF(0, 0, 40, 40)).mapRect(QRectF(0, 0, 40, 40)).width(), 50, 1e-9);
    // An empty box has no size to scale against, so it yields the identity.
    EXPECT_TRUE(pressTransformOf(1, {}, 16, QRectF()).isIdentity());

    for (double x : {1.0, 50.0, 1e6, -1e6})
        EXPECT_LT(std::abs(rubberBand(x, 8.75)), 8.75) << x;
    // At an input of 8.75 / 0.55, about 15.9, the band gives half its limit, 4.375. It is
    // symmetric about zero, and a limit of 0 allows no movement.
    EXPECT_NEAR(rubberBand(8.75 / 0.55, 8.75), 8.75 / 2, 1e-9);
    EXPECT_EQ(rubberBand(-10, 8.75), -rubberBand(10, 8.75));
    EXPECT_EQ(rubberBand(10, 0), 0.0);
}

TEST(ElasticPressTest, AQuickTapShowsTheFullSwellBeforeSpringingBack)
{
    FakeTime time;
    ControlsWindow w;
    // Physics runs in real time even with animations off.
    MotionPolicy::instance().setAnimationsEnabled(false);
    auto* child = new QWidget;
    auto* press = new ElasticPress({}, child, &w.root);
    press->resize(100, 40);
    pressMouse(child, QEvent::MouseButtonPress, {50, 20});
    time.advance(20);
    const double early = press->pressValue();
    EXPECT_GT(early, 0.0);
    EXPECT_LT(early, 0.975);
    // The release comes while the swell is still below 0.975; the peak gathered afterwards must
    // reach that value all the same.
    pressMouse(child, QEvent::MouseButtonRelease, {50, 20});
    double peak = 0.0;
    // The peak is sampled every 10, since the value is back at zero by the end and would not show
    // how far it rose.
    for (int i = 0; i < 100; ++i) {
        time.advance(10);
        peak = std::max(peak, press->pressValue());
    }
    // The policy is one shared instance, so animations go back on before the checks, and a failing
    // check cannot leave them off for later tests.
    MotionPolicy::instance().setAnimationsEnabled(true);
    EXPECT_GE(peak, 0.975);
    EXPECT_EQ(press->pressValue(), 0.0);
    EXPECT_FALSE(press->isMoving());
    EXPECT_EQ(press->graphicsEffect(), nullptr); // at rest it paints plainly
}

TEST(ElasticPressTest, PullIsBoundedAndDisabledPressesOnlyPull)
{
    FakeTime time;
    ControlsWindow w;
    auto* child = new QWidget;
    auto* press = new ElasticPress({.enabled = false}, child, &w.root);
    press->resize(100, 40);
    // Disabled: no swell, but a drag driven from outside still pulls.
    pressMouse(child, QEvent::MouseButtonPress, {50, 20});
    time.advance(100);
    EXPECT_EQ(press->pressValue(), 0.0);
    // drag takes a global position. The pointer is far outside, yet the pull only nears its limit
    // of 0.21875 * 40 = 8.75.
    press->drag(press->mapToGlobal(QPointF(5000, 20)));
    time.advance(500);
    const double limit = 0.21875 * 40;
    EXPECT_GT(press->pull().x(), 0.9 * limit);
    EXPECT_LT(press->pull().x(), limit);
    press->release();
    time.advance(1000);
    EXPECT_EQ(press->pull(), QPointF());

    // Pulling from the edges: nothing while inside the element.
    press->setArgs({.enabled = true, .pullFromEdges = true});
    pressMouse(child, QEvent::MouseButtonPress, {10, 10});
    pressMouse(child, QEvent::MouseMove, {90, 30});
    time.advance(300);
    EXPECT_EQ(press->pull(), QPointF());
    // A second press with another button does not restart the press.
    pressMouse(child, QEvent::MouseButtonPress, {90, 30}, Qt::RightButton);
    // x = 130 lies 30 past the right edge and pulls, while y = 20 is within the height of 40 and
    // does not.
    pressMouse(child, QEvent::MouseMove, {130, 20});
    time.advance(300);
    EXPECT_GT(press->pull().x(), 0.0);
    EXPECT_EQ(press->pull().y(), 0.0);
    pressMouse(child, QEvent::MouseButtonRelease, {130, 20});
    time.advance(1500);
    EXPECT_EQ(press->lift(), 0.0);
}

TEST(ElasticPressTest, NestedHoverRegionsInflateOnceUntilBothAreLeft)
{
    FakeTime time;
    ControlsWindow w;
    auto* inner = new ElasticHover(new QWidget);
    auto* outer = new ElasticHover(inner);
    auto* press = new ElasticPress({}, outer, &w.root);
    press->resize(100, 40);
    w.root.show();
    // Two nested regions each report the pointer: the lift is 0.4 once, not twice, and holds until
    // both have reported a leave.
    press->hover(true);
    press->hover(true);
    time.advance(1000);
    EXPECT_NEAR(press->lift(), 0.4, 1e-3);
    press->hover(false);
    time.advance(1000);
    EXPECT_NEAR(press->lift(), 0.4, 1e-3);
    press->hover(false);
    press->hover(false); // never below zero
    time.advance(1000);
    EXPECT_EQ(press->lift(), 0.0);
    // Had the surplus leave taken the count to -1, this enter would only bring it back to 0 and
    // nothing would lift.
    press->hover(true);
    time.advance(1000);
    EXPECT_NEAR(press->lift(), 0.4, 1e-3);

    // Followers hear every move of the transform until they end.
    int moves = 0;
    auto follower = std::make_unique<QObject>();
    // The follower object bounds the life of the callback: once it is destroyed below, moves must
    // stay as it is although the press is still settling.
    ElasticPress::followPresses(inner, follower.get(), [&] { ++moves; });
    press->hover(false);
    time.advance(50);
    EXPECT_GT(moves, 0);
    // The bounds of a widget below the press grow with the transform.
    EXPECT_GT(ElasticPress::paintBoundsOf(inner).width(), 100.0);
    follower.reset();
    const int before = moves;
    time.advance(1000);
    EXPECT_EQ(moves, before);
    EXPECT_EQ(ElasticPress::paintBoundsOf(inner), QRectF(0, 0, 100, 40));
}

} // namespace
} // namespace vantor_ui
