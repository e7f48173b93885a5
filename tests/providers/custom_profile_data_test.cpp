// The custom profile editor's field answers and its scoped edit notifiers.
#include "providers/custom_profile_data.h"

#include "platform/reactive/provider_container.h"
#include "util/rule_target.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;

// Each case asks whether a rule may point at a name, given the rule targets, the proxies and the
// groups of one profile. A proxy counts only once some group lists it, and a missing target is
// invalid as long as the data is there.
TEST(CustomProfileData, TargetValidity)
{
    models::CustomProfileData data;
    for (const QString& t : util::baseTargetNames())
        data.ruleTargets.insert(t);
    // Media enters ruleTargets by hand next to the base names, while both proxies go only into
    // proxies. The group's member list is therefore the one thing that tells Listed (valid) from
    // Unlisted (invalid).
    data.ruleTargets.insert(QStringLiteral("Media"));
    data.proxies.insert(QStringLiteral("Listed"));
    data.proxies.insert(QStringLiteral("Unlisted"));
    models::ProxyGroup g;
    g.name = QStringLiteral("Media");
    g.proxies = QStringList{QStringLiteral("Listed")};
    data.proxyGroups = {g};
    struct Case {
        std::optional<QString> target;
        bool valid;
    };
    for (const Case& c : {Case{QStringLiteral("GLOBAL"), true}, Case{QStringLiteral("Media"), true},
                          Case{QStringLiteral("Listed"), true}, Case{QStringLiteral("Unlisted"), false},
                          Case{QStringLiteral("DIRECT"), true}, Case{QStringLiteral("Media,x"), false},
                          Case{std::nullopt, false}, Case{QStringLiteral("nothing"), false}})
        EXPECT_EQ(customProfileTargetIsValid(data, c.target), c.valid) << c.target.value_or("<none>").toStdString();
    // Before the rows are known no field is marked.
    EXPECT_TRUE(customProfileTargetIsValid(std::nullopt, QStringLiteral("nothing")));
    // The same empty target is invalid in the loop above, so it is the missing data that decides
    // here.
    EXPECT_TRUE(customProfileTargetIsValid(std::nullopt, std::nullopt));
}

TEST(CustomProfileData, ScopedEditsExistOnlyWhereOverridden)
{
    reactive::ProviderContainer root;
    try {
        (void)root.read(proxyGroupProvider);
        // Reached only when the read returns instead of throwing.
        ADD_FAILURE() << "read outside its sheet";
    } catch (const reactive::StateError& e) {
        EXPECT_STREQ(e.what(), "proxyGroupProvider must be overridden before it is read");
    }
    models::ProxyGroup start = newEditedProxyGroup();
    EXPECT_EQ(start.id, -1);
    EXPECT_TRUE(start.name.isEmpty());
    // The override lives in the child container, so the edit below goes through the sheet's
    // notifier and not through root, where the read has just thrown.
    reactive::ProviderContainer sheet(root, {proxyGroupProvider.overrideWithValue(start)});
    sheet.read(proxyGroupProvider.notifier())->update([](models::ProxyGroup g) {
        g.name = QStringLiteral("Edited");
        return g;
    });
    EXPECT_EQ(sheet.read(proxyGroupProvider.notifier())->value().name, "Edited");
}
