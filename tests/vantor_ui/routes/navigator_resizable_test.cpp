/*
 * Drives a resizable navigator through pushes, pops and drags and checks that the height its box
 * wants runs between the heights of its pages without jumps. The fixture starts at rest on a page
 * 200 high; tests push pages of other heights, step the window with frame(), settle() and flush(),
 * and read the wanted height in between. The last test uses a plain navigator to show that its
 * routes report no sizes.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/routes/navigator_resizable.h"
#include "vantor_ui/routes/page_transition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// A page of a given natural size.
class SizedPage final : public QWidget {
public:
    explicit SizedPage(QSize hint) : m_hint(hint) {}
    void setHint(QSize hint)
    {
        m_hint = hint;
        // Changing the member alone goes unnoticed: Qt learns of a new size hint through
        // updateGeometry().
        updateGeometry();
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// A sheet-like holder: a resizable navigator at most 360 by 600, in the routes window.
struct ResizableFixture {
    // Limit and geometry are set before the first route goes in, so that page is measured under
    // them from the start.
    ResizableFixture()
    {
        auto* inner = new Navigator();
        resizable = new NavigatorResizable(inner, &w.root);
        resizable->setLimit(QSize(360, 600));
        resizable->setGeometry(0, 0, 360, 600);
        resizable->show();
        navigator = inner;
        navigator->addRoute(new HomeRoute([this](QWidget*) { return first = new SizedPage(QSize(360, 200)); }));
        w.settle();
        w.flush();
    }
    CardPageRoute* push(QSize size)
    {
        auto* route = new CardPageRoute([size](QWidget*) { return new SizedPage(size); });
        navigator->pushRoute(route);
        return route;
    }
    // This is the size the box asks for, not the widget's own height, which the constructor fixed
    // at 600.
    double height() const { return resizable->box()->wanted().height(); }
    // Declared first, so w.root exists before the constructor body makes it the parent of
    // resizable.
    RoutesWindow w;
    NavigatorResizable* resizable = nullptr;
    Navigator* navigator = nullptr;
    SizedPage* first = nullptr;
};

TEST(NavigatorResizableTest, APushRunsTheHeightAlongTheEntranceAndAPopMidWayHasNoJump)
{
    ResizableFixture f;
    EXPECT_EQ(f.height(), 200);
    f.push(QSize(360, 400));
    f.w.flush();
    EXPECT_EQ(f.height(), 200); // the entrance has not moved yet
    double last = 200;
    bool between = false;
    for (int i = 0; i < 6; ++i) {
        f.w.frame();
        f.w.flush();
        EXPECT_GE(f.height(), last);
        // Set by one sample strictly inside 200 to 400, so a single leap between the two heights
        // would not pass.
        between = between || (f.height() > 200 && f.height() < 400);
        last = f.height();
    }
    EXPECT_TRUE(between);
    // Popped in the middle: on from where it is (the entrance's velocity carries it a little
    // further first), without a jump, ending at the lower page.
    const double before = f.height();
    f.navigator->pop();
    f.w.flush();
    EXPECT_NEAR(f.height(), before, 1.0);
    last = before;
    // Runs until the popped route has left the history, with 60 frames as the guard. A step of 40
    // is a fifth of the 200 between the pages.
    for (int i = 0; i < 60 && f.navigator->history().size() > 1; ++i) {
        f.w.frame();
        EXPECT_LT(std::abs(f.height() - last), 40.0);
        last = f.height();
    }
    f.w.settle();
    f.w.flush();
    EXPECT_EQ(f.height(), 200);
    EXPECT_FALSE(f.resizable->sizes()->interpolating());
}

TEST(NavigatorResizableTest, SettlesOnTheNewPageFollowsItsContentAndIsLimited)
{
    ResizableFixture f;
    f.push(QSize(360, 420));
    f.w.settle();
    f.w.flush();
    EXPECT_EQ(f.height(), 420);
    EXPECT_FALSE(f.resizable->sizes()->interpolating());
    // A page taller than the sheet allows: the box stops at its limit.
    f.push(QSize(360, 900));
    f.w.settle();
    f.w.flush();
    EXPECT_EQ(f.height(), 600);
    // The first page grows while covered; back on it, the box shows its new size.
    f.first->setHint(QSize(360, 260));
    f.w.flush();
    // Two routes, 420 and 900 high, lie above the first page, so it takes two pops to reach it.
    f.navigator->pop();
    f.w.settle();
    f.navigator->pop();
    f.w.settle();
    f.w.flush();
    EXPECT_EQ(f.height(), 260);
}

TEST(NavigatorResizableTest, DragBackFollowsTheDragAndEndsOnTheRightPage)
{
    struct Case {
        const char* name;
        double velocity;
        double end;
    };
    for (const Case c : {Case{"released short: back to the dragged page", 0.0, 400}, Case{"flung: the page below", 2000.0, 200}}) {
        SCOPED_TRACE(c.name);
        ResizableFixture f;
        CardPageRoute* route = f.push(QSize(360, 400));
        f.w.settle();
        f.w.flush();
        ASSERT_EQ(f.height(), 400);
        DragBack* drag = route->dragBack();
        drag->start(QPointF(10, 100), QSizeF(360, 600));
        // 120 of 360 is a third of the width; after eight frames the height has to lie strictly
        // between the two pages.
        drag->update(120);
        for (int i = 0; i < 8; ++i)
            f.w.frame();
        f.w.flush();
        EXPECT_LT(f.height(), 400);
        EXPECT_GT(f.height(), 200);
        // Both cases let go at the same 120, so the velocity alone decides: 0 returns to 400, 2000
        // goes on to 200.
        drag->end(c.velocity);
        f.w.settle();
        f.w.flush();
        EXPECT_EQ(f.height(), c.end);
        EXPECT_FALSE(f.resizable->sizes()->interpolating());
    }
}

TEST(NavigatorResizableTest, WithoutAResizableNavigatorRoutesReportNothing)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new SizedPage(QSize(100, 100)); }));
    auto* route = new CardPageRoute([](QWidget*) { return new SizedPage(QSize(100, 100)); });
    w.navigator->pushRoute(route);
    w.settle();
    EXPECT_EQ(route->routeSizes(), nullptr);
    EXPECT_EQ(route->page()->parentWidget()->objectName() == QStringLiteral("ContentBoundary"), false);
}

} // namespace
} // namespace vantor_ui
