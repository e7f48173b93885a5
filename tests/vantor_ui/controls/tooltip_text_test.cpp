#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/tooltip.h"

#include <QApplication>
#include <QEnterEvent>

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
    EXPECT_TRUE(t->accessibleDescription().isEmpty());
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
    EXPECT_EQ(child->accessibleDescription(), QStringLiteral("Delay test"));
    EXPECT_FALSE(h->tooltip());
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(h, &enter);
    ASSERT_TRUE(h->tooltip());
    EXPECT_TRUE(h->tooltip()->shown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h, &leave);
    time.advance(400);
    EXPECT_TRUE(h->hovered());
    EXPECT_TRUE(h->tooltip());
}

} // namespace
} // namespace vantor_ui
