/*
 * Tests the shared storage functions for profiles, rules and proxy groups: the order in which rows
 * are read, bulk replacement and deletion, which rules apply to a profile, and renames of rule
 * providers and proxy providers. Each test fills a fresh in-memory database through the put
 * functions and checks it through the queries or raw SQL. Profiles are written before the rules
 * and groups they own. Much of the data is built so that a near miss, such as a longer name or a
 * profile of another type, would be caught.
 */
#include "database/daos.h"
#include "database/schema.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;

namespace {
struct Daos : testsupport::SchemaTest {
    models::Profile profile(qint64 id, std::optional<qint64> order, models::ProfileType type = models::ProfileType::custom)
    {
        auto p = models::Profile::custom(QStringLiteral("p%1").arg(id));
        p.id = id;
        p.type = type;
        p.order = order;
        return p;
    }
    models::Rule rule(qint64 id, models::RuleAction a, const QString& content, std::optional<QString> provider = std::nullopt)
    {
        models::Rule r;
        r.id = id;
        r.ruleAction = a;
        r.content = content;
        r.ruleProvider = std::move(provider);
        r.ruleTarget = QStringLiteral("DIRECT");
        return r;
    }
    std::int64_t count(const char* sql) { return std::get<std::int64_t>(c.scalar(QString::fromLatin1(sql))); }
};
} // namespace

TEST_F(Daos, ProfilesOrderNumberedFirstThenById)
{
    // Orders 1 and 2 put 9 before 4; 3 and 5 have no order and follow by id. The insertion order
    // 5, 4, 3, 9 matches none of this, so it cannot pass by accident.
    putAllProfiles(c, sink, {profile(5, std::nullopt), profile(4, 2), profile(3, std::nullopt), profile(9, 1)});
    std::vector<qint64> ids;
    for (const auto& p : queryProfiles(c))
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<qint64>{9, 4, 3, 5}));
    auto list = queryProfiles(c);
    // compareProfiles must agree with the order the query uses, or a list sorted in memory would
    // differ from the same list read back.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return compareProfiles(a, b) < 0; });
    EXPECT_EQ(list, queryProfiles(c));

    setAllProfiles(c, sink, {profile(3, 7), profile(9, std::nullopt)});
    ids.clear();
    for (const auto& p : queryProfiles(c))
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<qint64>{3, 9})); // positions 0 and 1, the others removed
    // The filter "1" is true for every row, so an empty list deletes the whole table.
    setAll(c, kProfiles, kIdKey, {}, QStringLiteral("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
}

TEST_F(Daos, DeletesByKeyGoInChunksOf900)
{
    putProfile(c, sink, profile(1, 0));
    std::vector<models::Rule> rules;
    std::vector<qint64> ids;
    // 1801 is two full chunks of 900 and one key more, so the delete needs three statements: 900,
    // 900 and 1.
    for (qint64 i = 1; i <= 1801; ++i) {
        rules.push_back(rule(i, models::RuleAction::DOMAIN, QStringLiteral("d%1.com").arg(i)));
        ids.push_back(i);
    }
    setProfileRules(c, sink, 1, rules);
    const auto stored = queryRulesOwnedBy(c, 1);
    ASSERT_EQ(stored.size(), 1801u);
    EXPECT_EQ(stored.front().id, 1);
    EXPECT_EQ(stored.back().id, 1801); // fresh keys keep the list order

    std::vector<sql::Value> keys;
    for (auto i : ids)
        keys.emplace_back(std::int64_t(i));
    sql::UpdateSink s;
    EXPECT_EQ(deleteInChunks(c, s, kRules, QStringLiteral("id"), keys), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rules"), 0);
    // Three statements on one table leave a single entry in the sink, so the chunks do not
    // multiply the updates.
    EXPECT_EQ(s.updates().size(), 1u);
    // No keys means no statement at all, and the count is 0.
    EXPECT_EQ(deleteInChunks(c, s, kRules, QStringLiteral("id"), {}), 0);
}

TEST_F(Daos, AddedRulesPutOwnRulesFirstAndLeaveOutDisabledGlobals)
{
    putProfile(c, sink, profile(1, 0));
    auto own = rule(1, models::RuleAction::DOMAIN, QStringLiteral("own"));
    // The own rule has the larger key, "a1" against "a0", so sorting by key alone would put the
    // global rule first. Ownership has to be compared before the key.
    own.order = QStringLiteral("a1");
    auto g1 = rule(2, models::RuleAction::DOMAIN, QStringLiteral("g1"));
    g1.order = QStringLiteral("a0");
    auto g2 = rule(3, models::RuleAction::DOMAIN, QStringLiteral("g2"));
    putRule(c, sink, own, 1);
    putRule(c, sink, g1);
    putRule(c, sink, g2);
    // Switches global rule 2 off for profile 1. The rule itself stays stored, which is why
    // removing this mark below brings the result back to three rules.
    putDisabled(c, sink, 1, 2);
    std::vector<qint64> ids;
    for (const auto& r : queryAddedRules(c, 1))
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<qint64>{1, 3}));
    EXPECT_EQ(queryDisabledRuleIds(c, 1), (std::vector<qint64>{2}));
    deleteDisabled(c, sink, 1, 2);
    EXPECT_EQ(queryAddedRules(c, 1).size(), 3u);
}

// The rule-set name is user text: it is bound, so quotes and SQL in it change nothing.
TEST_F(Daos, RuleProviderUsersAndRenamesBindTheName)
{
    putProfile(c, sink, profile(1, 0));
    putProfile(c, sink, profile(2, 1));
    putProfile(c, sink, profile(3, 2, models::ProfileType::url));
    // Pasted into an SQL string, this name would close the quote and add a condition that is true
    // for every row.
    const QString evil = QStringLiteral("x' OR '1'='1");
    putRule(c, sink, rule(1, models::RuleAction::RULE_SET, {}, evil), 1);
    // A logical rule has no provider field of its own here; the name is embedded in its content,
    // so a search of the provider column alone would miss profile 2.
    putRule(c, sink, rule(2, models::RuleAction::AND, QStringLiteral("((RULE-SET,%1),(NETWORK,tcp))").arg(evil)), 2);
    putRule(c, sink, rule(3, models::RuleAction::RULE_SET, {}, evil), 3);                        // not a custom profile
    putRule(c, sink, rule(4, models::RuleAction::AND, QStringLiteral("((RULE-SET,%1x))").arg(evil)), 1); // a longer name
    EXPECT_EQ(profileIdsUsingRuleProvider(c, evil), (std::set<qint64>{1, 2}));
    // "x" is the beginning of the stored name, and a partial match must not count as use.
    EXPECT_TRUE(profileIdsUsingRuleProvider(c, QStringLiteral("x")).empty());

    // Rule 1 names the provider in its own field and rule 2 inside its content, which makes two
    // changes. Rule 4 is in a listed profile but holds a longer name, and rule 3 is in a profile
    // that was not passed.
    EXPECT_EQ(renameRuleProvider(c, sink, {1, 2}, QStringLiteral("new"), evil), 2);
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT content FROM rules WHERE id = 2"))),
              QStringLiteral("((RULE-SET,new),(NETWORK,tcp))"));
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT content FROM rules WHERE id = 4"))),
              QStringLiteral("((RULE-SET,%1x))").arg(evil));
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT rule_provider FROM rules WHERE id = 3"))), evil);
    // An empty set of profiles changes nothing; it does not mean all profiles.
    EXPECT_EQ(renameRuleProvider(c, sink, {}, QStringLiteral("a"), QStringLiteral("b")), 0);
}

TEST_F(Daos, ProviderRenameMovesUseAndItsPosition)
{
    putProfile(c, sink, profile(1, 0));
    models::ProxyGroup g;
    g.profileId = 1;
    g.id = 1;
    g.name = QStringLiteral("g");
    g.use = QStringList{QStringLiteral("old"), QStringLiteral("other")};
    // Positions are keyed by provider name, so a rename has to move the key too. Here position 2
    // passes from "old" to "new", and "other" stays at 0.
    g.usePosition = models::PositionMap{{QStringLiteral("old"), 2}, {QStringLiteral("other"), 0}};
    putAllProxyGroups(c, sink, {g});
    EXPECT_EQ(profileIdsUsing(c, QStringLiteral("old")), (std::set<qint64>{1}));
    renameUse(c, sink, {1}, QStringLiteral("new"), QStringLiteral("old"));
    const auto back = queryProxyGroups(c, 1).at(0);
    EXPECT_EQ(back.use, (QStringList{QStringLiteral("new"), QStringLiteral("other")}));
    ASSERT_TRUE(back.usePosition);
    EXPECT_EQ(*back.usePosition->find(QStringLiteral("new")), 2);
    EXPECT_FALSE(back.usePosition->contains(QStringLiteral("old")));
    EXPECT_TRUE(profileIdsUsing(c, QStringLiteral("old")).empty());
}
