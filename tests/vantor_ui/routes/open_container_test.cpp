/*
 * Checks how a container grows into a full page and shrinks back into its place, first as plain
 * geometry and then with live routes. The geometry tests take the two ends from the window and
 * container rectangles and compare the opening, closing, reversing and dragged frames, above all
 * where one path takes over from another. The fixture then runs a real OpenContainer: its builders
 * hand the open and close actions to the test, which steps frames and reads the frame the
 * transition is drawing.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/routes/open_container.h"
#include "vantor_ui/routes/page_transition.h"

#include <QLineEdit>

#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

void expectFrameNear(const ZoomFrame& a, const ZoomFrame& b, double eps = 1e-6)
{
    EXPECT_NEAR(a.rect.left(), b.rect.left(), eps);
    EXPECT_NEAR(a.rect.top(), b.rect.top(), eps);
    EXPECT_NEAR(a.rect.width(), b.rect.width(), eps);
    EXPECT_NEAR(a.rect.height(), b.rect.height(), eps);
    EXPECT_NEAR(a.radius, b.radius, eps);
    EXPECT_NEAR(a.shadowSigma, b.shadowSigma, eps);
    EXPECT_NEAR(a.shadowDy, b.shadowDy, eps);
}

// The container below is half as wide as this box, so the scale at the closed end is 195 / 390 =
// 0.5. The expected numbers in the geometry tests rest on that.
const QSizeF kBox(390, 700);
const QRectF kContainer(20, 300, 195, 100);

TEST(ContainerGeometryTest, EndsOfTheOpeningAndClosingPaths)
{
    const ContainerEnds ends = containerEndsOf(kBox, kContainer, 16, kContainer.width());
    const ZoomFrame closedEnd{kContainer, 16, 3, -3};
    const ZoomFrame openEnd{QRectF(QPointF(0, 0), kBox), 0, 40, 10};
    // Opening: exactly the container at 0 (its shadow in the container's scale), the window at 1.
    const ZoomFrame o0 = containerOpeningFrame(ends, 0);
    // Compared field by field and not with closedEnd, whose shadow values belong to the closing
    // path.
    EXPECT_NEAR(o0.rect.left(), kContainer.left(), 1e-9);
    EXPECT_NEAR(o0.rect.width(), kContainer.width(), 1e-9);
    EXPECT_NEAR(o0.rect.height(), kContainer.height(), 1e-9);
    EXPECT_NEAR(o0.radius, 16, 1e-9);
    expectFrameNear(containerOpeningFrame(ends, 1), openEnd);
    expectFrameNear(containerClosingFrame(ends, 0), closedEnd);
    expectFrameNear(containerClosingFrame(ends, 1), openEnd);
    // The open page keeps its width matched to the card: the card is W * a wide at every step.
    const ZoomFrame mid = containerOpeningFrame(ends, 0.5);
    // Half way the scale is 0.5 + 0.5 * 0.5 = 0.75, so the card is 292.5 wide, midway between 195
    // and 390.
    EXPECT_NEAR(mid.rect.width(), 390 * (0.5 + 0.5 * 0.5), 1e-9);

    // A container that recedes with its page: the corners shrink with it.
    const QRectF receded(30, 305, 175.5, 90);
    // The container has receded to 175.5 / 195 = 0.9 of its measured width, so its radius of 16
    // becomes 14.4.
    EXPECT_NEAR(containerEndsOf(kBox, receded, 16, kContainer.width()).closedRadius, 16 * 175.5 / 195, 1e-9);
    // Never measured: the whole window is the closed end.
    EXPECT_EQ(containerEndsOf(kBox, std::nullopt, 16, 0).closed, QRectF(QPointF(0, 0), kBox));
    // Zero width: the plain interpolation of the closing path, never a division by zero.
    const ContainerEnds flat = containerEndsOf(kBox, QRectF(20, 300, 0, 100), 16, 0);
    expectFrameNear(containerOpeningFrame(flat, 0.3), containerClosingFrame(flat, 0.3));
    // No shape: square corners all the way.
    const ContainerEnds square = containerEndsOf(kBox, kContainer, 0, kContainer.width());
    for (double v : {0.0, 0.25, 0.5, 0.75}) {
        EXPECT_EQ(containerOpeningFrame(square, v).radius, 0.0);
        EXPECT_EQ(containerClosingFrame(square, v).radius, 0.0);
    }
}

TEST(ContainerGeometryTest, AReverseMidEntranceStartsWhereTheOpeningWasAndLandsOnTheContainer)
{
    const ContainerEnds ends = containerEndsOf(kBox, kContainer, 16, kContainer.width());
    // Opening and closing follow different paths, so turning round at 0.4 would jump. The cut
    // remembers that point: the reversing path agrees with the opening one there and has joined
    // the closing one by 0.
    const std::optional<ContainerCut> cut = containerCutAt(ends, 0.4);
    ASSERT_TRUE(cut);
    expectFrameNear(containerReversingFrame(ends, 0.4, cut), containerOpeningFrame(ends, 0.4));
    expectFrameNear(containerReversingFrame(ends, 0.0, cut), containerClosingFrame(ends, 0.0));
    // No cut at the ends of the range.
    EXPECT_FALSE(containerCutAt(ends, 0.0));
    EXPECT_FALSE(containerCutAt(ends, 1.0));
    // Without a cut the reversing path is simply the closing one.
    expectFrameNear(containerReversingFrame(ends, 0.7, std::nullopt), containerClosingFrame(ends, 0.7));
}

TEST(ContainerGeometryTest, OpacitiesOverlapInTheMiddle)
{
    struct Case {
        double v;
        double open;
        double closed;
    };
    // The open content fades in over the first 0.65 of the run and the closed content fades out
    // over the last 0.65. Between 0.35 and 0.65 both are partly there; at 0.5 each has 0.5 / 0.65,
    // about 0.77.
    const Case cases[] = {{0.0, 0.0, 1.0}, {0.35, 0.35 / 0.65, 1.0}, {0.5, 0.5 / 0.65, 0.5 / 0.65}, {0.65, 1.0, 0.35 / 0.65},
                          {1.0, 1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(containerOpenOpacity(c.v, false), c.open, 1e-9);
        EXPECT_NEAR(containerClosedOpacity(c.v, false), c.closed, 1e-9);
    }
    // With the flag set there is no cross-fade: the open content is full and the closed one gone
    // even at 0.2.
    EXPECT_EQ(containerOpenOpacity(0.2, true), 1.0);
    EXPECT_EQ(containerClosedOpacity(0.2, true), 0.0);
}

TEST(ContainerGeometryTest, DragTargetPopRuleAndDraggedFrame)
{
    struct TargetCase {
        const char* name;
        QPointF offset;
        double along;
        double across;
    };
    const double w = kBox.width();
    // Rubber band: the further the pull, the less it adds, and the result stays below w. A pull of
    // 100 on a width of 390 gives about 48.
    auto band = [w](double x) { return (1.0 - 1.0 / (x * 0.55 / w + 1.0)) * w; };
    const TargetCase targets[] = {
        {"with the drag", {100, 0}, 100, 0},
        {"up to 60 % of the width", {0.6 * w, 0}, 0.6 * w, 0},
        {"past 60 %: rubber band", {0.6 * w + 100, 0}, 0.6 * w + band(100), 0},
        {"against the drag", {-100, 0}, -band(100), 0},
        {"across", {0, -80}, 0, -band(80)},
    };
    for (const TargetCase& c : targets) {
        SCOPED_TRACE(c.name);
        const QPointF t = containerDragTarget(c.offset, kBox);
        EXPECT_NEAR(t.x(), c.along, 1e-9);
        EXPECT_NEAR(t.y(), c.across, 1e-9);
    }
    // Against the drag the page never moves by more than the width.
    EXPECT_GT(containerDragTarget(QPointF(-1e6, 0), kBox).x(), -w);

    EXPECT_TRUE(containerDragPops(100, 600)); // 100 + 60
    EXPECT_FALSE(containerDragPops(100, 0));
    EXPECT_TRUE(containerDragPops(150, 0));
    // A tenth of the velocity is added to the distance. 200 flung back at 600 counts as 140 and
    // stays, while 150 at rest pops.
    EXPECT_FALSE(containerDragPops(200, -600));

    // Dragged: the page shrinks about the grab point; right-to-left mirrors the offset.
    const double progress = containerDragProgress(117, w); // 117 / 234 = 0.5
    EXPECT_NEAR(progress, 0.5, 1e-9);
    const QPointF grab(50, 350);
    const DraggedTransform ltr = containerDraggedTransform(kBox, QPointF(117, 0), grab, progress, false);
    EXPECT_NEAR(ltr.scale, 0.8, 1e-9);
    // The grabbed point stays under the finger. It lies 145 left of the middle, so shrinking by
    // 0.2 shifts the centre 29 to the left: 195 + 117 - 29 = 283. The grabbed point is then at 283
    // - 145 * 0.8 = 167, which is 50 + 117.
    EXPECT_NEAR(ltr.centre.x(), 195 + 117 + (50 - 195) * 0.2, 1e-9);
    const DraggedTransform rtl = containerDraggedTransform(kBox, QPointF(117, 0), grab, progress, true);
    EXPECT_NEAR(rtl.centre.x(), 195 - 117 + (50 - 195) * 0.2, 1e-9);
    const ZoomFrame dragged = containerDraggedFrame(kBox, ltr);
    EXPECT_NEAR(dragged.rect.width(), 390 * 0.8, 1e-9);
    EXPECT_EQ(dragged.radius, 0.0);
    // The open page's shadow of 40 shrinks with the page: 40 * 0.8.
    EXPECT_NEAR(dragged.shadowSigma, 32, 1e-9);
}

TEST(ContainerGeometryTest, DragDismissCarriesTheCardIntoTheContainer)
{
    const ContainerEnds ends = containerEndsOf(kBox, kContainer, 16, kContainer.width());
    const double targetScale = kContainer.width() / kBox.width();
    // The callback names the target scale and centre, here fixed at 0.5 and (117.5, 350). The card
    // starts at the same height, 350, so only its horizontal travel is of interest.
    DragDismiss d(0.999999, 0.8, QPointF(280, 350), -1.5, QPointF(800, 0),
                  [&](double) { return std::pair<double, QPointF>(targetScale, kContainer.center()); });
    // Asking at a time twice gives the same answer: it integrates forward only.
    const double x1 = d.x(0.1);
    // scale() and centre() take no time of their own: they answer for the time last given to x(),
    // so x() has to be called first.
    const double s1 = d.scale();
    EXPECT_EQ(d.x(0.1), x1);
    EXPECT_EQ(d.scale(), s1);
    double t = 0.0;
    // Time only rises here, as a simulation that integrates forward needs. Five seconds is the
    // guard against one that never ends.
    while (!d.isDone(t) && t < 5.0)
        t += 1.0 / 60.0;
    EXPECT_LT(t, 5.0);
    EXPECT_NEAR(d.x(t), 0.0, 0.001);
    EXPECT_NEAR(d.scale(), targetScale, 0.0001);
    EXPECT_NEAR(d.centre().x(), kContainer.center().x(), 0.05);
    // At the end the dismissal frame is the container.
    const ZoomFrame end = containerDismissFrame(ends, kBox, 0.0, d.scale(), d.centre());
    EXPECT_NEAR(end.rect.left(), kContainer.left(), 0.1);
    EXPECT_NEAR(end.rect.height(), kContainer.height(), 0.1);
    EXPECT_NEAR(end.radius, 16, 0.01);
}

// A home page with one container row, its closed content a text field that keeps its text.
struct ContainerFixture {
    explicit ContainerFixture(OpenContainerTransition transition = OpenContainerTransition::containerTransform,
                              std::optional<double> radius = 16.0)
    {
        w.navigator->addRoute(new HomeRoute([this, transition, radius](QWidget*) {
            auto* page = new QWidget();
            container = new OpenContainer({.radius = radius,
                                           .closedBuilder = [this](std::function<void()> open) -> QWidget* {
                                               // Kept so that a test can open the container as a
                                               // tap on its content would; it is filled while the
                                               // home page is built.
                                               openAction = std::move(open);
                                               field = new QLineEdit();
                                               return field;
                                           },
                                           .openBuilder = [this](std::function<void(std::any)> close) -> QWidget* {
                                               // Empty until the open page has been built, so a
                                               // test has to run openAction() before it can close.
                                               closeAction = std::move(close);
                                               return new QWidget();
                                           },
                                           .onClosed = [this](std::any v) {
                                               closedCalls++;
                                               // The pointer form of any_cast gives null for an
                                               // empty or differently typed value instead of
                                               // throwing. A pop without a value therefore raises
                                               // closedCalls and leaves closedWith unset.
                                               if (auto* s = std::any_cast<QString>(&v))
                                                   closedWith = *s;
                                           },
                                           .transition = transition},
                                          page);
            // kContainer has whole-number edges, so toRect() loses nothing and the measured
            // rectangle can later be compared exactly.
            container->setGeometry(kContainer.toRect());
            return page;
        }));
        w.settle();
    }
    OpenContainerRoute* route() const { return container->route(); }
    RoutesWindow w;
    OpenContainer* container = nullptr;
    QLineEdit* field = nullptr;
    std::function<void()> openAction;
    std::function<void(std::any)> closeAction;
    int closedCalls = 0;
    std::optional<QString> closedWith;
};

TEST(OpenContainerTest, OpensOutOfTheContainerSettlesAndClosesBackIntoItWithTheValue)
{
    ContainerFixture f;
    f.field->setText(QStringLiteral("kept"));
    f.openAction();
    OpenContainerRoute* route = f.route();
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(route->sourceRecedes());
    ASSERT_TRUE(route->closedRect());
    EXPECT_EQ(*route->closedRect(), kContainer);
    EXPECT_FALSE(route->closedSnapshot().isNull());
    // The source keeps the place empty while the route shows the content.
    EXPECT_EQ(f.container->placeholderSize(), kContainer.size().toSize());
    // The content is out of sight in its own place during the transition, and the placeholder
    // keeps the page around it from closing the gap.
    EXPECT_FALSE(f.field->isVisible());

    // The entrance: the first drawn frames start at the container and grow; the open page is
    // drawn from one picture for the whole motion.
    f.w.frame();
    f.w.frame();
    ContainerTransition* view = route->containerTransition();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->frame());
    EXPECT_LT(view->frame()->rect.width(), 390);
    // The lower bound has a small allowance because the first frames may still stand at the
    // container's width.
    EXPECT_GE(view->frame()->rect.width(), kContainer.width() - 1e-6);
    const int frames = f.w.settle();
    // Frames are counted at 16 ms each, with three to spare for the held first frame and for
    // rounding up to whole frames.
    EXPECT_LE(frames * 16'000, route->transitionDuration().count() + 3 * 16'000);
    EXPECT_EQ(route->controller()->value(), 1.0);
    // At rest there is no frame to draw: the page fills the window as an ordinary widget and its
    // picture is put away.
    EXPECT_FALSE(view->frame());
    EXPECT_EQ(view->openSnapshotCount(), 1);
    EXPECT_FALSE(view->showsOpenSnapshot());

    // Closing: onClosed has the value at the pop, while the way back is still playing.
    f.closeAction(QStringLiteral("done"));
    // Checked before a frame runs, so the callback belongs to the pop and not to the end of the
    // motion.
    EXPECT_EQ(f.closedCalls, 1);
    EXPECT_EQ(f.closedWith, QStringLiteral("done"));
    f.w.frame();
    f.w.frame();
    ASSERT_TRUE(view->frame());
    EXPECT_LT(view->frame()->rect.width(), 390);
    f.w.settle();
    f.w.flush();
    EXPECT_FALSE(f.container->placeholderSize());
    EXPECT_TRUE(f.field->isVisible());
    // The text survives because the same field comes back; a content built anew would be an empty
    // QLineEdit.
    EXPECT_EQ(f.field->text(), QStringLiteral("kept"));
    EXPECT_EQ(f.w.navigator->routes().size(), 1u);
}

TEST(OpenContainerTest, APopMidEntranceKeepsTheFrameAndItsVelocity)
{
    ContainerFixture f;
    f.openAction();
    OpenContainerRoute* route = f.route();
    ContainerTransition* view = route->containerTransition();
    // Stops at the first frame at or past 0.4, or after 40 frames. The two assertions below make
    // sure the motion is still under way, which is also what gives view->frame() a value to read.
    for (int i = 0; i < 40 && route->controller()->value() < 0.4; ++i)
        f.w.frame();
    const double v = route->controller()->value();
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
    const ZoomFrame before = *view->frame();
    const double velocity = route->controller()->velocity();
    EXPECT_GT(velocity, 0.0);
    f.w.navigator->pop();
    // The first reverse frame is the last opening frame; the run keeps its velocity.
    ASSERT_TRUE(view->frame());
    // No frame has run between the pop and this line, so the switch to the reversing path alone
    // must leave the picture unchanged.
    expectFrameNear(*view->frame(), before, 1e-6);
    EXPECT_NEAR(route->controller()->velocity(), velocity, std::abs(velocity) * 0.05 + 1e-6);
    f.w.settle();
    f.w.flush();
    EXPECT_TRUE(f.field->isVisible());
}

TEST(OpenContainerTest, DragBackSpringsBackOrFliesIntoTheContainer)
{
    struct Case {
        const char* name;
        double velocity;
        bool pops;
    };
    // The same drag of 100 is let go in both cases. A velocity of 600 counts as 60 more and makes
    // 160, enough to pop; at rest 100 falls short.
    for (const Case c : {Case{"100 at 600 pops", 600, true}, Case{"100 at rest returns", 0, false}}) {
        SCOPED_TRACE(c.name);
        ContainerFixture f;
        f.openAction();
        OpenContainerRoute* route = f.route();
        f.w.settle();
        // Guarded: a drag that pops the route goes with it.
        QPointer<DragBack> drag = route->dragBack();
        ASSERT_TRUE(drag->canDragBack());
        drag->start(QPointF(40, 350), kBox);
        EXPECT_LT(route->controller()->value(), 1.0); // frames are drawn while dragged
        drag->update(100);
        // update() sets where the page should go and the page follows over the frames; twenty of
        // them bring it within 1 of the target.
        for (int i = 0; i < 20; ++i)
            f.w.frame();
        EXPECT_NEAR(route->followedOffset().x(), 100, 1.0);
        ASSERT_TRUE(route->containerTransition()->frame());
        EXPECT_LT(route->containerTransition()->frame()->rect.width(), 390);
        drag->end(c.velocity);
        if (c.pops)
            EXPECT_NE(route->dismissal(), nullptr);
        const int frames = f.w.settle();
        EXPECT_LT(frames, 120);
        f.w.flush();
        // After a pop the drag has usually gone with its route, so a null pointer counts as no
        // longer dragging.
        EXPECT_TRUE(!drag || !drag->dragging());
        if (c.pops) {
            EXPECT_EQ(f.w.navigator->routes().size(), 1u);
            EXPECT_EQ(f.closedCalls, 1);
            // A pop by dragging has no value to give: onClosed ran once, but closedWith was not
            // set.
            EXPECT_FALSE(f.closedWith);
            EXPECT_TRUE(f.field->isVisible());
        } else {
            EXPECT_TRUE(route->isActive());
            EXPECT_EQ(route->controller()->value(), 1.0);
            // Compared exactly, as a remainder of the offset would leave the open page slightly
            // out of place.
            EXPECT_EQ(route->followedOffset(), QPointF());
        }
    }
}

TEST(OpenContainerTest, ThePushTransitionOpensAPlainCardPage)
{
    ContainerFixture f(OpenContainerTransition::push);
    f.openAction();
    f.w.settle();
    // This transition goes through an ordinary card route, so the container has no route of its
    // own to report and keeps its content in place without a placeholder.
    EXPECT_EQ(f.route(), nullptr);
    EXPECT_NE(qobject_cast<CardPageRoute*>(f.w.navigator->currentRoute()), nullptr);
    EXPECT_FALSE(f.container->placeholderSize());
    // The close action and onClosed work as with the container transform, so callers need not know
    // which transition was chosen.
    f.closeAction(QStringLiteral("x"));
    f.w.settle();
    f.w.flush();
    EXPECT_EQ(f.closedWith, QStringLiteral("x"));
}

} // namespace
} // namespace vantor_ui
