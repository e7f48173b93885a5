#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/tab_bar.h"
#include "vantor_ui/controls/tab_controller.h"
#include "vantor_ui/controls/tab_view.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "warning_collector.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

std::vector<QWidget*> tabPages(int n)
{
    std::vector<QWidget*> out;
    for (int i = 0; i < n; ++i) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("page%1").arg(i));
        out.push_back(w);
    }
    return out;
}

TEST(TabControllerTest, ChangesThatDoNothingNotifyNobody)
{
    FakeTime time;
    struct Case {
        int initial, length, target;
    };
    for (const Case c : {Case{1, 3, 1}, Case{0, 1, 0}, Case{0, 1, 1}, Case{0, 0, 0}, Case{0, 3, 3}, Case{0, 3, -1}}) {
        TabController tc(c.initial, c.length);
        int notified = 0;
        QObject::connect(&tc, &TabController::changed, [&] { ++notified; });
        tc.animateTo(c.target);
        tc.setIndexImmediately(c.target);
        time.advance(400);
        EXPECT_EQ(notified, 0) << c.initial << "/" << c.length << "->" << c.target;
        EXPECT_EQ(tc.index(), c.initial < c.length ? c.initial : 0);
        EXPECT_FALSE(tc.indexIsChanging());
    }
}

TEST(TabControllerTest, AnimatedChangeRunsThreeHundredMillisecondsAndNotifiesTwice)
{
    FakeTime time;
    TabController tc(0, 4);
    std::vector<bool> changingAtNotify;
    QObject::connect(&tc, &TabController::changed, [&] { changingAtNotify.push_back(tc.indexIsChanging()); });
    tc.animateTo(2);
    EXPECT_EQ(tc.index(), 2);
    EXPECT_EQ(tc.previousIndex(), 0);
    EXPECT_TRUE(tc.indexIsChanging());
    time.advance(150);
    EXPECT_GT(tc.animation()->value(), 0.0);
    EXPECT_LT(tc.animation()->value(), 2.0);
    time.advance(200);
    EXPECT_EQ(tc.animation()->value(), 2.0);
    EXPECT_FALSE(tc.indexIsChanging());
    EXPECT_EQ(changingAtNotify, (std::vector<bool>{true, false}));

    // An immediate change moves the value at once and notifies after the change.
    changingAtNotify.clear();
    tc.setIndexImmediately(3);
    EXPECT_EQ(tc.animation()->value(), 3.0);
    EXPECT_EQ(changingAtNotify, (std::vector<bool>{false}));
    EXPECT_EQ(tc.previousIndex(), 2);

    // The offset is the animation relative to the index, within one tab.
    tc.setOffset(-0.25);
    EXPECT_DOUBLE_EQ(tc.animation()->value(), 2.75);
    EXPECT_DOUBLE_EQ(tc.offset(), -0.25);

    tc.dispose();
    EXPECT_EQ(tc.animation(), nullptr);
    EXPECT_EQ(tc.offset(), 0.0);
}

TEST(TabControllerTest, ARetargetedTapEndsTheFirstChangeWithoutLeavingItChanging)
{
    FakeTime time;
    TabController tc(0, 4);
    tc.animateTo(1);
    time.advance(100);
    tc.animateTo(3);
    time.advance(400);
    EXPECT_FALSE(tc.indexIsChanging());
    EXPECT_EQ(tc.animation()->value(), 3.0);
    EXPECT_EQ(tc.previousIndex(), 1);
}

struct TabViewFixture {
    explicit TabViewFixture(int n = 5, int initial = 0) : controller(initial, n)
    {
        pages = tabPages(n);
        view = new TabBarView(&controller, pages, &w.root);
        view->resize(400, 300);
        w.root.show();
    }
    FakeTime time;
    ControlsWindow w;
    TabController controller;
    std::vector<QWidget*> pages;
    TabBarView* view;
};

TEST(TabBarViewTest, DistantTapSlidesOnePageWithTheLeftPageStandingInNextToTheTarget)
{
    TabViewFixture f;
    f.time.frame();
    f.controller.animateTo(3);
    f.time.advance(10); // the controller's first tick starts the warp
    // The page next to the target shows page 0, and the pager starts there.
    ASSERT_EQ(f.view->childrenWithKey().size(), 5u);
    EXPECT_EQ(f.view->childrenWithKey()[2], f.pages[0]);
    EXPECT_EQ(f.view->childrenWithKey()[0], f.pages[2]);
    EXPECT_EQ(f.view->pager()->page(), 2.0);
    EXPECT_FALSE(f.pages[1]->isVisible()); // never passed
    f.time.advance(150);
    EXPECT_GT(f.view->pager()->page(), 2.0);
    EXPECT_LT(f.view->pager()->page(), 3.0);
    EXPECT_TRUE(f.pages[0]->isVisible());
    EXPECT_TRUE(f.pages[3]->isVisible());
    f.time.advance(300);
    EXPECT_EQ(f.view->pager()->page(), 3.0);
    EXPECT_EQ(f.view->childrenWithKey(), f.pages); // back in order
    EXPECT_EQ(f.pages[3]->geometry(), QRect(0, 0, 400, 300));
    EXPECT_FALSE(f.pages[0]->isVisible());
    EXPECT_EQ(f.controller.index(), 3);
    EXPECT_EQ(f.view->currentIndex(), 3);

    // Back down to 0 from 3: page 1 stands in for page 3.
    f.controller.animateTo(0);
    f.time.advance(10);
    EXPECT_EQ(f.view->childrenWithKey()[1], f.pages[3]);
    EXPECT_EQ(f.view->pager()->page(), 1.0);
    f.time.advance(400);
    EXPECT_EQ(f.view->pager()->page(), 0.0);
    EXPECT_EQ(f.view->childrenWithKey(), f.pages);
}

TEST(TabBarViewTest, NeighbourTapSlidesOnePageOverThreeHundredMilliseconds)
{
    TabViewFixture f;
    f.time.frame();
    f.controller.animateTo(1);
    EXPECT_EQ(f.view->childrenWithKey(), f.pages);
    f.time.advance(150);
    const double mid = f.view->pager()->page();
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);
    f.time.advance(160);
    EXPECT_EQ(f.view->pager()->page(), 1.0);
    EXPECT_EQ(f.controller.index(), 1);
    EXPECT_FALSE(f.controller.indexIsChanging());
}

TEST(TabBarViewTest, SwipeMovesTheOffsetAndSelectsOncePastOnePage)
{
    TabViewFixture f;
    f.time.frame();
    TabPager* pager = f.view->pager();
    pager->beginDrag();
    pager->dragBy(-100); // a quarter page towards page 1
    EXPECT_DOUBLE_EQ(pager->page(), 0.25);
    EXPECT_EQ(f.controller.index(), 0);
    EXPECT_DOUBLE_EQ(f.controller.offset(), 0.25);
    EXPECT_DOUBLE_EQ(f.controller.animation()->value(), 0.25);
    pager->dragBy(-400); // 1.25 pages: past the neighbour
    EXPECT_EQ(f.controller.index(), 1);
    EXPECT_DOUBLE_EQ(f.controller.offset(), 0.25);
    pager->dragBy(-80); // 1.45
    pager->endDrag(0.0);
    f.time.advance(1000);
    EXPECT_EQ(pager->page(), 1.0);
    EXPECT_EQ(f.controller.index(), 1);
    EXPECT_EQ(f.controller.offset(), 0.0);

    // A fling settles one page on even from a short drag; the first page clamps.
    pager->beginDrag();
    pager->dragBy(-40);
    pager->endDrag(-900);
    f.time.advance(1000);
    EXPECT_EQ(f.controller.index(), 2);
    pager->beginDrag();
    pager->dragBy(5000);
    EXPECT_EQ(pager->page(), 0.0);
    pager->endDrag(0);
    f.time.advance(100);
    EXPECT_EQ(f.controller.index(), 0);
}

TEST(TabBarViewTest, SwipeDuringATapAnimationLeavesTheIndexAlone)
{
    TabViewFixture f;
    f.time.frame();
    f.controller.animateTo(1);
    f.time.advance(50);
    ASSERT_TRUE(f.controller.indexIsChanging());
    // The user grabs the pages mid-slide and pulls far back.
    f.view->pager()->beginDrag();
    f.view->pager()->dragBy(2000);
    EXPECT_EQ(f.controller.index(), 1);
    f.time.advance(350);
    ASSERT_FALSE(f.controller.indexIsChanging());
    f.view->pager()->endDrag(0);
    f.time.advance(1000);
    EXPECT_EQ(f.controller.index(), 0);
}

TEST(TabBarViewTest, AnotherControllerJumpsWithoutAnimationAndNewChildrenReplaceTheOld)
{
    TabViewFixture f;
    f.time.frame();
    TabController other(4, 5);
    f.view->setController(&other);
    EXPECT_EQ(f.view->pager()->page(), 4.0);
    EXPECT_FALSE(f.view->pager()->isMoving());
    // The old controller no longer moves the pages.
    f.controller.animateTo(2);
    f.time.advance(400);
    EXPECT_EQ(f.view->pager()->page(), 4.0);

    QPointer<QWidget> dropped = f.pages[4];
    auto fresh = tabPages(3);
    f.view->setChildren(fresh);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    EXPECT_EQ(f.view->childrenWithKey(), fresh);
    EXPECT_EQ(f.view->pager()->page(), 4.0); // clamped on the next move
}

TEST(TabPagerTest, MouseDragsTurnPagesButNotVerticalOnesOrClicks)
{
    TabViewFixture f(3);
    f.time.frame();
    QWidget* page0 = f.pages[0];
    auto send = [&](QEvent::Type type, QPointF at, qint64 ms) {
        // Positions stay on the screen while the page under them moves.
        QMouseEvent e(type, at, f.view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        e.setTimestamp(ulong(ms));
        QApplication::sendEvent(page0, &e);
    };
    // Vertical first: the pages stay.
    send(QEvent::MouseButtonPress, {200, 100}, 0);
    send(QEvent::MouseMove, {200, 140}, 20);
    send(QEvent::MouseMove, {100, 140}, 40);
    send(QEvent::MouseButtonRelease, {100, 140}, 60);
    EXPECT_EQ(f.view->pager()->page(), 0.0);
    // A small wobble is a click.
    send(QEvent::MouseButtonPress, {200, 100}, 100);
    send(QEvent::MouseMove, {196, 101}, 110);
    send(QEvent::MouseButtonRelease, {196, 101}, 120);
    EXPECT_FALSE(f.view->pager()->isDragging());
    // A leftward drag of 300 px turns to the next page.
    send(QEvent::MouseButtonPress, {350, 100}, 200);
    for (int i = 1; i <= 6; ++i)
        send(QEvent::MouseMove, {350.0 - 50 * i, 100}, 200 + 16 * i);
    EXPECT_TRUE(f.view->pager()->isDragging());
    send(QEvent::MouseButtonRelease, {50, 100}, 300);
    f.time.advance(1000);
    EXPECT_EQ(f.controller.index(), 1);
}

TEST(TabExtentsTest, WidthsStartsRevealAndFade)
{
    const TabExtents e = tabExtentsOf({10.2, 80.0, 30.0}, 56, 32, 8);
    EXPECT_EQ(e.widths, (std::vector<double>{56, 112, 62}));
    EXPECT_EQ(e.starts, (std::vector<double>{0, 64, 184}));
    EXPECT_EQ(e.total(), 246);
    EXPECT_EQ(TabExtents{}.total(), 0);
    EXPECT_EQ(tabExtentsOf({std::nan("")}, 56, 32, 8).widths, std::vector<double>{56});

    struct Reveal {
        int index;
        double viewport, maxOffset;
        std::optional<double> expected;
    };
    for (const Reveal r : {Reveal{1, 100, 200, 16 + 64 + 56 - 50}, Reveal{0, 100, 200, 0}, Reveal{2, 100, 50, 50},
                           Reveal{3, 100, 50, std::nullopt}, Reveal{-1, 100, 50, std::nullopt}}) {
        EXPECT_EQ(tabRevealOffset(e, r.index, 16, r.viewport, r.maxOffset), r.expected) << r.index;
    }

    struct Fade {
        double maxOffset, offset, expected;
    };
    for (const Fade c : {Fade{0, 0, 0}, Fade{100, 0, 1}, Fade{100, 88, 0.5}, Fade{100, 100, 0}, Fade{100, 120, 0}}) {
        EXPECT_DOUBLE_EQ(tabEndFade(c.maxOffset, c.offset, 24), c.expected) << c.maxOffset << "/" << c.offset;
    }
    EXPECT_EQ(tabEndFade(100, 0, 0), 0);
}

TEST(TabBarTest, FollowsTapsAtOnceAndSwipesPastTheMiddle)
{
    FakeTime time;
    ControlsWindow w;
    TabController tc(0, 4);
    auto* bar = new TabBar(&tc, {QStringLiteral("Proxy"), QStringLiteral("<b>Auto</b>"), QStringLiteral("Fallback"),
                                 QStringLiteral("Direct")},
                           &w.root);
    bar->resize(480, 36);
    w.root.show();
    EXPECT_EQ(bar->selected(), 0);
    EXPECT_TRUE(bar->tab(0)->args().selected);
    EXPECT_FALSE(bar->overflowing());
    EXPECT_EQ(bar->endFade(), 0.0);

    // A tap on a tab animates the controller; the highlight moves at once.
    bar->tab(2)->machine().activate();
    EXPECT_EQ(tc.index(), 2);
    EXPECT_EQ(bar->selected(), 2);
    EXPECT_FALSE(bar->tab(0)->args().selected);
    time.advance(400);

    // A swipe: the highlight follows the rounded animation value.
    tc.setOffset(-0.4);
    EXPECT_EQ(bar->selected(), 2);
    tc.setOffset(-0.6);
    EXPECT_EQ(bar->selected(), 1);

    // Keys move focus and selection along the row and stop at the ends.
    tc.setOffset(0);
    time.advance(400);
    bar->tab(2)->setFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(bar->tab(2), &right);
    EXPECT_EQ(tc.index(), 3);
    QApplication::sendEvent(bar->tab(3), &right);
    EXPECT_EQ(tc.index(), 3);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(bar->tab(3), &home);
    EXPECT_EQ(tc.index(), 0);
}

TEST(TabBarTest, OverflowShowsTheTrailingWidgetFadesTheEndAndCentresTheSelection)
{
    FakeTime time;
    ControlsWindow w;
    QStringList labels;
    for (int i = 0; i < 12; ++i)
        labels << QStringLiteral("Group %1").arg(i);
    TabController tc(0, 12);
    auto* bar = new TabBar(&tc, labels, &w.root);
    auto* more = new QWidget;
    more->setFixedSize(36, 36);
    std::vector<bool> overflowSignals;
    QObject::connect(bar, &TabBar::overflowChanged, [&](bool o) { overflowSignals.push_back(o); });
    bar->setTrailing(more);
    bar->resize(360, 36);
    w.root.show();
    ASSERT_TRUE(bar->overflowing());
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->geometry().right() + 1, 360 - 16);
    EXPECT_EQ(bar->offset(), 0.0);
    EXPECT_EQ(bar->endFade(), 1.0);
    EXPECT_EQ(bar->startFade(), 0.0); // nothing cut at the leading edge yet

    tc.animateTo(6);
    time.advance(400);
    const TabExtents& e = bar->extents();
    const double viewport = 360 - 16 - 36 - 8;
    EXPECT_NEAR(bar->offset(), 16 + e.starts[6] + e.widths[6] / 2 - viewport / 2, 0.5);

    // Scrolled to the very end: no fade; the end inset is 0 beside the trailing widget.
    bar->setOffset(1e9);
    EXPECT_DOUBLE_EQ(bar->offset(), 16 + e.total() - viewport);
    EXPECT_EQ(bar->endFade(), 0.0);
    EXPECT_EQ(bar->startFade(), 1.0); // the first tabs are cut at the leading edge: they fade

    // Wide enough for every tab: the trailing widget goes.
    bar->resize(int(e.total() + 40), 36);
    EXPECT_FALSE(bar->overflowing());
    EXPECT_FALSE(more->isVisible());
    EXPECT_EQ(bar->offset(), 0.0);
    ASSERT_FALSE(overflowSignals.empty());
    EXPECT_FALSE(overflowSignals.back());
}

// A bar made before it stands under a measurer (a page built before it is pushed) reads none
// while it is made, and measures its tabs at the text scale of the place it is shown in.
TEST(TabBarTest, ABarMadeBeforeItIsPlacedMeasuresItsTabsWhereItIsShown)
{
    FakeTime time;
    ControlsWindow w;
    MeasureScope::install(&w.root, std::make_shared<Measure>(&w.root, 1.5));
    const QStringList labels{QStringLiteral("Proxy"), QStringLiteral("Auto select"), QStringLiteral("Fallback")};
    TabController tc(1, 3);
    auto* inPlace = new TabBar(&tc, labels, &w.root);
    inPlace->resize(480, 36);

    kolven::test_support::WarningCollector warnings;
    auto* early = new TabBar(&tc, labels);
    // Its row sizes it by its hint, so a hint left from before it was placed would show.
    auto* row = new QWidget(&w.root);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(early);
    l->addStretch(1);
    row->resize(800, 36);
    w.root.show();
    QCoreApplication::sendPostedEvents();
    warnings.stop();

    const QStringList unmeasured = warnings.containing(QStringLiteral("measure scope"));
    EXPECT_TRUE(unmeasured.isEmpty()) << unmeasured.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(early->extents().widths.size(), 3u);
    EXPECT_EQ(early->extents(), inPlace->extents());
    EXPECT_EQ(early->width(), inPlace->sizeHint().width());
    EXPECT_EQ(early->tab(2)->geometry(), inPlace->tab(2)->geometry());
}

} // namespace
} // namespace vantor_ui
