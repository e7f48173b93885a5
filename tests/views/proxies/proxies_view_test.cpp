// The proxies screen on the fake clock: its bar and options, folding and scrolling in the list,
// the tabs following the profile's current group, and what a flush of delays repaints.
#include "providers/action_test_support.h"

#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/busy_state.h"
#include "providers/delay_state.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/view_scope.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "views/proxies/group_tabs.h"
#include "views/proxies/proxies_canvas.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_tab_view.h"
#include "views/proxies/proxies_view.h"
#include "views/proxies/proxy_selection.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <map>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using namespace kolven::views::proxies;
using models::GroupType;

namespace {

// Each test publishes groups into the harness's container, puts a view, canvas or tab strip on
// top, acts through notifiers, callbacks or input events, and reads back what the widgets and the
// stored profile say. Timed work waits for a clock that the tests move themselves, so nearly every
// action is followed by settle(), and animations and batches by an explicit advance. A card has a
// status only while it is on screen, which is why groups are unfolded and the lists sized before
// cards are asked about. The views are locals of the tests and go before TearDown drops the
// container they read.
models::Group screenGroup(const QString& name, int count, GroupType type = GroupType::Selector)
{
    models::Group g;
    g.name = name;
    g.type = type;
    g.hidden = false;
    for (int i = 0; i < count; ++i)
        g.all.push_back(models::Proxy{QStringLiteral("%1-%2").arg(name).arg(i), QStringLiteral("Shadowsocks"),
                                      std::nullopt, std::nullopt});
    g.now = g.all.empty() ? std::nullopt : std::optional<QString>(g.all[0].name);
    return g;
}

// Gives each test a fresh harness with one current profile, which is where unfolded groups,
// choices and the current group name are stored.
struct ProxiesScreenTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;
    // Frames come when settle() asks for them, so animations do not run on between two checks.
    vantor_ui::ManualFrameDriver frames;

    void SetUp() override
    {
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        h = std::make_unique<ActionHarness>(std::vector<models::Profile>{fileProfile(1, QStringLiteral("Sub"))}, 1);
        // The current profile arrives asynchronously, and the notifiers used by the tests write
        // into it, so no test starts before it is there.
        ASSERT_TRUE(h->pumpUntil([&] { return h->c->read(currentProfileProvider).has_value(); }));
    }
    void TearDown() override { h.reset(); }

    // Settles as well, so views that already exist have taken in the new groups when this returns.
    void publish(std::vector<models::Group> groups)
    {
        h->c->read(groupsProvider.notifier())->setState(std::make_shared<const std::vector<models::Group>>(std::move(groups)));
        settle();
    }
    void setType(models::ProxiesType type)
    {
        // Changes a copy of the current style, so the other style fields keep their values.
        h->c->read(proxiesStyleSettingProvider.notifier())->update([type](models::ProxiesStyleProps s) {
            s.type = type;
            return s;
        });
        settle();
    }
    void settle()
    {
        // One round is not enough, because a microtask can request a frame and a frame can post
        // events that change state again. Within a round, the state is brought up to date before
        // the frames and events that show it.
        for (int i = 0; i < 3; ++i) {
            h->clock.drainMicrotasks();
            h->clock.produceFrame();
            frames.pumpFrames(20);
            QApplication::processEvents();
            h->pump(5);
        }
    }
};

} // namespace

TEST_F(ProxiesScreenTest, BarActionsFollowThePresentationCompactnessAndLeadingAction)
{
    const l10n::AppLocalizations t;
    // Only the tooltip is filled in, as the bar actions are told apart by it.
    ui::IconButtonData leading;
    leading.tooltip = QStringLiteral("Update nodes");
    struct Case {
        const char* what;
        models::ProxiesType type;
        bool compact;
        bool withLeading;
        QStringList tooltips;
    };
    // The list has no actions of its own. The tab has two and loses scroll-to-selected when
    // compact, and a leading action goes in front of the view's own.
    for (const Case& c : {Case{"list", models::ProxiesType::list, false, false, {}},
                          Case{"tab", models::ProxiesType::tab, false, false, {t.delayTest(), t.scrollToSelected()}},
                          Case{"compact list", models::ProxiesType::list, true, false, {}},
                          Case{"compact tab", models::ProxiesType::tab, true, false, {t.delayTest()}},
                          Case{"leading and tab", models::ProxiesType::tab, false, true,
                               {"Update nodes", t.delayTest(), t.scrollToSelected()}}}) {
        setType(c.type);
        ProxiesView view(*h->c, std::nullopt, c.withLeading ? std::optional(leading) : std::nullopt, c.compact);
        QStringList tooltips;
        for (const auto& a : view.barActions())
            tooltips << a.tooltip;
        EXPECT_EQ(tooltips, c.tooltips) << c.what;
        // The first action exists only when there are any, and whichever comes first is the
        // primary one, the leading action included.
        if (!view.barActions().empty())
            EXPECT_TRUE(view.barActions().front().primary) << c.what;
        // These two depend on one input each: the button grouping on the leading action, the menu
        // on compactness.
        EXPECT_EQ(view.groupsFirstButtons(), !c.withLeading) << c.what;
        EXPECT_EQ(view.menuItems().empty(), c.compact) << c.what;
    }
}

TEST_F(ProxiesScreenTest, TheBarFitsNarrowWindowsAndTheSearchRestsAsAButtonUntilOpened)
{
    publish({screenGroup("A", 4)});
    setType(models::ProxiesType::tab);
    // The widths lie on either side of 600, where the view scope below switches to its narrow
    // form.
    for (const int width : {390, 1280}) {
        QWidget host;
        // The scopes go onto the host before the view is created as its child, so the bar is built
        // and measured under them.
        vantor_ui::Theme::install(&host, vantor_ui::ThemeData::create({}));
        vantor_ui::MeasureScope::install(&host, std::make_shared<vantor_ui::Measure>(&host, 1.0));
        vantor_ui::ViewScope::install(&host, {QSizeF(width, 780), width <= 600, QSizeF()});
        vantor_ui::UiLocalizations::install(&host, std::make_shared<vantor_ui::UiLocalizations>());
        host.resize(width, 780);
        // The host owns the view and deletes it at the end of each round, so no widget carries
        // over to the next width.
        auto* view = new ProxiesView(*h->c, std::nullopt, std::nullopt, false, &host);
        view->setGeometry(host.rect());
        host.show();
        settle();
        auto* bar = view->scaffold()->appBar();
        ASSERT_NE(bar, nullptr) << width;
        // The title keeps its whole width left of the actions, which stay inside the bar.
        QWidget* title = bar->titleWidget();
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->width(), title->sizeHint().width()) << width;
        const auto controls = view->scaffold()->barControls();
        ASSERT_FALSE(controls.empty());
        // Both edges are mapped into the bar's coordinates, since the title and the buttons need
        // not share a parent. The first control is taken as the leftmost and the last as the
        // rightmost.
        EXPECT_LE(title->mapTo(bar, QPoint(title->width(), 0)).x(), controls.front()->mapTo(bar, QPoint(0, 0)).x()) << width;
        EXPECT_LE(controls.back()->mapTo(bar, QPoint(controls.back()->width(), 0)).x(), bar->width()) << width;

        // At rest no text field is shown, so none takes focus or shows a caret.
        auto shownEditors = [view] {
            // Visibility is asked relative to the view, so an editor inside a hidden container is
            // not counted.
            int n = 0;
            for (auto* e : view->findChildren<QLineEdit*>())
                n += e->isVisibleTo(view) ? 1 : 0;
            return n;
        };
        EXPECT_EQ(shownEditors(), 0) << width;
        view->scaffold()->openSearch();
        settle();
        EXPECT_EQ(shownEditors(), 1) << width;
        // The cast gives null for any other kind of widget, so the check below also covers the
        // field's type.
        auto* field = qobject_cast<vantor_ui::SearchField*>(view->scaffold()->searchField());
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field->field()->lineEdit(), QStringLiteral("A-1"));
        settle();
        EXPECT_EQ(h->c->read(queryProvider(QueryTag::proxies)), QStringLiteral("A-1")) << width;
        view->scaffold()->exitSearch();
        settle();
        EXPECT_EQ(shownEditors(), 0) << width;
    }
}

// Escape (the route in front steps back) closes the node list's open search and leaves the page.
TEST_F(ProxiesScreenTest, EscapeClosesAnOpenSearchAndLeavesThePage)
{
    publish({screenGroup("A", 4)});
    QWidget host;
    vantor_ui::Theme::install(&host, vantor_ui::ThemeData::create({}));
    vantor_ui::MeasureScope::install(&host, std::make_shared<vantor_ui::Measure>(&host, 1.0));
    vantor_ui::ViewScope::install(&host, {QSizeF(1280, 780), false, QSizeF()});
    vantor_ui::UiLocalizations::install(&host, std::make_shared<vantor_ui::UiLocalizations>());
    host.resize(1280, 780);
    auto* navigator = new vantor_ui::Navigator(&host);
    navigator->setGeometry(host.rect());
    // Filled in by the route's builder, so it stays null until the navigator has built the page.
    ProxiesView* view = nullptr;
    navigator->addRoute(new vantor_ui::HomeRoute([&](QWidget*) {
        view = new ProxiesView(*h->c, std::nullopt, std::nullopt, false);
        return view;
    }));
    host.show();
    settle();
    ASSERT_NE(view, nullptr);
    // stepBack() takes no argument and works on this process-wide navigator, so it has to be set
    // before the step.
    vantor_ui::setRootNavigator(navigator);
    view->scaffold()->openSearch();
    settle();
    // Without an open search the step below would have nothing to close and prove nothing.
    ASSERT_TRUE(view->scaffold()->isSearching());

    EXPECT_TRUE(vantor_ui::stepBack());
    settle();
    EXPECT_FALSE(view->scaffold()->isSearching()) << "Escape closed the search";
    EXPECT_EQ(navigator->routes().size(), 1u) << "the page stays";
    // The home page itself is not closed, and the false result tells the caller that the key was
    // not used.
    EXPECT_FALSE(vantor_ui::stepBack()) << "nothing more in front";
    // The navigator dies with the host at the end of the test, so the global pointer must not keep
    // it.
    vantor_ui::setRootNavigator(nullptr);
}

TEST_F(ProxiesScreenTest, OptionsOfferTheIconStyleOnlyToTheListAndChangeOneField)
{
    setType(models::ProxiesType::tab);
    ProxiesView view(*h->c);
    const l10n::AppLocalizations t;
    QStringList titles;
    for (const auto& item : view.menuItems())
        titles << item->label;
    // Also fixes the positions that the index-based calls below rely on: style is 0 and sort is 1.
    EXPECT_EQ(titles, QStringList({t.style(), t.sort(), t.layout(), t.size()}));
    EXPECT_TRUE(view.menuItems().front()->section.has_value()) << "the options open their own section";

    // Sort by delay: only the sort field changes.
    const auto before = h->c->read(proxiesStyleSettingProvider);
    view.menuItems()[1]->children[1]->onPressed();
    settle();
    auto after = h->c->read(proxiesStyleSettingProvider);
    EXPECT_EQ(after.sortType, models::ProxiesSortType::delay);
    // With the sort field put back, comparing the whole struct shows that no other field moved.
    after.sortType = before.sortType;
    EXPECT_EQ(after, before);

    // Style list: the screen switches and the icon style appears.
    view.menuItems()[0]->children[1]->onPressed();
    settle();
    EXPECT_FALSE(view.isTab());
    EXPECT_NE(view.listView(), nullptr);
    EXPECT_EQ(view.menuItems().size(), 5u);
    EXPECT_TRUE(view.barActions().empty());
}

TEST_F(ProxiesScreenTest, FoldingKeepsTheHeaderInViewAndScrollToSelectedLandsOnItsRow)
{
    publish({screenGroup("A", 30), screenGroup("B", 30), screenGroup("C", 30)});
    ProxiesListView list(*h->c);
    list.resize(400, 500);
    list.show();
    settle();
    ProxiesCanvas* canvas = list.canvas();
    EXPECT_FALSE(list.showsEmptyState());

    // Toggles the group, so this first call unfolds A and the one at the end folds it.
    list.handleChange(QStringLiteral("A"));
    settle();
    EXPECT_EQ(h->c->read(unfoldSetProvider), std::set<QString>({"A"})) << "stored in the profile";
    // Lets the unfolding finish. Without rows to scroll through, the clamped offsets below would
    // be 0 whatever the code did.
    h->advance(runtime::Millis(300));
    settle();
    ASSERT_GT(canvas->maxScrollOffset(), 0);

    // The selection of A is its 7th proxy: its row lies right under A's header.
    h->c->read(proxiesActionProvider.notifier())->updateCurrentSelectedMap("A", "A-6");
    settle();
    list.scrollToGroupSelected(QStringLiteral("A"));
    h->advance(runtime::Millis(400));
    settle();
    // A-6 has index 6, which is row 3 in two columns, so the offset is three row extents unless
    // the end of the content comes first. The message prints the column count because the 3
    // depends on it.
    EXPECT_DOUBLE_EQ(canvas->scrollOffset(), std::min(canvas->maxScrollOffset(), 3 * canvas->rowExtent()))
        << "columns " << canvas->columns();
    // An unknown group has no row to go to, and the call must simply return.
    list.scrollToGroupSelected(QStringLiteral("missing"));

    // Folding A while deep in its rows jumps back to A's header first.
    canvas->jumpTo(canvas->rowExtent() * 5);
    list.handleChange(QStringLiteral("A"));
    // Read without settling: the jump happens inside the call, before the rows fold. A is the
    // first group, so its header lies at 0.
    EXPECT_DOUBLE_EQ(canvas->scrollOffset(), 0);
}

TEST_F(ProxiesScreenTest, AFlushRepaintsOnlyTheVisibleCardsWhoseDelayChanged)
{
    publish({screenGroup("Big", 1000)});
    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({QStringLiteral("Big")});
    ProxiesListView list(*h->c);
    list.resize(800, 600);
    list.show();
    settle();
    ProxiesCanvas* canvas = list.canvas();
    const auto visible = canvas->visibleCards();
    // The bounds make sure that several cards are shown but far from all 1000, otherwise the
    // repaint count would say nothing.
    ASSERT_GT(visible.size(), 4u);
    ASSERT_LT(visible.size(), 100u);

    std::vector<models::Delay> delays;
    // The group has no test URL of its own, so its cards look for delays under the configured one.
    const QString url = h->c->read(patchClashConfigProvider).testUrl;
    for (int i = 0; i < 1000; ++i)
        delays.push_back(models::Delay{QStringLiteral("Big-%1").arg(i), url, 100 + i});
    // Handed over in one call, so the thousand results reach the canvas as one flush.
    h->c->read(delayDataSourceProvider.notifier())->setDelays(delays);
    settle();
    EXPECT_EQ(canvas->lastDirtyCards(), int(visible.size())) << "only the cards on screen are asked again";
    EXPECT_EQ(canvas->statusOf("Big", "Big-0")->delay, std::optional<qint64>(100));
    EXPECT_FALSE(canvas->statusOf("Big", "Big-999")) << "off screen: answered when scrolled in";

    // A result for a card off screen repaints nothing.
    h->c->read(delayDataSourceProvider.notifier())->setDelays({models::Delay{"Big-999", url, 5}});
    settle();
    // The count belongs to the latest flush, so it drops to 0 and does not keep the earlier
    // number.
    EXPECT_EQ(canvas->lastDirtyCards(), 0);
}

TEST_F(ProxiesScreenTest, TabsFollowTheGroupNamesNotTheCurrentGroupAlone)
{
    publish({screenGroup("A", 3), screenGroup("B", 3), screenGroup("C", 3)});
    // Set before the view exists, because the opening tab is taken from the profile.
    h->c->read(proxiesActionProvider.notifier())->updateCurrentGroupName("B");
    settle();
    ProxiesTabView tabs(*h->c);
    tabs.resize(600, 500);
    tabs.show();
    settle();
    EXPECT_EQ(tabs.index(), std::optional<int>(1)) << "opens on the profile's current group";

    tabs.select(2);
    settle();
    EXPECT_EQ(h->c->read(currentProfileProvider)->currentGroupName, std::optional<QString>("C"));
    // The group names stay the same here, so the stored name moves to A while the view stays on
    // the third tab.
    h->c->read(proxiesActionProvider.notifier())->updateCurrentGroupName("A");
    settle();
    EXPECT_EQ(tabs.index(), std::optional<int>(2)) << "a change of the current group alone keeps the page";

    publish({screenGroup("X", 3), screenGroup("A", 3)});
    // The names changed, so the index is worked out again from the stored A, which is now second
    // of two. The old index 2 would lie past the end.
    EXPECT_EQ(tabs.index(), std::optional<int>(1)) << "new names: the tab of the current group";
    EXPECT_EQ(tabs.currentGroup()->name, QStringLiteral("A"));

    // No member matches, so no group is left and the view shows its empty state until the query is
    // cleared.
    h->c->read(queryProvider(QueryTag::proxies).notifier())->setState(QStringLiteral("nothing matches"));
    settle();
    EXPECT_TRUE(tabs.showsEmptyState());
    h->c->read(queryProvider(QueryTag::proxies).notifier())->setState(QString());
    settle();
    EXPECT_FALSE(tabs.showsEmptyState());
}

TEST_F(ProxiesScreenTest, SelectingFollowsTheGroupType)
{
    publish({screenGroup("Sel", 3), screenGroup("Auto", 3, GroupType::URLTest), screenGroup("LB", 3, GroupType::LoadBalance)});
    // Reads the provider on every call, so each check sees the choice as it is at that moment.
    auto stored = [&](const QString& g) { return h->c->read(proxyNameProvider(g)); };
    EXPECT_TRUE(selectGroupProxy(*h->c, "Auto", GroupType::URLTest, "Auto-1"));
    EXPECT_EQ(stored("Auto"), std::optional<QString>("Auto-1")) << "stored at once";
    EXPECT_TRUE(selectGroupProxy(*h->c, "Auto", GroupType::URLTest, "Auto-1"));
    // Removing the pin stores an empty name, which differs from the missing entry of a group that
    // was never chosen in.
    EXPECT_EQ(stored("Auto"), std::optional<QString>("")) << "tapping the pin again removes it";
    // A load-balancing group takes no choice: the call reports false and leaves the profile
    // untouched.
    EXPECT_FALSE(selectGroupProxy(*h->c, "LB", GroupType::LoadBalance, "LB-1"));
    EXPECT_EQ(stored("LB"), std::nullopt);
    const auto items = proxyCardMenuItems(*h->c, screenGroup("LB", 1, GroupType::LoadBalance),
                                          models::Proxy{"LB-0", "ss", std::nullopt, std::nullopt}, {});
    // For the same reason its card menu has neither choosing nor pinning, only the delay test.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->label, l10n::AppLocalizations().delayTest());
}

TEST_F(ProxiesScreenTest, GroupTabWidthsAndTheEndFade)
{
    // Tabs are 8 apart: the second starts at 64 + 8 = 72 and the third at 72 + 100 + 8 = 180.
    EXPECT_EQ(tabStartsOf({64, 100, 80}), (std::vector<double>{0, 72, 180}));
    EXPECT_DOUBLE_EQ(endFadeOf(100, 100), 0) << "scrolled to the end: no fade";
    // With 12 left to scroll the fade is half strength, and with 100 left it is capped at 1.
    EXPECT_DOUBLE_EQ(endFadeOf(100, 88), 0.5);
    EXPECT_DOUBLE_EQ(endFadeOf(100, 0), 1);
    // The strip measures its tabs where it stands, under the kit's measurer.
    QWidget host;
    vantor_ui::Theme::install(&host, vantor_ui::ThemeData::create({}));
    vantor_ui::MeasureScope::install(&host, std::make_shared<vantor_ui::Measure>(&host, 1.0));
    GroupTabs strip(&host);
    // Wide enough for two short tabs. Below, the strip is narrowed and given longer names so that
    // they cannot fit.
    strip.resize(2000, 36);
    strip.setGroups({"A", "B"});
    EXPECT_FALSE(strip.overflowing());
    strip.resize(120, 36);
    strip.setGroups({"A long group name", "Another long one", "Third"});
    EXPECT_TRUE(strip.overflowing());
}

TEST_F(ProxiesScreenTest, AGroupTestFillsTheCardsInBatchesEveryThreeHundredMilliseconds)
{
    publish({screenGroup("G", 40)});
    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({QStringLiteral("G")});
    ProxiesListView list(*h->c);
    // Tall enough to have G-35 on screen, since its status is read directly below.
    list.resize(900, 2400);
    list.show();
    settle();
    ProxiesCanvas* canvas = list.canvas();
    ASSERT_GE(canvas->visibleCards().size(), 20u);

    // Started without waiting for it: the run ends only when its calls are answered, and this test
    // is what answers them.
    auto run = spawnVoid(h->c->read(proxiesActionProvider.notifier())->delayTestPageGroup("G"));
    settle();
    EXPECT_TRUE(canvas->headerLook("G")->testing) << "the header's test button turns into a spinner";
    // At most 32 of the 40 tests run at once, so eight are left queued, G-35 among them.
    EXPECT_EQ(h->core->waiting(core::CoreMethod::proxyTestDelay).size(), 32u);
    EXPECT_EQ(canvas->statusOf("G", "G-0")->phase, DelayTestPhase::running);
    EXPECT_EQ(canvas->statusOf("G", "G-35")->phase, DelayTestPhase::queued);

    const QString url = h->c->read(patchClashConfigProvider).testUrl;
    for (int i = 0; i < 10; ++i) {
        // An answered call leaves the waiting list, so the front is the next one each time. The
        // name is taken from the call itself, so each answer fits its card.
        const auto call = h->core->waiting(core::CoreMethod::proxyTestDelay).front();
        const QString name = QString::fromStdString(call->arguments.value("proxy-name", ""));
        call->answer.complete(core::Json{{"name", name.toStdString()}, {"url", url.toStdString()}, {"value", 42}});
    }
    // Lets the answered calls resume and hand in their results before the clock moves, so the
    // batch interval is already running.
    h->pump(5);
    // Stops one millisecond short of the interval, so the next step of 1 lands exactly on 300.
    h->clock.advance(runtime::Millis(299));
    settle();
    EXPECT_EQ(canvas->statusOf("G", "G-0")->delay, std::nullopt) << "results wait for the batch";
    h->clock.advance(runtime::Millis(1));
    settle();
    EXPECT_EQ(canvas->statusOf("G", "G-0")->delay, std::optional<qint64>(42));
    EXPECT_EQ(canvas->statusOf("G", "G-9")->delay, std::optional<qint64>(42));
    // G-10 was not among the ten answered, so the batch must leave its card without a delay.
    EXPECT_EQ(canvas->statusOf("G", "G-10")->delay, std::nullopt);
    EXPECT_LE(canvas->lastDirtyCards(), 20) << "the ten filled cards and the ten that started";

    // Answers whatever is still waiting until the run ends. The limit of 50 rounds turns a run
    // that hangs into a failed check below.
    for (int round = 0; round < 50 && !run->done; ++round) {
        h->core->answerAll(core::CoreMethod::proxyTestDelay, core::Json{{"name", "x"}, {"url", url.toStdString()}, {"value", 7}});
        h->advance(runtime::Millis(300));
        settle();
        // No call is waiting but the run has not ended yet, so its last steps get a chance to
        // finish.
        if (h->core->waiting(core::CoreMethod::proxyTestDelay).empty() && !run->done)
            h->pump(5);
    }
    EXPECT_FALSE(canvas->headerLook("G")->testing);
}

TEST_F(ProxiesScreenTest, TapsReachTheirOwnGroupInEveryLane)
{
    // Two lanes hold A and C in the first and B and D in the second, so a section's place in
    // the layout is not its group's index.
    publish({screenGroup("A", 2), screenGroup("B", 2), screenGroup("C", 2), screenGroup("D", 2)});
    // With each group open, the four groups of two give the eight cards counted below.
    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({"A", "B", "C", "D"});
    h->c->read(viewSizeProvider.notifier())->setState(QSizeF(1280, 800)); // the desktop layout, with lanes
    ProxiesListView list(*h->c);
    list.resize(800, 900);
    list.show();
    settle();
    // The sections must have stopped moving, because the clicks go to positions read once.
    h->advance(runtime::Millis(300));
    settle();
    ProxiesCanvas* canvas = list.canvas();
    ASSERT_EQ(canvas->listLayout().lanes, 2);

    QStringList toggled;
    QStringList selected;
    // These replace the list's own handlers, so taps are only recorded and do not fold or select
    // anything while the positions are in use.
    ProxiesCanvas::Callbacks callbacks;
    callbacks.toggle = [&](const QString& group) { toggled << group; };
    callbacks.select = [&](const models::Group& g, const models::Proxy& p) { selected << g.name + "/" + p.name; };
    canvas->setCallbacks(callbacks);

    QStringList expectedSelected;
    const auto cards = canvas->visibleCards();
    ASSERT_EQ(cards.size(), 8u);
    for (const auto& c : cards) {
        // The card carries indices, and resolving them through the canvas's groups gives the name
        // the tap has to report, whichever lane the card is in.
        const QString group = canvas->groups()[std::size_t(c.group)].name;
        expectedSelected << group + "/" + group + "-" + QString::number(c.proxy);
        const QPoint at = c.rect.topLeft().toPoint() + QPoint(12, 12); // the name, clear of the delay
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(selected, expectedSelected);

    for (const char* group : {"A", "B", "C", "D"}) {
        const auto rect = canvas->headerRect(group);
        ASSERT_TRUE(rect) << group;
        // Near the left end at half height, clear of the buttons at the header's other end.
        const QPoint at = rect->topLeft().toPoint() + QPoint(24, int(rect->height() / 2));
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(toggled, QStringList({"A", "B", "C", "D"}));
}

// The part under a resting pointer speaks for itself: a tap dismisses the fold button's text
// (which no longer holds once the group is folded), and a scroll under the pointer shows the text of
// whatever part now lies there, or none.
TEST_F(ProxiesScreenTest, APartTextGoesWithATapAndFollowsAScrollUnderThePointer)
{
    // A is long enough for the list to scroll, which the second half needs.
    publish({screenGroup("A", 40), screenGroup("B", 2), screenGroup("C", 2)});
    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({"A"});
    ProxiesListView list(*h->c);
    list.resize(400, 500);
    list.show();
    settle();
    ProxiesCanvas* canvas = list.canvas();
    // Sent straight to the canvas and handled before the call returns, so the tooltip can be read
    // right after each move.
    const auto move = [&](QPointF at) {
        QMouseEvent e(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    // Looked up on every call, because there may be no tooltip until a part has first shown its
    // text.
    const auto partTip = [&]() { return canvas->findChild<vantor_ui::Tooltip*>(QStringLiteral("partTooltip")); };

    // The fold button sits at the header's end: walk in from there until the pointer finds it.
    const auto header = canvas->headerRect("A");
    ASSERT_TRUE(header);
    QPointF fold;
    // Steps two pixels at a time towards the middle. A null point stands for not found yet, and
    // the loop ends with the first hit.
    for (double x = header->right() - 2; x > header->center().x() && fold.isNull(); x -= 2) {
        move(QPointF(x, header->center().y()));
        // The message is compared as well, since other parts of the header can show a text of
        // their own. A is unfolded, so the fold button offers to show less.
        if (partTip() && partTip()->shown() && partTip()->message() == l10n::AppLocalizations().showLess())
            fold = QPointF(x, header->center().y());
    }
    ASSERT_FALSE(fold.isNull()) << "no fold button with its text";
    // Only the press is sent, without a release, so the text goes but A stays unfolded and its
    // cards remain for the second half.
    QMouseEvent press(QEvent::MouseButtonPress, fold, canvas->mapToGlobal(fold), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    settle();
    EXPECT_FALSE(partTip()->shown()) << "a tap dismisses the text";

    // On an untested card's delay, then the list scrolls half a row under the resting pointer,
    // which now rests on the next card's name: no text.
    const auto cards = canvas->visibleCards();
    ASSERT_GT(cards.size(), 4u);
    const QRectF card = cards[2].rect;
    QPointF delay;
    // Walks up along the right edge of the third card, from its bottom to its middle, until the
    // delay's text shows.
    for (double y = card.bottom() - 2; y > card.center().y() && delay.isNull(); y -= 2) {
        move(QPointF(card.right() - 12, y));
        if (partTip()->shown() && partTip()->message() == l10n::AppLocalizations().delayTest())
            delay = QPointF(card.right() - 12, y);
    }
    ASSERT_FALSE(delay.isNull()) << "no delay part with its text";
    // A whole number, because the wheel event carries integer pixels and the offset is compared
    // exactly below.
    const int step = int(canvas->rowExtent() / 2);
    // The event keeps the pointer where it was and no move follows, so the canvas itself has to
    // find out what now lies under it.
    QWheelEvent wheel(delay, canvas->mapToGlobal(delay), QPoint(0, -step), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    settle();
    ASSERT_EQ(canvas->scrollOffset(), step);
    EXPECT_FALSE(partTip()->shown()) << "the delay part scrolled away and took its text along";
}

// Unfolding the first group lengthens only the first lane: the second group keeps the top of
// the second lane, the third follows the unfolded rows in the first lane, the fourth sits
// right under the second.
TEST_F(ProxiesScreenTest, UnfoldingAGroupInTwoLanesMovesOnlyTheSectionsBelowItInItsLane)
{
    publish({screenGroup("A", 12), screenGroup("B", 2), screenGroup("C", 2), screenGroup("D", 2)});
    // Starts with the groups folded, so that unfolding A is the only change to the layout.
    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({});
    h->c->read(viewSizeProvider.notifier())->setState(QSizeF(1280, 800));
    ProxiesListView list(*h->c);
    list.resize(800, 1400);
    list.show();
    settle();
    ProxiesCanvas* canvas = list.canvas();
    ASSERT_EQ(canvas->listLayout().lanes, 2);
    const double spacing = canvas->listLayout().spacing;

    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({"A"});
    settle();
    // Waits out the unfolding, because the header positions are read just once afterwards.
    h->advance(runtime::Millis(600));
    settle();
    std::map<std::string, QRectF> at;
    for (const char* g : {"A", "B", "C", "D"}) {
        const auto rect = canvas->headerRect(g);
        ASSERT_TRUE(rect) << g;
        at[g] = *rect;
    }
    // C's offset in the first lane is A's header, a gap and A's rows, so taking the first two away
    // leaves the height of the rows.
    const double rowsOfA = canvas->groupOffsets().offsets[2] - at["A"].height() - spacing;
    ASSERT_GT(rowsOfA, at["A"].height()) << "A's rows are open";

    EXPECT_LT(at["A"].right(), at["B"].left()) << "A and B stand side by side";
    EXPECT_DOUBLE_EQ(at["B"].top(), at["A"].top()) << "B keeps the second lane's top";
    EXPECT_DOUBLE_EQ(at["C"].left(), at["A"].left());
    // The sum comes back to A's top plus C's computed offset, so this checks that the header is
    // placed where the offsets say.
    EXPECT_NEAR(at["C"].top(), at["A"].top() + at["A"].height() + spacing + rowsOfA, 0.5) << "C below A's rows";
    EXPECT_DOUBLE_EQ(at["D"].left(), at["B"].left());
    EXPECT_NEAR(at["D"].top(), at["B"].bottom() + spacing, 0.5) << "D right under B, not below A's rows";
}

TEST_F(ProxiesScreenTest, TheKeyboardWalksTheCardsEntersTheDelayAndActivates)
{
    publish({screenGroup("A", 5), screenGroup("B", 3)});
    h->c->read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet({"A", "B"});
    h->c->read(viewSizeProvider.notifier())->setState(QSizeF(400, 800)); // one lane
    ProxiesListView list(*h->c);
    list.resize(400, 900);
    list.show();
    settle();
    h->advance(runtime::Millis(300));
    settle();
    ProxiesCanvas* canvas = list.canvas();
    ASSERT_EQ(canvas->listLayout().lanes, 1);
    // The column count follows from the width, so the expected positions use it instead of a fixed
    // number. Two are needed for a neighbour in the same row.
    const int n = canvas->columns();
    ASSERT_GE(n, 2);

    QStringList selected;
    QStringList tested;
    ProxiesCanvas::Callbacks callbacks;
    callbacks.select = [&](const models::Group&, const models::Proxy& p) { selected << p.name; };
    callbacks.testProxy = [&](const models::Group&, const models::Proxy& p) { tested << p.name; };
    // Enter and Space are only recorded, so the groups stay as they are during the walk.
    canvas->setCallbacks(callbacks);
    // A widget gets keyboard focus only in the active window, so the list is activated first.
    QApplication::setActiveWindow(&list);
    canvas->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(canvas->hasFocus());
    using F = ProxiesCanvas::FocusedCard;
    EXPECT_EQ(canvas->focusedCard(), std::optional<F>(F{0, 0, false})) << "the first card takes focus";

    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_EQ(canvas->focusedCard(), std::optional<F>(F{0, 0, true})) << "Right enters the delay display";
    // On the delay display the key starts a test, while on the card itself it selects, as the
    // Space further down shows.
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_EQ(tested, QStringList{"A-0"});
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_EQ(canvas->focusedCard(), std::optional<F>(F{0, 1, false}));
    QTest::keyClick(canvas, Qt::Key_Space);
    EXPECT_EQ(selected, QStringList{"A-1"});
    // Left goes from card to card and skips the delay display that Right stops at.
    QTest::keyClick(canvas, Qt::Key_Left);
    EXPECT_EQ(canvas->focusedCard(), std::optional<F>(F{0, 0, false}));
    QTest::keyClick(canvas, Qt::Key_Down);
    EXPECT_EQ(canvas->focusedCard(), std::optional<F>(F{0, n, false})) << "one row down";
    // With two columns A has rows at 0, 2 and 4, so two more steps from 2 pass 4 and reach B. Only
    // the group is checked, as the card depends on the columns.
    QTest::keyClick(canvas, Qt::Key_Down);
    QTest::keyClick(canvas, Qt::Key_Down);
    EXPECT_EQ(canvas->focusedCard()->group, 1) << "past the last row into the next group";
    // Tab goes card to card and never stops on a delay display.
    canvas->setFocusedCard(F{1, 0, false});
    QTest::keyClick(canvas, Qt::Key_Tab);
    EXPECT_EQ(canvas->focusedCard(), std::optional<F>(F{1, 1, false}));

    // The look the painter gets: the card's ring, then the delay's ring.
    QImage before(canvas->size() * canvas->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    canvas->render(&before);
    QTest::keyClick(canvas, Qt::Key_Right);
    // The same size and format as the first image, so only the drawn pixels can make the two
    // differ.
    QImage after(before.size(), before.format());
    canvas->render(&after);
    EXPECT_NE(before, after) << "the ring moves to the delay display";
}
