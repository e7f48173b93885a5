/*
 * Checks that editing the dashboard changes the right list at the right moment. A test either
 * stores a card list and opens a DashboardView on it, or builds a DashboardEditor alone with its
 * own lists and save callback. An edit is saved at once, to the app setting or to the callback
 * when one is given, while the view catches up only when the fake scheduler is flushed. Removed
 * cards stay in the working list until their fade ends, so tests of motion pump frames by hand.
 * The grid placement and the motion curves are checked as plain functions, without widgets.
 */
#include "dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/dashboard_editor.h"
#include "views/dashboard/dashboard_view.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/color/seeded_color_scheme.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/theme_data.h"

#include <QCoreApplication>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using namespace kolven::views::dashboard;
namespace providers = kolven::providers;
using W = DashboardWidget;

// Members are destroyed in reverse order, so the container goes first, while the scripted core and
// the fake scheduler still exist. Keep c declared last.
struct DashboardEditorTest : ::testing::Test {
    DashboardEditorTest()
    {
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        // The dispatcher is one instance for the whole process, so the state is set here rather
        // than taken from whatever ran before.
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
    }
    // Replaces only the card list and hands the other settings back as they were. The list is
    // captured by value, so the update does not depend on the caller's copy.
    void store(DashboardWidgets widgets)
    {
        c.read(providers::appSettingProvider.notifier())->update([widgets](kolven::models::AppSettingProps s) {
            s.dashboardWidgets = widgets;
            return s;
        });
    }
    [[nodiscard]] DashboardWidgets stored() { return c.read(providers::appSettingProvider).dashboardWidgets; }

    kolven::runtime::FakeScheduler clock;
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    kolven::reactive::ProviderContainer c {
        {providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core)),
         dashboard_test::offlineIpQuality()}};
};

// Plain cards keep the test about the editor, not about what each card reads.
QWidget* plainCard(W kind)
{
    auto* w = new QLabel(DashboardWidgetView::label(kind));
    // A known height, which the fade test later compares with the height of a fully opened slot.
    w->setFixedHeight(80);
    return w;
}

// The editor's rows and cards are made before it stands under the window's theme: their add
// and remove buttons take the colours of the theme they are shown under (they kept the kit's
// fallback colours before, purple add buttons in a pink dark theme), and follow a new theme.
TEST_F(DashboardEditorTest, ItsButtonsTakeTheColoursOfTheThemeTheyStandUnder)
{
    // Network speed is on the dashboard and so has a remove button; memory info is left out and so
    // has an add button. The colour check needs one of each.
    store({W::currentOutbound, W::networkSpeed});
    auto* view = new DashboardView(c, nullptr, SupportPlatform::linuxOS);
    // Editing starts while the view has no parent, so the buttons exist before a theme is above
    // them. Moving this below setParent would no longer test the change of theme.
    view->setEditing(true);
    DashboardEditor* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    const auto themeOf = [](std::uint32_t seed) {
        vantor_ui::ThemeData::Args args;
        args.brightness = vantor_ui::Brightness::dark;
        args.colorScheme = std::make_shared<const vantor_ui::ColorScheme>(
            vantor_ui::seededColorScheme(vantor_ui::Brightness::dark, vantor_ui::Color::fromArgb32(seed)));
        return vantor_ui::ThemeData::create(std::move(args));
    };
    QWidget window;
    window.resize(600, 900);
    vantor_ui::ThemeScope* scope = vantor_ui::Theme::install(&window, themeOf(0xFFFF2D55));
    // Puts the finished editor under the window's theme and makes the window the view's owner, so
    // the view is destroyed with it.
    view->setParent(&window);
    view->resize(600, 900);
    window.show();
    clock.flush();

    // Finds a button by its accessible name, which is the English verb followed by the card's
    // label. Returns null when there is no match, which the caller asserts on.
    const auto button = [&](const QString& name) -> vantor_ui::IconButton* {
        for (auto* b : editor->findChildren<vantor_ui::IconButton*>())
            if (b->accessibleName() == name)
                return b;
        return nullptr;
    };
    // Reads the scheme from the scope on every call, so the second call compares with the new
    // theme and not the first one. A failed ASSERT leaves only this lambda, not the test.
    const auto expectColours = [&](const char* when) {
        const vantor_ui::ColorScheme& sch = scope->data()->colorScheme();
        auto* add = button(QStringLiteral("Add ") + DashboardWidgetView::label(W::memoryInfo));
        auto* remove = button(QStringLiteral("Remove ") + DashboardWidgetView::label(W::networkSpeed));
        ASSERT_NE(add, nullptr) << when;
        ASSERT_NE(remove, nullptr) << when;
        EXPECT_EQ(add->resolved().fill.toArgb32(), sch.primary.toArgb32()) << when;
        EXPECT_EQ(remove->resolved().fill.toArgb32(), sch.errorContainer.toArgb32()) << when;
    };
    expectColours("shown under the window's theme");
    scope->setData(themeOf(0xFF34C759));
    clock.flush();
    expectColours("after a new theme");
}

TEST_F(DashboardEditorTest, ReorderSavesAtOnceKeepingAKindThisPlatformCannotShowInPlace)
{
    // On Linux the VPN card cannot be shown: the dashboard leaves it out but the list keeps it.
    store({W::currentOutbound, W::vpnButton, W::networkSpeed, W::profiles, W::memoryInfo});
    DashboardView view(c, nullptr, SupportPlatform::linuxOS);
    EXPECT_EQ(view.shown(), (DashboardWidgets {W::currentOutbound, W::networkSpeed, W::profiles, W::memoryInfo}));
    view.setEditing(true);
    DashboardEditor* editor = view.editor();
    ASSERT_NE(editor, nullptr);
    const DashboardWidgets offered = editor->addable();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), W::vpnButton), 0)
        << "not offered where it cannot be shown";

    // Positions count the cards the editor shows, without the VPN card, and the target is the
    // place after the card has been taken out. Lifting the status card from 0 leaves speed,
    // profiles, memory; putting it in at 2 gives speed, profiles, status, memory.
    editor->reorder(0, 2);
    EXPECT_EQ(editor->cards(), (DashboardWidgets {W::networkSpeed, W::profiles, W::currentOutbound, W::memoryInfo}));
    EXPECT_EQ(stored(), (DashboardWidgets {W::networkSpeed, W::profiles, W::currentOutbound, W::vpnButton, W::memoryInfo}))
        << "saved on the change, the VPN card still right after the status card";
    // The setting is already written at this point; the view picks it up only when the scheduler
    // runs.
    clock.flush();
    EXPECT_EQ(view.shown(), editor->cards()) << "the dashboard follows the saved list";

    editor->remove(W::profiles);
    editor->add(W::intranetIp);
    // Removing profiles closes its gap, and the new card goes after the last one. The hidden VPN
    // card keeps its place behind the status card through both edits.
    EXPECT_EQ(stored(), (DashboardWidgets {W::networkSpeed, W::currentOutbound, W::vpnButton, W::memoryInfo, W::intranetIp}));
    view.setEditing(false);
    clock.flush();
    EXPECT_EQ(view.shown(), (DashboardWidgets {W::networkSpeed, W::currentOutbound, W::memoryInfo, W::intranetIp}));
}

TEST_F(DashboardEditorTest, TheStatusCardCannotBeRemovedAndTheAddSectionHidesWhenEmpty)
{
    DashboardWidgets saved;
    DashboardEditor::Args args;
    args.platform = SupportPlatform::macOS;
    args.widgets = {W::currentOutbound, W::profiles};
    args.availableWidgets = {W::currentOutbound, W::profiles, W::memoryInfo};
    args.savedWidgets = DashboardWidgets {W::currentOutbound, W::profiles};
    args.cardBuilder = plainCard;
    // With a callback given, the editor reports each new list here instead of writing the setting.
    // An empty saved list therefore means that no save has happened yet.
    args.onSave = [&saved](const DashboardWidgets& w) { saved = w; };
    DashboardEditor editor(c, args);
    // Removing the status card is ignored completely: the cards stay as they are and the callback
    // is not called.
    editor.remove(W::currentOutbound);
    EXPECT_EQ(editor.cards(), (DashboardWidgets {W::currentOutbound, W::profiles}));
    EXPECT_TRUE(saved.empty()) << "nothing changed, nothing saved";
    EXPECT_EQ(editor.addable(), DashboardWidgets {W::memoryInfo});
    editor.add(W::memoryInfo);
    EXPECT_EQ(saved, (DashboardWidgets {W::currentOutbound, W::profiles, W::memoryInfo})) << "added at the end";
    // All three available kinds are now placed, so nothing is left to offer.
    EXPECT_TRUE(editor.addable().empty());
    editor.remove(W::profiles);
    EXPECT_EQ(saved, (DashboardWidgets {W::currentOutbound, W::memoryInfo}));
    // This test never calls store, so the setting still has its default value unless the editor
    // wrote to it.
    EXPECT_EQ(stored(), kolven::models::platformDefaultDashboardWidgets()) << "onSave given: the setting is left alone";
}

TEST_F(DashboardEditorTest, ARepeatedStoredKindIsShownOnceAndSavedOnce)
{
    store({W::currentOutbound, W::profiles, W::profiles, W::networkSpeed});
    DashboardView view(c, nullptr, SupportPlatform::macOS);
    EXPECT_EQ(view.shown(), (DashboardWidgets {W::currentOutbound, W::profiles, W::networkSpeed}));
    view.setEditing(true);
    // Positions refer to the list without the repeat: status, profiles, speed. Moving index 2 to 1
    // gives status, speed, profiles, and saving that list also drops the second profiles entry
    // from the setting.
    view.editor()->reorder(2, 1);
    EXPECT_EQ(stored(), (DashboardWidgets {W::currentOutbound, W::networkSpeed, W::profiles}));
}

TEST_F(DashboardEditorTest, TheGridEndsBelowItsLastCardKeepingRoomOnlyForADock)
{
    store({W::currentOutbound, W::memoryInfo});
    // Beside a sidebar the page has no bottom inset; over the floating dock it has the dock's.
    for (const double dock : {0.0, 83.0}) {
        QWidget host;
        // The inset is in place on the host before the view is created under it.
        new vantor_ui::BottomInsetScope(&host, dock);
        host.resize(1280, 800);
        auto* view = new DashboardView(c, &host, SupportPlatform::macOS);
        view->resize(host.size());
        host.show();
        // Lets pending show and layout events run, so that the card geometry read below is the
        // final one.
        QCoreApplication::processEvents();
        auto* scroll = view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // below the card. Cards stand in columns, so the last card in the list need not be the
        // lowest and the maximum is taken.
        int lowest = 0;
        for (W kind : view->shown())
            lowest = std::max(lowest, view->card(kind)->geometry().bottom() + 1);
        // The content ends 14 below the lowest card, plus the dock's inset if there is one: 14
        // beside a sidebar, 83 + 14 = 97 over the dock.
        EXPECT_EQ(scroll->widget()->minimumHeight(), lowest + int(dock) + 14) << "dock " << dock;
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "two cards fit in 800, dock " << dock;
    }
}

TEST(DashboardGridTest, CardsGoToTheShortestColumn)
{
    // Makes a card whose height is the same at any width, so the expected positions depend only on
    // the placement.
    const auto h = [](int height) { return std::function<int(int)>([height](int) { return height; }); };
    // Three columns fit in 1100. The first three cards fill them to 300, 100 and 100; the fourth
    // goes to the leftmost of the two shortest, and its top is 100 plus the gap of 4, so 104.
    const auto wide = placeDashboardCards(1100, {h(300), h(100), h(100), h(120)}, 4);
    EXPECT_EQ(wide.columns, 3);
    EXPECT_EQ(wide.rects[3].left(), wide.rects[1].left()) << "under the shortest, not under the tallest";
    EXPECT_EQ(wide.rects[3].top(), 104);
    const auto narrow = placeDashboardCards(400, {h(300), h(100)}, 4);
    EXPECT_EQ(narrow.columns, 1);
    // One column stacks both cards with a single gap between them and none after the last: 300 + 4
    // + 100 = 404.
    EXPECT_EQ(narrow.height, 404);
}

} // namespace

namespace {

TEST_F(DashboardEditorTest, ARemovedCardFadesOutAndATapOnItsAddRowTakesItBackAtItsPlace)
{
    // Animations move on only when frames are pumped, so the test can stop in the middle of a
    // fade. It is declared before the editor and so outlives it.
    vantor_ui::ManualFrameDriver frames;
    DashboardWidgets saved;
    DashboardEditor::Args args;
    args.platform = SupportPlatform::macOS;
    args.widgets = {W::currentOutbound, W::profiles, W::memoryInfo};
    args.availableWidgets = {W::currentOutbound, W::profiles, W::memoryInfo, W::intranetIp};
    args.savedWidgets = args.widgets;
    args.cardBuilder = plainCard;
    args.onSave = [&saved](const DashboardWidgets& w) { saved = w; };
    DashboardEditor editor(c, args);
    editor.resize(400, 600);
    editor.show();

    editor.remove(W::profiles);
    EXPECT_EQ(saved, (DashboardWidgets {W::currentOutbound, W::memoryInfo})) << "saved at once";
    EXPECT_EQ(editor.workingCards(), (DashboardWidgets {W::currentOutbound, W::profiles, W::memoryInfo})) << "still fading";
    // The offer follows the order of availableWidgets, not the order of removal. Profiles is
    // already offered although its card is still in the working list.
    EXPECT_EQ(editor.addable(), (DashboardWidgets {W::profiles, W::intranetIp})) << "offered again while it fades";
    // Ten frames leave the fade unfinished, which is the state the next add has to deal with. Once
    // the card had left the working list, an add would put it at the end instead.
    frames.pumpFrames(10);
    EXPECT_TRUE(editor.isLeaving(W::profiles));
    editor.add(W::profiles);
    EXPECT_EQ(saved, (DashboardWidgets {W::currentOutbound, W::profiles, W::memoryInfo})) << "back at its old place";
    frames.pumpFrames(60);
    EXPECT_FALSE(editor.isLeaving(W::profiles));

    // A removal that runs to its end leaves the working list; an added card opens at the end.
    editor.remove(W::memoryInfo);
    // Added while memory info is still leaving, so one run of 60 frames has to finish both an exit
    // and an entry.
    editor.add(W::intranetIp);
    EXPECT_TRUE(editor.isArriving(W::intranetIp));
    frames.pumpFrames(60);
    // Gives work queued on the event loop its turn before the lists and the slot's height are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.workingCards(), (DashboardWidgets {W::currentOutbound, W::profiles, W::intranetIp}));
    EXPECT_FALSE(editor.isArriving(W::intranetIp));
    EXPECT_EQ(editor.cardWidget(W::intranetIp)->height(), 80) << "its slot fully open";
}

TEST_F(DashboardEditorTest, WithReducedMotionEntryAndExitAreInstant)
{
    QWidget host;
    auto media = vantor_ui::MediaData::fromPlatform();
    // Starts from the platform's values and changes only this one. It is installed on the host
    // before the editor is created as its child, so the editor finds it above itself.
    media.disableAnimations = true;
    vantor_ui::MediaQuery::install(&host, media);
    DashboardEditor::Args args;
    args.platform = SupportPlatform::macOS;
    args.widgets = {W::currentOutbound, W::profiles};
    args.availableWidgets = {W::currentOutbound, W::profiles};
    args.savedWidgets = args.widgets;
    args.cardBuilder = plainCard;
    args.onSave = [](const DashboardWidgets&) {};
    auto* editor = new DashboardEditor(c, args, &host);
    // No frames are pumped here: the card must be gone from the working list after one round of
    // events, without a fade.
    editor->remove(W::profiles);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->workingCards(), DashboardWidgets {W::currentOutbound});
}

TEST(DashboardEditorMotion, SlotOpensBeforeTheCardFadesInAndEveryWiggleEndsWhereItBegan)
{
    // An entry has two parts that meet at kEditorRoomShare: up to there the slot opens from
    // nothing to full, and only after it does the card fade in, reaching 1 at the end. If they
    // overlapped, the card would be seen in a slot too small for it.
    EXPECT_DOUBLE_EQ(editorRoomValue(kEditorRoomShare, true), 1.0);
    EXPECT_DOUBLE_EQ(editorAppearValue(kEditorRoomShare), 0.0) << "no fade while the slot opens";
    EXPECT_DOUBLE_EQ(editorAppearValue(1.0), 1.0);
    EXPECT_DOUBLE_EQ(editorRoomValue(0.0, false), 0.0);
    for (W kind : allDashboardWidgets()) {
        // Phase 0 and phase 1 must give the same offset and angle, or the card would jump each
        // time the wiggle repeats. The tolerance covers rounding in the floating-point maths.
        EXPECT_NEAR(editorSwayOf(kind, 0).dy, editorSwayOf(kind, 1).dy, 1e-9);
        EXPECT_NEAR(editorSwayOf(kind, 0).rotation, editorSwayOf(kind, 1).rotation, 1e-9);
        // A sample inside the cycle must stay within the largest offset and angle, in either
        // direction, for every kind of card.
        EXPECT_LE(std::abs(editorSwayOf(kind, 0.3).dy), 1.25);
        EXPECT_LE(std::abs(editorSwayOf(kind, 0.3).rotation), 0.0122173 + 1e-12);
    }
    // Compared at the same phase, so a difference can come only from the kind itself.
    EXPECT_NE(editorSwayOf(W::networkSpeed, 0).dy, editorSwayOf(W::outboundMode, 0).dy) << "kinds wiggle out of step";
}

} // namespace
