/*
 * Checks how models become table rows and how rows become models again, from the text converters
 * for single columns up to the functions that read and write whole lists. Reading is lenient: a
 * damaged value falls back to a default, a row that cannot be decoded is skipped, and both leave a
 * warning. Writing a list follows from that and deletes only rows a read could have shown. The
 * tests plant the damage with raw SQL, since the normal writers would not produce it, and count
 * the warnings with a ScopedLogCapture that must be created before the calls it observes.
 */
#include "database/converters.h"
#include "database/custom_proxy_rows.h"
#include "database/resource_rows.h"
#include "database/daos.h"
#include "database/row_mapping.h"
#include "database/schema.h"

#include "platform/runtime/common_print.h"
#include "platform/secure/secret_box.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;

namespace {
struct Fixture : testsupport::SchemaTest {
    // Inserts a profile past putProfile(), for tests that need an owner for their rules and
    // groups. The two JSON columns get valid empty values, so these rows add no warnings to the
    // counts.
    void insertProfile(qint64 id, const char* type = "custom")
    {
        c.execute(QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, "
                                 "selected_map, unfold_set) VALUES (?, ?, 'p', '', 'standard', 0, 0, '{}', '[]')"),
                  {std::int64_t(id), QString::fromLatin1(type)});
    }
};
using Rows = Fixture;
} // namespace

TEST(Converters, RestoringDecodersLogAndFallBack)
{
    runtime::ScopedLogCapture log;
    // Valid JSON of the wrong shape, here an array in place of an object, counts as damage just
    // like text that is no JSON. In each case the result is empty and one warning names the kind
    // of value.
    EXPECT_TRUE(decodeStringMap(QStringLiteral("[\"a\"]")).empty());
    EXPECT_TRUE(decodeStringList(QStringLiteral("{\"a\":1}")).isEmpty());
    EXPECT_TRUE(decodeStringSet(QStringLiteral("not json")).empty());
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged string map and restored defaults: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged string list and restored defaults: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged string set and restored defaults: ")), 1);
    // There is no default to fall back on here, so the result is an empty optional.
    EXPECT_FALSE(decodeSubscriptionInfo(QStringLiteral("[1]")));
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged subscription info")), 1);
    // This decoder does not fall back: it throws, and its callers must be ready for that.
    EXPECT_THROW((void)decodeJsonMap(QStringLiteral("[1]")), std::exception);
}

TEST(Converters, CompactFormsKeepOrderAndText)
{
    models::StringSet set;
    set.insert(QStringLiteral("b"));
    set.insert(QStringLiteral("a"));
    // A repeated insert changes nothing: "b" keeps its first place, and the items come out in
    // insertion order, not sorted.
    set.insert(QStringLiteral("b"));
    EXPECT_EQ(encodeStringSet(set), QStringLiteral("[\"b\",\"a\"]"));
    EXPECT_EQ(decodeStringSet(QStringLiteral("[\"b\",\"a\",\"b\"]")).items(), (std::vector<QString>{"b", "a"}));
    // Unlike the set, a list keeps its duplicates.
    EXPECT_EQ(decodeStringList(QStringLiteral("[\"x\",\"x\"]")), (QStringList{"x", "x"}));
    models::StringMap map;
    map.insert(QStringLiteral("Grüße"), QStringLiteral("q\"\n"));
    EXPECT_EQ(encodeStringMap(map), QString::fromUtf8("{\"Grüße\":\"q\\\"\\n\"}"));
    // Overrides that hold nothing but defaults are stored as NULL instead of an empty object, and
    // NULL reads back as no overrides.
    EXPECT_TRUE(sql::isNull(encodeOverrides(models::ProfileOverrides{})));
    EXPECT_FALSE(decodeOverrides(std::nullopt));
}

TEST_F(Rows, ProfileRoundTripsWithSealedKeyAndDefaults)
{
    auto p = models::Profile::custom(QStringLiteral("mine"));
    p.id = 7;
    p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1XYZ");
    p.autoUpdateDuration = std::chrono::milliseconds(1500);
    p.lastUpdateDate = QDateTime::fromSecsSinceEpoch(1700000000);
    p.subscriptionInfo = models::SubscriptionInfo{1, 2, 3, 4};
    p.selectedMap.insert(QStringLiteral("g"), QStringLiteral("x"));
    putProfile(c, sink, p, 3);

    const auto stored = c.query(QStringLiteral("SELECT age_secret_key, auto_update_duration_millis, \"order\", overrides FROM profiles")).at(0);
    const QString key = stored.text(QStringLiteral("age_secret_key"));
    // The key is sealed on its way into the table and opened again by getProfile(), which is why
    // the whole profile can equal p below.
    EXPECT_TRUE(secure::isSealedSecret(key));
    EXPECT_FALSE(key.contains(QStringLiteral("XYZ")));
    EXPECT_EQ(stored.integer(QStringLiteral("auto_update_duration_millis")), 1500);
    EXPECT_EQ(stored.integer(QStringLiteral("order")), 3);
    EXPECT_TRUE(sql::isNull(stored[QStringLiteral("overrides")]));

    auto back = getProfile(c, 7);
    ASSERT_TRUE(back);
    // The position was given to putProfile() as an argument and not set in p, so p has to take it
    // over before the comparison.
    p.order = 3;
    EXPECT_EQ(*back, p);

    // A plain key from an older build still reads; an empty key is stored as NULL.
    c.exec(QStringLiteral("UPDATE profiles SET age_secret_key = 'plain'"));
    EXPECT_EQ(getProfile(c, 7)->ageSecretKey, QStringLiteral("plain"));
    p.ageSecretKey.clear();
    p.currentGroupName.reset();
    c.exec(QStringLiteral("UPDATE profiles SET current_group_name = 'old'"));
    // The column was filled directly while the model's field is unset. The write must set it to
    // NULL explicitly; if it left out unset fields, 'old' would survive.
    putProfile(c, sink, p);
    EXPECT_TRUE(sql::isNull(c.scalar(QStringLiteral("SELECT age_secret_key FROM profiles"))));
    EXPECT_TRUE(sql::isNull(c.scalar(QStringLiteral("SELECT current_group_name FROM profiles"))));
    EXPECT_EQ(getProfile(c, 7)->ageSecretKey, QString());
}

// One damaged row never blanks a list: it is left out with one warning naming its table.
TEST_F(Rows, UnreadableRowsAreSkippedInEveryListRead)
{
    insertProfile(1);
    insertProfile(2);
    // Profile 3 has a type that cannot be decoded, which costs the whole row. Profile 4 has a
    // readable type and a damaged selected_map, which costs that value alone. Rule 11 and group 21
    // are lost through an unknown action and an unknown type.
    c.exec(QStringLiteral(
        "INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map, unfold_set)"
        " VALUES (3, 'override', 'bad', '', 'standard', 0, 0, '{}', '[]'), (4, 'file', 'arr', '', 'standard', 0, 0, '[1]', '[]');"
        "INSERT INTO rules (id, profile_id, rule_action, \"order\") VALUES (10, 1, 'MATCH', 'a0'), (11, 1, 'NO_SUCH', 'a1'), (12, 1, 'DOMAIN', 'a2');"
        "INSERT INTO proxy_groups (id, profile_id, name, type, \"order\") VALUES (20, 1, 'ok', 'select', 'a0'), (21, 1, 'bad', 'nope', 'a1');"));
    runtime::ScopedLogCapture log;
    const auto profiles = queryProfiles(c);
    // Profiles 1, 2 and 4 remain; the last one has an empty map in place of the array.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_TRUE(profiles[2].selectedMap.empty());
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable profiles row: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged string map")), 1);

    const auto rules = queryRulesOwnedBy(c, 1);
    ASSERT_EQ(rules.size(), 2u);
    // Rule 12 stands after the damaged row, so the read went on past it.
    EXPECT_EQ(rules[1].id, 12);
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable rules row: ")), 1);

    const auto groups = queryProxyGroups(c, 1);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("ok"));
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable proxy_groups row: ")), 1);
}

// A list written back after a read that skipped a row keeps that row: the write replaces what
// the read showed, not what it could not decode.
TEST_F(Rows, ListWritesKeepTheRowsTheReadsSkipped)
{
    insertProfile(1);
    insertProfile(2);
    c.exec(QStringLiteral(
        "INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map, unfold_set)"
        " VALUES (3, 'override', 'bad', '', 'standard', 0, 0, '{}', '[]');"
        "INSERT INTO rules (id, profile_id, rule_action, \"order\") VALUES (10, 1, 'MATCH', 'a0'), (11, 1, 'NO_SUCH', 'a1'),"
        " (12, NULL, 'DOMAIN', 'a0'), (13, NULL, 'USER_AGENT', 'a1');"
        "INSERT INTO proxy_groups (id, profile_id, name, type, \"order\") VALUES (20, 1, 'ok', 'select', 'a0'), (21, 1, 'bad', 'nope', 'a1');"
        "INSERT INTO clash_providers (id, kind, label, url, \"order\") VALUES (30, 'rule', 'ok', '', 0), (31, 'odd', 'bad', '', 1);"
        "INSERT INTO custom_proxies (id, definition, \"order\") VALUES (40, '{\"name\":\"a\"}', 'a0'), (41, '[1]', 'a1');"));
    runtime::ScopedLogCapture log;
    // Reads the ids with plain SQL, because the normal reads would hide the very rows this test is
    // about. It relies on the id being the first column of each table passed in.
    auto rowIds = [this](const char* table) {
        std::vector<qint64> out;
        for (const auto& r : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))))
            out.push_back(std::get<std::int64_t>(r.at(0)));
        return out;
    };

    // Writes back exactly what was read. Rule 11 was not in that list and still stays, and 12 and
    // 13 have no owner, so a write for profile 1 does not concern them.
    setProfileRules(c, sink, 1, queryRulesOwnedBy(c, 1));
    EXPECT_EQ(rowIds("rules"), (std::vector<qint64>{10, 11, 12, 13}));
    // Two empty lists delete every rule that can be read, here 10 and 12. Rule 13 stays for the
    // same reason as 11: its action cannot be decoded.
    setAllRules(c, sink, {}, {});
    EXPECT_EQ(rowIds("rules"), (std::vector<qint64>{11, 13}));
    setProfileGroups(c, sink, 1, queryProxyGroups(c, 1));
    setAllProxyGroups(c, sink, {});
    EXPECT_EQ(rowIds("proxy_groups"), (std::vector<qint64>{21}));
    const auto profiles = queryProfiles(c);
    // Profile 2 can be read and is not in the new list, so it is deleted; profile 3 could not be
    // read and stays.
    setAllProfiles(c, sink, {profiles[0]});
    EXPECT_EQ(rowIds("profiles"), (std::vector<qint64>{1, 3}));
    // With true the given list replaces the stored one, so an empty list removes provider 30.
    putAllClashProviders(c, sink, {}, true);
    EXPECT_EQ(rowIds("clash_providers"), (std::vector<qint64>{31}));
    setAllCustomProxies(c, sink, {});
    EXPECT_EQ(rowIds("custom_proxies"), (std::vector<qint64>{41}));
    // Each write warns anew about each row it keeps: rule 11 in setProfileRules(), then 11 and 13
    // in setAllRules(), which makes three. Group 21 is kept by two writes and gives two.
    EXPECT_EQ(log.count(QStringLiteral("Kept unreadable rules row: ")), 3);
    EXPECT_EQ(log.count(QStringLiteral("Kept unreadable proxy_groups row: ")), 2);
    EXPECT_EQ(log.count(QStringLiteral("Kept unreadable profiles row: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Kept unreadable clash_providers row: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Kept unreadable custom_proxies row: ")), 1);
}

// A profile's rule batch deletes the rows the rule reads show and keeps, one by one, every kind
// of row they cannot read; with none of those it deletes them all at once.
TEST_F(Rows, RuleBatchKeepsEachKindOfRowTheReadsCannotShow)
{
    insertProfile(1);
    // One case of the table below: what is shown when a check fails, and values is an SQL tuple
    // whose id the loop reads back out of the text.
    struct Damage {
        const char* what;
        const char* values; // id, profile_id, rule_action, content, rule_target, no_resolve, src, "order"
    };
    // Each row has a single defect and is otherwise readable, so a case fails only over its own
    // kind of damage. The x'..' literals store bytes where the reads expect text.
    const std::vector<Damage> damaged = {
        {"an unknown action", "(11, 1, 'NO_SUCH', 'a.com', 'DIRECT', 0, 0, 'a1')"},
        {"an action in lower case", "(12, 1, 'domain', 'a.com', 'DIRECT', 0, 0, 'a2')"},
        {"an action that is a number", "(13, 1, 7, 'a.com', 'DIRECT', 0, 0, 'a3')"},
        {"content that is bytes", "(14, 1, 'DOMAIN', x'01', 'DIRECT', 0, 0, 'a4')"},
        {"a target that is bytes", "(15, 1, 'DOMAIN', 'a.com', x'00ff', 0, 0, 'a5')"},
        {"an order that is bytes", "(16, 1, 'DOMAIN', 'a.com', 'DIRECT', 0, 0, x'02')"},
    };
    const QString insert = QStringLiteral(
        "INSERT INTO rules (id, profile_id, rule_action, content, rule_target, no_resolve, src, \"order\") VALUES ");
    auto ruleIds = [this] {
        std::vector<qint64> out;
        for (const auto& r : c.query(QStringLiteral("SELECT id FROM rules ORDER BY id")))
            out.push_back(std::get<std::int64_t>(r.at(0)));
        return out;
    };
    models::Rule fresh = models::Rule::init();
    fresh.id = 30;
    for (const Damage& d : damaged) {
        // Rule 10 is readable and goes in beside the damaged one, so each round shows both
        // outcomes: 10 is deleted and the damaged rule stays.
        c.exec(insert + QStringLiteral("(10, 1, 'MATCH', NULL, 'DIRECT', 0, 1, 'a0'), ") + QLatin1String(d.values));
        // A new capture in each round, so that the count starts at zero.
        runtime::ScopedLogCapture log;
        setProfileRules(c, sink, 1, {fresh});
        // The two characters after the bracket are the id: "(11, 1, ..." gives 11. A new case
        // therefore needs a two-digit id, and one below 30, since the ids are compared in
        // ascending order.
        EXPECT_EQ(ruleIds(), (std::vector<qint64>{QByteArray(d.values + 1, 2).toInt(), 30})) << d.what;
        EXPECT_EQ(log.count(QStringLiteral("Kept unreadable rules row: ")), 1) << d.what;
        // Removes the kept row as well, so the next round can insert rule 10 and write rule 30
        // again.
        c.exec(QStringLiteral("DELETE FROM rules"));
    }
    // NULL in content, target or order is not damage. Both rows can be read, so both are deleted
    // and no warning about a kept row appears.
    c.exec(insert + QStringLiteral("(10, 1, 'MATCH', NULL, 'DIRECT', 0, 1, 'a0'), (11, 1, 'DOMAIN', 'a.com', NULL, 1, 0, NULL)"));
    runtime::ScopedLogCapture log;
    setProfileRules(c, sink, 1, {fresh});
    EXPECT_EQ(ruleIds(), (std::vector<qint64>{30}));
    EXPECT_EQ(log.count(QStringLiteral("Kept unreadable rules row: ")), 0);
}

TEST_F(Rows, GroupDefinitionHoldsOnlyTheOptionsAndSalvagesDamage)
{
    insertProfile(1);
    models::ProxyGroup g;
    g.profileId = 1;
    g.id = 5;
    g.name = QStringLiteral("auto");
    g.type = models::GroupType::URLTest;
    g.proxies = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    g.interval = 300;
    g.lazy = true;
    // No owner is passed, so the group's own profileId is used; the order key comes from the last
    // argument.
    putProxyGroup(c, sink, g, std::nullopt, QStringLiteral("a0"));
    // The JSON holds the two options that were set. Name, type and the proxies are not part of it,
    // and unset options are left out instead of being written as null.
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT definition FROM proxy_groups"))),
              QStringLiteral("{\"interval\":300,\"lazy\":true}"));
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT type FROM proxy_groups"))), QStringLiteral("url-test"));
    // The key was passed as an argument, so g needs it too before it can equal the stored group.
    g.order = QStringLiteral("a0");
    EXPECT_EQ(queryProxyGroups(c, 1).at(0), g);

    runtime::ScopedLogCapture log;
    // Text where a number belongs costs only that option: interval comes back unset while lazy
    // survives. Text that is no JSON, as tried next, costs all the options, but the group itself
    // stays in the list.
    c.exec(QStringLiteral("UPDATE proxy_groups SET definition = '{\"interval\":\"soon\",\"lazy\":true}'"));
    const auto salvaged = queryProxyGroups(c, 1).at(0);
    EXPECT_FALSE(salvaged.interval);
    EXPECT_EQ(salvaged.lazy, true);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged proxy group options values interval")), 1);
    c.exec(QStringLiteral("UPDATE proxy_groups SET definition = 'garbage'"));
    EXPECT_EQ(queryProxyGroups(c, 1).size(), 1u);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged proxy group options and restored defaults")), 1);

    // This group has no owner of its own and none is passed, so building its columns throws
    // instead of yielding a row without a profile.
    models::ProxyGroup orphan;
    EXPECT_THROW((void)proxyGroupColumns(orphan), std::exception);
}

// A group keeps its own owner and takes the given order key; a rule takes the given owner.
TEST(RowColumns, OwnerAndOrderPrecedence)
{
    // Looks a column up by name in the built list, so the checks do not depend on the order of the
    // columns.
    auto value = [](const Columns& cols, const char* name) {
        for (const auto& [k, v] : cols)
            if (k == QLatin1String(name))
                return v;
        return sql::null();
    };
    models::ProxyGroup g;
    g.profileId = 1;
    g.name = QStringLiteral("g");
    g.order = QStringLiteral("a");
    EXPECT_EQ(value(proxyGroupColumns(g, 2), "profile_id"), sql::Value(std::int64_t(1)));
    // The argument "b" wins over the group's own "a"; without an argument, as in the next check,
    // "a" is used.
    EXPECT_EQ(value(proxyGroupColumns(g, 2, QStringLiteral("b")), "order"), sql::Value(QStringLiteral("b")));
    EXPECT_EQ(value(proxyGroupColumns(g), "order"), sql::Value(QStringLiteral("a")));
    // Without an owner of its own the group takes the one passed in, so for groups the argument is
    // only a fallback.
    g.profileId.reset();
    EXPECT_EQ(value(proxyGroupColumns(g, 2), "profile_id"), sql::Value(std::int64_t(2)));

    models::Rule r;
    r.profileId = 1;
    r.ruleAction = models::RuleAction::MATCH;
    // The other way round than for groups: the argument 2 replaces the rule's own 1, which counts
    // only when no owner is passed.
    EXPECT_EQ(value(ruleColumns(r, 2), "profile_id"), sql::Value(std::int64_t(2)));
    EXPECT_EQ(value(ruleColumns(r, std::nullopt), "profile_id"), sql::Value(std::int64_t(1)));
    r.profileId.reset();
    EXPECT_TRUE(sql::isNull(value(ruleColumns(r, std::nullopt), "profile_id"))); // application-wide
}

// Resource rows: the provider list holds only readable rule providers; module rows take the column defaults.
TEST_F(Rows, ResourceRowsReadLenientlyAndSkipWhatTheyCannotRead)
{
    // Provider 3 is of another kind and is left out without a warning, while provider 2 is a rule
    // provider that cannot be decoded and is logged. Hence two providers and one warning from four
    // rows.
    c.exec(QStringLiteral(
        "INSERT INTO clash_providers (id, kind, label, url, behavior, format, \"order\") VALUES"
        " (1, 'rule', 'plain', '', NULL, NULL, NULL), (2, 'rule', 'bad', '', 'domain', 'json', 0),"
        " (3, 'proxy', 'px', '', NULL, NULL, 1), (4, 'rule', 'first', 'https://r.example', 'ipcidr', 'mrs', 0);"
        "INSERT INTO mitm_modules (id, name, last_update_time) VALUES (5, 'bare', 1700000000);"
        "INSERT INTO mitm_modules (id, name, arguments, \"order\", last_update_time) VALUES (6, 'damaged', '[1]', 0, 1700000000);"
        "INSERT INTO scripts (id, label, last_update_time, \"order\") VALUES (8, 'b', 0, NULL), (9, 'a', 0, 0), (7, 'c', 0, NULL);"));
    runtime::ScopedLogCapture log;
    const auto providers = queryClashProviders(c);
    ASSERT_EQ(providers.size(), 2u);
    // Order 0 comes before no order at all, so "first" leads although it was inserted last.
    EXPECT_EQ(providers[0].label, QStringLiteral("first"));
    EXPECT_EQ(providers[1].label, QStringLiteral("plain"));
    // NULL in behavior and format is not damage; the read puts in classical and yaml.
    EXPECT_EQ(providers[1].behavior, models::RuleProviderBehavior::classical);
    EXPECT_EQ(providers[1].format, models::RuleProviderFormat::yaml);
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable clash_providers row: ")), 1);

    const auto modules = queryMitmModules(c);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].name, QStringLiteral("damaged"));
    EXPECT_TRUE(modules[0].arguments.empty());
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged string map")), 1);
    // Module 5 was inserted with just an id, a name and a time. What is checked here comes from
    // the defaults, and a module is enabled unless its row says otherwise.
    EXPECT_EQ(modules[1].description, QString());
    EXPECT_TRUE(modules[1].enabled);
    EXPECT_TRUE(modules[1].arguments.empty() && modules[1].resources.empty());
    EXPECT_EQ(modules[1].scripts, 0);
    EXPECT_EQ(modules[1].lastUpdateTime.toSecsSinceEpoch(), 1700000000);

    std::vector<qint64> scriptIds;
    // SQLite puts NULL first in an ascending sort, so the query has to move scripts without an
    // order to the end itself. Among those, 7 comes before 8 although it was inserted later.
    for (const auto& s : queryScripts(c))
        scriptIds.push_back(s.id);
    EXPECT_EQ(scriptIds, (std::vector<qint64>{9, 7, 8})); // numbered first, then by id

    // The application always writes rule providers, and the stored time drops the fraction of a second.
    auto p = providers[1];
    // A new id makes the copy a new row beside the one it was read from.
    p.id = 10;
    putRows(c, QStringLiteral("clash_providers"), {QStringLiteral("id")}, {clashProviderColumns(p)});
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT kind FROM clash_providers WHERE id = 10"))), QStringLiteral("rule"));
    auto m = modules[1];
    m.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1700000000750);
    // The module keeps id 5, so this replaces the stored row. Rounding 1700000000.750 would give
    // 1700000001; the expected 1700000000 shows that the fraction is cut off.
    putRows(c, QStringLiteral("mitm_modules"), {QStringLiteral("id")}, {mitmModuleColumns(m)});
    EXPECT_EQ(std::get<std::int64_t>(c.scalar(QStringLiteral("SELECT last_update_time FROM mitm_modules WHERE id = 5"))), 1700000000);
}
