/*
 * Checks the home page: which navigation it shows for a window size, how it builds, keeps and
 * switches its pages, and where pushed pages, menus and forms go. The first fixture drives a
 * HomePage directly; the second puts it on a root navigator to test back steps, pushes and the
 * barrier over the sidebar. State goes through the provider container: tests write a setting or
 * the current page label there, and the home follows. Animations are stepped by hand through a
 * manual frame driver, so a test pumps frames before it reads a final state.
 */
#include "ui/home_page.h"

#include "vantor_ui/controls/navigation_bar.h"
#include "vantor_ui/controls/navigation_dock.h"
#include "vantor_ui/controls/sidebar.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/desktop_forms.h"
#include "ui/list_item.h"
#include "ui/page_activity_scope.h"
#include "ui/shell_pages.h"
#include "ui/xboard_desktop_form.h"
#include "platform/runtime/fake_scheduler.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/keyboard_inset_hold.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/open_container.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/sheets/side_sheet.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/view_scope.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using kolven::l10n::PageLabel;
using kolven::ui::HomePage;
using kolven::ui::PageActivityScope;
namespace providers = kolven::providers;

// The members are built in the order they are declared and destroyed in reverse, and the tests
// depend on that order. Each test gets its own container and home page.
class HomePageTest : public testing::Test {
protected:
    // Before the container: the items are installed at start-up.
    struct Installed {
        // Done in a constructor so that it can run as a member's initialisation; the body of the
        // fixture's constructor would run only after the container and the home had been made.
        Installed()
        {
            kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
            kolven::ui::installShellNavigationItems();
        }
    };

    // Reads the whole settings value, changes two fields and writes it back, so the other settings
    // keep what they had.
    void setMobileLook(bool floating, kolven::models::TabAnimation animation)
    {
        auto settings = container.read(providers::appSettingProvider);
        settings.floatingNavigationBar = floating;
        settings.tabAnimation = animation;
        container.read(providers::appSettingProvider.notifier())->setState(settings);
    }
    // Sets the size before showing, so that the first layout already has it, and then processes
    // the pending events so that callers can read geometry.
    HomePage& shown(QSize size)
    {
        home.resize(size);
        home.show();
        QApplication::processEvents();
        return home;
    }

    Installed installed;
    // Drives the animations by hand: a test decides when and by how much they move on.
    vantor_ui::ManualFrameDriver frames;
    kolven::reactive::ProviderContainer container;
    // Declared after the container it is built on, so it is destroyed before it.
    std::unique_ptr<HomePage> homePtr = std::make_unique<HomePage>(container);
    HomePage& home = *homePtr;
};

TEST_F(HomePageTest, ChoosesTheChromeByViewModeAndTheFloatingSetting)
{
    EXPECT_EQ(home.chrome(), HomePage::Chrome::none) << "zero size: only the page background";
    shown({1280, 800});
    EXPECT_EQ(home.chrome(), HomePage::Chrome::sidebar);
    // The kit's sidebar, expanded: the pages start where it ends.
    ASSERT_NE(qobject_cast<vantor_ui::NavigationSidebar*>(home.navigation()->control()), nullptr);
    EXPECT_EQ(home.pageArea()->geometry().left(), 220);
    // The home also publishes its size through a provider, where other code can read it.
    EXPECT_EQ(container.read(providers::viewSizeProvider), QSizeF(1280, 800));

    home.resize(420, 800);
    EXPECT_EQ(home.chrome(), HomePage::Chrome::dock);
    EXPECT_EQ(home.pageArea()->geometry(), QRect(0, 0, 420, 800)) << "the dock floats over the body";
    ASSERT_NE(qobject_cast<vantor_ui::NavigationDock*>(home.navigation()->control()), nullptr);
    // The dock takes nothing from the page area, so the pages learn through this scope how much of
    // their bottom edge it covers.
    EXPECT_EQ(vantor_ui::BottomInsetScope::of(home.builtPage(PageLabel::dashboard), 0.0),
              vantor_ui::DockGeometry::insetOf(1.0, 0.0));

    // Only the setting changes here and not the size; the dock has to give way to the bar without
    // a resize.
    setMobileLook(false, kolven::models::TabAnimation::slide);
    EXPECT_EQ(home.chrome(), HomePage::Chrome::bar);
    auto* bar = qobject_cast<vantor_ui::NavigationBar*>(home.navigation()->control());
    ASSERT_NE(bar, nullptr);
    // Unlike the dock, the bar takes its height out of the page area: with a bar of 80, the pages
    // would get 420 by 720.
    EXPECT_EQ(home.pageArea()->geometry(), QRect(0, 0, 420, 800 - bar->sizeHint().height()));
    // The area already ends above the bar, so the inset is 0. The second argument is -1.0 so that
    // a fallback value could not be taken for that 0.
    EXPECT_EQ(vantor_ui::BottomInsetScope::of(home.builtPage(PageLabel::dashboard), -1.0), 0.0);
}

TEST_F(HomePageTest, APageFirstShownOnMobileFillsThePageArea)
{
    // Under the floating dock and above the bar: shown at once at a narrow size, the page is laid
    // out before its inset hold has its size, and must not keep a default size of its own.
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "dock" : "bar");
        setMobileLook(floating, kolven::models::TabAnimation::slide);
        // A new home is made for each look because the case concerns a page whose very first
        // layout happens at the narrow size.
        auto fresh = std::make_unique<HomePage>(container);
        fresh->resize(420, 800);
        fresh->show();
        QApplication::processEvents();
        QWidget* page = fresh->builtPage(PageLabel::dashboard);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->size(), fresh->pageArea()->size());
    }
}

TEST_F(HomePageTest, NarrowMobileShellsDrawEachCaptionOnOneLineInsideItsSlot)
{
    // The longest captions ("General settings", "Acheter un forfait", "Liste des nœuds") are too
    // wide for four slots at these widths: they shrink, and only past the smallest size are cut.
    const auto captionOf = [](QWidget* control, int i) {
        // The control has to be either a dock or a bar; whatever is not a dock is used as a bar
        // without a further check.
        if (auto* dock = qobject_cast<vantor_ui::NavigationDock*>(control))
            return dock->drawnCaption(i);
        return qobject_cast<vantor_ui::NavigationBar*>(control)->drawnCaption(i);
    };
    for (const char* locale : {"en", "fr", "es", "ru"}) {
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QString::fromLatin1(locale)));
        for (const bool floating : {true, false}) {
            setMobileLook(floating, kolven::models::TabAnimation::slide);
            for (const int width : {390, 420}) {
                // Names the locale, the look and the width in a failure message, since the same
                // checks run for every combination.
                SCOPED_TRACE(testing::Message() << locale << (floating ? " dock " : " bar ") << width);
                HomePage fresh(container);
                fresh.resize(width, 800);
                fresh.show();
                QApplication::processEvents();
                QWidget* control = fresh.navigation()->control();
                ASSERT_NE(control, nullptr);
                std::vector<providers::NavigationItem> items;
                // Keeps just the items meant for mobile, in their given order, so that index i
                // names the same item here and in the control.
                for (const auto& item : kolven::ui::shellNavigationItems())
                    if (std::count(item.modes.begin(), item.modes.end(), providers::NavigationItemMode::mobile))
                        items.push_back(item);
                for (int i = 0; i < int(items.size()); ++i) {
                    const QString full = kolven::l10n::pageLabel(items[i].label);
                    const vantor_ui::DrawnCaption c = captionOf(control, i);
                    if (c.text != full) {
                        // A caption that was cut must end with an ellipsis. Without that sign, and
                        // without a space before it, the rest must be the beginning of the full
                        // text: "General …" leaves "General", which begins "General settings".
                        ASSERT_TRUE(c.text.endsWith(QChar(0x2026))) << c.text.toStdString();
                        EXPECT_TRUE(full.startsWith(c.text.chopped(1).trimmed())) << c.text.toStdString();
                    }
                    // A caption that had only to shrink is drawn whole: the English dock's all are.
                    if (floating && QByteArray(locale) == "en")
                        EXPECT_EQ(c.text, full);
                    const QRectF& r = c.textRect;
                    // The slot is widened by 0.01 on each side, so that rounding in the text
                    // measurement does not count as running over.
                    EXPECT_TRUE(c.slot.adjusted(-0.01, -0.01, 0.01, 0.01).contains(r))
                        << full.toStdString() << ": " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                        << " in " << c.slot.x() << "," << c.slot.y() << " " << c.slot.width() << "x" << c.slot.height();
                    if (i > 0)
                        EXPECT_DOUBLE_EQ(r.top(), captionOf(control, 0).textRect.top()) << "captions stand in one row";
                }
            }
        }
    }
    // The locale is process-wide, so English is loaded again for whatever runs after this test.
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
}

// The panel's four destinations, the same in both layouts and without a path; the profiles
// screen is no destination of its own.
TEST(ShellNavigationItems, AreThePanelsFourDestinations)
{
    const auto items = kolven::ui::shellNavigationItems();
    std::vector<PageLabel> labels;
    for (const auto& item : items) {
        labels.push_back(item.label);
        EXPECT_FALSE(item.path) << kolven::l10n::pageLabel(item.label).toStdString();
        EXPECT_EQ(item.modes, (std::vector<providers::NavigationItemMode>{providers::NavigationItemMode::mobile,
                                                                          providers::NavigationItemMode::desktop}));
    }
    // The comparison fixes the order too. Other tests use these positions as indexes: dashboard 0,
    // proxies 1, shop 2 and account 3.
    EXPECT_EQ(labels, (std::vector<PageLabel>{PageLabel::dashboard, PageLabel::proxies, PageLabel::xboardShop,
                                              PageLabel::xboardAccount}));
    EXPECT_EQ(kolven::l10n::pageLabel(PageLabel::xboardAccount), QStringLiteral("General settings"));
}

TEST_F(HomePageTest, SwitchesOnlyThroughTheLabelAndKeepsVisitedPagesAlive)
{
    shown({1280, 800});
    EXPECT_EQ(home.currentIndex(), 0);
    QWidget* dashboard = home.builtPage(PageLabel::dashboard);
    ASSERT_NE(dashboard, nullptr);

    // Stands for a click on the fourth item. The choice goes into the label provider, and the home
    // takes its index from there.
    home.navigation()->chosen(3);
    EXPECT_EQ(container.read(providers::currentPageLabelProvider), PageLabel::xboardAccount);
    EXPECT_EQ(home.currentIndex(), 3);
    EXPECT_FALSE(home.isTransitioning()) << "laptop and desktop switch at once";
    EXPECT_EQ(home.builtPage(PageLabel::proxies), nullptr) << "pages in between are never built";
    EXPECT_EQ(home.navigation()->selected(), 3);

    home.handleToPage(PageLabel::dashboard);
    EXPECT_EQ(home.builtPage(PageLabel::dashboard), dashboard) << "kept alive";

    // A label the navigation does not offer shows the first item.
    home.handleToPage(PageLabel::logs);
    EXPECT_EQ(home.currentIndex(), 0);
}

TEST_F(HomePageTest, TellsEachPageWhetherItIsTheShownOne)
{
    shown({1280, 800});
    // Showing the dashboard first and then this page leaves both built, which the lookups below
    // need.
    home.handleToPage(PageLabel::proxies);
    QWidget* dashboard = home.builtPage(PageLabel::dashboard);
    QWidget* proxies = home.builtPage(PageLabel::proxies);
    EXPECT_FALSE(PageActivityScope::isActiveOf(dashboard));
    EXPECT_TRUE(PageActivityScope::isActiveOf(proxies));
    home.handleToPage(PageLabel::dashboard);
    EXPECT_TRUE(PageActivityScope::isActiveOf(dashboard));
    EXPECT_FALSE(PageActivityScope::isActiveOf(proxies));
    QWidget outside;
    EXPECT_TRUE(PageActivityScope::isActiveOf(&outside)) << "outside the home pages";
}

TEST_F(HomePageTest, AHiddenPageHoldsItsKeyboardInsetUntilItIsShownAndTheKeyboardCloses)
{
    // The scope sits on the home itself, above its pages, so a change of its value stands for the
    // keyboard opening or closing.
    auto* keyboard = new vantor_ui::ViewInsetsScope(&home, QMarginsF());
    shown({1280, 800});
    home.handleToPage(PageLabel::proxies);
    // Reads the bottom inset as the given page sees it. The page must have been built already.
    const auto seen = [&](PageLabel label) {
        return vantor_ui::ViewInsetsScope::of(home.builtPage(label), QMarginsF(), false).bottom();
    };
    keyboard->setValue(QMarginsF(0, 0, 0, 300));
    EXPECT_EQ(seen(PageLabel::proxies), 300) << "the shown page follows the keyboard";
    EXPECT_EQ(seen(PageLabel::dashboard), 0) << "a hidden page does not relayout for it";

    // Shown again while the keyboard is still up: held until the keyboard is back down.
    home.handleToPage(PageLabel::dashboard);
    EXPECT_EQ(seen(PageLabel::dashboard), 0);
    // The inset passes through 0 before it rises to 200. That moment frees the dashboard's hold
    // and lets the hidden page follow down from 300 to 0, where it holds again when the keyboard
    // returns.
    keyboard->setValue(QMarginsF());
    keyboard->setValue(QMarginsF(0, 0, 0, 200));
    EXPECT_EQ(seen(PageLabel::dashboard), 200) << "active and live again";
    EXPECT_EQ(seen(PageLabel::proxies), 0) << "hidden, it followed the inset down and holds there";
    ASSERT_NE(home.insetHold(PageLabel::proxies), nullptr);
    // An inset of 0 alone could also mean that no keyboard is up; the held value shows that the
    // hidden page is really being kept at it.
    EXPECT_TRUE(home.insetHold(PageLabel::proxies)->held().has_value());
    EXPECT_FALSE(home.insetHold(PageLabel::dashboard)->held().has_value());
}

TEST_F(HomePageTest, AnimatesAMobileSwitchBetweenTheTwoPagesOnly)
{
    using namespace std::chrono;
    for (auto animation : {kolven::models::TabAnimation::slide, kolven::models::TabAnimation::fade}) {
        SCOPED_TRACE(animation == kolven::models::TabAnimation::slide ? "slide" : "fade");
        setMobileLook(true, animation);
        shown({420, 800});
        // Returns to the first page and lets any movement end, so the second round starts from
        // index 0 like the first.
        home.handleToPage(PageLabel::dashboard);
        frames.pumpUntilIdle();
        home.handleToPage(PageLabel::xboardShop);
        EXPECT_TRUE(home.isTransitioning());
        EXPECT_EQ(home.builtPage(PageLabel::proxies), nullptr) << "the far switch skips the page between";
        const auto duration = animation == kolven::models::TabAnimation::slide ? microseconds(300'000)
                                                                               : microseconds(220'000);
        // The steps stop just short of the end and then pass it. For the slide, 1 + 280 = 281 ms
        // is still under 300 and 40 more make 321; for the fade, 1 + 200 = 201 ms is under 220 and
        // then 241 is past it.
        frames.pump(microseconds(1000));
        frames.pump(duration - microseconds(20'000));
        EXPECT_TRUE(home.isTransitioning());
        frames.pump(microseconds(40'000));
        frames.pumpUntilIdle();
        EXPECT_FALSE(home.isTransitioning());
        EXPECT_EQ(home.currentIndex(), 2);
    }
    // A second switch while one runs starts over from the shown page.
    home.handleToPage(PageLabel::dashboard);
    // No frame is pumped between the two calls, so the first switch is still running when the
    // second arrives, and the last label has to win.
    home.handleToPage(PageLabel::xboardAccount);
    frames.pumpUntilIdle();
    EXPECT_EQ(home.currentIndex(), 3);
    EXPECT_FALSE(home.isTransitioning());
}

TEST_F(HomePageTest, ExtendsTheSidebarFromTheSettingInTheDesktopModeOnly)
{
    shown({1280, 800});
    auto* sidebar = qobject_cast<vantor_ui::NavigationSidebar*>(home.navigation()->control());
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(home.pageArea()->geometry().left(), 220);
    // The toggle writes the setting; the sidebar follows the setting.
    sidebar->toggle();
    EXPECT_FALSE(container.read(providers::appSettingProvider).sidebarExpanded);
    // The sidebar narrows in an animation, so the new left edge is read only after the frames have
    // run out and the layout events are processed.
    frames.pumpUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(home.pageArea()->geometry().left(), 48);

    // Laptop: the rail, whatever the setting, and the toggle only floats an expanded copy.
    auto settings = container.read(providers::appSettingProvider);
    // Set to expanded on purpose: the width of 48 below then comes from the laptop size and not
    // from the setting.
    settings.sidebarExpanded = true;
    container.read(providers::appSettingProvider.notifier())->setState(settings);
    home.resize(800, 800);
    frames.pumpUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(home.pageArea()->geometry().left(), 48);
    // The control is looked up again after the change of mode instead of relying on the earlier
    // pointer.
    sidebar = qobject_cast<vantor_ui::NavigationSidebar*>(home.navigation()->control());
    sidebar->toggle();
    EXPECT_TRUE(container.read(providers::appSettingProvider).sidebarExpanded) << "no setting written in laptop mode";
    EXPECT_TRUE(sidebar->overlayShown());
}

TEST_F(HomePageTest, ReportsTheSidebarWidthAfterTheFrame)
{
    // Frames come from this scheduler only when the test produces one, and the width is read after
    // each.
    kolven::runtime::FakeScheduler clock;
    shown({1280, 800});
    clock.produceFrame();
    EXPECT_EQ(container.read(providers::sideWidthProvider), 220.0);
    home.resize(420, 800);
    clock.produceFrame();
    EXPECT_EQ(container.read(providers::sideWidthProvider), 0.0) << "no sidebar on mobile";
}

// The home as the root navigator's first route, wrapped in its back scope.
class HomeBackTest : public testing::Test {
protected:
    // Builds the home inside the first route and wraps it in the back scope. The close action only
    // counts, so a test can see that back reached it without anything closing.
    HomeBackTest()
    {
        root.addRoute(new vantor_ui::HomeRoute([this](QWidget*) {
            home = new HomePage(container);
            home->setCloseAction([this] { ++closes; });
            return kolven::ui::homeBackScopeContainer(home);
        }));
        vantor_ui::setRootNavigator(&root);
    }
    // The root navigator is a member and is destroyed right after this body, so the global pointer
    // has to be cleared here or it would point at a dead object.
    ~HomeBackTest() override { vantor_ui::setRootNavigator(nullptr); }
    void show(QSize size)
    {
        root.resize(size);
        root.show();
        QApplication::processEvents();
        frames.pumpUntilIdle();
    }
    // Asks the root navigator for a back step, as the system would, and lets the resulting
    // animation finish before the test reads the routes.
    void back()
    {
        root.maybePop();
        QApplication::processEvents();
        frames.pumpUntilIdle();
    }

    // The instance is declared together with the type and stands first among the members, so the
    // locale and the navigation items are ready before the container and the home.
    struct Installed {
        Installed()
        {
            kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
            kolven::ui::installShellNavigationItems();
        }
    } installed;
    vantor_ui::ManualFrameDriver frames;
    kolven::reactive::ProviderContainer container;
    // Declared after the container, so the navigator and the home within it are gone before the
    // container is.
    vantor_ui::Navigator root;
    // Set by the route's builder, so it is null until that has run; the route's widget tree holds
    // the page.
    HomePage* home = nullptr;
    int closes = 0;
};

TEST_F(HomeBackTest, BesideTheSidebarPagesPushIntoTheirOwnNavigatorAndBackPopsThere)
{
    show({1280, 800});
    ASSERT_NE(home, nullptr);
    QWidget* page = home->builtPage(PageLabel::dashboard);
    vantor_ui::Navigator* own = home->pageNavigator(PageLabel::dashboard);
    ASSERT_NE(own, nullptr);
    // A lookup from the page finds its own navigator before the root, which is why the push below
    // lands in the page area.
    EXPECT_EQ(vantor_ui::Navigator::of(page), own);

    vantor_ui::BaseNavigator::pushPage(page, new QWidget);
    frames.pumpUntilIdle();
    // The page itself is one route and the pushed widget the second.
    EXPECT_EQ(own->routes().size(), 2u);
    EXPECT_EQ(root.routes().size(), 1u) << "the sub-page stays in the page area";

    back();
    EXPECT_EQ(own->routes().size(), 1u);
    EXPECT_EQ(closes, 0);
    // On a root page back runs the close action; the home route never pops.
    back();
    EXPECT_EQ(closes, 1);
    // The close action ran in place of a pop, so the first route has to be still there and active.
    ASSERT_EQ(root.routes().size(), 1u);
    EXPECT_TRUE(root.routes().front()->isActive());
}

// A settings row beside the sidebar opens its page on the page's own navigator, so the sidebar
// stays; the row hears what the page closed with. Without forceFull it opens a side sheet there.
TEST_F(HomeBackTest, AnOpenRowBesideTheSidebarPushesOnItsPagesNavigatorOrOpensASideSheet)
{
    show({1280, 800});
    QWidget* page = home->builtPage(PageLabel::dashboard);
    vantor_ui::Navigator* own = home->pageNavigator(PageLabel::dashboard);
    ASSERT_NE(own, nullptr);
    std::vector<std::optional<int>> got;
    const auto changed = [&](std::any v) {
        // The pointer form of any_cast gives null for another type, so a close without an int is
        // recorded as an empty entry instead of throwing.
        const int* i = std::any_cast<int>(&v);
        got.push_back(i ? std::optional<int>(*i) : std::nullopt);
    };
    // Becomes null by itself when the opened page is deleted, and is set anew by each tap that
    // builds one.
    QPointer<QWidget> opened;
    const auto tap = [&](bool forceFull) {
        QWidget* row = kolven::ui::ListItem::open({.title = QStringLiteral("Hosts")},
                                                  [&]() -> QWidget* { return opened = new QWidget; }, changed, forceFull);
        // The row has to sit under the page before the click, because the place where its page
        // opens follows from the widgets above it.
        row->setParent(page);
        row->setGeometry(0, 0, 400, 56);
        row->show();
        QApplication::processEvents();
        // The click is sent to the child at that point, as a real one would be, with the point
        // converted to the child's coordinates: for a child at x 16, the 24 becomes 8. With no
        // child there the row itself gets it.
        QWidget* target = row->childAt(24, 28);
        QTest::mouseClick(target ? target : row, Qt::LeftButton, {}, (target ? target : row)->mapFrom(row, QPoint(24, 28)));
        frames.pumpUntilIdle();
    };

    tap(true);
    ASSERT_EQ(own->routes().size(), 2u);
    EXPECT_EQ(root.routes().size(), 1u) << "the page does not cover the window";
    ASSERT_TRUE(opened);
    EXPECT_EQ(vantor_ui::Navigator::of(opened), own);
    EXPECT_TRUE(home->navigation()->control()->isVisible()) << "the sidebar stays beside the page";
    // The value given to pop travels back to the callback of the row that opened the page.
    own->pop(7);
    frames.pumpUntilIdle();
    EXPECT_EQ(got, (std::vector<std::optional<int>>{7}));

    tap(false);
    ASSERT_EQ(own->routes().size(), 2u);
    EXPECT_NE(qobject_cast<vantor_ui::ModalSideSheetRoute*>(own->currentRoute()), nullptr);
    EXPECT_EQ(root.routes().size(), 1u);
    own->pop(8);
    frames.pumpUntilIdle();
    // Each opening reported once, and the second result came through the side sheet in the same
    // way as the first through the page.
    EXPECT_EQ(got, (std::vector<std::optional<int>>{7, 8}));
}

// On mobile the row is the closed form of an open container: the page covers the bar.
TEST_F(HomeBackTest, AnOpenRowOnMobileOpensOutOfItsContainerOverTheWholeWindow)
{
    // What the app view tells its pages about the window.
    vantor_ui::ViewScope::install(&root, vantor_ui::ViewScopeData{QSizeF(420, 800), true, QSizeF()});
    show({420, 800});
    QWidget* page = home->builtPage(PageLabel::dashboard);
    // At this width the page has no navigator of its own, so whatever the row opens can go only
    // onto the root.
    ASSERT_EQ(home->pageNavigator(PageLabel::dashboard), nullptr);
    std::optional<int> got;
    QWidget* row = kolven::ui::ListItem::open({.title = QStringLiteral("Hosts")}, [] { return new QWidget; },
                                              [&](std::any v) {
                                                  if (const int* i = std::any_cast<int>(&v))
                                                      got = *i;
                                              });
    ASSERT_NE(qobject_cast<vantor_ui::OpenContainer*>(row), nullptr);
    row->setParent(page);
    row->setGeometry(0, 0, 400, 56);
    row->show();
    QApplication::processEvents();
    QTest::mouseClick(row->childAt(24, 28), Qt::LeftButton, {}, QPoint(24, 28));
    frames.pumpUntilIdle();
    ASSERT_EQ(root.routes().size(), 2u);
    // The root's new top route is a card page over the whole home, so the bar is covered too.
    EXPECT_NE(qobject_cast<vantor_ui::CardPageRoute*>(root.currentRoute()), nullptr);
    root.pop(3);
    frames.pumpUntilIdle();
    EXPECT_EQ(got, 3);
}

// A menu opened on a page beside the sidebar closes when another page is shown, so it does not
// stand there again on return; a page pushed there stays, and Escape steps back the shown page.
TEST_F(HomeBackTest, AMenuLeftOpenGoesWithItsPageWhenAnotherIsShown)
{
    show({1280, 800});
    QWidget* page = home->builtPage(PageLabel::dashboard);
    vantor_ui::Navigator* own = home->pageNavigator(PageLabel::dashboard);
    ASSERT_NE(own, nullptr);
    // A page is pushed under the menu so that the test can tell the two apart: the menu has to go
    // and this page has to stay.
    vantor_ui::BaseNavigator::pushPage(page, new QWidget);
    frames.pumpUntilIdle();
    (void)vantor_ui::showPopupMenuAt(page, QPointF(200, 40),
                                     {vantor_ui::PopupMenuItem::make({.label = QStringLiteral("Style"), .onPressed = [] {}})});
    frames.pumpUntilIdle();
    // The page, the pushed page and the menu make three routes.
    ASSERT_EQ(own->routes().size(), 3u);

    // Switches through the provider that a click on the sidebar would also change, so no pointer
    // event can be what closes the menu.
    container.read(providers::currentPageLabelProvider.notifier())->setState(PageLabel::proxies);
    QApplication::processEvents();
    frames.pumpUntilIdle();
    EXPECT_EQ(own->routes().size(), 2u) << "the menu went, the pushed page stays";
    container.read(providers::currentPageLabelProvider.notifier())->setState(PageLabel::dashboard);
    QApplication::processEvents();
    frames.pumpUntilIdle();
    EXPECT_EQ(own->routes().size(), 2u) << "no menu on return";

    // The return value tells that something was stepped back. With the menu gone, that is the
    // pushed page, and two routes become one.
    EXPECT_TRUE(vantor_ui::stepBack());
    frames.pumpUntilIdle();
    EXPECT_EQ(own->routes().size(), 1u) << "Escape steps back the shown page";
    EXPECT_EQ(root.routes().size(), 1u);
}

TEST_F(HomeBackTest, OnMobilePushesCoverTheBarAndThePageOutlivesItsNavigator)
{
    // Starts wide so that the page is first built inside a navigator of its own, which the narrow
    // size below then takes away.
    show({1280, 800});
    QWidget* page = home->builtPage(PageLabel::dashboard);
    root.resize(420, 800);
    QApplication::processEvents();
    EXPECT_EQ(home->pageNavigator(PageLabel::dashboard), nullptr);
    EXPECT_EQ(home->builtPage(PageLabel::dashboard), page) << "the page itself is kept";
    // The same page now finds the root above it, so later pushes from it cover the whole window.
    EXPECT_EQ(vantor_ui::Navigator::of(page), &root);

    vantor_ui::BaseNavigator::pushPage(page, new QWidget);
    frames.pumpUntilIdle();
    EXPECT_EQ(root.routes().size(), 2u);
    back();
    EXPECT_EQ(root.routes().size(), 1u);
    // The first back only removed the pushed page; with nothing left above the home, the second
    // runs the close action.
    EXPECT_EQ(closes, 0);
    back();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(root.routes().size(), 1u);
}

// While a side form of the current page is open a barrier lies over the whole sidebar: a click
// anywhere on it (the toggle included) only closes the form, and it goes as soon as the form
// starts closing, so the next click navigates.
TEST_F(HomeBackTest, AnOpenSideFormLaysABarrierOverTheSidebarThatClosesIt)
{
    show({1280, 800});
    auto* sidebar = qobject_cast<vantor_ui::NavigationSidebar*>(home->navigation()->control());
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(home->navigation()->barrier(), nullptr);
    // The toggle is the topmost of the sidebar's buttons.
    QWidget* toggle = nullptr;
    // Compares positions within the sidebar and keeps the region with the smallest y, whatever
    // order the children are listed in.
    for (auto* region : sidebar->findChildren<vantor_ui::PressRegion*>())
        if (!toggle || region->mapTo(sidebar, QPoint()).y() < toggle->mapTo(sidebar, QPoint()).y())
            toggle = region;
    ASSERT_NE(toggle, nullptr);
    kolven::ui::XBoardDesktopForm form(home->builtPage(PageLabel::dashboard), [](QWidget* c) { return new QWidget(c); });
    // The form takes its page label from the widget it was given, and that label must be the
    // current page's for the barrier to appear.
    ASSERT_EQ(form.pageLabel(), PageLabel::dashboard);
    (void)form.show();
    frames.pumpUntilIdle();

    QWidget* barrier = home->navigation()->barrier();
    ASSERT_NE(barrier, nullptr);
    EXPECT_TRUE(barrier->isVisible());
    EXPECT_EQ(barrier->geometry(), home->navigation()->rect()) << "the whole sidebar";
    // childAt returns the topmost visible child, so this also proves the stacking order and not
    // just the size.
    EXPECT_EQ(home->navigation()->childAt(home->navigation()->rect().center()), barrier) << "above the rows";
    // Not offered to assistive technology as something to dismiss.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(barrier);
    ASSERT_NE(a11y, nullptr);
    EXPECT_TRUE(a11y->text(QAccessible::Name).isEmpty());
    // Either there are no actions at all, or pressing is not among them.
    EXPECT_TRUE(!a11y->actionInterface() || !a11y->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // The toggle's place: the setting stays, the form goes.
    const QPoint toggleSpot = toggle->mapTo(home->navigation(), toggle->rect().center());
    // The point lies over the toggle, yet the barrier is what a click there would reach.
    EXPECT_EQ(home->navigation()->childAt(toggleSpot), barrier);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, toggleSpot);
    // Still expanded, so the click did not pass through to the toggle beneath.
    EXPECT_TRUE(container.read(providers::appSettingProvider).sidebarExpanded);
    EXPECT_EQ(home->navigation()->barrier(), nullptr) << "gone while the form closes";
    // The barrier and the list of open forms end at different times: the barrier when closing
    // begins, the entry once the closing frames have run.
    ASSERT_EQ(kolven::ui::DesktopForms::instance().open().size(), 1u) << "still in its closing motion";
    EXPECT_EQ(container.read(providers::currentPageLabelProvider), PageLabel::dashboard);
    frames.pumpUntilIdle();
    QApplication::processEvents();
    EXPECT_TRUE(kolven::ui::DesktopForms::instance().open().empty());
}

// Only a form of the current page raises the barrier, and only while it is not closing; a tap
// closes it only when it is its navigator's top route. Under the barrier the sidebar neither
// shows a hover nor takes the keyboard focus.
TEST_F(HomeBackTest, TheBarrierStandsForTheCurrentPagesOpenFormAndKeepsHoverAndFocusOut)
{
    show({1280, 800});
    // The registry is shared by the whole process, so the forms added here have to be removed
    // again before the test ends.
    auto& forms = kolven::ui::DesktopForms::instance();
    ASSERT_EQ(home->chrome(), HomePage::Chrome::sidebar);
    int dismissed = 0;
    bool current = false;
    bool closing = false;
    // An entry has a page label, a test for being the top route, a dismiss action and, for the
    // form added further down, a test for being in its closing motion.
    const auto other = forms.add(PageLabel::proxies, [] { return true; }, [&] { ++dismissed; });
    const auto unmatched = forms.add(std::nullopt, [] { return true; }, [&] { ++dismissed; });
    EXPECT_EQ(home->navigation()->barrier(), nullptr) << "forms of another page or of no page";

    auto* sidebar = qobject_cast<vantor_ui::NavigationSidebar*>(home->navigation()->control());
    QWidget* row = nullptr;
    for (auto* region : sidebar->findChildren<vantor_ui::PressRegion*>())
        if (region->accessibleName() == kolven::l10n::pageLabel(PageLabel::proxies))
            row = region;
    ASSERT_NE(row, nullptr);
    // The row is hovered before the barrier exists, so that losing the hover later can be put down
    // to the barrier.
    QTest::mouseMove(row, row->rect().center());
    QApplication::processEvents();
    const auto hovered = [row] {
        // The cast is sound because the row was found among the children of exactly this type.
        return static_cast<vantor_ui::PressRegion*>(row)->states().count(vantor_ui::WidgetState::hovered) > 0;
    };
    EXPECT_TRUE(hovered());

    // The two flags are captured by reference, so the test can change the form's answers
    // afterwards. The barrier appears although the form is not its navigator's top route yet; that
    // matters only for the click.
    const auto mine = forms.add(PageLabel::dashboard, [&] { return current; }, [&] { ++dismissed; }, [&] { return closing; });
    QWidget* barrier = home->navigation()->barrier();
    ASSERT_NE(barrier, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(hovered()) << "the barrier took the pointer";

    QWidget* page = home->builtPage(PageLabel::dashboard);
    auto* field = new QWidget(page);
    field->setFocusPolicy(Qt::StrongFocus);
    field->show();
    // The focus is placed in the page first, so a refused move leaves it on a known widget that
    // can be checked.
    field->setFocus();
    QApplication::processEvents();
    row->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    frames.pumpUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), field) << "Tab does not reach the sidebar";

    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->rect().center());
    EXPECT_EQ(dismissed, 0) << "a form under another route is left alone";
    current = true;
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->rect().center());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(container.read(providers::currentPageLabelProvider), PageLabel::dashboard);

    closing = true;
    // The registry cannot see the flag change by itself. This call makes the barrier be worked out
    // again, both when closing starts and when it is taken back.
    forms.closingChanged();
    EXPECT_EQ(home->navigation()->barrier(), nullptr);
    closing = false;
    forms.closingChanged();
    ASSERT_NE(home->navigation()->barrier(), nullptr);
    // Removing the entry drops the barrier at once, without a separate notice, and the forms that
    // remain belong to another page or to none.
    forms.remove(mine);
    EXPECT_EQ(home->navigation()->barrier(), nullptr);
    row->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), row) << "free again";
    // These entries hold references to local variables, so they must not outlive the test.
    forms.remove(other);
    forms.remove(unmatched);
}

} // namespace
