/*
 * Drives alert dialogs through a real navigator in a test window and checks their motion, their
 * results and their layout. A helper starts a coroutine that awaits the dialog and records its
 * outcome in a shared struct, which the tests read after letting the animation settle and
 * flushing. The remaining tests call the layout functions with plain numbers, or measure a shown
 * dialog, and compare the placements with worked values.
 */
#include "routes_fixture.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/snapshot_transition.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// Separates a dialog that is still open (done is false) from one closed without an answer (done is
// true, value empty).
struct DialogResult {
    bool done = false;
    std::optional<int> value;
};

// Needs a route on the navigator already, because the current route's page serves as the dialog's
// context. The dialog is the current route as soon as this returns.
std::shared_ptr<DialogResult> openDialog(RoutesWindow& w, QWidget* content, bool dismissible)
{
    auto r = std::make_shared<DialogResult>();
    // Captures nothing and takes everything as parameters: those are copied into the coroutine's
    // frame, while captures would die with the lambda when this function returns. The shared
    // pointer keeps the result alive for both sides.
    auto task = [](std::shared_ptr<DialogResult> r, QWidget* content, QWidget* ctx, bool d) -> QCoro::Task<void> {
        // Stored before done is set, so whoever sees done can rely on the value.
        r->value = co_await showFloatingDialog<int>(content, ctx, d);
        r->done = true;
    };
    // The returned task is dropped; the tests count on the coroutine still resuming once the
    // dialog closes.
    task(r, content, w.navigator->currentRoute()->page(), dismissible);
    return r;
}

TEST(AlertMotionTest, TheSpringCurveEndsExactlyAtOne)
{
    EXPECT_EQ(alertSpring()->transform(1.0), 1.0);
    EXPECT_EQ(alertSpring()->transform(0.0), 0.0);
    EXPECT_GT(alertSpring()->transform(0.5), 0.9); // a fast spring: most of the way by half time
    // The flipped curve is the spring turned about its centre: its value at t is one minus the
    // spring's value at 1 - t, so 0.25 is checked against 0.75.
    EXPECT_NEAR(alertSpringFlipped()->transform(0.25), 1.0 - alertSpring()->transform(0.75), 1e-12);
}

TEST(AlertRouteTest, BarrierTapGivesNoneAndAnActionGivesItsValue)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto* dialog = new AlertDialog({.title = QStringLiteral("Delete profile?"),
                                    .content = AlertDialog::message(QStringLiteral("It cannot be undone.")),
                                    .actions = {AlertDialog::popAction(QStringLiteral("Cancel"), 0),
                                                AlertDialog::popAction(QStringLiteral("Delete"), 1)},
                                    .destructive = true});
    auto result = openDialog(w, dialog, true);
    auto* route = qobject_cast<AlertRoute*>(w.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->barrierLabel(), QStringLiteral("Close"));
    // The entrance: from 1.2 to 1 along the spring over 404 ms, the veil fading in with it.
    w.frame();
    // Two frames leave the entrance part way, so the scale must lie strictly between its two ends.
    w.frame();
    EXPECT_GT(route->contentScale(), 1.0);
    EXPECT_LT(route->contentScale(), 1.2);
    w.settle();
    // Compared exactly: a scale that merely came close to 1 would fail here.
    EXPECT_EQ(route->contentScale(), 1.0);
    EXPECT_EQ(route->veilColor(), ColorSchemeExtension::alertScrim(Theme::of(&w.root)->colorScheme()));
    // A tap on the card does not reach the barrier; a tap beside it does.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->cardRect().center().toPoint());
    w.flush();
    EXPECT_TRUE(route->isActive());
    QWidget* barrier = route->host()->barrier();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    // The exit has to run out and pending work be delivered before the awaiting coroutine is sure
    // to have stored its result.
    w.settle();
    w.flush();
    ASSERT_TRUE(result->done);
    EXPECT_FALSE(result->value.has_value());

    // The destructive action pops with its value.
    auto* second = new AlertDialog({.title = QStringLiteral("Delete?"),
                                    .actions = {AlertDialog::popAction(QStringLiteral("Cancel"), 0),
                                                AlertDialog::popAction(QStringLiteral("Delete"), 1)},
                                    .destructive = true});
    auto result2 = openDialog(w, second, true);
    w.settle();
    // Same order as the list given above, so index 1 is the action that carries the value 1.
    QWidget* deleteButton = second->args().actions[1];
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    w.settle();
    w.flush();
    ASSERT_TRUE(result2->done);
    // An empty optional never equals 1, so this also proves that a value arrived.
    EXPECT_EQ(result2->value, 1);
}

TEST(AlertRouteTest, ANonDismissibleBarrierIgnoresTapsAndHasNoLabel)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto* dialog = new AlertDialog({.title = QStringLiteral("Working"), .actions = {AlertDialog::popAction("OK", 3)}});
    auto result = openDialog(w, dialog, false);
    w.settle();
    auto* route = qobject_cast<AlertRoute*>(w.navigator->currentRoute());
    EXPECT_TRUE(route->barrierLabel().isEmpty());
    QTest::mouseClick(route->host()->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    // Sent after the tap without settling between them, so the checks below cover both ways of
    // dismissing at once.
    QTest::keyClick(route->host(), Qt::Key_Escape); // Escape is a dismissal too
    w.settle();
    w.flush();
    EXPECT_FALSE(result->done);
    EXPECT_TRUE(route->isActive());
}

TEST(AlertRouteTest, DismissedMidEntranceTheContentKeepsItsScaleWhileItFades)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto result = openDialog(w, new AlertDialog({.title = QStringLiteral("Hi")}), true);
    auto* route = qobject_cast<AlertRoute*>(w.navigator->currentRoute());
    w.frame();
    w.frame();
    const double held = route->contentScale();
    // Without this the test could pass for nothing: a scale that had already reached 1 would stay
    // put after the pop anyway.
    ASSERT_GT(held, 1.0);
    w.navigator->pop();
    w.frame();
    // One frame after the pop the scale is still the held one, while the opacity has already
    // dropped below 1: leaving fades but does not run the entrance backwards.
    EXPECT_DOUBLE_EQ(route->contentScale(), held);
    EXPECT_LT(route->contentOpacity(), 1.0);
    w.settle();
    w.flush();
    EXPECT_TRUE(result->done);
}

// The start-up asks its questions before the window shows. Rendering a page whose window is not
// shown activated its layouts from inside the transition's own placing, which recursed without
// end: the entrance grabs the dialog only once it is placed on screen.
TEST(AlertRouteTest, ADialogPushedBeforeItsWindowShowsIsGrabbedOnceShown)
{
    RoutesWindow w;
    // Hidden before any route is added, so both the home page and the dialog are pushed into a
    // window that is not on screen.
    w.root.hide();
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto result = openDialog(w, new AlertDialog({.title = QStringLiteral("Tip"),
                                                 .content = AlertDialog::message(QStringLiteral("The cache is corrupted. Clear it?")),
                                                 .actions = {AlertDialog::popAction(QStringLiteral("Cancel"), 0),
                                                             AlertDialog::popAction(QStringLiteral("Confirm"), 1)}}),
                             false);
    w.frame();
    w.frame();
    auto* transition = w.navigator->findChild<SnapshotTransition*>();
    ASSERT_NE(transition, nullptr);
    EXPECT_TRUE(transition->moving());
    // The transition is already running, yet it has taken no picture while the window is hidden.
    EXPECT_EQ(transition->snapshotCount(), 0);
    w.root.show();
    w.frame();
    EXPECT_EQ(transition->snapshotCount(), 1);
    w.settle();
    EXPECT_FALSE(transition->moving());
    // Still one: the picture taken on the first shown frame served the whole entrance and was not
    // taken again.
    EXPECT_EQ(transition->snapshotCount(), 1);
    EXPECT_FALSE(result->done);
}

// Two actions share a row only if each fits in half the width less the gap; otherwise they are
// stacked at full width with the first action at the bottom.
TEST(AlertActionsLayoutTest, SideBySideOrStacked)
{
    struct Case {
        const char* name;
        std::vector<double> widths;
        double available;
        bool sideBySide;
        // One rectangle per action in the order the actions were given, not from top to bottom.
        std::vector<QRectF> rects;
        double height;
    };
    // The gap is 8, so each half is 146 wide: a width of 146 still fits side by side and 146.5
    // stacks. Stacked heights count the gaps too: 2 * 48 + 8 = 104 and 3 * 48 + 2 * 8 = 160.
    const double half = (300.0 - 8) / 2;
    const Case cases[] = {
        {"none", {}, 300, false, {}, 0},
        {"one", {80}, 300, false, {QRectF(0, 0, 300, 48)}, 48},
        {"two short", {80, 100}, 300, true, {QRectF(0, 0, half, 48), QRectF(300 - half, 0, half, 48)}, 48},
        {"two, one exactly half", {half, 40}, 300, true, {QRectF(0, 0, half, 48), QRectF(300 - half, 0, half, 48)}, 48},
        {"two, one too wide", {half + 0.5, 40}, 300, false, {QRectF(0, 56, 300, 48), QRectF(0, 0, 300, 48)}, 104},
        {"three: 2nd, 3rd, then 1st", {50, 50, 50}, 300, false,
         {QRectF(0, 112, 300, 48), QRectF(0, 0, 300, 48), QRectF(0, 56, 300, 48)}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlertActionsPlacement p = alertActionsLayout(c.widths, std::vector<double>(c.widths.size(), 48.0), c.available);
        EXPECT_EQ(p.sideBySide, c.sideBySide);
        EXPECT_DOUBLE_EQ(p.height, c.height);
        // Stops the test on a size mismatch, since the loop below indexes both lists.
        ASSERT_EQ(p.rects.size(), c.rects.size());
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(p.rects[i], c.rects[i]) << i;
    }
    // Right to left: side by side swap sides.
    const AlertActionsPlacement rtl = alertActionsLayout({80, 80}, {48, 48}, 300, true);
    // The first action now starts at 300 - 146 = 154 and the second at 0.
    EXPECT_EQ(rtl.rects[0].left(), 300 - half);
    EXPECT_EQ(rtl.rects[1].left(), 0);
    // Unequal heights side by side are centred in the row.
    const AlertActionsPlacement tall = alertActionsLayout({80, 80}, {48, 60}, 300);
    EXPECT_EQ(tall.height, 60);
    // The row is as tall as the taller action, so the 48 high one starts at (60 - 48) / 2 = 6.
    EXPECT_EQ(tall.rects[0].top(), 6);
}

TEST(CenteredTitleLayoutTest, TheTitleSitsBetweenTwoSlotsAsWideAsTheTrailingView)
{
    // The trailing view is 40 wide, so 40 is kept free on both sides and the title gets 300 - 2 *
    // 40 = 220, even though it only needs 120. The height is the larger of 20 and 30, which puts
    // the title at (30 - 20) / 2 = 5.
    const CenteredTitlePlacement p = centeredTitleLayout(300.0, 120.0, 20.0, QSizeF(40, 30));
    EXPECT_EQ(p.size, QSizeF(300, 30));
    EXPECT_EQ(p.title, QRectF(40, 5, 220, 20));
    EXPECT_EQ(p.trailing, QRectF(260, 0, 40, 30));
    const CenteredTitlePlacement rtl = centeredTitleLayout(300.0, 120.0, 20.0, QSizeF(40, 30), true);
    EXPECT_EQ(rtl.trailing.left(), 0);
    const CenteredTitlePlacement unbounded = centeredTitleLayout(std::nullopt, 120.0, 20.0, QSizeF(40, 30));
    // With no width to fill, the title keeps its own 120 and the two slots add 80.
    EXPECT_EQ(unbounded.size.width(), 200);
}

TEST(AlertDialogTest, TheCardIsCentredAndItsWidthFollowsTheRules)
{
    RoutesWindow w(true, Brightness::dark);
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    auto* dialog = new AlertDialog({.title = QStringLiteral("Title"),
                                    .content = AlertDialog::message(QStringLiteral("A message.")),
                                    .actions = {AlertDialog::popAction("Cancel", 0), AlertDialog::popAction("OK", 1)}});
    openDialog(w, dialog, true);
    w.settle();
    // 348 by default, within 280 and the window less 80.
    EXPECT_DOUBLE_EQ(dialog->cardRect().width(), 390.0 - 80.0);
    EXPECT_NEAR(dialog->cardRect().center().x(), 195.0, 1.0);
    EXPECT_TRUE(dialog->actionsPlacement().sideBySide);
    // The content reads the dialog's surface level: block in a dark scheme.
    EXPECT_EQ(SurfaceScope::of(dialog), SurfaceLevel::block);
}

} // namespace
} // namespace vantor_ui
