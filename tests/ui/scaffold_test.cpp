/*
 * Exercises the page Scaffold and its top bar: how actions fold into a More menu, how the search
 * opens, settles and closes, which page answers Ctrl+F and Back, and where the body and title are
 * laid out. The folding tests call a plain function, while the rest mount a Scaffold in a
 * RoutesWindow, either as a route or inside a host widget. Searching turns on at once but counts
 * as settled only after the motion has ended, so tests with animations let the window settle
 * before checking the final state.
 */
#include "../vantor_ui/routes/routes_fixture.h"

#include "ui/bar_bottom.h"
#include "ui/bar_search_layer.h"
#include "ui/page_activity_scope.h"
#include "ui/scaffold.h"
#include "ui/search_motion.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/motion_policy.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

using vantor_ui::testing::RoutesWindow;

// The name travels as the tooltip, by which the tests recognise an action later. The handler is
// empty but set, so a missing handler after folding means that folding removed it.
IconButtonData scaffoldAction(const char* name)
{
    return {.glyph = &vantor_ui::Glyphs::copy(), .onPressed = [] {}, .tooltip = QString::fromLatin1(name)};
}

QStringList scaffoldTooltips(const std::vector<IconButtonData>& list)
{
    QStringList out;
    for (const auto& a : list)
        out << a.tooltip;
    return out;
}

// A folded action turns up here with its former tooltip as the label, so bar and menu can be
// compared by the same names.
QStringList scaffoldLabels(const std::vector<vantor_ui::PopupMenuItemRef>& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m->label;
    return out;
}

// The bar has three slots, and More takes one of them as soon as something is left over: three
// actions fit, while four give two actions and More. Search takes a slot as well, which leaves the
// second case room for the confirmation and More. Primary and confirmation go ahead of the
// ordinary actions, and folded actions come before the page's own menu items.
TEST(FoldBarActionsTest, ThreeSlotsThenMore)
{
    const auto a = scaffoldAction("a"), b = scaffoldAction("b"), c = scaffoldAction("c"), d = scaffoldAction("d");
    const auto primary = scaffoldAction("primary");
    const auto confirm = scaffoldAction("confirm");
    const auto menuItem = vantor_ui::PopupMenuItem::make({.label = QStringLiteral("item")});
    struct Case {
        const char* name;
        bool search;
        std::vector<IconButtonData> actions;
        std::optional<IconButtonData> primary;
        std::optional<IconButtonData> confirmation;
        std::vector<vantor_ui::PopupMenuItemRef> menu;
        QStringList bar;
        QStringList more;
    };
    const std::vector<Case> cases{
        {"primary, two actions, menu items", false, {a, b}, primary, {}, {menuItem}, {"primary", "a"}, {"b", "item"}},
        {"search, two actions, confirmation", true, {a, b}, {}, confirm, {}, {"confirm"}, {"a", "b"}},
        {"three actions", false, {a, b, c}, {}, {}, {}, {"a", "b", "c"}, {}},
        {"four actions", false, {a, b, c, d}, {}, {}, {}, {"a", "b"}, {"c", "d"}},
        {"menu items alone", false, {a}, {}, {}, {menuItem}, {"a"}, {"item"}},
    };
    for (const auto& c : cases) {
        const auto folded = foldBarActions(c.search, c.actions, 0, c.primary, c.confirmation, c.menu);
        EXPECT_EQ(scaffoldTooltips(folded.bar), c.bar) << c.name;
        EXPECT_EQ(scaffoldLabels(folded.menu), c.more) << c.name;
    }
}

TEST(FoldBarActionsTest, FoldedEntriesKeepTheirMarkAndLoseTheirHandlerWhileLoading)
{
    // The two marked actions come last in a list of four, so they are the ones that fold.
    auto loading = scaffoldAction("loading");
    loading.isLoading = true;
    auto selected = scaffoldAction("selected");
    selected.isSelected = true;
    const auto folded = foldBarActions(false, {scaffoldAction("a"), scaffoldAction("b"), loading, selected}, 0);
    ASSERT_EQ(folded.menu.size(), 2u);
    // The entry stays in the menu while loading but can't be triggered; the selected one keeps its
    // handler and shows its state as a check mark.
    EXPECT_FALSE(folded.menu[0]->onPressed);
    EXPECT_EQ(folded.menu[1]->checked, std::optional<bool>(true));
    EXPECT_TRUE(folded.menu[1]->onPressed);
}

// A desktop window whose only route is a searchable page.
class ScaffoldSearchTest : public testing::Test {
protected:
    void SetUp() override { mount(false); }

    // Builds the window, adds the page as its first route and keeps a guarded pointer to it. The
    // page reports each search text into the searched list, which the tests read back.
    void mount(bool mobile, QSize size = QSize(1000, 700))
    {
        window = std::make_unique<RoutesWindow>(mobile, vantor_ui::Brightness::light, size);
        window->navigator->addRoute(new vantor_ui::HomeRoute([this](QWidget*) {
            Scaffold::Args args;
            args.title = QStringLiteral("Proxies");
            args.body = new QWidget;
            args.actions = {scaffoldAction("a")};
            args.searchState = AppBarSearchState{.onSearch = [this](const QString& t) { searched << t; }};
            scaffold = new Scaffold(std::move(args));
            return scaffold.data();
        }));
        window->settle();
        window->flush();
        // The builder sets the pointer, so this fails when the route never built its page.
        ASSERT_TRUE(scaffold);
    }

    // Sends the key to the focused widget, or to the window when nothing has focus, and Qt passes
    // it up the parents until one accepts it. The result tells whether somebody took the key, so a
    // false means the shortcut was left for others.
    bool pressCtrlF()
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : scaffold->window();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        window->flush();
        return press.isAccepted();
    }

    // Null when the page has no search field or the field is of another kind; tests assert on it
    // before typing.
    QLineEdit* editor() const
    {
        auto* field = qobject_cast<vantor_ui::SearchField*>(scaffold->searchField());
        return field ? field->field()->lineEdit() : nullptr;
    }

    void settle()
    {
        window->settle();
        window->flush();
    }

    std::unique_ptr<RoutesWindow> window;
    QPointer<Scaffold> scaffold;
    QStringList searched;
};

TEST_F(ScaffoldSearchTest, OpensSettlesAndClosesReportingTheEmptyText)
{
    // The bar: the search button joined with the page's action.
    ASSERT_EQ(scaffold->barControls().size(), 1u);
    ASSERT_FALSE(scaffold->isSearching());

    scaffold->openSearch();
    EXPECT_TRUE(scaffold->isSearching());
    // The state flips at once, but the motion is still running here.
    EXPECT_FALSE(scaffold->searchSettled());
    ASSERT_TRUE(scaffold->searchOrigin());
    // The search button shares its group with the page's action, so the motion doesn't start from
    // a lone button.
    EXPECT_FALSE(scaffold->searchOrigin()->single);
    settle();
    EXPECT_TRUE(scaffold->searchSettled());
    EXPECT_EQ(scaffold->searchMotion().frame(), SearchFrame::openRest());
    // While settled the bar drops its actions.
    EXPECT_TRUE(scaffold->barControls().empty());

    scaffold->searchController()->setText(QStringLiteral("tokyo"));
    // Drops whatever setting the text reported, so the list below holds what closing alone sends.
    searched.clear();
    scaffold->exitSearch();
    EXPECT_FALSE(scaffold->isSearching());
    EXPECT_TRUE(scaffold->searchController()->text().isEmpty());
    // Exactly one report, and it is empty: this is how the page learns to drop its filter.
    EXPECT_EQ(searched, QStringList{QString()});
    settle();
    EXPECT_FALSE(scaffold->searchSettled());
    EXPECT_EQ(scaffold->searchMotion().frame(), SearchFrame::closedRest());
    EXPECT_EQ(scaffold->barControls().size(), 1u);

    // Closing again is a no-op; reopening and closing an empty field still reports the empty text.
    scaffold->exitSearch();
    EXPECT_TRUE(searched.size() == 1);
    scaffold->openSearch();
    settle();
    scaffold->exitSearch();
    EXPECT_EQ(searched.size(), 2);
    EXPECT_TRUE(searched.back().isEmpty());
}

TEST_F(ScaffoldSearchTest, TypedTextReachesThePage)
{
    scaffold->openSearch();
    settle();
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("hk"));
    window->flush();
    ASSERT_FALSE(searched.isEmpty());
    // Looks at the last report only, since each key may send one of its own.
    EXPECT_EQ(searched.back(), QStringLiteral("hk"));
}

TEST_F(ScaffoldSearchTest, WithoutAnimationsOpenAndCloseJump)
{
    // Switches animations off for this scope. There is no settling in this test on purpose: each
    // state has to be final as soon as the call returns.
    vantor_ui::ScopedMotionPolicy still(false);
    scaffold->openSearch();
    EXPECT_TRUE(scaffold->searchSettled());
    EXPECT_FALSE(scaffold->searchMotion().isAnimating());
    EXPECT_EQ(scaffold->searchMotion().frame(), SearchFrame::openRest());
    scaffold->exitSearch();
    EXPECT_FALSE(scaffold->searchSettled());
    EXPECT_EQ(scaffold->searchMotion().frame(), SearchFrame::closedRest());
}

TEST_F(ScaffoldSearchTest, LeavingAnEmptyDesktopFieldClosesIt)
{
    scaffold->openSearch();
    settle();
    ASSERT_NE(editor(), nullptr);
    editor()->setFocus();
    window->flush();
    // Text in the field keeps the search open when focus leaves; the second half repeats the step
    // with the field cleared, and then it closes.
    scaffold->searchController()->setText(QStringLiteral("x"));
    editor()->clearFocus();
    window->flush();
    EXPECT_TRUE(scaffold->isSearching());

    editor()->setFocus();
    scaffold->searchController()->clear();
    window->flush();
    editor()->clearFocus();
    window->flush();
    EXPECT_FALSE(scaffold->isSearching());
}

TEST_F(ScaffoldSearchTest, CtrlFOpensThenRefocusesAndSelects)
{
    EXPECT_TRUE(pressCtrlF());
    EXPECT_TRUE(scaffold->isSearching());
    settle();
    // Two characters, so a full selection runs from 0 to 2 below.
    scaffold->searchController()->setText(QStringLiteral("jp"));
    editor()->clearFocus();
    // On a desktop bar an unfocused field with text stays open; Ctrl+F brings focus back.
    ASSERT_TRUE(scaffold->isSearching());
    EXPECT_TRUE(pressCtrlF());
    EXPECT_TRUE(scaffold->isSearching());
    EXPECT_EQ(scaffold->searchController()->selection().start(), 0);
    EXPECT_EQ(scaffold->searchController()->selection().end(), 2);
}

TEST_F(ScaffoldSearchTest, CtrlFPassesWhereThePageCannotTakeIt)
{
    // In sort mode.
    scaffold->toggleSorting();
    window->flush();
    EXPECT_FALSE(scaffold->handleSearchShortcut());
    scaffold->toggleSorting();
    window->flush();

    // On an inactive home page.
    auto* scope = PageActivityScope::install(scaffold, false);
    EXPECT_FALSE(scaffold->isFrontmost());
    EXPECT_FALSE(pressCtrlF());
    EXPECT_FALSE(scaffold->isSearching());
    // The page is made active again first, so that in the next step the covering route alone keeps
    // it from the front.
    scope->setValue(true);

    // Behind another route.
    window->navigator->pushRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget; }));
    settle();
    EXPECT_FALSE(scaffold->isFrontmost());
    EXPECT_FALSE(scaffold->handleSearchShortcut());
    EXPECT_FALSE(scaffold->isSearching());
}

TEST_F(ScaffoldSearchTest, BackClosesTheSearchFirstOnTheShownPageOnly)
{
    PageActivityScope::registerWithKit();
    auto* route = window->navigator->currentRoute();
    scaffold->openSearch();
    settle();
    // An open search puts a step on the route's local history, which Back uses up before the route
    // itself is popped.
    ASSERT_TRUE(route->hasLocalHistory());
    window->navigator->maybePop();
    settle();
    // The page is still alive, so Back closed the search and didn't leave the page.
    ASSERT_TRUE(scaffold);
    EXPECT_FALSE(scaffold->isSearching());
    EXPECT_FALSE(route->hasLocalHistory());

    // A hidden home page puts no back step on the route.
    PageActivityScope::install(scaffold, false);
    // The search does open on the hidden page, but the route must stay without a step, or Back
    // would close something the user can't see.
    scaffold->openSearch();
    settle();
    EXPECT_FALSE(route->hasLocalHistory());
}

TEST(ScaffoldSearchActionsTest, AKeptActionStandsBesideTheOpenPillNotOverTheTitle)
{
    RoutesWindow window(false, vantor_ui::Brightness::light, QSize(1000, 700));
    QPointer<Scaffold> scaffold;
    window.navigator->addRoute(new vantor_ui::HomeRoute([&scaffold](QWidget*) {
        Scaffold::Args args;
        args.title = QStringLiteral("Node list");
        args.body = new QWidget;
        // The same name stands in the bar at rest and among the actions kept during a search, so
        // the search below is limited to the layer.
        args.primaryAction = scaffoldAction("refresh");
        args.searchActions = {scaffoldAction("refresh")};
        args.searchState = AppBarSearchState{.onSearch = [](const QString&) {}};
        scaffold = new Scaffold(std::move(args));
        return scaffold.data();
    }));
    window.settle();
    window.flush();
    ASSERT_TRUE(scaffold);
    scaffold->openSearch();
    window.settle();
    window.flush();
    ASSERT_TRUE(scaffold->searchSettled());
    auto* layer = scaffold->findChild<BarSearchLayer*>();
    ASSERT_NE(layer, nullptr);
    QWidget* kept = nullptr;
    // Hidden widgets of that name are passed over; the one wanted is the one on screen.
    for (QWidget* w : layer->findChildren<QWidget*>())
        if (w->accessibleName() == QLatin1String("refresh") && w->isVisible())
            kept = w;
    ASSERT_NE(kept, nullptr);
    // 12 px before the pill's start, as the motion's last frame has it.
    const QRect at(kept->mapTo(layer, QPoint(0, 0)), kept->size());
    const QRectF pill = layer->pillRect();
    // QRect::right() is the last pixel inside, hence the + 1. The tolerance leaves room for the
    // pill's fractional position.
    EXPECT_NEAR(at.right() + 1, pill.left() - 12, 1.5) << at.x() << " against a pill from " << pill.left();
    // The right half of the bar is far enough from the title at its start.
    EXPECT_GT(at.left(), layer->width() / 2) << "the kept action stands over the title";
}

TEST(ScaffoldPlainTest, PageWithoutSearchIgnoresCtrlF)
{
    RoutesWindow window(false, vantor_ui::Brightness::light, QSize(1000, 700));
    QPointer<Scaffold> scaffold;
    window.navigator->addRoute(new vantor_ui::HomeRoute([&](QWidget*) {
        scaffold = new Scaffold(QStringLiteral("Logs"), new QWidget,
                                {scaffoldAction("a"), scaffoldAction("b"), scaffoldAction("c"), scaffoldAction("d")});
        return scaffold.data();
    }));
    window.settle();
    window.flush();
    // Without a search state the shortcut is refused, so the key stays free for others.
    EXPECT_FALSE(scaffold->handleSearchShortcut());
    // Two actions, then More with the other two.
    EXPECT_EQ(scaffold->barControls().size(), 2u);
    EXPECT_EQ(scaffoldLabels(scaffold->overflowMenu()), (QStringList{"c", "d"}));
}

TEST(ScaffoldPlainTest, SheetsDockTheSearch)
{
    RoutesWindow window(true, vantor_ui::Brightness::light, QSize(390, 700));
    QStringList searched;
    auto* host = new QWidget(&window.root);
    host->setGeometry(0, 0, 390, 700);
    // Marks the host as a bottom sheet before the Scaffold is created under it; that setting is
    // what makes the search dock.
    vantor_ui::SheetProvider::install(host, {vantor_ui::SheetType::bottomSheet, {}, {}});
    Scaffold::Args args;
    args.title = QStringLiteral("Rules");
    args.body = new QWidget;
    args.searchState = AppBarSearchState{.onSearch = [&](const QString& t) { searched << t; }};
    auto* scaffold = new Scaffold(std::move(args), host);
    scaffold->setGeometry(host->rect());
    host->show();
    window.settle();
    window.flush();
    EXPECT_TRUE(scaffold->searchDocked());
    EXPECT_TRUE(scaffold->barControls().empty());
    // The docked field is always there: Ctrl+F focuses it without opening anything.
    EXPECT_TRUE(scaffold->handleSearchShortcut());
    // Docked search has no open state: the field takes text and reports it while this stays false.
    EXPECT_FALSE(scaffold->isSearching());
    auto* field = qobject_cast<vantor_ui::SearchField*>(scaffold->searchField());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field->field()->lineEdit(), QStringLiteral("ab"));
    window.flush();
    EXPECT_EQ(searched.back(), QStringLiteral("ab"));
}

TEST(ScaffoldPlainTest, ContentAtRestStartsClearOfTheBarsScrim)
{
    // A page bar's scrim fades out over 16 below its edge; a sheet's tool bar has none. Content
    // padded a few pixels below the bar stood half faded at rest.
    struct Solid : QWidget {
        using QWidget::QWidget;
        // A flat, pure colour makes any scrim over it show up as a different pixel value.
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    struct Case {
        const char* name;
        bool inSheet;
        int gap;
        int top;
    };
    // On a page the content starts below a bar of 72 plus the larger of the gap and the 16 of
    // fade: a gap of 4 gives 88, a gap of 24 gives 96. The sheet's bar has no fade, so a gap of 0
    // leaves the content right at 68.
    for (const Case& c : {Case{"page", false, 4, 72 + 16}, Case{"page, a gap wider than the fade", false, 24, 72 + 24},
                          Case{"bottom sheet", true, 0, 68}}) {
        RoutesWindow window(true, vantor_ui::Brightness::light, QSize(390, 700));
        auto* host = new QWidget(&window.root);
        host->setGeometry(0, 0, 390, 700);
        if (c.inSheet)
            vantor_ui::SheetProvider::install(host, {vantor_ui::SheetType::bottomSheet, {}, {}});
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // Cleared so that the distance measured later comes from padBelowBar alone.
        column->setContentsMargins(0, 0, 0, 0);
        padBelowBar(body, column, c.gap);
        auto* first = new Solid;
        first->setFixedHeight(40);
        column->addWidget(first);
        column->addStretch(1);
        Scaffold::Args args;
        args.title = QStringLiteral("Edit");
        args.body = body;
        auto* scaffold = new Scaffold(std::move(args), host);
        scaffold->setGeometry(host->rect());
        host->show();
        window.settle();
        window.flush();

        // Measured in the host's coordinates, because the body itself may begin beneath the bar.
        const int top = first->mapTo(host, QPoint()).y();
        EXPECT_EQ(top, c.top) << c.name;
        QImage image(host->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        host->render(&image);
        // Reads one pixel near the middle of the 390 width, in the topmost row of the content,
        // where a fade would be strongest.
        EXPECT_EQ(QColor(image.pixel(200, top)).name().toStdString(), "#ff0000") << c.name << ": its first row is not faded";
    }
}

} // namespace
// Beside a back button the title starts at the button's box and keeps its bar edge at the end
// only: a long title has all the room the bar can give before it is cut.
TEST(ScaffoldPlainTest, ATitleBesideTheBackButtonKeepsRoomAtItsEndOnly)
{
    RoutesWindow window(false, vantor_ui::Brightness::light, QSize(1000, 700));
    // Gives the pushed page something to go back to, without which it would have no back button.
    window.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget; }));
    window.settle();
    // The text is far longer than the bar, so the title's width shows the room it is given and not
    // what it needs.
    QPointer<Scaffold> scaffold = new Scaffold(QStringLiteral("Системные настройки, ещё настройки и очень длинный заголовок этой страницы, который не помещается"), new QWidget, {});
    (void)vantor_ui::BaseNavigator::pushPage(window.navigator->currentRoute()->page(), scaffold.data());
    window.settle();
    window.flush();
    ASSERT_TRUE(scaffold);
    auto* bar = scaffold->findChild<vantor_ui::AppBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->leadingWidget(), nullptr) << "a pushed page has its back button";
    QWidget* title = bar->titleWidget();
    ASSERT_NE(title, nullptr);
    const QRect at(title->mapTo(bar, QPoint(0, 0)), title->size());
    const double lead = vantor_ui::appBarLeadingWidth(bar->compact());
    // The margin kept at the end depends on the bar's density. A regular bar 1000 wide would let
    // the title run to 980.
    const int edge = bar->compact() ? 16 : 20;
    // The start has to coincide with the end of the back button's box; a bar edge added there as
    // well would shift it by 16 or 20.
    EXPECT_NEAR(at.left(), lead, 1);
    EXPECT_NEAR(at.right() + 1, bar->width() - edge, 1) << "only the end keeps the bar edge";
}

} // namespace kolven::ui
