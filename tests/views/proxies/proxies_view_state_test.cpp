// What the proxies screen derives from the core's groups, the stored choices and the search.
#include "providers/proxies_card_state.h"
#include "providers/proxies_view_state.h"

#include "config/proxy_groups.h"
#include "l10n/l10n_labels.h"
#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/proxies/proxy_card_painter.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using models::GroupType;

namespace {

// Builds group lists by hand and checks what the screen derives from them. Some tests call the
// plain functions directly, while others publish a list through groupsProvider in a container and
// read the providers that depend on it. Much of this rests on the difference between an equal list
// and the same list: the core's choice is blanked in the shown groups, so a switch in the core
// leaves them equal, and readers can then keep sharing one list without being notified. The
// remembered shown groups live outside the container, so the test that fills them also empties
// them.
models::Proxy stateProxy(const QString& name, const QString& type = QStringLiteral("Shadowsocks"))
{
    return models::Proxy{name, type, std::nullopt, std::nullopt};
}

// The hidden flag defaults to an explicit false, because rule mode also leaves out groups in which
// it is unset.
models::Group stateGroup(const QString& name, GroupType type, std::vector<models::Proxy> all,
                         std::optional<QString> now = std::nullopt, std::optional<bool> hidden = false,
                         std::optional<QString> testUrl = std::nullopt)
{
    models::Group g;
    g.name = name;
    g.type = type;
    g.all = std::move(all);
    g.now = std::move(now);
    g.hidden = hidden;
    g.testUrl = std::move(testUrl);
    return g;
}

// Keeps the order, so a comparison checks the sequence of the groups as well as their names.
QStringList namesOf(const std::vector<models::Group>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out << g.name;
    return out;
}

} // namespace

TEST(ProxiesViewState, TheModeDecidesTheGroupsAndChoicesAreBlanked)
{
    // The three groups cover the states of the hidden flag: false, true and unset.
    const std::vector<models::Group> groups{
        stateGroup("Auto", GroupType::URLTest, {stateProxy("A")}, QStringLiteral("A")),
        stateGroup("Hidden", GroupType::Selector, {stateProxy("B")}, std::nullopt, true),
        stateGroup("Unmarked", GroupType::Selector, {stateProxy("C")}, std::nullopt, std::nullopt),
    };
    EXPECT_TRUE(currentGroupsFor(models::Mode::direct, groups).empty());
    // Global mode ignores the hidden flag, so the same input that gives three groups here gives
    // one in rule mode.
    EXPECT_EQ(namesOf(currentGroupsFor(models::Mode::global, groups)), QStringList({"Auto", "Hidden", "Unmarked"}));
    const auto rule = currentGroupsFor(models::Mode::rule, groups);
    EXPECT_EQ(namesOf(rule), QStringList({"Auto"})) << "hidden and unmarked groups are left out";
    // The choice is present but empty, not absent. Giving every shown group the same blank is what
    // keeps the lists equal when the core switches.
    EXPECT_EQ(rule[0].now, std::optional<QString>(QString()));

    // The core switching a member changes nothing of the shown groups.
    auto switched = groups;
    // Auto moves from "A" to "other" in the input, and both are blanked to the same value.
    switched[0].now = QStringLiteral("other");
    EXPECT_EQ(currentGroupsFor(models::Mode::rule, switched), rule);
}

TEST(ProxiesViewState, SearchKeepsMembersHoldingEveryTermInNameOrType)
{
    const std::vector<models::Group> groups{
        stateGroup("G", GroupType::Selector, {stateProxy("HK-01 Premium"), stateProxy("HK-02"), stateProxy("JP", "VMess")}),
        stateGroup("Other", GroupType::Selector, {stateProxy("US")}),
    };
    // The number of groups is expected separately because a group without matching members is
    // dropped: "hk 01" removes HK-02 for lacking "01" and the whole of Other. Case is ignored, and
    // "vmess" matches by type. A blank search keeps both groups.
    struct Case {
        const char* search;
        QStringList members;
        int groups;
    };
    for (const Case& c : {Case{"hk 01", {"HK-01 Premium"}, 1}, Case{"vmess", {"JP"}, 1}, Case{"  ", {"HK-01 Premium", "HK-02", "JP"}, 2},
                          Case{"nothing", {}, 0}}) {
        const auto out = filterGroupsBy(groups, QString::fromUtf8(c.search));
        // Stops the test on a wrong count, so the first group is read below only when the number
        // of groups is as expected.
        ASSERT_EQ(int(out.size()), c.groups) << c.search;
        QStringList members;
        if (!out.empty())
            for (const auto& p : out[0].all)
                members << p.name;
        EXPECT_EQ(members, c.members) << c.search;
    }
}

TEST(ProxiesViewState, SelectionsThroughTheContainer)
{
    models::Profile profile = models::Profile::normal(QStringLiteral("P"));
    profile.id = 7;
    // The stored choice is B while the group itself reports A, so the result shows which of the
    // two wins.
    profile.selectedMap.insert(QStringLiteral("Sel"), QStringLiteral("B"));
    profile.unfoldSet.insert(QStringLiteral("Sel"));
    reactive::ProviderContainer c({currentProfileProvider.overrideWithValue(std::optional<models::Profile>(profile))});
    c.read(groupsProvider.notifier())
        ->setState(std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{
            stateGroup("Sel", GroupType::Selector, {stateProxy("A"), stateProxy("B")}, QStringLiteral("A")),
            stateGroup("Plain", GroupType::Selector, {stateProxy("A")}, QStringLiteral("A")),
        }));
    EXPECT_EQ(c.read(selectedProxyNameProvider(QStringLiteral("Sel"))), std::optional<QString>("B"));
    EXPECT_EQ(c.read(selectedProxyNameProvider(QStringLiteral("Plain"))), std::optional<QString>("A"))
        << "without a stored choice the group's own";
    // A group that does not exist gives no value, as opposed to an empty name.
    EXPECT_EQ(c.read(selectedProxyNameProvider(QStringLiteral("Missing"))), std::nullopt);
    EXPECT_EQ(c.read(unfoldSetProvider), std::set<QString>({"Sel"}));
    EXPECT_EQ(c.read(proxiesTabControllerStateProvider).groupNames, QStringList({"Sel", "Plain"}));
}

// Every reader shares the groups the screens show; a new list with the same groups notifies no
// one, and a blank search is the same groups, not a copy.
TEST(ProxiesViewState, ReadersShareTheShownGroupsAndEqualGroupsNotifyNoOne)
{
    reactive::ProviderContainer c;
    // Allocates a new list on every call, so two publications are different objects even when
    // their groups are equal.
    auto publish = [&c](QString now) {
        c.read(groupsProvider.notifier())
            ->setState(std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{
                stateGroup("Sel", GroupType::Selector, {stateProxy("A"), stateProxy("B")}, now)}));
    };
    publish(QStringLiteral("A"));
    int notified = 0;
    // Counts changes from here on; subscribing does not count as one.
    reactive::Subscription watch = c.listen(currentGroupsStateProvider, [&notified](const models::GroupsState&) { ++notified; });
    // Kept for the whole test, which also keeps its list alive, so no later list can turn up at
    // the same address and pass the pointer comparisons.
    const models::GroupsState first = c.read(currentGroupsStateProvider);
    ASSERT_EQ(first.value->size(), 1u);
    EXPECT_EQ(c.read(currentGroupsStateProvider).value, first.value) << "read twice: the same groups";
    EXPECT_EQ(c.read(filterGroupsStateProvider(QStringLiteral("  "))).value, first.value) << "a blank search shares them";
    // A search that does filter gives a list of its own: only B is left of the two members.
    EXPECT_EQ(c.read(filterGroupsStateProvider(QStringLiteral("b"))).value->front().all.size(), 1u);

    publish(QStringLiteral("B")); // only the group's choice moved: blanked, so the shown groups are equal
    (void)c.read(currentGroupsStateProvider);
    // The read just before makes a pending recomputation run, so a zero here is not merely work
    // still to be done.
    EXPECT_EQ(notified, 0);
    publish(QStringLiteral("B"));
    // Dropping member B is a difference that blanking does not hide, so this publication must
    // notify, and exactly once.
    c.read(groupsProvider.notifier())
        ->setState(std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{
            stateGroup("Sel", GroupType::Selector, {stateProxy("A")}, QStringLiteral("A"))}));
    EXPECT_EQ(c.read(currentGroupsStateProvider).value->front().all.size(), 1u);
    EXPECT_EQ(notified, 1);
}

// A large subscription's shown groups are worked out before the groups are published: the current
// groups, the list state and the tab state then all share that one list, an unchanged refresh keeps
// it, and another mode is worked out afresh.
TEST(ProxiesViewState, ShownGroupsWorkedOutBeforePublishingAreSharedByTheViewStates)
{
    // GLOBAL has no hidden flag set, so rule mode leaves it out and only Sel is shown.
    auto groupsOf = [](QString now) {
        return std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{
            stateGroup("Sel", GroupType::Selector, {stateProxy("A"), stateProxy("B")}, now),
            stateGroup("GLOBAL", GroupType::Selector, {stateProxy("A")}, QStringLiteral("A"), std::nullopt)});
    };
    reactive::ProviderContainer c;
    const models::GroupList first = groupsOf(QStringLiteral("A"));
    // No earlier shown list is passed, so there is nothing to reuse and a new one is worked out.
    ShownGroups shown = shownGroupsFor(first, models::Mode::rule, nullptr);
    ASSERT_EQ(namesOf(*shown.shown), QStringList({"Sel"}));
    EXPECT_EQ(shown.shown->front().now, QString()) << "the choice is blanked";
    // The pointer is copied before the entry is moved away, since the comparisons below need it.
    const models::GroupList sharedList = shown.shown;
    (void)rememberShownGroups(std::move(shown));
    // Publishes the very list the entry was worked out for; the providers then find that entry
    // instead of filtering again.
    c.read(groupsProvider.notifier())->setState(first);
    EXPECT_EQ(c.read(currentGroupsStateProvider).value, sharedList);
    EXPECT_EQ(c.read(proxiesListStateProvider).groups, sharedList) << "no copy of the members";
    EXPECT_EQ(c.read(proxiesTabStateProvider).groups, sharedList);

    // The core switched a member: equal shown groups, so the same list and nothing to rebuild.
    const models::GroupList second = groupsOf(QStringLiteral("B"));
    // The earlier shown list goes in as the candidate for reuse. Sel changed from A to B, but both
    // are blanked, so the result is the earlier pointer and not an equal copy.
    ShownGroups again = shownGroupsFor(second, models::Mode::rule, rememberedShownGroups(first, models::Mode::rule));
    EXPECT_EQ(again.shown, sharedList);
    EXPECT_EQ(rememberShownGroups(std::move(again)), sharedList) << "the replaced entry goes to the caller";
    c.read(groupsProvider.notifier())->setState(second);
    EXPECT_EQ(c.read(proxiesListStateProvider).groups, sharedList);

    // An entry answers only for the list and mode it was worked out with, and remembering the
    // second list displaced the first. The empty entry stored afterwards keeps these groups out of
    // later tests.
    EXPECT_EQ(rememberedShownGroups(second, models::Mode::global), nullptr) << "another mode is not remembered";
    EXPECT_EQ(rememberedShownGroups(first, models::Mode::rule), nullptr) << "nor another list";
    (void)rememberShownGroups({});
}

TEST(ProxiesViewState, ProxyStateFollowsSuspensionAndSafeMode)
{
    reactive::ProviderContainer c({suspendProvider.overrideWithValue(true), safeModeProvider.overrideWithValue(true)});
    // The core counts as running and the system proxy is switched on below, so the two false
    // results must come from the overrides and not from defaults.
    c.read(runTimeProvider.notifier())->setState(std::optional<qint64>(5));
    auto network = c.read(networkSettingProvider);
    network.systemProxy = true;
    c.read(networkSettingProvider.notifier())->setState(network);
    const models::ProxyState state = c.read(proxyStateProvider);
    EXPECT_FALSE(state.isStart);
    EXPECT_FALSE(state.systemProxy);
}

TEST(ProxyCardState, SelectionPinAndNestedDelays)
{
    // The card status is computed from this plain snapshot alone, so no container is needed.
    ProxiesSnapshot s;
    s.groups = std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{
        stateGroup("Auto", GroupType::URLTest, {stateProxy("A"), stateProxy("B")}, QStringLiteral("A"), false,
                   QStringLiteral("https://auto.test")),
        stateGroup("Main", GroupType::Selector, {stateProxy("Auto", "URLTest"), stateProxy("C")}),
    });
    // The stored choice means different things by type: in the URLTest group it is a pin, while
    // the core's own choice decides what is selected. In the selector group it is the selection
    // itself.
    s.selected[QStringLiteral("Auto")] = QStringLiteral("B");
    s.selected[QStringLiteral("Main")] = QStringLiteral("Auto");
    s.settingsTestUrl = QStringLiteral("https://settings.test");
    // Delays are looked up by test URL first and then by name, so a result under another URL does
    // not count for a card.
    s.delays = DelayTable(models::DelayMap{{"https://auto.test", {{"A", 120}}}, {"https://settings.test", {{"C", -1}}}});
    // The phase uses a key of the same URL and name, so it must be built with the URL the card
    // resolves to.
    s.phases[config::delayTestKey(QStringLiteral("https://settings.test"), QStringLiteral("C"))] = DelayTestPhase::queued;

    const auto& auto_ = (*s.groups)[0];
    const CardStatus pinnedB = cardStatusOf(s, "Auto", GroupType::URLTest, auto_.all[1], auto_.testUrl);
    EXPECT_TRUE(pinnedB.preferred) << "the stored pin";
    EXPECT_FALSE(pinnedB.selected) << "the core's choice is A";
    EXPECT_TRUE(cardStatusOf(s, "Auto", GroupType::URLTest, auto_.all[0], auto_.testUrl).selected);

    const auto& main = (*s.groups)[1];
    // Auto is itself a group, so the status follows it to the core's choice A, not to the pinned
    // B, and reads 120 under Auto's own test URL.
    const CardStatus nested = cardStatusOf(s, "Main", GroupType::Selector, main.all[0], main.testUrl);
    EXPECT_TRUE(nested.selected);
    EXPECT_EQ(nested.description, QStringLiteral("URLTest(A)"));
    EXPECT_EQ(nested.delay, std::optional<qint64>(120)) << "the member's delay under the nested group's URL";
    // Main has no test URL, so C is looked up under the one from the settings.
    const CardStatus plain = cardStatusOf(s, "Main", GroupType::Selector, main.all[1], main.testUrl);
    EXPECT_EQ(plain.delay, std::optional<qint64>(-1)) << "the settings' URL without one of the group";
    EXPECT_EQ(plain.phase, DelayTestPhase::queued);
    EXPECT_EQ(plain.description, QStringLiteral("Shadowsocks"));
}

TEST(ProxyCardState, DelayTextsAndColours)
{
    using views::proxies::ProxyCardPainter;
    // Only the error colour is filled in by hand; the success and warning colours are derived from
    // the scheme.
    vantor_ui::ColorScheme scheme{};
    scheme.error = vantor_ui::Color{1, 1, 0, 0};
    struct Case {
        std::optional<qint64> delay;
        QString text;
    };
    // The step from 599 to 600 changes the colour but not the text. Both 0 and -2 read as failed,
    // -1 as a timeout, and an untested proxy has no text.
    for (const Case& c : {Case{1, "1 ms"}, Case{599, "599 ms"}, Case{600, "600 ms"}, Case{-1, "Timeout"},
                          Case{-2, "Failed"}, Case{0, "Failed"}, Case{std::nullopt, ""}})
        EXPECT_EQ(kolven::l10n::delayText(c.delay).value_or(QString()), c.text);
    EXPECT_EQ(ProxyCardPainter::delayColorOf(scheme, -1), scheme.error);
    EXPECT_EQ(ProxyCardPainter::delayColorOf(scheme, 599), vantor_ui::ColorSchemeExtension::success(scheme));
    EXPECT_EQ(ProxyCardPainter::delayColorOf(scheme, 600), vantor_ui::ColorSchemeExtension::warning(scheme));
}
