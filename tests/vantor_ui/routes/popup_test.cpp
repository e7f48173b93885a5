/*
 * Checks popups from plain arithmetic up to live windows: placement and edit menu geometry are
 * computed from rectangles alone, while menus are opened through an AnchoredPopupRoute and driven
 * by clicks, Back and frames. plainItems() supplies simple rows, and MenuHarness sets up the home
 * route, the popup route and the built menu for many of the interaction tests. There frame()
 * advances the clock by one step, settle() lets animations finish and flush() lets queued work
 * run, so the order of these calls decides whether a popup is still entering, inactive or already
 * deleted. Row indexes count within the deepest open menu level, not through the whole tree.
 */
#include "routes_fixture.h"

#include "vantor_ui/routes/edit_menu.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// A popup over its anchor starts 8 above the anchor's top, lines up with one of its side edges and
// is then held inside the margins. The first case gives x = 340 + 44 - 200 = 184 and y = 100 - 8 =
// 92. With the anchor at x 10 the same sum gives -146, so the left margin of 16 wins.
TEST(PopupPlacementTest, PlacesBesideOverOrBelowItsAnchorInsideTheMargins)
{
    struct Case {
        const char* name;
        QRectF anchor;
        PopupPlacement placement;
        std::optional<QRectF> avoid;
        QSizeF child;
        QPointF expected;
    };
    const QSizeF box(400, 800);
    const QMarginsF insets(0, 20, 0, 30); // margins: 16 left/right, 36 top, 46 bottom
    // A popup at a point tries below, then above, then the nearest fit. The bottom limit is 800 -
    // 46 = 754: a 300 high child at 700 would end at 1000, so it flips to 700 - 300 = 400, while a
    // 600 high one at 500 fits neither way and lands on 754 - 600 = 154. A rectangle to avoid is
    // tried first, 8 off its edges, as in 480 - 8 - 300 = 172.
    const Case cases[] = {
        {"over end on a trailing button", QRectF(340, 100, 44, 44), PopupPlacement::overAnchorEnd, {}, QSizeF(200, 300),
         QPointF(184, 92)},
        {"over end near the left edge is pushed to the margin", QRectF(10, 100, 44, 44), PopupPlacement::overAnchorEnd, {},
         QSizeF(200, 300), QPointF(16, 92)},
        {"over start", QRectF(60, 100, 120, 40), PopupPlacement::overAnchorStart, {}, QSizeF(200, 300), QPointF(60, 92)},
        {"over an anchor inside the margin rises to the bare safe edge", QRectF(60, 24, 120, 40),
         PopupPlacement::overAnchorStart, {}, QSizeF(200, 300), QPointF(60, 20)},
        {"below a point", QRectF(100, 200, 0, 0), PopupPlacement::belowPoint, {}, QSizeF(200, 300), QPointF(100, 200)},
        {"below a point near the bottom flips above it", QRectF(100, 700, 0, 0), PopupPlacement::belowPoint, {},
         QSizeF(200, 300), QPointF(100, 400)},
        {"fitting neither way, pushed up to the bottom margin", QRectF(100, 500, 0, 0), PopupPlacement::belowPoint, {},
         QSizeF(200, 600), QPointF(100, 154)},
        {"avoid: 8 above the row", QRectF(100, 500, 0, 0), PopupPlacement::belowPoint, QRectF(0, 480, 400, 50),
         QSizeF(200, 300), QPointF(100, 172)},
        {"avoid: 8 below the row when above does not fit", QRectF(100, 120, 0, 0), PopupPlacement::belowPoint,
         QRectF(0, 100, 400, 50), QSizeF(200, 300), QPointF(100, 158)},
        {"avoid fitting neither way falls back to the point", QRectF(100, 400, 0, 0), PopupPlacement::belowPoint,
         QRectF(0, 100, 400, 600), QSizeF(200, 300), QPointF(100, 400)},
        {"a point at the right edge is clamped", QRectF(390, 200, 0, 0), PopupPlacement::belowPoint, {}, QSizeF(200, 300),
         QPointF(184, 200)},
        {"taller than the room sticks to the top limit", QRectF(100, 200, 0, 0), PopupPlacement::belowPoint, {},
         QSizeF(200, 900), QPointF(100, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own pin, since a corner remembered from the case before could replace
        // the rule being checked.
        PopupPin pin;
        PopupLayoutDelegate d(c.anchor, insets, c.placement, c.avoid, &pin);
        EXPECT_EQ(d.childOffset(box, c.child), c.expected);
    }
    // The size limit depends only on the box and the margins, so an empty anchor and no pin are
    // enough here. It comes to 368 by 718, the same room that the cases above are placed in.
    PopupLayoutDelegate d(QRectF(), insets, PopupPlacement::belowPoint, {}, nullptr);
    EXPECT_EQ(d.maxChildSize(box), QSizeF(400 - 32, 800 - 36 - 46));
}

TEST(PopupPlacementTest, ThePinKeepsTheTopRightCornerUntilAnInputChanges)
{
    PopupPin pin;
    const QSizeF box(400, 800);
    const QRectF anchor(340, 100, 44, 44);
    PopupLayoutDelegate first(anchor, QMarginsF(), PopupPlacement::overAnchorEnd, {}, &pin);
    // The first layout runs the placement rule and leaves the resulting corner in the pin: right
    // edge 184 + 200 = 384, top 92.
    const QPointF a = first.childOffset(box, QSizeF(200, 300));
    EXPECT_EQ(a, QPointF(184, 92));
    // A wider submenu grows to the left and downwards: the top-right corner stays.
    PopupLayoutDelegate same(anchor, QMarginsF(), PopupPlacement::overAnchorEnd, {}, &pin);
    EXPECT_TRUE(same.placesLike(first));
    // Only the pin links this delegate to the first one. The left edge follows from the kept
    // corner, 384 - 260 = 124, and the extra height goes downwards because the top stays at 92. An
    // open submenu can so change the menu's size without the menu jumping.
    EXPECT_EQ(same.childOffset(box, QSizeF(260, 420)), QPointF(124, 92));
    // Laying out again with equal inputs gives the same place.
    EXPECT_EQ(same.childOffset(box, QSizeF(260, 420)), QPointF(124, 92));
    // A resized window places it afresh.
    const QSizeF wider(600, 800);
    EXPECT_EQ(same.childOffset(wider, QSizeF(260, 420)), QPointF(124, 92)); // same anchor, fresh rule
    // A moved anchor is a changed input, so the kept corner must be dropped. The new right edge is
    // 500 + 44 = 544, which gives 544 - 260 = 284; the old corner would have left the popup at
    // 124, away from its anchor.
    PopupLayoutDelegate moved(QRectF(500, 100, 44, 44), QMarginsF(), PopupPlacement::overAnchorEnd, {}, &pin);
    EXPECT_FALSE(moved.placesLike(first));
    EXPECT_EQ(moved.childOffset(wider, QSizeF(260, 420)), QPointF(284, 92));
}

// The popup keeps a gap of 4 from the caret. Below, it starts at 100 + 20 + 4 = 124. For the caret
// at 500 it would end at 524 + 200 = 724, past the 600 high box, so it goes above at 500 - 4 - 200
// = 296.
TEST(CaretPopupLayoutTest, BelowTheCaretOrAboveWhenThereIsMoreRoom)
{
    CaretPopupLayout below(QRectF(50, 100, 2, 20), QMarginsF());
    EXPECT_EQ(below.childOffset(QSizeF(800, 600), QSizeF(300, 200)), QPointF(50, 124));
    CaretPopupLayout near(QRectF(50, 500, 2, 20), QMarginsF());
    EXPECT_EQ(near.childOffset(QSizeF(800, 600), QSizeF(300, 200)), QPointF(50, 296));
    // However large the box is, the child gets no more than 400 each way.
    EXPECT_EQ(near.maxChildSize(QSizeF(2000, 2000)), QSizeF(400, 400));
}

// The bar holds its cells plus 8 of padding. When they don't all fit in the screen width less 32,
// room for the 36 wide more button is set aside before cells are counted. At least one cell is
// shown even if it is too wide by itself.
TEST(EditMenuFittingTest, CellsFitOrEndInTheMoreButton)
{
    struct Case {
        const char* name;
        std::vector<double> labels;
        double screenWidth;
        int shown;
        bool all;
        double barWidth;
    };
    // Cell widths are ceil(label) + 32; A = screen width - 32.
    const Case cases[] = {
        {"three short cells fit", {30, 40, 50}, 390, 3, true, 8 + 62 + 72 + 82},
        {"two of five fit on a narrow screen", {50, 50, 50, 50, 50}, 250, 2, false, 8 + 2 * 82 + 36.0},
        {"not even the first fits: it still shows", {400, 20}, 250, 1, false, 218},
        {"exactly fitting", {76}, 8 + 108 + 32, 1, true, 116},
    };
    // On the 250 wide screen there is room for 218. Five cells of 82 need 418, so the more button
    // comes in: two cells make 8 + 164 + 36 = 208, and a third would make 290. The label of 400
    // needs a cell of 432, so its bar is cut to the full 218. In the last case 8 + 108 equals the
    // 116 available, which still counts as fitting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditMenuGeometry g =
            editMenuLayout(c.labels, QRectF(100, 300, 50, 20), QSizeF(c.screenWidth, 800), QMarginsF(), QMarginsF());
        EXPECT_EQ(g.shownCells, c.shown);
        EXPECT_EQ(g.allFit, c.all);
        EXPECT_DOUBLE_EQ(g.bar.width(), c.barWidth);
        EXPECT_EQ(g.bar.height(), 44);
    }
    // The unfolded card lists every item: 5 x 42 + 16 high, 250 wide or the room.
    const EditMenuGeometry g = editMenuLayout({60, 60, 60, 60, 60}, QRectF(100, 300, 50, 20), QSizeF(250, 800),
                                              QMarginsF(), QMarginsF());
    // The card wants to be 250 wide but gets only the 218 that this screen leaves. Its height is 5
    // * 42 + 16 = 226.
    EXPECT_EQ(g.card.size(), QSizeF(218, 226));
    const EditMenuGeometry wide = editMenuLayout({60, 60, 60, 60, 60, 60, 60}, QRectF(100, 300, 50, 20), QSizeF(390, 800),
                                                 QMarginsF(), QMarginsF());
    EXPECT_EQ(wide.card.width(), 250);
}

// The bar is 44 high and keeps 15 from the text: below it starts at 220 + 15 = 235, above at 600 -
// 15 - 44 = 541. The keyboard inset shortens the room from below. With an inset of 390 the safe
// area ends at 410, so a bar below text that ends at 400 would reach 459 and goes above instead,
// at 380 - 59 = 321.
TEST(EditMenuFittingTest, TheBarGoesOnTheSideOfTheTextWithRoom)
{
    struct Case {
        const char* name;
        QRectF anchor;
        QMarginsF keyboard;
        bool above;
        double top;
    };
    const Case cases[] = {
        {"upper half: below", QRectF(100, 200, 40, 20), {}, false, 235},
        {"upper half, no room below but room above", QRectF(100, 380, 40, 20), QMarginsF(0, 0, 0, 390), true, 321},
        {"lower half: above", QRectF(100, 600, 40, 20), {}, true, 541},
        {"no room either way: above, clamped to the top", QRectF(100, 40, 40, 20), QMarginsF(0, 0, 0, 700), true, 0},
        {"near the keyboard the bar stays above it", QRectF(100, 480, 40, 20), QMarginsF(0, 0, 0, 300), true, 421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditMenuGeometry g = editMenuLayout({30, 30}, c.anchor, QSizeF(390, 800), QMarginsF(), c.keyboard);
        EXPECT_EQ(g.above, c.above);
        EXPECT_DOUBLE_EQ(g.bar.top(), c.top);
        // Holds for the clamped case too: the safe area ends at 800 - 700 = 100 and the bar spans
        // 0 to 44, although 40 - 59 = -19 was the position asked for.
        EXPECT_LE(g.bar.bottom(), g.safe.bottom());
    }
}

TEST(PopupMenuLevelsTest, SubmenusStackFromTheirRows)
{
    auto child = PopupMenuItem::make({.label = QStringLiteral("Leaf"), .onPressed = [] {}});
    auto parent = PopupMenuItem::make({.label = QStringLiteral("More"), .children = {child}});
    auto plain = PopupMenuItem::make({.label = QStringLiteral("Plain"), .onPressed = [] {}});
    const std::vector<PopupMenuItemRef> entries{plain, parent};
    // The step names entry 1, the one with children, so a second level follows the root. Its top
    // is 8 above the step's 60, and its width begins at the step's 200 and may grow to between 224
    // and 280.
    auto levels = menuLevelsOf(entries, {MenuStep{1, 60, 44, 200}});
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1].top, 52);
    EXPECT_EQ(levels[1].startWidth, 200);
    EXPECT_NEAR(levels[1].minWidth, 224, 1e-9);
    EXPECT_EQ(levels[1].maxWidth, 280);
    // A step that no longer points at an item with children ends the chain.
    EXPECT_EQ(menuLevelsOf(entries, {MenuStep{0, 0, 44, 160}}).size(), 1u);
    // Index 5 lies past the two entries. The step is dropped and not used to read the list, and
    // the root level remains.
    EXPECT_EQ(menuLevelsOf(entries, {MenuStep{5, 0, 44, 160}}).size(), 1u);
}

// Builds n enabled rows that report their index when chosen. A checked index outside the range,
// such as -1, leaves every row without a check state. The actions keep the raw pressed pointer, so
// that vector has to outlive the items; null is allowed and makes the actions do nothing.
std::vector<PopupMenuItemRef> plainItems(int n, int checked, std::vector<int>* pressed = nullptr)
{
    std::vector<PopupMenuItemRef> items;
    for (int i = 0; i < n; ++i) {
        PopupMenuItem item;
        item.label = QStringLiteral("Item %1").arg(i);
        item.onPressed = [pressed, i] {
            if (pressed)
                pressed->push_back(i);
        };
        if (i == checked)
            item.checked = true;
        items.push_back(PopupMenuItem::make(std::move(item)));
    }
    return items;
}

// Opening places the checked row three rows below the top of the view: row 12 gives an offset of 9
// rows. For row 19 that would be 16 rows, but 20 rows with 7.5 in view can scroll only 12.5, so
// the end limits it. With no checked row the list starts at 0.
TEST(PopupMenuTest, ALazyMenuOpensAtItsCheckedRowAndBuildsOnlyTheRowsInView)
{
    RoutesWindow w;
    auto items = plainItems(20, 12);
    EXPECT_TRUE(menuIsLazy(items, 7));
    EXPECT_FALSE(menuIsLazy(items, std::nullopt));
    const double e = 44.0;
    EXPECT_DOUBLE_EQ(lazyInitialOffset(items, 7, e), (12 - 3) * e);
    EXPECT_DOUBLE_EQ(lazyInitialOffset(plainItems(20, 19), 7, e), 20 * e - 7.5 * e); // clamped to the end
    EXPECT_DOUBLE_EQ(lazyInitialOffset(plainItems(20, -1), 7, e), 0.0);

    PopupMenu menu(items, 7, &w.root);
    // This menu stands in the root widget without a route, so the test has to give it its size
    // itself.
    menu.resize(menu.sizeHint());
    menu.show();
    w.frame();
    w.flush();
    EXPECT_TRUE(menu.isLazy());
    EXPECT_NEAR(menu.rootCardSize().height(), 7.5 * menu.rowExtent() + 16, 1e-9);
    EXPECT_DOUBLE_EQ(menu.scrollOffset(), (12 - 3) * menu.rowExtent());
    QPixmap pm(menu.size());
    // Painting comes before the count, so rows built for painting are included. An offset of 9
    // rows and a view of 7.5 touch rows 9 to 16, which is 8 rows and within the bound of 9.
    menu.render(&pm);
    EXPECT_LE(menu.builtRowCount(), 9); // 7.5 rows in view, never the whole list
    // Short labels keep the card at its minimum width; a long one takes it to 280 at most.
    EXPECT_EQ(menu.rootCardSize().width(), 160);
    auto longItems = plainItems(3, -1);
    longItems.push_back(PopupMenuItem::make({.label = QString(80, QChar('W')), .onPressed = [] {}}));
    PopupMenu wide(longItems, 7, &w.root);
    EXPECT_EQ(wide.rootCardSize().width(), 280);
}

TEST(PopupMenuTest, ASectionedMenuThatWouldHideLessThanARowShowsWhole)
{
    RoutesWindow w;
    // Six rows under two section titles and a divider: past 7.5 rows by less than a row.
    auto items = plainItems(6, -1);
    std::vector<PopupMenuItemRef> sectioned;
    for (int i = 0; i < 6; ++i) {
        // The item is copied before its section is set and then wrapped by make() again, so the
        // entries in the plain list stay as they were.
        PopupMenuItem item = *items[std::size_t(i)];
        if (i == 0 || i == 3)
            item.section = PopupMenuSection{QStringLiteral("Section")};
        sectioned.push_back(PopupMenuItem::make(std::move(item)));
    }
    PopupMenu menu(sectioned, 7, &w.root);
    menu.resize(menu.sizeHint());
    menu.show();
    w.frame();
    w.flush();
    ASSERT_FALSE(menu.isLazy());
    // Taking off the card's 16 of vertical padding leaves the content height, here counted in
    // rows. The titles and the divider bring six rows to between 7.5 and 8, so a cut at 7.5 would
    // hide less than half a row and is not made. Twelve plain rows would lose 4.5 and do get cut.
    const double rows = (menu.rootCardSize().height() - 16) / menu.rowExtent();
    EXPECT_GT(rows, 7.5) << "the whole content, not cut at 7.5 rows";
    EXPECT_LT(rows, 8.0);
    // Plain rows past 7.5 still scroll with half a row showing.
    PopupMenu longer(plainItems(12, -1), std::nullopt, &w.root);
    longer.resize(longer.sizeHint());
    EXPECT_NEAR(longer.rootCardSize().height(), 7.5 * longer.rowExtent() + 16, 1e-9);
}

TEST(PopupMenuTest, TheLabelWidthCacheIsBoundedAndMeasuresEachLabelOnce)
{
    MenuLabelWidths& cache = MenuLabelWidths::instance();
    // The cache is one shared instance, so labels left by other tests are dropped first.
    // Measurements are then compared as differences, which doesn't depend on where the counter
    // stands.
    cache.clear();
    QWidget context;
    const TextStyle style = textStyleOf(AppTextStyle::subheadline, &context);
    std::vector<PopupMenuItemRef> many;
    for (int i = 0; i < 600; ++i)
        many.push_back(PopupMenuItem::make({.label = QStringLiteral("Proxy node %1").arg(i)}));
    const int before = cache.measurements();
    EXPECT_GT(lazyWidthOf(many, style, 1.0), 0.0);
    const int first = cache.measurements() - before;
    EXPECT_GT(lazyWidthOf(many, style, 1.0), 0.0);
    EXPECT_EQ(cache.measurements() - before, first); // the second pass measures nothing
    for (int i = 0; i < 1100; ++i)
        (void)cache.widthOf(QStringLiteral("label %1").arg(i), style, 1.0);
    // By now 1700 different labels have been asked for, and the cache must still hold no more than
    // its limit.
    EXPECT_LE(cache.size(), MenuLabelWidths::kLimit);
}

// Opens a menu the way an application does, through a route on the navigator, and waits until it
// is fully open. The builder stores the menu through the captured this pointer, so a harness must
// not be moved. Both members are QPointers because closing the popup deletes the objects they
// follow.
struct MenuHarness {
    explicit MenuHarness(RoutesWindow& w, std::vector<PopupMenuItemRef> items, std::optional<int> max = std::nullopt,
                         QRectF anchor = QRectF(300, 40, 44, 44))
    {
        w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        auto* r = new AnchoredPopupRoute([anchor] { return std::optional<QRectF>(anchor); },
                                         QStringLiteral("Close"),
                                         [this, items, max](QWidget*) {
                                             menu = new PopupMenu(items, max);
                                             return menu.data();
                                         },
                                         PopupPlacement::overAnchorEnd);
        route = r;
        w.navigator->pushRoute(r);
        w.settle();
        w.flush();
    }
    QPoint rowCentre(int index) const
    {
        // The rectangle is optional and is read without a check, so the index must name a row of
        // the level now open. Once a submenu has unfolded, the same index means a row of that
        // submenu.
        return menu->rowRect(index)->center().toPoint();
    }
    QPointer<AnchoredPopupRoute> route;
    QPointer<PopupMenu> menu;
};

TEST(PopupMenuTest, AMenuOpenedNearAWindowEdgeShowsWholeInsideTheWindow)
{
    struct Case {
        const char* name;
        QSize window;
        QRectF anchor;
        int items;
        std::optional<int> maxVisible;
        bool whole; // every row in view without scrolling; else the last row is scrolled to
    };
    // Eight rows are only half a row past the 7.5 that a long menu shows, so they are expected
    // whole, lazy or not, wherever the window has the height. The 260 high window hasn't, and
    // there the rows must be reachable by scrolling.
    const Case cases[] = {
        {"eight rows by the bottom edge", QSize(390, 700), QRectF(300, 640, 44, 44), 8, std::nullopt, true},
        {"eight rows by the right edge", QSize(390, 700), QRectF(366, 300, 24, 44), 8, std::nullopt, true},
        {"eight rows by the top edge", QSize(390, 700), QRectF(300, 0, 44, 44), 8, std::nullopt, true},
        {"eight rows of a lazy list by the bottom edge", QSize(390, 700), QRectF(300, 640, 44, 44), 8, 7, true},
        {"a window shorter than the menu", QSize(390, 260), QRectF(300, 180, 44, 44), 8, std::nullopt, false},
        {"a lazy list in a window shorter than the menu", QSize(390, 260), QRectF(300, 180, 44, 44), 8, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutesWindow w(true, Brightness::light, c.window);
        MenuHarness h(w, plainItems(c.items, -1), c.maxVisible, c.anchor);
        ASSERT_TRUE(h.menu);
        const QRectF popup = h.route->popupRect();
        EXPECT_TRUE(QRectF(QPointF(), QSizeF(c.window)).contains(popup))
            << popup.x() << "," << popup.y() << " " << popup.width() << "x" << popup.height();
        // The card is drawn inside the popup, so the window cuts none of it.
        EXPECT_LE(h.menu->rootCardSize().height(), popup.height() + 0.5);
        // The card ends with 8 of padding, so rows must stop that far above its bottom edge. The
        // added 0.5 allows for rounding.
        const double viewBottom = h.menu->rootCardSize().height() - 8 + 0.5;
        if (c.whole) {
            for (int i = 0; i < c.items; ++i)
                EXPECT_LE(h.menu->rowRect(i)->bottom(), viewBottom) << "row " << i << " cut short";
        } else {
            // An offset far past the end is held to the largest valid one. A result above 0 shows
            // that the content really scrolls, and the last row must then lie fully in view.
            h.menu->setScrollOffset(1e9);
            EXPECT_GT(h.menu->scrollOffset(), 0.0);
            EXPECT_LE(h.menu->rowRect(c.items - 1)->bottom(), viewBottom) << "the last row cannot be scrolled to";
        }
    }
}

// An anchor on a page of a sheet's own pages navigator (a sheet beside the page) opens its popup
// on the navigator that holds the sheet, measured there, not at the sheet page's own origin.
TEST(PopupAnchorTest, AnAnchorInASheetsPagesIsMeasuredOnTheNavigatorItsPopupStandsOn)
{
    RoutesWindow w(false, Brightness::light, QSize(900, 600));
    auto* page = new QWidget;
    w.navigator->addRoute(new HomeRoute([page](QWidget*) { return page; }));
    w.settle();
    // The second navigator is a child of the page and sits at 500, 40, marked as the pages of a
    // sheet. The mark is what should send the popup to the outer navigator and not to this one,
    // which is the anchor's nearest.
    auto* pages = new Navigator(page);
    setSheetPagesNavigator(pages, true);
    pages->setGeometry(500, 40, 380, 540);
    auto* sheetPage = new QWidget;
    pages->addRoute(new HomeRoute([sheetPage](QWidget*) { return sheetPage; }));
    pages->show();
    auto* anchor = new PopupAnchor([](std::function<void()>) -> QWidget* { return new QWidget; },
                                   [](QWidget*) -> QWidget* { return new PopupMenu(plainItems(2, -1)); },
                                   PopupPlacement::overAnchorStart, true, sheetPage);
    anchor->setGeometry(16, 20, 120, 40);
    anchor->show();
    w.settle();
    w.flush();
    const std::optional<QRectF> rect = anchor->sourceRect();
    ASSERT_TRUE(rect);
    // Within its own page the anchor is at 16, 20. Mapping to the outer navigator adds the sheet's
    // offset; without it the popup would open near the window's left edge instead of over the
    // sheet.
    EXPECT_EQ(rect->topLeft(), QPointF(anchor->mapTo(w.navigator, QPoint())));
    anchor->open();
    w.settle();
    ASSERT_NE(anchor->route(), nullptr);
    EXPECT_EQ(anchor->route()->navigator(), w.navigator);
    EXPECT_GE(anchor->route()->popupRect().left(), 500.0) << "the popup stands over its anchor in the sheet";
}

TEST(PopupMenuTest, ChoosingARowClosesTheMenuAndRunsItsAction)
{
    RoutesWindow w;
    std::vector<int> pressed;
    MenuHarness h(w, plainItems(4, -1, &pressed));
    ASSERT_TRUE(h.menu);
    // A full click at the row's centre closes the route and runs the action once flush() has
    // handled queued work. Comparing the whole vector also rules out a second run or another row's
    // action.
    QTest::mouseClick(h.menu, Qt::LeftButton, {}, h.rowCentre(2));
    w.flush();
    EXPECT_EQ(pressed, std::vector<int>{2});
    EXPECT_FALSE(h.route->isActive());
    w.settle();
    w.flush();
    // The history is checked only after the exit has had time to finish; the one entry left is the
    // home route.
    EXPECT_EQ(w.navigator->history().size(), 1u);
}

TEST(PopupMenuTest, KeepsOpenItemsFlipTheirCheckEachPressAndDestructiveAndDisabledRowsBehave)
{
    RoutesWindow w;
    int calls = 0;
    auto filter = PopupMenuItem::make({.label = QStringLiteral("Only online"), .onPressed = [&] { ++calls; }, .keepsOpen = true});
    auto disabled = PopupMenuItem::make({.label = QStringLiteral("Unavailable")});
    MenuHarness h(w, {filter, disabled});
    // The item sets no check state of its own, so the menu itself keeps the flipped value, looked
    // up by the item's pointer. Each press must both flip it and run the action, hence two calls
    // and a final state of unchecked.
    EXPECT_FALSE(h.menu->isChecked(filter.get()));
    QTest::mouseClick(h.menu, Qt::LeftButton, {}, h.rowCentre(0));
    EXPECT_TRUE(h.menu->isChecked(filter.get()));
    QTest::mouseClick(h.menu, Qt::LeftButton, {}, h.rowCentre(0));
    EXPECT_FALSE(h.menu->isChecked(filter.get()));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(h.route->isActive());
    // A disabled row never highlights and does nothing.
    QTest::mousePress(h.menu, Qt::LeftButton, {}, h.rowCentre(1));
    // An empty value means that no row is held. The second item has neither an action nor
    // children, which is what makes it disabled.
    EXPECT_FALSE(h.menu->pressedIndex().has_value());
    QTest::mouseRelease(h.menu, Qt::LeftButton, {}, h.rowCentre(1));
    EXPECT_TRUE(h.route->isActive());
}

TEST(PopupMenuTest, SubmenusUnfoldInPlaceAndBackFoldsOneLevelAtATime)
{
    RoutesWindow w;
    int leaf = 0;
    auto deep = PopupMenuItem::make({.label = QStringLiteral("Deep"), .onPressed = [&] { leaf = 2; }});
    auto inner = PopupMenuItem::make({.label = QStringLiteral("Inner"), .children = {deep}});
    auto a = PopupMenuItem::make({.label = QStringLiteral("Leaf"), .onPressed = [&] { leaf = 1; }});
    auto outer = PopupMenuItem::make({.label = QStringLiteral("Mode"), .children = {a, inner}});
    auto plain = PopupMenuItem::make({.label = QStringLiteral("Refresh"), .onPressed = [] {}});
    MenuHarness h(w, {plain, outer});
    QTest::mouseClick(h.menu, Qt::LeftButton, {}, h.rowCentre(1));
    w.settle();
    ASSERT_EQ(h.menu->steps().size(), 1u);
    // A value of 1 means the submenu is fully unfolded. The route has to know about it as well,
    // because the Back steps below must fold levels before they may pop the route.
    EXPECT_EQ(h.menu->unfoldValue(), 1.0);
    EXPECT_TRUE(h.route->unfolded());
    QTest::mouseClick(h.menu, Qt::LeftButton, {}, h.rowCentre(1)); // "Inner"
    w.settle();
    ASSERT_EQ(h.menu->steps().size(), 2u);
    // Back folds the top level only; the route stays while a submenu is open.
    EXPECT_FALSE(w.navigator->maybePop());
    // Settling after each Back lets the fold finish, so the next request meets a menu at rest with
    // one level fewer. maybePop() returns false for each fold and true only when the route itself
    // goes.
    w.settle();
    EXPECT_EQ(h.menu->steps().size(), 1u);
    EXPECT_FALSE(w.navigator->maybePop());
    w.settle();
    EXPECT_EQ(h.menu->steps().size(), 0u);
    EXPECT_TRUE(w.navigator->maybePop());
    EXPECT_FALSE(h.route->isActive());
}

TEST(PopupMenuTest, HoldingASubmenuRowOpensItAndLiftingThenRunsNothing)
{
    RoutesWindow w;
    int leaf = 0;
    auto a = PopupMenuItem::make({.label = QStringLiteral("Leaf"), .onPressed = [&] { leaf = 1; }});
    auto outer = PopupMenuItem::make({.label = QStringLiteral("Mode"), .children = {a}});
    MenuHarness h(w, {outer});
    const QPoint at = h.rowCentre(0);
    QTest::mousePress(h.menu, Qt::LeftButton, {}, at);
    EXPECT_EQ(h.menu->pressedIndex(), 0);
    // Opening by hold runs on a timer, so the clock is moved while the button stays down; 400 ms
    // is long enough for it to fire.
    w.advanceTimers(400);
    EXPECT_EQ(h.menu->steps().size(), 1u);
    EXPECT_EQ(h.menu->pressedIndex(), -1); // the new header lies under the pointer
    // The button is lifted at the same point, which now belongs to the header. The press was used
    // up by opening the submenu, so lifting must neither run Leaf nor change the open level.
    QTest::mouseRelease(h.menu, Qt::LeftButton, {}, at);
    w.settle();
    EXPECT_EQ(leaf, 0);
    EXPECT_EQ(h.menu->steps().size(), 1u);
}

// A carried press reaches the menu through callbacks on the route and not as mouse events of its
// own, so the test calls them directly. They take global positions, which is why the row centres
// are mapped first.
TEST(PopupMenuTest, ACarriedPressSlidesOntoARowAndLiftsThere)
{
    RoutesWindow w;
    std::vector<int> pressed;
    MenuHarness h(w, plainItems(3, -1, &pressed));
    CarriedPress& carried = h.route->carriedPress();
    ASSERT_TRUE(carried.slideCarried);
    const QPointF row1 = h.menu->mapToGlobal(h.menu->rowRect(1)->center());
    const QPointF row2 = h.menu->mapToGlobal(h.menu->rowRect(2)->center());
    carried.slideCarried(row1);
    EXPECT_EQ(h.menu->pressedIndex(), 1);
    carried.slideCarried(row2);
    EXPECT_EQ(h.menu->pressedIndex(), 2);
    // Only the row under the lift runs. Row 1 was highlighted on the way and must leave no trace
    // in the result.
    carried.releaseCarried(row2);
    w.flush();
    EXPECT_EQ(pressed, std::vector<int>{2});
}

TEST(AnchoredPopupRouteTest, AHalfOpenedPopupStillTakesTheFullExitAndPickedActionsWaitForTheReturn)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    SourceImage image;
    AnchoredPopupRoute::Options options;
    options.sourceImage = &image;
    auto* route = new AnchoredPopupRoute([] { return std::optional<QRectF>(QRectF(300, 40, 44, 44)); }, "Close",
                                         [](QWidget*) { return new PopupMenu(plainItems(3, -1)); },
                                         PopupPlacement::overAnchorEnd, options);
    w.navigator->pushRoute(route);
    // Ten frames of 16 ms stop the entrance part way. Both bounds on the value matter: 0 would
    // take the path of a popup whose entrance never began, and 1 would be an ordinary exit from
    // fully open.
    for (int i = 0; i < 10; ++i)
        w.frame();
    const double v = route->controller()->value();
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
    bool ran = false;
    w.navigator->pop();
    route->runPicked([&] { ran = true; });
    EXPECT_FALSE(ran);
    // Running back from v uses only the share v of the reverse duration, so the duration is
    // stretched to 0.5 / v seconds. From 0.25, for example, it would be 2 s, of which a quarter,
    // 0.5 s, is really played.
    EXPECT_NEAR(seconds(*route->controller()->reverseDuration()), 0.5 / v, 1e-6);
    const Duration start = w.now();
    // The loop ends as soon as the action has run, so the elapsed time measures when it was
    // released. Sixty frames are 960 ms, enough to notice a late action without waiting forever.
    for (int i = 0; i < 60 && !ran; ++i) {
        w.frame();
        w.flush();
    }
    const double exitMs = std::chrono::duration_cast<std::chrono::microseconds>(w.now() - start).count() / 1000.0;
    EXPECT_GE(exitMs, 500.0);
    EXPECT_LE(exitMs, 500.0 + 2 * 16.0); // frames are 16 ms apart
    EXPECT_TRUE(ran);
}

// A pick made before the entrance's first frame (a quick press or Return at once): the pop
// disposes the popup on the spot, and the pick handed over after it still runs.
TEST(AnchoredPopupRouteTest, APickFromAPopupPoppedBeforeItsEntranceBeganStillRuns)
{
    RoutesWindow w;
    w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
    SourceImage image;
    AnchoredPopupRoute::Options options;
    options.sourceImage = &image;
    QPointer<AnchoredPopupRoute> route = new AnchoredPopupRoute(
        [] { return std::optional<QRectF>(QRectF(300, 40, 44, 44)); }, "Close",
        [](QWidget*) { return new PopupMenu(plainItems(3, -1)); }, PopupPlacement::overAnchorEnd, options);
    w.navigator->pushRoute(route);
    // No frame has run since the push, so the value is exactly 0 and the pop has no exit to play.
    ASSERT_EQ(route->controller()->value(), 0.0);
    int ran = 0;
    w.navigator->pop();
    ASSERT_TRUE(route->completed().isDone());
    // The route is already completed but its object still exists, as deletion waits for the event
    // loop. With no exit left to wait for, the action must run within this call.
    route->runPicked([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    for (int i = 0; i < 10; ++i) {
        w.frame();
        w.flush();
    }
    // The frames and flushes in between would bring out a queued second run, so the count has to
    // stay at 1.
    EXPECT_EQ(ran, 1);
}

TEST(AnchoredPopupRouteTest, ANonModalPopupClosesOnAPressOutsideAndThePressStillActsBelow)
{
    RoutesWindow w;
    auto* page = new QWidget();
    int clicks = 0;
    // The target lies at y 600, well away from the popup at 100, 100, so a click on it is a press
    // outside the popup.
    auto* target = new PressRegion({.onPressed = [&] { ++clicks; }}, nullptr, page);
    target->setGeometry(20, 600, 100, 50);
    w.navigator->addRoute(new HomeRoute([page](QWidget*) { return page; }));
    AnchoredPopupRoute::Options options;
    options.modal = false;
    QPointer<AnchoredPopupRoute> route = new AnchoredPopupRoute([] { return std::optional<QRectF>(QRectF(100, 100, 0, 0)); }, "Close",
                                         [](QWidget*) { return new PopupMenu(plainItems(3, -1)); },
                                         PopupPlacement::belowPoint, options);
    w.navigator->pushRoute(route);
    w.settle();
    w.flush();
    // mouseClick() delivers straight to the widget it is given, even if another covers it. This
    // lookup therefore checks separately that no barrier lies over the page and that a real press
    // there would reach the target.
    QWidget* under = w.root.childAt(w.root.mapFromGlobal(target->mapToGlobal(QPoint(50, 25))));
    EXPECT_EQ(under, target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 25));
    w.flush();
    EXPECT_FALSE(route->isActive());
    w.settle();
    w.flush();
    EXPECT_EQ(clicks, 1);
    // The route stops being active on the press but lives through its exit. After settling and
    // flushing the guarded pointer is null, which shows that the closed popup was deleted.
    EXPECT_TRUE(route.isNull());
}

} // namespace
} // namespace vantor_ui
