/*
 * Opens sheets in a test window and checks them as whole routes: which presentation a layout
 * picks, how gestures and back steps close them, where their cards lie and what the caller's
 * future receives. The usual path is that homePage() pushes a first route, a show function pushes
 * the sheet with that page as context, watch() records the future, and settle() brings the
 * animations to rest before geometry is read. Sheets with their own pages add a second navigator
 * inside the first, so several tests compare the route counts of both.
 */
#include "vantor_ui/routes/routes_fixture.h"

#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/route_motion_hold.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/sheets/side_sheet.h"
#include "vantor_ui/sheets/snap_sheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "support/case_names.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// An empty value looks the same before completion and after a close without a result, so the count
// tells the two apart and also exposes a second delivery.
struct Delivery {
    int count = 0;
    std::optional<std::any> value;
};

// The callback holds its own share of the record, so it can run late, even after the test has let
// go of the returned pointer.
std::shared_ptr<Delivery> watch(RouteFuture future)
{
    auto d = std::make_shared<Delivery>();
    future.whenDone([d](const std::optional<std::any>& v) {
        ++d->count;
        d->value = v;
    });
    return d;
}

QWidget* homePage(RoutesWindow& w)
{
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    return w.navigator->currentRoute()->page();
}

// A mouse event with its own time stamp at a screen point, so the release velocity is what the
// test says however the target moves meanwhile.
void sendMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons, quint64 ms)
{
    QMouseEvent e(type, target->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    e.setTimestamp(ms);
    QCoreApplication::sendEvent(target, &e);
}

// Presses on the surface, moves by dy in steps of step pixels, one step every stepMs, and lifts
// after restMs without moving.
quint64 dragSurface(QWidget* surface, double dy, int step, int stepMs, int restMs, quint64 t)
{
    // The start point is taken once in screen coordinates, 40 px below the surface's top edge, and
    // moved on its own from there, so a surface that follows the finger does not feed back into
    // the path.
    QPointF p = surface->mapToGlobal(QPointF(surface->width() / 2.0, 40.0));
    sendMouse(surface, QEvent::MouseButtonPress, p, Qt::LeftButton, t);
    // Whole steps only: a remainder of dy smaller than one step is dropped. A dy of -300 with a
    // step of 10 gives 30 moves upwards.
    const int steps = int(std::abs(dy) / step);
    for (int i = 0; i < steps; ++i) {
        t += stepMs;
        p.ry() += dy > 0 ? step : -step;
        sendMouse(surface, QEvent::MouseMove, p, Qt::LeftButton, t);
    }
    t += restMs;
    sendMouse(surface, QEvent::MouseButtonRelease, p, Qt::NoButton, t);
    return t;
}

// Null when another kind of route is on top, which tells a test that the sheet was replaced or is
// gone.
SnapSheetRoute* currentSnapSheet(RoutesWindow& w)
{
    return qobject_cast<SnapSheetRoute*>(w.navigator->currentRoute());
}

TEST(SnapSheetRouteTest, OpenDragToTheNextSnapAndFlingClosedDeliversTheResultOnce)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    auto result = watch(showSnapSheetRoute(page, [](QWidget* c, std::shared_ptr<PageScrollController>) {
        return new QWidget(c);
    }));
    SnapSheetRoute* route = currentSnapSheet(w);
    ASSERT_NE(route, nullptr);
    w.settle();
    ASSERT_EQ(route->presentationValue(), 1.0);
    SheetModel* model = route->view()->model();
    EXPECT_EQ(model->height(), 450); // 0.5625 of 800
    // QRect::bottom() is top + height - 1, hence the + 1 to get the edge itself, 8 px above the
    // window's.
    EXPECT_EQ(route->view()->surface()->geometry().bottom() + 1, 800 - 8); // floating at its lowest stop

    // Drag up 300 and rest before lifting: the sheet settles at the top stop.
    quint64 t = dragSurface(route->view()->surface(), -300, 10, 10, 200, 1000);
    w.settle();
    EXPECT_EQ(model->activity(), SheetActivity(SheetRest{1}));
    EXPECT_EQ(model->height(), 720);
    EXPECT_EQ(route->view()->surface()->geometry(), QRect(0, 80, 400, 720)); // edge to edge
    EXPECT_EQ(result->count, 0);

    // A fast downward fling past the lowest stop closes it; the exit starts at the fling's speed.
    dragSurface(route->view()->surface(), 400, 20, 8, 0, t + 1000);
    // The drag made 20 moves of 20 px, one every 8 ms, which is 2500 px per second, and lifted
    // without a pause. The route is inactive and the future has completed as soon as the release
    // is handled, before the exit has run.
    EXPECT_FALSE(route->isActive());
    EXPECT_LT(route->controller()->velocity(), 0.0);
    EXPECT_EQ(result->count, 1);
    EXPECT_FALSE(result->value.has_value());
    w.settle();
    w.flush();
    w.frame();
    // The exit has finished and further frames have run, so a second completion would show up
    // here.
    EXPECT_EQ(result->count, 1);
    EXPECT_EQ(w.navigator->routes().size(), 1u);
}

TEST(SnapSheetRouteTest, BarrierDismissalGoesThroughTheRegisteredHandler)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    int dismissals = 0;
    auto* route = new SnapSheetRoute(QStringLiteral("Close"),
                                     [](QWidget* c, std::shared_ptr<PageScrollController>) { return new QWidget(c); },
                                     Color::fromArgb32(0x80000000));
    auto result = watch(Navigator::of(page)->pushRoute(route));
    w.settle();
    // The address serves as the key of the registration: clearIf() below is given the same one to
    // take this handler out again.
    route->dismissHandler()->set(&dismissals, [&] { ++dismissals; });
    QTest::mouseClick(route->host()->barrier(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(route->isActive());
    // Without a handler the tap pops; a sheet over it reports 60 % of the barrier alpha.
    route->dismissHandler()->clearIf(&dismissals);
    route->view()->model()->settleTo(1, 0);
    w.settle();
    auto* over = new SnapSheetRoute(QStringLiteral("Close"),
                                    [](QWidget* c, std::shared_ptr<PageScrollController>) { return new QWidget(c); },
                                    Color::fromArgb32(0x80000000));
    Navigator::of(page)->pushRoute(over);
    w.settle();
    // 0x80 is 128 of 255, so the upper barrier ends up at 0.6 x 0.502 = 0.301.
    EXPECT_NEAR(over->barrierColor()->a, 0.6 * (128 / 255.0), 1e-9);
    // The sheet below learns how far the one above is expanded; it recedes only under an open one.
    over->view()->model()->settleTo(1, 0);
    w.settle();
    EXPECT_EQ(route->coverReach()->value(), 1.0);
    EXPECT_LT(route->view()->placement().scale, 0.93);
    Navigator::of(page)->pop();
    w.settle();
    QTest::mouseClick(route->host()->barrier(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(result->count, 1);
    EXPECT_FALSE(result->value.has_value());
}

TEST(SheetEntryTest, ShowSheetPicksThePresentationByLayout)
{
    {
        RoutesWindow w(true, Brightness::light, QSize(400, 800));
        QWidget* page = homePage(w);
        std::optional<SheetScopeData> seen;
        auto result = watch(showSheetRoute(
            [&](QWidget* c) {
                seen = SheetProvider::of(c, false);
                return new QWidget(c);
            },
            page));
        auto* route = currentSnapSheet(w);
        ASSERT_NE(route, nullptr);
        EXPECT_TRUE(route->options().fitsContent);
        EXPECT_EQ(route->options().detents, (std::vector<double>{0.5625, 0.9}));
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->type, SheetType::bottomSheet);
        w.settle();
        // Popped from the widget inside the sheet, as a button there would do. The 7 travels as
        // std::any, so the cast below must name the exact type int.
        popSheet(route->view()->contentHolder()->child(), 7);
        ASSERT_EQ(result->count, 1);
        EXPECT_EQ(std::any_cast<int>(*result->value), 7);
    }
    {
        RoutesWindow w(false, Brightness::light, QSize(1000, 700));
        QWidget* page = homePage(w);
        std::optional<SheetScopeData> seen;
        showSheetRoute(
            [&](QWidget* c) {
                seen = SheetProvider::of(c, false);
                return new QWidget(c);
            },
            page);
        auto* side = qobject_cast<ModalSideSheetRoute*>(w.navigator->currentRoute());
        ASSERT_NE(side, nullptr);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->type, SheetType::sideSheet);
        w.settle();
        // The panel is 400 wide and stands against the right edge, from 600 to 1000. The barrier
        // is clipped by the same 400 on the right, so it leaves out the strip that the panel
        // fills.
        EXPECT_EQ(side->panel()->geometry(), QRect(600, 0, 400, 700));
        EXPECT_EQ(side->barrierClip(), QMarginsF(0, 0, 400, 0));
        // Forced full: a page of sheet type page, even on a desktop layout.
        std::optional<SheetScopeData> full;
        showExtendRoute(
            page, [&](QWidget* c) { return new QWidget(c); }, ExtendProps{true});
        Route* top = w.navigator->currentRoute();
        EXPECT_FALSE(qobject_cast<ModalSideSheetRoute*>(top));
        auto* extendPage = top->host()->findChild<LayerWidget*>(QStringLiteral("ExtendPage"));
        ASSERT_NE(extendPage, nullptr);
        full = SheetProvider::of(extendPage->child(), false);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->type, SheetType::page);
    }
}

TEST(SheetEntryTest, SheetsOpenedFromASheetPageStackOnTheOuterNavigator)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    QPointer<QWidget> inner;
    showSheetRoute(
        [&](QWidget* c) {
            return new NestedPagedSheet({.builder = [&](QWidget* pc) {
                                             inner = new QWidget(pc);
                                             return inner.data();
                                         }},
                                        c);
        },
        page);
    w.settle();
    ASSERT_TRUE(inner);
    EXPECT_TRUE(isSheetPage(inner));
    // Two navigators surround this page: the nearest one holds the sheet's own pages, and this
    // lookup goes past it to the one the sheet was pushed on.
    EXPECT_EQ(sheetNavigatorOf(inner), w.navigator);
    const auto before = w.navigator->routes().size();
    showSheetRoute([](QWidget* c) { return new QWidget(c); }, inner);
    EXPECT_EQ(w.navigator->routes().size(), before + 1);
    // A page opened in the sheet goes into the sheet's own pages instead.
    Navigator* pages = Navigator::maybeOf(inner);
    // The navigator nearest to the page takes this one: its count goes from 1 to 2, while the
    // outer stack keeps the count it had.
    showInSheetRoute(inner, [](QWidget* c) { return new QWidget(c); });
    EXPECT_EQ(pages->routes().size(), 2u);
    EXPECT_EQ(w.navigator->routes().size(), before + 1);
}

// A sheet's pages navigator shows one page at its own size: a menu pushed there took the page's
// place and left the sheet blank, the menu nowhere to be seen.
TEST(SheetEntryTest, AMenuOpenedFromASheetPageStandsOverTheSheetWithThePageStillShown)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    QPointer<QWidget> inner;
    showSheetRoute(
        [&](QWidget* c) {
            return new NestedPagedSheet({.builder = [&](QWidget* pc) {
                                             inner = new QWidget(pc);
                                             return inner.data();
                                         }},
                                        c);
        },
        page);
    w.settle();
    ASSERT_TRUE(inner);
    Navigator* pages = Navigator::maybeOf(inner);
    const auto before = w.navigator->routes().size();
    (void)showPopupMenuAt(inner, QPointF(20, 20), {PopupMenuItem::make({.label = QStringLiteral("Close connection")})});
    w.settle();
    EXPECT_EQ(pages->routes().size(), 1u);
    ASSERT_EQ(w.navigator->routes().size(), before + 1);
    EXPECT_TRUE(inner->isVisible());
    EXPECT_EQ(popupNavigatorOf(inner), w.navigator);
}

TEST(SheetEntryTest, ALayoutSwitchCarriesTheSameContentAndOnlyTheLastPresentationAnswers)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    QPointer<QLineEdit> field;
    int builds = 0;
    auto result = watch(showSnapSheetRoute(page, [&](QWidget* c, std::shared_ptr<PageScrollController>) {
        ++builds;
        field = new QLineEdit(c);
        return field.data();
    }));
    w.settle();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("unsaved input"));
    // The window widens past the mobile layout while the sheet is on top.
    ViewScope::install(&w.root, ViewScopeData{QSizeF(1000, 800), false, QSizeF()});
    w.frame();
    w.settle();
    w.flush();
    auto* side = qobject_cast<ModalSideSheetRoute*>(w.navigator->currentRoute());
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(field);
    // One build means the field was moved into the side sheet rather than made again, which is why
    // the typed text survives.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(field->text(), QStringLiteral("unsaved input"));
    EXPECT_TRUE(side->host()->isAncestorOf(field));
    EXPECT_EQ(SheetProvider::of(field, false)->type, SheetType::sideSheet);
    EXPECT_EQ(result->count, 0);
    popSheet(field, 5);
    ASSERT_EQ(result->count, 1);
    EXPECT_EQ(std::any_cast<int>(*result->value), 5);
}

TEST(SheetEntryTest, ADroppedSheetIsReopenedOnlyABoundedNumberOfTimes)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    auto result = watch(showSnapSheetRoute(page, [](QWidget* c, std::shared_ptr<PageScrollController>) {
        return new QLineEdit(c);
    }));
    int opened = 0;
    // Each round drops the sheet that is showing and lets a replacement appear. The bound of 10
    // stops an endless reopening, which then fails the count below; it leaves room for a reopen
    // limit of up to 9.
    for (int i = 0; i < 10 && !result->count; ++i) {
        SnapSheetRoute* route = currentSnapSheet(w);
        if (!route)
            break;
        ++opened;
        w.navigator->removeRoute(route); // lost without a pop, before it ever showed
        w.flush();
        w.frame();
    }
    EXPECT_EQ(opened, 1 + kSnapSheetReopenLimit);
    EXPECT_EQ(result->count, 1);
    EXPECT_FALSE(result->value.has_value());
    EXPECT_EQ(currentSnapSheet(w), nullptr);
}

TEST(PagedSheetTest, BackStepsThroughPagesThenClosesTheSheet)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    QPointer<NestedPagedSheet> sheet;
    auto result = watch(showSheetRoute(
        [&](QWidget* c) {
            sheet = new NestedPagedSheet({.builder = [](QWidget* pc) { return new QWidget(pc); }}, c);
            return sheet.data();
        },
        page));
    w.settle();
    ASSERT_TRUE(sheet);
    showInSheetRoute(sheet->pages()->currentRoute()->page(), [](QWidget* c) { return new QWidget(c); });
    showInSheetRoute(sheet->pages()->currentRoute()->page(), [](QWidget* c) { return new QWidget(c); });
    w.settle();
    ASSERT_EQ(sheet->pages()->routes().size(), 3u);
    // The back action on the sheet's route steps back one page at a time.
    EXPECT_FALSE(w.navigator->maybePop());
    w.settle();
    // The outer call returned false although a page went away, because the outer stack itself did
    // not change: the sheet passed the step on to its own pages.
    EXPECT_EQ(sheet->pages()->routes().size(), 2u);
    EXPECT_EQ(result->count, 0);
    // Two calls without a frame between them: the first takes the last pushed page, the second
    // finds only the first page left and closes the sheet.
    w.navigator->maybePop();
    w.navigator->maybePop();
    EXPECT_EQ(result->count, 1);
    EXPECT_FALSE(result->value.has_value());
}

TEST(PagedSheetTest, AFormSheetBarrierTapGoesToOnDismissWithWhetherPagesArePushed)
{
    RoutesWindow w(false, Brightness::light, QSize(1200, 900));
    QWidget* page = homePage(w);
    std::vector<bool> told;
    QPointer<NestedPagedSheet> sheet;
    auto result = watch(showFormSheetRoute(
        [&](QWidget* c) {
            sheet = new NestedPagedSheet({.builder = [](QWidget* pc) { return new QWidget(pc); },
                                          .onDismiss = [&](bool pushed) { told.push_back(pushed); }},
                                         c);
            return sheet.data();
        },
        page));
    auto* form = qobject_cast<FormSheetRoute*>(w.navigator->currentRoute());
    ASSERT_NE(form, nullptr);
    w.settle();
    EXPECT_EQ(SheetProvider::of(sheet, false)->type, SheetType::formSheet);
    form->onBarrierDismiss();
    showInSheetRoute(sheet->pages()->currentRoute()->page(), [](QWidget* c) { return new QWidget(c); });
    w.settle();
    form->onBarrierDismiss();
    // False came from the dismissal on the first page alone, true from the one after the push.
    // With a handler set the sheet leaves closing to it, so the route is still active and the
    // future still open.
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
    EXPECT_TRUE(form->isActive());
    EXPECT_EQ(result->count, 0);
}

// The figures fit 40 % of the window held between 360 and 560: 700 would give 280 and is raised to
// 360, 1400 gives 560, and 2000 would give 800 and is cut to 560.
TEST(SideSheetTest, WidthFollowsTheWindowWithinItsClamp)
{
    const std::pair<double, double> widths[] = {{700, 360}, {1000, 400}, {1400, 560}, {2000, 560}};
    for (auto [window, panel] : widths)
        EXPECT_EQ(sideSheetWidthFor(window), panel) << window;
    // A window narrower than the panel gives a panel exactly as wide as the window.
    EXPECT_EQ(sideSheetRect(QSizeF(300, 600), sideSheetWidthFor(300), 1.0), QRectF(0, 0, 300, 600));
    EXPECT_EQ(sideSheetRect(QSizeF(1000, 600), 400, 0.0), QRectF(1000, 0, 400, 600));
}

struct CardPlacementCase {
    const char* name;
    QSizeF window;
    FormSheetLayout layout;
    double keyboard, content;
    QRectF card;
};

class FormSheetCardPlacement : public ::testing::TestWithParam<CardPlacementCase> { };

TEST_P(FormSheetCardPlacement, PlacesTheCard)
{
    const auto& c = GetParam();
    EXPECT_EQ(formSheetCardRect(c.window, QMarginsF(), c.layout, c.keyboard, c.content), c.card);
}

// In the wide windows the card is 440 across and starts at (1200 - 440) / 2 = 380; the narrow
// window keeps 40 free on each side, 400 - 80 = 320. Tall content is cut to 720, with 90 above and
// below. Over a keyboard of 300 the free height is 600, and a 200 high card from 392 to 592 stays
// 8 clear of it.
INSTANTIATE_TEST_SUITE_P(Windows, FormSheetCardPlacement,
                         ::testing::Values(CardPlacementCase{"large window, tall content", {1200, 900}, FormSheetLayout::centered, 0,
                                                             2000, {380, 90, 440, 720}},
                                           CardPlacementCase{"narrow window", {400, 900}, FormSheetLayout::centered, 0, 300,
                                                             {40, 300, 320, 300}},
                                           CardPlacementCase{"bottom aligned over a keyboard", {1200, 900},
                                                             FormSheetLayout::bottomAligned, 300, 200, {380, 392, 440, 200}}),
                         kolven::case_tables::CaseName());

// A row's title whose height the test sets, as a field that grows by a line.
class TallTitle final : public QWidget {
public:
    // Changing the member alone would go unnoticed: updateGeometry() tells the layouts above that
    // the size hint is out of date, so that they ask for it again.
    void setTall(int h)
    {
        m_height = h;
        updateGeometry();
    }
    QSize sizeHint() const override { return {120, m_height}; }

private:
    int m_height = 40;
};

TEST(FormSheetTest, TheCardFollowsItsContentsHeightWithinItsBound)
{
    RoutesWindow w(false, Brightness::light, QSize(1200, 900));
    QWidget* page = homePage(w);
    QPointer<TallTitle> title;
    (void)showFormSheetRoute(
        [&](QWidget*) {
            title = new TallTitle;
            auto* row = new DecorationListItem();
            row->row()->setTitle(title);
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->addWidget(generateSection({row}));
            return content;
        },
        page);
    auto* form = qobject_cast<FormSheetRoute*>(w.navigator->currentRoute());
    ASSERT_NE(form, nullptr);
    // Qt posts layout requests as events, and a changed hint can travel up through nested layouts
    // one request at a time, so the queue is worked through repeatedly after the animations have
    // ended.
    const auto settle = [&] {
        w.settle();
        for (int pass = 0; pass < 24; ++pass)
            QApplication::processEvents();
    };
    settle();
    ASSERT_TRUE(title);
    const int start = form->card()->height();
    // The title starts at 40, so 100 must add 60 to the card and 40 must bring it back; 2000 runs
    // into the bound of 720 in this 900 high window.
    const struct {
        int title;
        int card;
    } steps[] = {{100, start + 60}, {40, start}, {2000, 720}};
    for (const auto& step : steps) {
        title->setTall(step.title);
        settle();
        EXPECT_EQ(form->card()->height(), step.card) << step.title;
    }
}

TEST(FormSheetTest, LayoutNames)
{
    EXPECT_EQ(formSheetLayoutName(FormSheetLayout::bottomAligned), QStringLiteral("FormSheetLayout.bottomAligned"));
}

} // namespace
} // namespace vantor_ui

namespace vantor_ui {
namespace {

// The cover value belongs to the route beneath, not to the sheet: one animation object is handed
// out for it, runs to 1 while a sheet is up and back to 0 after the pop, and serves the next sheet
// as well.
TEST(SheetCoverTest, ASheetCoversTheRouteBeneathWhileItIsShown)
{
    RoutesWindow w(true, Brightness::light, QSize(400, 800));
    QWidget* page = homePage(w);
    QWidget loose;
    EXPECT_EQ(sheetCoverOf(&loose)->value(), 0.0); // no route: never covered
    Animation* cover = sheetCoverOf(page);
    EXPECT_EQ(cover->value(), 0.0);
    showSheetRoute([](QWidget* c) { return new QWidget(c); }, page);
    w.frame();
    w.frame();
    // Two frames into the entrance the sheet is still on its way, so the page beneath counts as
    // moving; after settle() it no longer does, although it remains covered.
    EXPECT_TRUE(isRouteMoving(page)); // held updates wait for the sheet
    w.settle();
    EXPECT_EQ(cover->value(), 1.0);
    EXPECT_FALSE(isRouteMoving(page));
    w.navigator->pop();
    w.settle();
    w.flush();
    EXPECT_EQ(cover->value(), 0.0);
    // The pointers are compared, since code that kept the first one must go on seeing later
    // changes.
    EXPECT_EQ(sheetCoverOf(page), cover) << "one cover per route";

    // The first sheet and its link are gone: changes of the stack reach only the second one.
    showSheetRoute([](QWidget* c) { return new QWidget(c); }, page);
    w.settle();
    EXPECT_EQ(cover->value(), 1.0);
    w.navigator->pop();
    w.settle();
    w.flush();
    EXPECT_EQ(cover->value(), 0.0);
}

} // namespace
} // namespace vantor_ui
