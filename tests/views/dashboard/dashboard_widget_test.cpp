/*
 * Checks how the stored list of dashboard cards becomes the list shown, and how an edited list is
 * merged back without losing kinds the editor could not show. Reordering, the formatting of counts
 * and traffic figures, and the stacking of the connected buttons are tested here too. The list
 * tests work on plain values; the button test needs real widgets and mouse events.
 */
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_editor.h"
#include "views/dashboard/dashboard_widget.h"

#include "l10n/app_localizations.h"
#include "models/app_setting_props.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace kolven::views::dashboard;
using W = DashboardWidget;

// Passed as the available kinds when a test wants the platform alone to decide what is held back.
const DashboardWidgets kEverything = allDashboardWidgets();

// Works on its own copy, so the caller's list stays whole; a kind that is not in the list changes
// nothing.
DashboardWidgets without(DashboardWidgets list, W kind)
{
    list.erase(std::remove(list.begin(), list.end(), kind), list.end());
    return list;
}

TEST(DashboardWidgetsTest, SavingKeepsWhatCannotBeShownAfterTheKindItFollowed)
{
    // X and Y stand for kinds the editor cannot show: not offered on this platform or not available.
    const W x = W::vpnButton;
    const W y = W::networkTakeover;
    // macOS does support the VPN card, so in these cases x is held back by this list and not by
    // the platform.
    const DashboardWidgets available = without(without(kEverything, x), y);
    // In the first case x is stored after currentOutbound and y after profiles. Profiles now comes
    // first and takes y along, currentOutbound follows with x, and the new memoryInfo ends the
    // list. networkSpeed is available yet missing from shown, which means the user removed it, so
    // it is dropped.
    const struct {
        const char* what;
        DashboardWidgets stored;
        DashboardWidgets shown;
        DashboardWidgets expected;
    } cases[] = {
        {"speed removed, profile first, memory added",
         {W::currentOutbound, x, W::networkSpeed, W::profiles, y},
         {W::profiles, W::currentOutbound, W::memoryInfo},
         {W::profiles, y, W::currentOutbound, x, W::memoryInfo}},
        {"an unavailable first kind stays first",
         {x, W::currentOutbound, W::outboundMode},
         {W::outboundMode, W::currentOutbound},
         {x, W::outboundMode, W::currentOutbound}},
        {"a removed available kind is dropped",
         {W::currentOutbound, W::intranetIp, W::profiles},
         {W::currentOutbound, W::profiles},
         {W::currentOutbound, W::profiles}},
        {"repeated stored kinds are stored once",
         {W::currentOutbound, x, W::profiles, x, W::profiles, W::currentOutbound},
         {W::currentOutbound, W::profiles},
         {W::currentOutbound, x, W::profiles}},
        {"a repeated shown kind is stored once",
         {W::currentOutbound},
         {W::currentOutbound, W::memoryInfo, W::memoryInfo},
         {W::currentOutbound, W::memoryInfo}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepingUnavailableWidgets(c.stored, c.shown, SupportPlatform::macOS, available), c.expected) << c.what;
}

TEST(DashboardWidgetsTest, AKindOffTheRunningPlatformIsNeitherOfferedNorDropped)
{
    // The VPN card has no place on Linux.
    ASSERT_FALSE(supportsPlatform(W::vpnButton, SupportPlatform::linuxOS));
    ASSERT_TRUE(supportsPlatform(W::vpnButton, SupportPlatform::macOS));
    const DashboardWidgets stored {W::currentOutbound, W::vpnButton, W::networkSpeed};
    const DashboardWidgets shown = shownWidgets(stored, SupportPlatform::linuxOS, kEverything);
    EXPECT_EQ(shown, (DashboardWidgets {W::currentOutbound, W::networkSpeed}));
    const DashboardWidgets addable = addableWidgets(kEverything, shown, SupportPlatform::linuxOS);
    EXPECT_EQ(std::count(addable.begin(), addable.end(), W::vpnButton), 0);
    // The VPN card was stored after currentOutbound, so it follows that card to its new place at
    // the end, although the Linux editor never showed it.
    EXPECT_EQ(keepingUnavailableWidgets(stored, {W::networkSpeed, W::currentOutbound}, SupportPlatform::linuxOS, kEverything),
              (DashboardWidgets {W::networkSpeed, W::currentOutbound, W::vpnButton}));
}

TEST(DashboardWidgetsTest, AStoredListWithARepeatedKindShowsItOnce)
{
    const auto loaded = kolven::models::dashboardWidgetsFromJson(
        kolven::models::json::Json::array({"currentOutbound", "profiles", "profiles", "memoryInfo", "currentOutbound"}));
    EXPECT_EQ(loaded, (DashboardWidgets {W::currentOutbound, W::profiles, W::memoryInfo}));
    // The filter drops repeats by itself as well, for a list that did not come through the JSON
    // loader.
    EXPECT_EQ(shownWidgets({W::currentOutbound, W::profiles, W::profiles}, SupportPlatform::macOS, kEverything),
              (DashboardWidgets {W::currentOutbound, W::profiles}));
}

TEST(DashboardWidgetsTest, ReorderTakesOutThenInsertsAtTheFinalPlace)
{
    const std::vector<int> four {1, 2, 3, 4};
    // The target counts in the list without the moved item: taking 1 out leaves 2, 3, 4, and place
    // 2 there lies between 3 and 4. Counted in the full list, the result would be 2, 1, 3, 4.
    EXPECT_EQ(copyAndReorder(four, 0, 2), (std::vector<int> {2, 3, 1, 4}));
    EXPECT_EQ(copyAndReorder(four, 3, 0), (std::vector<int> {4, 1, 2, 3}));
    EXPECT_EQ(copyAndReorder(four, 9, 0), four) << "a position outside the list changes nothing";
}

TEST(DashboardChromeTest, CountsAndTrafficFigures)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    // Fixes the default locale, so that the expected commas do not depend on the machine's own
    // settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(dashboardCount(99999), QStringLiteral("99,999"));
    EXPECT_EQ(dashboardCount(12345), QStringLiteral("12,345"));
    EXPECT_NE(dashboardCount(123456), QStringLiteral("123,456")) << "compact from 100000 on";
    // The share is capped at the whole: 150 of 100 gives 1.0 and not 1.5.
    EXPECT_EQ(dashboardTrafficShare(150, 100), 1.0);
    EXPECT_EQ(dashboardTrafficPercent(0.456), QStringLiteral("46%"));
    // 0.4 percent rounds down to 0%, as 45.6 above rounds up to 46%.
    EXPECT_EQ(dashboardTrafficPercent(0.004), QStringLiteral("0%"));
}

// The row under the connected buttons draws its last pressed button above its neighbours, so a
// button growing with its press is never cut by the one beside it.
TEST(DashboardChromeTest, TheLastPressedConnectedButtonIsDrawnAboveItsNeighbours)
{
    DashboardConnectedGroup group;
    std::vector<DashboardConnectedButton*> buttons;
    for (const char* label : {"Rule", "Global", "Direct"}) {
        buttons.push_back(new DashboardConnectedButton({.label = QString::fromLatin1(label)}, &group));
        group.addButton(buttons.back());
    }
    // Qt paints sibling widgets in the order of the parent's child list, so the last direct child
    // is the one on top.
    const auto drawnLast = [&group] { return group.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(); };
    QTest::mousePress(buttons[1], Qt::LeftButton);
    EXPECT_EQ(group.raised(), buttons[1]);
    EXPECT_EQ(drawnLast(), buttons[1]);
    QTest::mouseRelease(buttons[1], Qt::LeftButton);
    // click() sends no mouse event, so raising must not hang on the mouse press alone.
    buttons[0]->click();
    EXPECT_EQ(group.raised(), buttons[0]);
    EXPECT_EQ(drawnLast(), buttons[0]) << "a keyboard press raises it as well";
}

} // namespace
