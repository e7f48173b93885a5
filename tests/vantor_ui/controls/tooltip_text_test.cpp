/*
 * Checks when a tooltip comes into being, when its bubble appears and when it goes away. Widgets
 * are put under the root of a ControlsWindow, events are sent straight to them, and time is moved
 * by hand through FakeTime, so delays are exact and nothing really waits. The text widget settles
 * whether it is cut when a frame is produced, so a frame has to come between a resize and the
 * check. The kit tests go through static calls on Tooltip that take the target widget, so no
 * tooltip is built by the test itself.
 */
#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

TEST(TooltipTextTest, OffersTheTooltipOnlyWhileCutAndCollapsesReports)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    auto* t = new TooltipText(QStringLiteral("Hong Kong IPLC 01 · Premium relay"), {}, 1, &w.root);
    t->show();
    // At 800 px the whole text fits on its single line, while the later 60 px cannot hold it, so
    // the same widget passes through both states.
    t->resize(800, 24);
    time.scheduler().produceFrame();
    EXPECT_FALSE(t->cut());
    EXPECT_FALSE(t->tooltip());
    t->resize(60, 24);
    time.scheduler().produceFrame();
    EXPECT_TRUE(t->cut());
    EXPECT_TRUE(t->tooltip());
    // Several flips in one frame: one rebuild with the last state.
    t->handleCut(false);
    t->handleCut(true);
    t->handleCut(false);
    time.scheduler().produceFrame();
    EXPECT_FALSE(t->cut());
    EXPECT_FALSE(t->tooltip());
    // The accessible description has to go along with the tooltip once nothing is cut.
    EXPECT_TRUE(t->accessibleDescription().isEmpty());
}

TEST(TooltipTextTest, ATextOfSeveralLinesIsAsTallAsItsLinesAtTheGivenWidth)
{
    // A selection row's two-line description measured as one line drew over the next row.
    ControlsWindow w;
    const QString text = QStringLiteral("Respect rules routes DNS connections by the rules and needs a proxy server");
    auto* one = new TooltipText(text, {}, 1, &w.root);
    // A single-line text has a fixed height, so it must not ask layouts to work out a height from
    // the width.
    EXPECT_FALSE(one->hasHeightForWidth());
    auto* two = new TooltipText(text, {}, 2, &w.root);
    ASSERT_TRUE(two->hasHeightForWidth());
    // At 160 px the text wraps, while at 2000 px it fits on one line. Comparing the two heights
    // keeps the test independent of the font in use.
    EXPECT_GT(two->heightForWidth(160), two->heightForWidth(2000));
}

TEST(TooltipTextTest, CutTextShowsItsBubbleAboveTheText)
{
    FakeTime time;
    ControlsWindow w;
    w.root.resize(400, 400);
    w.root.show();
    auto* t = new TooltipLabel(QStringLiteral("Hong Kong IPLC 01 · Premium relay"), {}, 1, &w.root);
    t->setGeometry(100, 200, 60, 24);
    t->show();
    time.scheduler().produceFrame();
    ASSERT_TRUE(t->tooltip());
    t->tooltip()->showNow();
    ASSERT_TRUE(t->tooltip()->bubble());
    // The label's top maps to y 200 in the root, so the bubble's bottom edge must lie above 212,
    // the middle of the 24 px label. A bubble placed under the text would fail.
    EXPECT_LT(t->tooltip()->bubble()->geometry().bottom(), t->mapTo(&w.root, QPoint(0, 0)).y() + 12);
}

TEST(HoverTooltipTest, MakesItsTooltipOnlyOnTheFirstHover)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    auto* child = new QWidget;
    auto* h = new HoverTooltip(QStringLiteral("Delay test"), child, &w.root);
    h->setGeometry(10, 10, 40, 40);
    h->show();
    // The message reaches the child's accessible description at construction, so it is available
    // before any tooltip object exists.
    EXPECT_EQ(child->accessibleDescription(), QStringLiteral("Delay test"));
    EXPECT_FALSE(h->tooltip());
    // The three points are the local, window and global positions; local (5, 5) in a widget placed
    // at (10, 10) is (15, 15) in the root.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(h, &enter);
    ASSERT_TRUE(h->tooltip());
    EXPECT_TRUE(h->tooltip()->shown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h, &leave);
    time.advance(400);
    // hovered() still holds 400 ms after the leave, so it records that a hover has happened, not
    // that the pointer is inside now. The tooltip object is kept as well.
    EXPECT_TRUE(h->hovered());
    EXPECT_TRUE(h->tooltip());
}

TEST(KitTooltipTest, APressHeldHalfASecondShowsTheBubbleAndItStaysAMomentAfterTheRelease)
{
    FakeTime time;
    ControlsWindow w;
    w.root.resize(400, 400);
    w.root.show();
    auto* target = new QWidget(&w.root);
    target->setGeometry(100, 100, 60, 30);
    target->show();
    Tooltip::set(target, QStringLiteral("Test latency"));
    Tooltip* tip = Tooltip::of(target);
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->shown());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(110, 110), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The two steps bracket the half second: nothing shows at 490 ms, and the bubble is up at 510
    // ms.
    time.advance(490);
    EXPECT_FALSE(tip->shown());
    time.advance(20);
    ASSERT_TRUE(tip->shown());

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(110, 110), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    // The bubble is still up 1400 ms after the release and gone by 1700 ms, so the linger must end
    // between those two points.
    time.advance(1400);
    EXPECT_TRUE(tip->shown());
    time.advance(300);
    EXPECT_FALSE(tip->shown());

    // A tap is no long press; a press that wanders off is a drag.
    QApplication::sendEvent(target, &press);
    time.advance(100);
    QApplication::sendEvent(target, &release);
    // This is 700 ms after the press, well past the hold time, so a timer left running after the
    // release would show the bubble here.
    time.advance(600);
    EXPECT_FALSE(tip->shown());
    QApplication::sendEvent(target, &press);
    // The move goes 40 px right but stays inside the 60 px wide target, so it is the distance, not
    // leaving the widget, that ends the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 10), QPointF(150, 110), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    time.advance(600);
    EXPECT_FALSE(tip->shown());
}

TEST(KitTooltipTest, SetUpdatesOrRemovesTheTooltipAndThePlatformBubbleNeverShows)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    auto* target = new QWidget(&w.root);
    target->setGeometry(10, 10, 40, 40);
    target->show();
    Tooltip::set(target, {});
    EXPECT_FALSE(Tooltip::of(target));
    Tooltip::set(target, QStringLiteral("Copy"));
    Tooltip* tip = Tooltip::of(target);
    ASSERT_TRUE(tip);
    Tooltip::set(target, QStringLiteral("Copied"));
    // A second set changes the message in place, so a Tooltip pointer obtained earlier stays
    // valid.
    EXPECT_EQ(Tooltip::of(target), tip);
    EXPECT_EQ(tip->message(), QStringLiteral("Copied"));

    // With a native tool tip set, Qt would by default open its own bubble on a help event, next to
    // the kit's one.
    target->setToolTip(QStringLiteral("Copied"));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), QPoint(15, 15));
    QApplication::sendEvent(target, &help);
    EXPECT_FALSE(QToolTip::isVisible());

    Tooltip::set(target, {});
    // The removal is checked after a frame, not straight after the call.
    time.frame();
    EXPECT_FALSE(Tooltip::of(target));
}

TEST(KitTooltipTest, APartOfAWidgetShowsItsOwnTextAndNothingOffIt)
{
    FakeTime time;
    ControlsWindow w;
    w.root.resize(400, 400);
    w.root.show();
    auto* target = new QWidget(&w.root);
    target->setGeometry(50, 50, 200, 100);
    target->show();
    Tooltip::showPart(target, QStringLiteral("Hong Kong 01"), QPointF(20, 20));
    const auto bubbles = w.root.window()->findChildren<TooltipBox*>();
    bool shown = false;
    for (auto* b : bubbles)
        shown = shown || b->isVisible();
    EXPECT_TRUE(shown);
    // An empty text takes the part's bubble away, and the 200 ms that follow give it time to
    // disappear.
    Tooltip::showPart(target, {});
    time.advance(200);
    shown = false;
    // The search is repeated rather than reusing the earlier list, whose pointers could dangle if
    // a box was deleted meanwhile.
    for (auto* b : w.root.window()->findChildren<TooltipBox*>())
        shown = shown || b->isVisible();
    EXPECT_FALSE(shown);
}

} // namespace
} // namespace vantor_ui
