/*
 * Tests the entry, exit and dragging of a single banner, then the host that puts queued banners on
 * a window. The tests run on FakeTime, created before the widgets, and read a view through drop(),
 * drag() and the callbacks collected in Reports. A view does not take itself away: it reports that
 * its exit is over or that it was dragged off, and its owner acts on that. The host test follows
 * the whole path from show() through a tap to the emptied queue.
 */
#include "fake_time.h"

#include "vantor_ui/surfaces/banner.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

// Theme and measure are installed before a view is built under the root, so they are there from
// the view's first moment. The width of 420 is what the host test's 404 derives from.
struct BannerStage {
    BannerStage()
    {
        Theme::install(&root, ThemeData::create());
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        root.resize(420, 400);
        root.show();
    }
    QWidget root;
};

struct Reports {
    int removed = 0, dismissed = 0, taps = 0;
    std::vector<bool> dragging;
    // The callbacks hold this, so a Reports must outlive the view that gets them and is declared
    // before it. Calling make() again for an update gives new callbacks on the same counters.
    BannerView::Reports make(bool withTap = false)
    {
        BannerView::Reports r;
        r.onRemoved = [this] { ++removed; };
        r.onDismiss = [this] { ++dismissed; };
        if (withTap)
            r.onTap = [this] { ++taps; };
        r.onDragging = [this](bool d) { dragging.push_back(d); };
        return r;
    }
};

BannerMessage message(const char* text = "Saved")
{
    return BannerMessage{1, QString::fromLatin1(text), BannerLevel::info, {}};
}

TEST(BannerViewTest, EntrySpringAndExitThenRemoved)
{
    FakeTime time;
    BannerStage stage;
    Reports r;
    BannerView view(message(), true, false, r.make(), &stage.root);
    time.frame();
    time.advance(1000);
    EXPECT_EQ(view.drop(), 1.0); // settled exactly
    // Turning the second argument to false starts the exit. The frame gives it its first tick, 170
    // ms run it out, and the removal is reported exactly once.
    view.update(message(), false, false, 8, r.make());
    time.frame();
    time.advance(170);
    time.frame();
    EXPECT_EQ(view.drop(), 0.0);
    EXPECT_EQ(r.removed, 1);
}

TEST(BannerViewTest, CreatedLeavingIsRemovedAfterTheFirstFrame)
{
    FakeTime time;
    BannerStage stage;
    Reports r;
    BannerView view(message(), false, false, r.make(), &stage.root);
    // The removal must not be reported from inside the constructor, when the owner does not hold
    // the view yet.
    EXPECT_EQ(r.removed, 0);
    time.frame();
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(view.drop(), 0.0);
}

TEST(BannerViewTest, DragFollowsUpwardsAndRubberBandsDownwards)
{
    EXPECT_NEAR(BannerView::rubberBand(1000), 37.29, 0.01);
    EXPECT_LT(BannerView::rubberBand(1e9), 40.0);
    struct Case {
        const char* name;
        double drag;
        double velocity;
        bool dismissed;
    };
    // Speed or distance alone is enough to dismiss. A drag of -5 is far short of 30, so there the
    // velocity decides, with -700 itself included; -40 is enough even at rest.
    const Case cases[] = {
        {"slow and short: springs back", -20, -100, false},
        {"fling at exactly -700 dismisses", -5, -700, true},
        {"fling at -699 springs back", -5, -699, false},
        {"far enough up dismisses", -40, 0, true}, // half of (8 + 52) is 30
        {"downwards always springs back", 300, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        BannerStage stage;
        Reports r;
        BannerView view(message(), true, false, r.make(), &stage.root);
        view.update(message(), true, false, 8, r.make());
        time.advance(600);
        view.dragStart();
        view.dragUpdate(c.drag);
        if (c.drag <= 0)
            EXPECT_EQ(view.drag(), c.drag);
        else
            EXPECT_NEAR(view.drag(), BannerView::rubberBand(c.drag), 1e-9);
        view.dragEnd(c.velocity);
        EXPECT_EQ(r.dismissed, c.dismissed ? 1 : 0);
        EXPECT_EQ(r.dragging.front(), true);
        // After a dismissal no closing false is asked for, because the queue resumes on dismiss()
        // by itself. After a spring back the false must come, or the queue would stay stopped, and
        // the spring has to end at exactly 0.
        if (!c.dismissed) {
            EXPECT_EQ(r.dragging.back(), false);
            time.frame();
            time.advance(1500);
            EXPECT_EQ(view.drag(), 0.0);
        }
    }
}

TEST(BannerViewTest, LeavingBannerIgnoresDragsAndHeightHasAFloor)
{
    FakeTime time;
    BannerStage stage;
    Reports r;
    BannerView view(message("Ok"), true, false, r.make(), &stage.root);
    EXPECT_GE(view.heightFor(400), BannerView::kMinHeight);
    const double oneLine = view.heightFor(400);
    BannerView tall(message("A message that goes on and on, and on again, far longer than any banner should carry, "
                            "so that it has to be cut after the third of its many lines of text"),
                    true, false, r.make(), &stage.root);
    const double threeLines = tall.heightFor(200);
    EXPECT_GT(threeLines, oneLine);
    EXPECT_EQ(tall.heightFor(200), tall.heightFor(120)); // cut after three lines however narrow
    // From here on the view is leaving, so the whole drag is ignored. A report would stop the
    // queue's timers for a banner that is already going.
    view.update(message("Ok"), false, false, 8, r.make());
    view.dragStart();
    view.dragUpdate(-100);
    EXPECT_EQ(view.drag(), 0.0);
    EXPECT_TRUE(r.dragging.empty());
}

TEST(BannerHostTest, ShowsQueuedBannersAndRemovesThemAfterTheirTime)
{
    FakeTime time;
    BannerStage stage;
    auto* host = BannerHost::install(&stage.root, false, 0);
    EXPECT_EQ(BannerHost::maybeOf(&stage.root), host);
    int taps = 0;
    host->show(QStringLiteral("first"), BannerLevel::info, [&] { ++taps; });
    host->show(QStringLiteral("second"));
    time.frame();
    time.advance(500);
    // Ids start at 0, so this is the first banner shown; the second still waits because the host
    // is not stacked.
    BannerView* first = host->viewOf(0);
    ASSERT_NE(first, nullptr);
    // The placement is 420 - 2 * 8 = 404 wide with its top at 8. The widget reaches margin()
    // further on each side, which has to be taken out again to compare the two.
    EXPECT_EQ(first->geometry().width(), 404 + int(2 * BannerView::margin()));
    EXPECT_EQ(first->geometry().top() + BannerView::margin(), 8);
    // Tapping a banner with an action dismisses it and runs the action; then the next one enters.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(50, 30), first->mapToGlobal(QPointF(50, 30)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(50, 30), first->mapToGlobal(QPointF(50, 30)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(first, &down);
    QApplication::sendEvent(first, &up);
    EXPECT_EQ(taps, 1);
    time.frame();
    // 200 ms are enough for the exit of 170 ms, after which the second banner takes the place.
    time.advance(200);
    time.frame();
    ASSERT_EQ(host->queue().entries()->size(), 1u);
    EXPECT_EQ(host->queue().entries()->front().message.text, QStringLiteral("second"));
    // 3500 ms outlast the 3 s of an info without an action; the next 200 ms cover its exit.
    time.advance(3500);
    time.frame();
    time.advance(200);
    time.frame();
    EXPECT_TRUE(host->queue().entries()->empty());
}

} // namespace
} // namespace vantor_ui
