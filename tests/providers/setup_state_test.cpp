/*
 * Checks what setupStateProvider gathers for a profile id, and which DNS override keys
 * appWideOverrides lets through. The fixture seeds an in-memory database with three profiles and
 * two rules before the test body runs. A test then builds a container that overrides both the
 * database and the profile list, and stateOf settles the provider's future on the fake clock to
 * get a plain value to compare.
 */
#include "providers/setup_state.h"

#include "database/daos.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/settings_state.h"
#include "platform/secure/secret_box.h"

#include "settle.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using models::DnsOverrideKey;
using models::ExtendType;
using models::Profile;
using models::ProfileType;
using providers::test_support::settle;
using reactive::ProviderContainer;
using runtime::FakeScheduler;

namespace {

// Every profile gets the stored target "Proxy", so a state without a target shows that the
// provider left it out, not that it was missing.
Profile profile(qint64 id, ProfileType type, const QString& label)
{
    Profile p;
    p.id = id;
    p.type = type;
    p.label = label;
    p.matchTarget = QStringLiteral("Proxy");
    return p;
}

models::Rule rule(qint64 id, const char* target)
{
    models::Rule r;
    r.id = id;
    r.ruleAction = models::RuleAction::MATCH;
    r.ruleTarget = QString::fromLatin1(target);
    return r;
}

struct SetupStateTest : ::testing::Test {
    FakeScheduler clock;
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    Profile url = profile(1, ProfileType::url, "Sub");
    Profile scripted = profile(2, ProfileType::file, "Scripted");
    Profile custom = profile(3, ProfileType::custom, "Mine");

    void SetUp() override
    {
        secure::setKeyForTesting(QByteArray(32, 'k'));
        scripted.extendType = ExtendType::script; // without a script id
        runtime::blockOn(database.sql().write([this](sql::Connection& c, sql::UpdateSink& s) {
            for (const Profile& p : {url, scripted, custom})
                database::putProfile(c, s, p);
            // Rule 10 belongs to profile 1 and rule 11 to profile 3. Their targets differ, so a
            // rule read for the wrong profile or into the wrong list is noticed.
            database::putRule(c, s, rule(10, "DIRECT"), 1);
            database::putRule(c, s, rule(11, "auto"), 3);
        }));
    }
    ProviderContainer container(database::AppDatabase* d)
    {
        // The list holds the same three profiles that SetUp writes, so ids agree between the
        // override and the database rows.
        return ProviderContainer({appDatabaseProvider.overrideWithValue(d),
                                  database::profilesProvider.overrideWithValue({url, scripted, custom})});
    }
    models::SetupState stateOf(ProviderContainer& c, std::optional<qint64> id)
    {
        return settle(clock, c.read(setupStateProvider(id).future()));
    }
};

} // namespace

TEST_F(SetupStateTest, WithoutAProfileNothingIsRead)
{
    ProviderContainer c = container(nullptr); // a read would have nowhere to go
    const models::SetupState s = stateOf(c, std::nullopt);
    EXPECT_EQ(s.profileType, ProfileType::file);
    EXPECT_EQ(s.extendType, ExtendType::standard);
    EXPECT_TRUE(s.addedRules.empty() && s.rules.empty() && s.profileProviders.empty());
    EXPECT_EQ(s.matchTarget, std::nullopt);
    // The overrides do not depend on a profile: they are still filled, here from a default
    // configuration.
    EXPECT_EQ(s.overrides, appWideOverrides(models::PatchClashConfig{}));
}

TEST_F(SetupStateTest, EachProfileKindReadsOnlyWhatItsBuildNeeds)
{
    ProviderContainer c = container(&database);

    const models::SetupState fromUrl = stateOf(c, 1);
    ASSERT_EQ(fromUrl.addedRules.size(), 1u);
    EXPECT_EQ(fromUrl.addedRules[0].ruleTarget, "DIRECT");
    EXPECT_EQ(fromUrl.matchTarget, "Proxy");
    EXPECT_TRUE(fromUrl.profileProviders.empty());

    // The extend type is script but no script id is set, so the script stays empty and the state
    // still completes. The stored "Proxy" target is left out too.
    const models::SetupState fromScript = stateOf(c, 2);
    EXPECT_EQ(fromScript.script, std::nullopt);
    EXPECT_TRUE(fromScript.addedRules.empty());
    EXPECT_EQ(fromScript.matchTarget, std::nullopt);

    const models::SetupState fromCustom = stateOf(c, 3);
    ASSERT_EQ(fromCustom.rules.size(), 1u);
    EXPECT_EQ(fromCustom.rules[0].ruleTarget, "auto");
    EXPECT_TRUE(fromCustom.addedRules.empty());
    EXPECT_EQ(fromCustom.matchTarget, std::nullopt); // a custom profile's stored target is not used
    // The map goes from label to id and lists the url and file profiles; "Mine", the custom
    // profile being built, is not in it.
    EXPECT_EQ(fromCustom.profileProviders, (std::map<QString, qint64>{{"Sub", 1}, {"Scripted", 2}}));
}

TEST(SetupStateOverrides, AFileProfileTakesOnlyItsDnsKeysOfTheAppWideOverride)
{
    models::PatchClashConfig config;
    // Five keys go in and two come out: enable, respectRules and fakeIpRange are dropped, listen
    // and nameserver stay.
    for (auto key : {DnsOverrideKey::enable, DnsOverrideKey::listen, DnsOverrideKey::respectRules,
                     DnsOverrideKey::fakeIpRange, DnsOverrideKey::nameserver})
        config.dnsOverrideKeys.insert(key);
    const auto keys = appWideOverrides(config).dnsOverrideKeys;
    EXPECT_EQ(keys, (models::KeySet<DnsOverrideKey>{DnsOverrideKey::listen, DnsOverrideKey::nameserver}));
}
