/*
 * Pins how records compare and print, so that code which rebuilds or redraws on a difference
 * reacts to the right ones. The tests build a record, copy it, change a member of the copy and
 * compare the two, which ties a failure to that member.
 */
#include "models/build_inputs.h"
#include "models/config.h"
#include "models/view_states.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kolven::models;

TEST(SetupStateTest, EqualityDecidesWhetherToRebuild)
{
    const SetupState none;
    EXPECT_FALSE(none.profileId.has_value());
    EXPECT_EQ(none.profileType, ProfileType::file);
    EXPECT_EQ(none.extendType, ExtendType::standard);
    EXPECT_TRUE(none.rules.empty() && none.mitmModules.empty() && !none.script && !none.matchTarget);

    // The variants start as copies of a, so one difference is tested at a time. Rule order counts
    // because rules are tried from the top: with MATCH first, the DOMAIN rule would never be
    // reached.
    SetupState a;
    a.profileId = 1;
    a.profileLastUpdateDate = 100;
    a.rules = {Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT")), Rule::parse(QStringLiteral("MATCH,PROXY"))};
    SetupState refreshed = a;
    refreshed.profileLastUpdateDate = 200;
    EXPECT_NE(a, refreshed);
    SetupState reordered = a;
    std::reverse(reordered.rules.begin(), reordered.rules.end());
    EXPECT_NE(a, reordered);
    EXPECT_EQ(a, SetupState(a));
}

TEST(MigrationDataTest, ConfigMapComparesDeeply)
{
    MigrationData a;
    a.configMap = Json::parse(R"({"a":[1,2],"b":{"x":1,"y":2}})");
    MigrationData keyOrder = a;
    // Swapped keys at both levels still compare equal, while [2,1] and [1,2] below do not: arrays
    // compare by position.
    keyOrder.configMap = Json::parse(R"({"b":{"y":2,"x":1},"a":[1,2]})");
    EXPECT_EQ(a, keyOrder);
    MigrationData listOrder = a;
    listOrder.configMap = Json::parse(R"({"a":[2,1],"b":{"x":1,"y":2}})");
    EXPECT_NE(a, listOrder);
    EXPECT_NE(a, MigrationData {});
}

TEST(MakeRealProfileStateTest, CredentialsAreMaskedInTheTextForm)
{
    MakeRealProfileState s;
    s.authentication = {QStringLiteral("user:hunter2")};
    EXPECT_FALSE(s.toString().contains(QStringLiteral("hunter2")));
    MakeRealProfileState t = s;
    t.rawConfig = Json::parse(R"({"proxies":[]})");
    EXPECT_NE(s, t);
}

TEST(ViewStatesTest, EqualityRules)
{
    Group g1;
    g1.name = QStringLiteral("A");
    Group g2;
    g2.name = QStringLiteral("B");
    TrayState a;
    a.groups = std::make_shared<const std::vector<Group>>(std::vector<Group>{g1, g2});
    a.selectedMap = {{QStringLiteral("A"), QStringLiteral("x")}, {QStringLiteral("B"), QStringLiteral("y")}};
    TrayState b = a;
    b.groups = std::make_shared<const std::vector<Group>>(std::vector<Group>{g2, g1});
    EXPECT_NE(a, b);
    // A new allocation with equal contents. Comparing the shared pointers themselves would call
    // these two states different and report a change on each rebuilt list.
    b.groups = std::make_shared<const std::vector<Group>>(*a.groups);
    EXPECT_EQ(a, b) << "another list of the same groups";

    ThemeProps theme = documentDefaultThemeProps();
    EXPECT_TRUE(ThemeColorsSelectorState::of(theme).isDefault);
    // The same colours in reverse no longer count as the default, so the palette is compared in
    // order.
    std::reverse(theme.primaryColors.begin(), theme.primaryColors.end());
    EXPECT_FALSE(ThemeColorsSelectorState::of(theme).isDefault);
    EXPECT_FALSE(ThemeColorsSelectorState::of(ThemeProps {}).isDefault); // no seed colour: system accent

    ProbeEntry<int, int> entry {ProbePhase::fresh, 3, 7};
    EXPECT_EQ(entry, (ProbeEntry<int, int> {ProbePhase::fresh, 3, 7}));
    EXPECT_NE(entry, (ProbeEntry<int, int> {ProbePhase::fresh, 3, 8}));
    EXPECT_TRUE(ProxyState {}.toString().contains(QStringLiteral("bassDomain: []")));
}
