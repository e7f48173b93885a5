/*
 * Checks how proxy groups are built from the core's JSON, how their members are sorted, and how a
 * selection is followed through nested groups to one proxy. The buildGroups tests fill a
 * ComputeGroupsState with raw JSON made by member and groupObject, where one list gives the names
 * in order and one object holds the entries. The sort and selection tests skip the JSON and pass
 * Group values from group, wrapped by share, straight to the compute functions. Selections and
 * delays are separate arguments there, so each call shows which input decided the result.
 */
#include "config/proxy_groups.h"

#include "models/format_error.h"
#include "platform/runtime/task.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using models::ComputeGroupsState;
using models::DelayMap;
using models::Group;
using models::GroupList;
using models::Json;
using models::ProxiesSortType;
using models::Proxy;
using models::SelectedProxyState;

namespace {

Json member(const char* name, const char* type = "Shadowsocks")
{
    return Json{{"name", name}, {"type", type}};
}

// A null now leaves the key out of the object altogether, which is different from storing a JSON
// null under it.
Json groupObject(const char* name, const char* type, std::vector<std::string> all, const char* now = nullptr)
{
    Json o{{"name", name}, {"type", type}, {"all", all}};
    if (now)
        o["now"] = now;
    return o;
}

QStringList names(const Group& g)
{
    QStringList out;
    for (const Proxy& p : g.all)
        out << p.name;
    return out;
}

GroupList share(std::vector<Group> groups) { return std::make_shared<const std::vector<Group>>(std::move(groups)); }

// Each member gets the type Shadowsocks, even when its name is that of another group. A chain of
// groups can therefore only be followed by looking the name up among the groups, not by the
// member's type.
Group group(const QString& name, models::GroupType type, QStringList members, std::optional<QString> now = {},
            std::optional<QString> testUrl = {})
{
    Group g;
    g.name = name;
    g.type = type;
    for (const QString& m : members)
        g.all.push_back(Proxy{m, QStringLiteral("Shadowsocks"), {}, {}});
    g.now = now;
    g.testUrl = testUrl;
    return g;
}

} // namespace

TEST(BuildGroups, TakesOnlyGroupObjectsInCoreOrderAndResolvesMembers)
{
    ComputeGroupsState state;
    state.proxiesData.proxies = Json{
        {"a", member("a")},
        {"Auto", groupObject("Auto", "URLTest", {"a", "missing", "b"}, "a")},
        {"b", member("b")},
        {"Odd", Json{{"name", "Odd"}, {"type", "select"}}}, // lower-case type names are no group
        {"NoList", Json{{"name", "NoList"}, {"type", "Selector"}, {"all", "a"}}},
        {"Main", groupObject("Main", "Selector", {"Auto", "b"})},
        {"Text", "not an object"},
    };
    // This order differs from the order of the entries above and decides the result: Main, NoList,
    // Auto. The other four names drop out: "a" is a plain proxy, "Odd" has an unknown type, "Text"
    // is no object and "Nowhere" has no entry.
    state.proxiesData.all = {"Main", "a", "Odd", "Text", "Nowhere", "NoList", "Auto"};
    const auto groups = buildGroups(state);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Main");
    EXPECT_EQ(names(groups[0]), (QStringList{"Auto", "b"}));
    // A member that is itself a group keeps its own type and current choice.
    EXPECT_EQ(groups[0].all[0].type, "URLTest");
    EXPECT_EQ(groups[0].all[0].now, QString("a"));
    EXPECT_EQ(groups[0].icon, "");
    EXPECT_EQ(groups[1].name, "NoList");
    // A member list that is text instead of an array counts as empty; it does not fail the build.
    EXPECT_TRUE(groups[1].all.empty());
    EXPECT_EQ(groups[2].type, models::GroupType::URLTest);
    // "missing" has no entry, so it is left out and the order of the others stays.
    EXPECT_EQ(names(groups[2]), (QStringList{"a", "b"}));

    // The name list is still full here, but names without entries make no groups.
    state.proxiesData.proxies = Json::object();
    EXPECT_TRUE(buildGroups(state).empty());
}

namespace {

// GoogleTest finds PrintTo through the argument's type and prints the case name instead of the raw
// fields.
struct WrongKind {
    const char* name;
    Json group;
    friend void PrintTo(const WrongKind& c, std::ostream* os) { *os << c.name; }
};

class BuildGroupsWrongKind : public ::testing::TestWithParam<WrongKind> { };

} // namespace

TEST_P(BuildGroupsWrongKind, FailsTheWholeBuild)
{
    ComputeGroupsState state;
    // The entry "m" has a number as its name, yet it matters only in the case whose group lists it
    // as a member.
    state.proxiesData.proxies = Json{{"G", GetParam().group}, {"m", Json{{"name", 5}, {"type", "Direct"}}}};
    state.proxiesData.all = {"G"};
    EXPECT_THROW((void)buildGroups(state), models::FormatError);
}

// Each group has the valid type Selector, because an unknown type would be skipped before the
// wrong field could cause an error.
INSTANTIATE_TEST_SUITE_P(BuildGroups, BuildGroupsWrongKind,
                         ::testing::Values(WrongKind{"name a number", Json{{"name", 3}, {"type", "Selector"}}},
                                           WrongKind{"now a number", Json{{"name", "G"}, {"type", "Selector"}, {"now", 1}}},
                                           WrongKind{"hidden a text", Json{{"name", "G"}, {"type", "Selector"}, {"hidden", "yes"}}},
                                           WrongKind{"icon a list", Json{{"name", "G"}, {"type", "Selector"}, {"icon", Json::array()}}},
                                           WrongKind{"member whose name is a number",
                                                     Json{{"name", "G"}, {"type", "Selector"}, {"all", {"m"}}}}),
                         kolven::case_tables::CaseName());

TEST(BuildGroups, TaskRunsOnWorkerAndRethrows)
{
    ComputeGroupsState state;
    state.proxiesData.proxies = Json{{"G", groupObject("G", "Selector", {"x"})}, {"x", member("x")}};
    state.proxiesData.all = {"G"};
    EXPECT_EQ(runtime::blockOn(toGroupsTask(state)).size(), 1u);
    // The same state built one group just before; now the number as a name makes the build fail,
    // and the FormatError has to reach the caller of blockOn with its type intact.
    state.proxiesData.proxies["G"]["name"] = 1;
    EXPECT_THROW((void)runtime::blockOn(toGroupsTask(state)), models::FormatError);
}

TEST(ComputeSort, DelayOrderAndNameOrder)
{
    auto groups = share({group("G", models::GroupType::Selector, {"slow", "untested", "timeout", "fast", "broken"})});
    DelayMap delays;
    // Measured delays come first in rising order (45, 120), then the proxy without a value, then
    // the negative ones. -1 stands before -7, which is also their order in the group.
    delays["u"] = {{"slow", 120}, {"timeout", -1}, {"fast", 45}, {"broken", -7}, {"untested", std::nullopt}};
    auto sorted = computeSort("u", delays, groups, {}, ProxiesSortType::delay);
    EXPECT_EQ(names(sorted[0]), (QStringList{"fast", "slow", "untested", "timeout", "broken"}));

    auto byName = share({group("G", models::GroupType::Selector, {"alpha", "Zeta", "beta"})});
    // Names are compared by character code, so "Zeta" precedes "alpha": Z is 90 and a is 97.
    EXPECT_EQ(names(computeSort("u", {}, byName, {}, ProxiesSortType::name)[0]), (QStringList{"Zeta", "alpha", "beta"}));
    EXPECT_EQ(names(computeSort("u", {}, byName, {}, ProxiesSortType::none)[0]), (QStringList{"alpha", "Zeta", "beta"}));
}

TEST(Selection, NestedChainCarriesInnermostTestUrl)
{
    auto groups = share({
        group("A", models::GroupType::Selector, {"B", "C"}, QString("B"), QString("u1")),
        group("B", models::GroupType::Selector, {"P"}, QString("P")),
        group("C", models::GroupType::Selector, {"P"}, QString("P"), QString("u3")),
        group("Loop1", models::GroupType::Selector, {"Loop2"}, QString("Loop2")),
        group("Loop2", models::GroupType::Selector, {"Loop1"}, QString("Loop1")),
    });
    // A selects B and B selects P. B has no test URL, so the result has none either, although A
    // carries "u1".
    EXPECT_EQ(computeRealSelectedProxyState("A", groups, {}), (SelectedProxyState{"P", true, std::nullopt}));
    // The selection passed in replaces A's own choice of B, so the chain runs A, C, P and takes
    // "u3" from C.
    EXPECT_EQ(computeRealSelectedProxyState("A", groups, {{"A", "C"}}), (SelectedProxyState{"P", true, QString("u3")}));
    // A name that belongs to no group is its own result.
    EXPECT_EQ(computeRealSelectedProxyState("P", groups, {}), (SelectedProxyState{"P", true, std::nullopt}));
    EXPECT_EQ(computeRealSelectedProxyState("", groups, {}), (SelectedProxyState{"", false, std::nullopt}));
    EXPECT_TRUE(computeRealSelectedProxyState("Loop1", groups, {}).group); // ends

    DelayMap delays;
    delays["u1"] = {{"P", 500}};
    delays["fallback"] = {{"P", 80}};
    // The chain from A ends in B without a test URL, so P's delay is read under "fallback" (80)
    // and not under A's "u1" (500).
    EXPECT_EQ(computeProxyDelayState(delays, groups, "A", {}, QString("fallback")), (models::DelayState{80, true}));
    EXPECT_EQ(computeProxyDelayState(delays, groups, "", {}, QString("fallback")), (models::DelayState{0, false}));
}

TEST(DelayTestKey, JoinsWithNulCharacter)
{
    // The separator keeps pairs apart that would otherwise run together: "a" with "bc" and "ab"
    // with "c" would both give "abc".
    const QString key = delayTestKey("u", "p");
    ASSERT_EQ(key.size(), 3);
    EXPECT_EQ(key[1], QChar(u'\0'));
    EXPECT_EQ(key, QStringLiteral("u") + QChar(u'\0') + QStringLiteral("p"));
}
