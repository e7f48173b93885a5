// The status-bar menu built from the state: entries, conditions, hints, icons and the bound on
// large groups.
#include "manager/desktop/app_tray.h"
#include "manager/desktop/desktop_actions.h"

#include "l10n/app_localizations.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

using models::Group;
using models::HotAction;
using models::KeyboardModifier;
using models::TrayState;

// Checks the tray menu as plain data: AppTray::describe turns a TrayState and a delay table into a
// TraySpec, and the tests read its labels, marks, hints and icon from there. Calling an entry's
// onSelected leads to the DesktopActions given to describe, which here write each call down as a
// line of text, so order and arguments can be compared together. The tests address entries by
// index, so adding or moving a menu entry shifts the indices they use. The icon rule and the
// shortcut names are static functions and are tested directly.
struct RecordingActions final : DesktopActions {
    std::vector<QString> calls;
    void toggleRunning() override { calls.push_back(QStringLiteral("toggleRunning")); }
    void changeMode(models::Mode m) override { calls.push_back(QStringLiteral("changeMode ") + QString::number(int(m))); }
    void changeProxy(QString group, QString proxy) override { calls.push_back(QStringLiteral("changeProxy ") + group + QStringLiteral(" ") + proxy); }
    void openProxiesPage(QString group) override { calls.push_back(QStringLiteral("openProxiesPage ") + group); }
    // Only the number of groups is recorded, which is enough to tell whether the whole list was
    // passed.
    void delayTestGroups(std::vector<Group> groups) override { calls.push_back(QStringLiteral("delayTestGroups %1").arg(groups.size())); }
};

// Nodes are numbered from 1 while the list counts from 0, so "node 2" is all[1].
Group groupOf(const QString& name, int proxies)
{
    Group g;
    g.name = name;
    for (int i = 0; i < proxies; ++i) {
        models::Proxy p;
        p.name = QStringLiteral("%1 node %2").arg(name).arg(i + 1);
        g.all.push_back(p);
    }
    return g;
}

// The state holds its groups as a shared list of constant elements, so the vector is moved into
// one instead of being copied.
models::GroupList listOf(std::vector<Group> groups)
{
    return std::make_shared<const std::vector<Group>>(std::move(groups));
}

// Separators become "-", so one comparison covers the entries, their order and their grouping.
QStringList labelsOf(const std::vector<TrayMenuItem>& menu)
{
    QStringList out;
    for (const TrayMenuItem& item : menu)
        out << (item.kind == TrayMenuItem::Kind::separator ? QStringLiteral("-") : item.label);
    return out;
}

class AppTrayTest : public ::testing::Test {
protected:
    // The labels are compared as English text, so the language is loaded once before the first
    // test rather than taken from the machine.
    static void SetUpTestSuite() { l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en"))); }
    RecordingActions actions;
};

TEST_F(AppTrayTest, StoppedWithoutGroupsHasNoGroupOrTunEntries)
{
    TrayState state;
    const TraySpec tray = AppTray::describe(state, {}, actions);
    EXPECT_EQ(labelsOf(tray.menu), (QStringList{"Show", "Start", "Speed statistics", "Monochrome icon", "-", "Rule", "Global",
                                                "Direct", "-", "Auto launch", "Copy environment variables", "-", "Exit"}));
    EXPECT_EQ(tray.toolTip, QStringLiteral("KOLVEN"));
    EXPECT_EQ(tray.icon.asset, QStringLiteral("assets/images/tray/unix/status_1.png"));
    // Counted with the separators: Show, Start, Speed statistics, Monochrome icon and "-" take 0
    // to 4, so the modes are at 5, 6 and 7.
    EXPECT_TRUE(tray.menu[5].checked) << "rule mode";
    EXPECT_FALSE(tray.menu[6].checked);
}

TEST_F(AppTrayTest, RunningWithGroupsListsTheirProxiesDelaysAndHints)
{
    TrayState state;
    state.isStart = true;
    state.mode = models::Mode::global;
    state.groups = listOf({groupOf(QStringLiteral("GLOBAL"), 3)});
    state.selectedNames[QStringLiteral("GLOBAL")] = QStringLiteral("GLOBAL node 2");
    models::HotKeyAction start;
    start.action = HotAction::start;
    start.key = 0x7000E; // K
    // Given as shift, alt, control, while the hint below reads Ctrl, Alt, Shift: the order of the
    // hint does not come from this list.
    start.modifiers = {KeyboardModifier::shift, KeyboardModifier::alt, KeyboardModifier::control};
    state.hotKeys[HotAction::start] = start;
    models::HotKeyAction exitKey;
    exitKey.action = HotAction::exit;
    exitKey.modifiers = {KeyboardModifier::meta};
    state.hotKeys[HotAction::exit] = exitKey; // no key: no hint
    // Negative delays are markers, not times: -1 is shown as "Timeout" and -2 as "Failed", while
    // 123 becomes "123 ms".
    const TrayDelays delays{{QStringLiteral("GLOBAL"), {{QStringLiteral("GLOBAL node 1"), -1},
                                                        {QStringLiteral("GLOBAL node 2"), 123},
                                                        {QStringLiteral("GLOBAL node 3"), -2}}}};

    const TraySpec tray = AppTray::describe(state, delays, actions);
    EXPECT_EQ(labelsOf(tray.menu), (QStringList{"Show", "Stop", "Speed statistics", "Monochrome icon", "-", "Rule", "Global",
                                                "Direct", "-", "GLOBAL", "Test all delays", "-", "TUN", "-", "Auto launch",
                                                "Copy environment variables", "-", "Exit"}));
    EXPECT_EQ(tray.icon.asset, QStringLiteral("assets/images/tray/unix/status_2.png"));
    // describe takes no platform, so the expected hint depends on where the test runs: signs
    // without a separator on macOS, words joined by plus signs elsewhere.
    const bool mac = util::PlatformInfo::current().name == QLatin1String("macos");
    EXPECT_EQ(tray.menu[1].detail, mac ? QStringLiteral("⌃⌥⇧K") : QStringLiteral("Ctrl+Alt+Shift+K"));
    EXPECT_FALSE(tray.menu[17].detail);
    const TrayMenuItem& group = tray.menu[9];
    ASSERT_EQ(group.kind, TrayMenuItem::Kind::submenu);
    // The group's own hint is the delay of its chosen proxy, node 2, not of the first or the
    // fastest one.
    EXPECT_EQ(group.detail, QStringLiteral("123 ms"));
    ASSERT_EQ(group.items.size(), 3u);
    EXPECT_EQ(group.items[0].detail, QStringLiteral("Timeout"));
    EXPECT_TRUE(group.items[1].checked);
    EXPECT_TRUE(group.items[1].exclusive) << "one proxy of a group is chosen: a radio mark";
    EXPECT_TRUE(tray.menu[5].exclusive) << "the mode too";
    EXPECT_FALSE(tray.menu[12].exclusive) << "TUN is a plain switch";
    EXPECT_EQ(tray.menu[1].kind, TrayMenuItem::Kind::action) << "start/stop has no state to show: no box";
    EXPECT_EQ(tray.menu[2].kind, TrayMenuItem::Kind::checkbox);
    EXPECT_EQ(group.items[2].detail, QStringLiteral("Failed"));

    // items[2] is node 3, entry 10 is "Test all delays" and entry 1 is "Stop". Each leads to one
    // action, and the last goes through the same toggle whichever way the state would change.
    group.items[2].onSelected();
    tray.menu[10].onSelected();
    tray.menu[1].onSelected();
    EXPECT_EQ(actions.calls, (std::vector<QString>{"changeProxy GLOBAL GLOBAL node 3", "delayTestGroups 1", "toggleRunning"}));
}

TEST_F(AppTrayTest, ALargeGroupShowsABoundedListAndAMoreEntry)
{
    TrayState state;
    std::vector<Group> groups;
    for (int g = 0; g < 20; ++g)
        groups.push_back(groupOf(QStringLiteral("Group %1").arg(g + 1), 300));
    state.groups = listOf(std::move(groups));
    // Node 250 lies far beyond the bound, so a plain cut of the list would lose the checked entry.
    state.selectedNames[QStringLiteral("Group 1")] = QStringLiteral("Group 1 node 250");

    const TraySpec tray = AppTray::describe(state, {}, actions);
    const TrayMenuItem& first = tray.menu[9];
    // The shown proxies plus two more entries, the last of which is "More".
    ASSERT_EQ(first.items.size(), std::size_t(AppTray::kMaxSubmenuProxies) + 2);
    EXPECT_EQ(first.items[AppTray::kMaxSubmenuProxies - 1].label, QStringLiteral("Group 1 node 250"))
        << "the chosen proxy stays in view";
    EXPECT_TRUE(first.items[AppTray::kMaxSubmenuProxies - 1].checked);
    const TrayMenuItem& more = first.items.back();
    EXPECT_EQ(more.label, QStringLiteral("More"));
    // 300 proxies with 260 left out means that 40 are shown.
    EXPECT_EQ(more.detail, QStringLiteral("+260"));
    more.onSelected();
    EXPECT_EQ(actions.calls, std::vector<QString>{"openProxiesPage Group 1"});
    // Encoding flattens the submenus. Each group takes its own entry, 40 proxies and 2 closing
    // entries, 43 in all; with the 15 entries outside the groups that makes 15 + 20 * 43 = 875.
    EXPECT_EQ(TrayCodec::encode(tray).items.size(), 15 + 20 * std::size_t(AppTray::kMaxSubmenuProxies + 3));
}

TEST(AppTrayIcon, FollowsSafeModeThenMonochromeThenTheRunState)
{
    EXPECT_EQ(AppTray::getTrayIcon(true, true, true, true), QStringLiteral("assets/images/tray/macos/status_4.png"));
    // Differs from the call above in the third argument alone. Without it the icon falls back to
    // status_1, although the first and fourth arguments are still true.
    EXPECT_EQ(AppTray::getTrayIcon(true, true, false, true), QStringLiteral("assets/images/tray/macos/status_1.png"));
    EXPECT_EQ(AppTray::getTrayIcon(false, false, false, true), QStringLiteral("assets/images/tray/unix/status_1.png"));
    // This call and the next differ only in the fourth argument, which chooses between status_3
    // and status_2 once the first is true and the second and third are false.
    EXPECT_EQ(AppTray::getTrayIcon(true, false, false, true), QStringLiteral("assets/images/tray/unix/status_3.png"));
    EXPECT_EQ(AppTray::getTrayIcon(true, false, false, false), QStringLiteral("assets/images/tray/unix/status_2.png"));
}

TEST(ShortcutLabels, NamesShortcutsByPlatform)
{
    // The platform is passed in, so both styles are checked on any machine.
    EXPECT_EQ(ShortcutLabels::text({KeyboardModifier::meta}, 0x7003E, util::PlatformInfo::forMacOS()), QStringLiteral("⌘F5"));
    EXPECT_EQ(ShortcutLabels::text({KeyboardModifier::control, KeyboardModifier::alt}, 0x70016, util::PlatformInfo::forLinux()),
              QStringLiteral("Ctrl+Alt+S"));
}

struct KeyLabel {
    qint64 code;
    const char* label;
    // GoogleTest finds this by argument lookup and prints the label for a failing case; without it
    // the struct would be shown as raw bytes.
    friend void PrintTo(const KeyLabel& c, std::ostream* os) { *os << c.label; }
};

class ShortcutKeyLabel : public ::testing::TestWithParam<KeyLabel> { };

// Letters, digits, function and keypad keys by rule; an unknown key by its code.
TEST_P(ShortcutKeyLabel, NamesTheKey)
{
    EXPECT_EQ(ShortcutLabels::key(GetParam().code), QString::fromUtf8(GetParam().label));
}

// The values sit at the ends of the runs, where an offset error shows. Letters go from 0x70004 to
// 0x7001D, 25 steps from A to Z. Digits start with 1 and end with 0, on the keypad as well.
// Function keys come in two runs: F12 is 0x70045, but F13 is 0x70068.
INSTANTIATE_TEST_SUITE_P(ShortcutLabels, ShortcutKeyLabel,
                         ::testing::Values(KeyLabel{0x70004, "A"}, KeyLabel{0x7001D, "Z"}, KeyLabel{0x7001E, "1"},
                                           KeyLabel{0x70027, "0"}, KeyLabel{0x70045, "F12"}, KeyLabel{0x70068, "F13"},
                                           KeyLabel{0x70073, "F24"}, KeyLabel{0x70059, "Num 1"}, KeyLabel{0x70062, "Num 0"},
                                           KeyLabel{0x700ff, "0x700ff"}),
                         [](const ::testing::TestParamInfo<KeyLabel>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and labels such as "Num 1" contain a space.
                             return "key_" + kolven::case_tables::caseName(info.param.label);
                         });

} // namespace
} // namespace kolven::manager::desktop
