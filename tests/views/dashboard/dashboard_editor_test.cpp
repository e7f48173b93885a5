#include "dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/dashboard_editor.h"
#include "views/dashboard/dashboard_view.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/theme/media.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace kolven::views;
namespace providers = kolven::providers;
using W = DashboardWidget;

struct DashboardEditorTest : ::testing::Test {
    DashboardEditorTest()
    {
        kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
    }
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
        {providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core))}};
};

// Plain cards keep the test about the editor, not about what each card reads.
QWidget* plainCard(W kind)
{
    auto* w = new QLabel(DashboardWidgetView::label(kind));
    w->setFixedHeight(80);
    return w;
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

    editor->reorder(0, 2);
    EXPECT_EQ(editor->cards(), (DashboardWidgets {W::networkSpeed, W::profiles, W::currentOutbound, W::memoryInfo}));
    EXPECT_EQ(stored(), (DashboardWidgets {W::networkSpeed, W::profiles, W::currentOutbound, W::vpnButton, W::memoryInfo}))
        << "saved on the change, the VPN card still right after the status card";
    clock.flush();
    EXPECT_EQ(view.shown(), editor->cards()) << "the dashboard follows the saved list";

    editor->remove(W::profiles);
    editor->add(W::intranetIp);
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
    args.onSave = [&saved](const DashboardWidgets& w) { saved = w; };
    DashboardEditor editor(c, args);
    editor.remove(W::currentOutbound);
    EXPECT_EQ(editor.cards(), (DashboardWidgets {W::currentOutbound, W::profiles}));
    EXPECT_TRUE(saved.empty()) << "nothing changed, nothing saved";
    EXPECT_EQ(editor.addable(), DashboardWidgets {W::memoryInfo});
    editor.add(W::memoryInfo);
    EXPECT_EQ(saved, (DashboardWidgets {W::currentOutbound, W::profiles, W::memoryInfo})) << "added at the end";
    EXPECT_TRUE(editor.addable().empty());
    editor.remove(W::profiles);
    EXPECT_EQ(saved, (DashboardWidgets {W::currentOutbound, W::memoryInfo}));
    EXPECT_EQ(stored(), kolven::models::platformDefaultDashboardWidgets()) << "onSave given: the setting is left alone";
}

TEST_F(DashboardEditorTest, ARepeatedStoredKindIsShownOnceAndSavedOnce)
{
    store({W::currentOutbound, W::profiles, W::profiles, W::networkSpeed});
    DashboardView view(c, nullptr, SupportPlatform::macOS);
    EXPECT_EQ(view.shown(), (DashboardWidgets {W::currentOutbound, W::profiles, W::networkSpeed}));
    view.setEditing(true);
    view.editor()->reorder(2, 1);
    EXPECT_EQ(stored(), (DashboardWidgets {W::currentOutbound, W::networkSpeed, W::profiles}));
}

TEST(DashboardGridTest, CardsGoToTheShortestColumn)
{
    const auto h = [](int height) { return std::function<int(int)>([height](int) { return height; }); };
    const auto wide = placeDashboardCards(1100, {h(300), h(100), h(100), h(120)}, 4);
    EXPECT_EQ(wide.columns, 3);
    EXPECT_EQ(wide.rects[3].left(), wide.rects[1].left()) << "under the shortest, not under the tallest";
    EXPECT_EQ(wide.rects[3].top(), 104);
    const auto narrow = placeDashboardCards(400, {h(300), h(100)}, 4);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_EQ(narrow.height, 404);
}

} // namespace
