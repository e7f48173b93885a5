/*
 * Checks restore(), which writes a bundle of profiles, rules, groups, proxies and other resources
 * into the database, either merged with what is stored or, with true as the last argument, in its
 * place. The tests build bundles from small factories, wait for restore() with blockOn and then
 * compare the ids left in each table or whole rows read back. Two rules hold in both modes: links
 * between rows must end up resolved, so rows whose target is missing are dropped, and the bundle
 * is written entirely or not at all.
 */
#include "database/restore.h"
#include "database/schema.h"

#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;
using kolven::runtime::blockOn;

namespace {
// GoogleTest builds a new fixture for each test, and an in-memory database starts out empty, so no
// test sees rows of another.
struct Restore : ::testing::Test {
    AppDatabase d{[] { return QStringLiteral(":memory:"); }};
    // The key has to be set before a profile is written or read, because profile secrets are
    // sealed with it.
    void SetUp() override { secure::setKeyForTesting(QByteArray(32, 'k')); }
    static models::Profile profile(qint64 id)
    {
        auto p = models::Profile::custom(QStringLiteral("p%1").arg(id));
        p.id = id;
        return p;
    }
    static models::Rule rule(qint64 id, std::optional<qint64> profileId)
    {
        models::Rule r;
        r.id = id;
        r.profileId = profileId;
        r.ruleAction = models::RuleAction::MATCH;
        return r;
    }
    static models::ProxyGroup group(qint64 id, qint64 profileId)
    {
        models::ProxyGroup g;
        g.id = id;
        g.profileId = profileId;
        g.name = QStringLiteral("g%1").arg(id);
        return g;
    }
    // Returns the ids of a table as one sorted text such as "1,2". The table disabled_rules is
    // identified by a pair, so its rows appear as profile:rule, for example "2:12", and sort as
    // text rather than as numbers.
    QString ids(const char* table)
    {
        const QString sql = QStringLiteral("SELECT group_concat(id, ',') FROM (SELECT %1 AS id FROM %2 ORDER BY 1)")
                                .arg(QString::fromLatin1(table) == QLatin1String("disabled_rules") ? QStringLiteral("profile_id || ':' || rule_id")
                                                                                                    : QStringLiteral("id"),
                                     QString::fromLatin1(table));
        const auto v = blockOn(d.sql().read([sql](sql::Connection& c) { return c.scalar(sql); }));
        // For an empty table group_concat gives NULL, which becomes an empty string here; std::get
        // would throw on it.
        return sql::isNull(v) ? QString() : std::get<QString>(v);
    }
};
} // namespace

TEST_F(Restore, MergePurgesOrphansAndKeepsApplicationWideRules)
{
    // Stored beforehand to show that a merge leaves profiles alone that the next bundle does not
    // name.
    blockOn(restore(d, {{profile(1)}, {}, {}, {}}));
    RestoreData data;
    data.profiles = {profile(2)};
    // Profile 99 is neither stored nor in the bundle, so rule 11 is dropped. Rule 12 has no owner
    // at all, which makes it application-wide and not an orphan.
    data.rules = {rule(10, 2), rule(11, 99), rule(12, std::nullopt)};
    // Each pair is a profile and a rule. Rule 13 does not exist, so its pair is dropped although
    // profile 2 is there.
    data.disabledRules = {{2, 12}, {2, 13}};
    data.proxyGroups = {group(20, 2), group(21, 99)};
    blockOn(restore(d, data));
    EXPECT_EQ(ids("profiles"), QStringLiteral("1,2"));
    EXPECT_EQ(ids("rules"), QStringLiteral("10,12"));
    EXPECT_EQ(ids("disabled_rules"), QStringLiteral("2:12"));
    EXPECT_EQ(ids("proxy_groups"), QStringLiteral("20"));
}

TEST_F(Restore, OverrideReplacesEverythingAndCascades)
{
    RestoreData first;
    first.profiles = {profile(1), profile(2)};
    first.rules = {rule(10, 1), rule(11, 2)};
    first.proxyGroups = {group(20, 1)};
    blockOn(restore(d, first));
    RestoreData second;
    second.profiles = {profile(2)};
    second.rules = {rule(11, 2)};
    // Profile 1 is not in the second bundle, so it goes and takes rule 10 and group 20 with it.
    // Profile 2 and rule 11 are given again and remain.
    blockOn(restore(d, second, true));
    EXPECT_EQ(ids("profiles"), QStringLiteral("2"));
    EXPECT_EQ(ids("rules"), QStringLiteral("11"));
    EXPECT_EQ(ids("proxy_groups"), QString());

    // Nothing to restore: no statement, so not even the opening of a closed database fails.
    blockOn(d.close());
    EXPECT_NO_THROW(blockOn(restore(d, {})));
}

TEST_F(Restore, ResourcesRoundTripAndOverrideLeavesTheGivenOnes)
{
    models::Script s;
    s.id = 1;
    s.label = QStringLiteral("s");
    s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000);
    s.order = 0;
    models::ClashProvider p;
    p.id = 2;
    p.label = QStringLiteral("ads");
    p.url = QStringLiteral("https://x.example/ads.yaml");
    // Differs from classical, which the read uses when the column is NULL, so a value lost on the
    // way would show.
    p.behavior = models::RuleProviderBehavior::ipcidr;
    models::MitmModule m;
    m.id = 3;
    m.name = QStringLiteral("m");
    m.enabled = true;
    m.arguments = {{QStringLiteral("k"), QStringLiteral("v")}};
    // Stored module times have no fraction of a second; a whole second is needed for the exact
    // comparison below.
    m.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000001);
    RestoreData data;
    data.scripts = {s};
    data.providers = {p};
    data.mitmModules = {m};
    blockOn(restore(d, data));
    EXPECT_EQ(blockOn(d.sql().read([](sql::Connection& c) { return queryScripts(c); })), std::vector<models::Script>{s});
    EXPECT_EQ(blockOn(d.sql().read([](sql::Connection& c) { return queryClashProviders(c); })), std::vector<models::ClashProvider>{p});
    EXPECT_EQ(blockOn(d.sql().read([](sql::Connection& c) { return queryMitmModules(c); })), std::vector<models::MitmModule>{m});

    auto s2 = s;
    s2.id = 4;
    RestoreData second;
    second.scripts = {s2};
    // The bundle has scripts only, but replacing also empties the tables it brings nothing for:
    // providers and modules are gone afterwards.
    blockOn(restore(d, second, true));
    EXPECT_EQ(ids("scripts"), QStringLiteral("4"));
    EXPECT_EQ(ids("clash_providers"), QString());
    EXPECT_EQ(ids("mitm_modules"), QString());
}

TEST_F(Restore, CustomProxiesAndDialerLinksMergeOrReplace)
{
    auto proxy = [](qint64 id, const char* order) {
        models::CustomProxy p;
        p.id = id;
        p.definition = {{"name", "p"}, {"type", "http"}};
        p.order = QString::fromLatin1(order);
        return p;
    };
    RestoreData data;
    data.profiles = {profile(1), profile(2)};
    // The keys run against the list order: 30 has "b" and 31 has "a". A merge keeps them, so the
    // read returns 31 first.
    data.customProxies = {proxy(30, "b"), proxy(31, "a")};
    data.proxyDialers = {{1, 30, QStringLiteral("g")}, {2, 31, QStringLiteral("g")}, {1, 99, QStringLiteral("g")}};
    blockOn(restore(d, data));
    EXPECT_EQ(ids("custom_proxies"), QStringLiteral("30,31"));
    const auto merged = blockOn(d.sql().read([](sql::Connection& c) { return queryCustomProxies(c); }));
    EXPECT_EQ(merged.at(0).id, 31); // own keys kept
    // The link to a proxy that does not exist is purged; the others stay.
    const QString links = QStringLiteral("SELECT group_concat(profile_id || ':' || proxy_id, ',') FROM "
                                         "(SELECT * FROM proxy_dialers ORDER BY profile_id, proxy_id)");
    EXPECT_EQ(std::get<QString>(blockOn(d.sql().read([links](sql::Connection& c) { return c.scalar(links); }))),
              QStringLiteral("1:30,2:31"));

    RestoreData second;
    second.profiles = {profile(1)};
    // By their own keys 32 would come before 30. The expected order 30, 32 is that of the list, so
    // replacing must have written new keys.
    second.customProxies = {proxy(30, "z"), proxy(32, "a")};
    second.proxyDialers = {{1, 32, QStringLiteral("h")}};
    blockOn(restore(d, second, true));
    const auto replaced = blockOn(d.sql().read([](sql::Connection& c) { return queryCustomProxies(c); }));
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0].id, 30); // fresh keys in list order
    EXPECT_EQ(replaced[1].id, 32);
    // The old link 1:30 is gone even though profile 1 and proxy 30 are both in the new bundle:
    // links are replaced too, not merged.
    EXPECT_EQ(std::get<QString>(blockOn(d.sql().read([links](sql::Connection& c) { return c.scalar(links); }))),
              QStringLiteral("1:32"));
}

// One refused row undoes the whole restore, the replacing mode's deletes included.
TEST_F(Restore, FailedWriteLeavesTheDatabaseAsItWas)
{
    RestoreData first;
    first.profiles = {profile(1)};
    first.rules = {rule(10, 1)};
    first.proxyGroups = {group(20, 1)};
    blockOn(restore(d, first));
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
        // Refuses group 22 and no other, so the rest of the bundle is acceptable and a single row
        // makes the restore fail.
        c.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON proxy_groups WHEN NEW.id = 22 "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }));
    RestoreData second;
    second.profiles = {profile(2)};
    second.rules = {rule(11, 2)};
    second.proxyGroups = {group(21, 2), group(22, 2)};
    // The error has to reach the caller. The ids that follow are those of the first bundle, so
    // neither the deletes nor the rows of the second one were kept.
    EXPECT_ANY_THROW(blockOn(restore(d, second, true)));
    EXPECT_EQ(ids("profiles"), QStringLiteral("1"));
    EXPECT_EQ(ids("rules"), QStringLiteral("10"));
    EXPECT_EQ(ids("proxy_groups"), QStringLiteral("20"));
}
