/*
 * Edits rule lists through their notifiers and checks both what the notifier shows and what the
 * database holds. The tests keep a listener on a provider, call settle() so the first load is in,
 * and then take the notifier. An edit shows up in value() at once, while its write runs later, so
 * stored rows are compared after another settle(). The starting state is profile 1 owning rule 10.
 */
#include "database/rule_notifiers.h"

#include "platform/runtime/common_print.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;
using kolven::runtime::blockOn;
using namespace kolven::database::testsupport;

namespace {
struct RuleNotifiers : NotifierTest {
    void SetUp() override
    {
        NotifierTest::SetUp();
        models::Rule r;
        r.id = 10;
        r.ruleAction = models::RuleAction::MATCH;
        // Rule 10 needs a key because the tests place other rules on both sides of it.
        r.order = QStringLiteral("a0");
        putCustomProfileWith(r);
    }
    // A rule that no profile owns.
    void putGlobalRule(qint64 id)
    {
        // The profile id stays unset, so the row has no owner: queryRulesOwnedBy finds it with
        // std::nullopt and not with profile 1.
        blockOn(d.sql().write([id](sql::Connection& c, sql::UpdateSink& s) {
            models::Rule g;
            g.id = id;
            g.ruleAction = models::RuleAction::MATCH;
            putRule(c, s, g);
        }));
    }
    // Asks the database for profile 1's rule ids, bypassing the notifier, and keeps the order the
    // query gives. Call settle() first, or a pending edit may not be in the result yet.
    std::vector<qint64> stored()
    {
        std::vector<qint64> ids;
        for (const auto& r : blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); })))
            ids.push_back(r.id);
        return ids;
    }
};
} // namespace

TEST_F(RuleNotifiers, EditsPublishAtOnceAndReachTheDatabase)
{
    reactive::ProviderContainer container;
    int notified = 0;
    auto sub = container.listen(profileRulesProvider(1), [&] { ++notified; });
    settle();
    auto rules = container.read(profileRulesProvider(1).notifier());
    ASSERT_EQ(ids(rules->value()), (std::vector<qint64>{10}));

    models::Rule added;
    added.id = 11;
    added.ruleAction = models::RuleAction::DOMAIN;
    added.content = QStringLiteral("a.com");
    // A new rule goes to the front of the list, so 11 lands before 10.
    rules->put(added);
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{11, 10})); // before any write ran
    settle();
    EXPECT_EQ(stored(), (std::vector<qint64>{11, 10}));

    // Moves the rule at index 0 to index 1, turning 11, 10 into 10, 11.
    rules->order(0, 1);
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{10, 11}));
    settle();
    EXPECT_EQ(stored(), (std::vector<qint64>{10, 11}));

    models::Rule a;
    a.id = 12;
    a.ruleAction = models::RuleAction::DOMAIN;
    auto b = a;
    b.id = 13;
    // A batch goes to the front in the order given: 10, 11 becomes 12, 13, 10, 11. The next call
    // puts 14 right behind 10. There is no settle() between the two, so the second edit has to
    // build on the list the first one published.
    rules->putAll({a, b});
    auto after = a;
    after.id = 14;
    rules->insertAfterEach({{10, after}});
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{12, 13, 10, 14, 11}));
    settle();
    EXPECT_EQ(stored(), (std::vector<qint64>{12, 13, 10, 14, 11})); // the published keys are the stored order

    rules->delAll({10, 12, 13, 14});
    settle();
    EXPECT_EQ(stored(), (std::vector<qint64>{11}));
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{11}));
    // A failed write would show a banner, so zero means each edit above was stored.
    EXPECT_EQ(banner.shown, 0);
}

TEST_F(RuleNotifiers, FailedWriteRollsBackWithBanner)
{
    reactive::ProviderContainer container;
    auto sub = container.listen(profileRulesProvider(1), [] { });
    settle();
    auto rules = container.read(profileRulesProvider(1).notifier());
    // Aborts inserts into rules while reads keep working. The trigger comes after the fixture's
    // own insert of rule 10, which it would otherwise have blocked.
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
        c.exec(QStringLiteral("CREATE TRIGGER no_rules BEFORE INSERT ON rules BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    }));
    // Must exist before the put, since the failure is logged when the write runs.
    runtime::ScopedLogCapture log;
    models::Rule added;
    added.id = 12;
    added.ruleAction = models::RuleAction::MATCH;
    rules->put(added);
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{12, 10}));
    settle();
    // Rule 12 was visible until the write failed; the list then falls back to what is stored. One
    // failed edit gives one banner and one log line.
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{10}));
    EXPECT_EQ(banner.shown, 1);
    EXPECT_EQ(log.count(QStringLiteral("Optimistic database write failed: ")), 1);
}

TEST_F(RuleNotifiers, GlobalRulesAreStoredWithoutProfile)
{
    reactive::ProviderContainer container;
    auto sub = container.listen(globalRulesProvider, [] { });
    settle();
    auto rules = container.read(globalRulesProvider.notifier());
    EXPECT_TRUE(rules->value().empty());
    models::Rule added;
    added.id = 20;
    added.ruleAction = models::RuleAction::DOMAIN;
    rules->put(added);
    settle();
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{20}));
    EXPECT_EQ(stored(), (std::vector<qint64>{10})); // not one of profile 1's own
    const auto global = blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, std::nullopt); }));
    ASSERT_EQ(global.size(), 1u);
    EXPECT_FALSE(global[0].profileId);
}

TEST_F(RuleNotifiers, DisabledRuleIdsSwitchRulesOffAndOn)
{
    // The rule must exist before it can be disabled, because disabled_rules.rule_id references
    // rules.
    putGlobalRule(30);
    reactive::ProviderContainer container;
    auto sub = container.listen(profileDisabledRuleIdsProvider(1), [] { });
    settle();
    auto disabled = container.read(profileDisabledRuleIdsProvider(1).notifier());
    disabled->put(30);
    disabled->put(30); // already present: the list is unchanged
    EXPECT_EQ(disabled->value(), (std::vector<qint64>{30}));
    settle();
    // The rules in effect for profile 1 are its own plus the unowned ones that it has not
    // disabled: 10 alone while 30 is off, then 10 and 30 once it is back on.
    EXPECT_EQ(ids(blockOn(d.sql().read([](sql::Connection& c) { return queryAddedRules(c, 1); }))), (std::vector<qint64>{10}));
    disabled->del(30);
    settle();
    EXPECT_TRUE(disabled->value().empty());
    EXPECT_EQ(ids(blockOn(d.sql().read([](sql::Connection& c) { return queryAddedRules(c, 1); }))), (std::vector<qint64>{10, 30}));
}

// Replacing a profile's rules publishes the keys the batch stores and leaves other owners' rules alone.
TEST_F(RuleNotifiers, SetAllReplacesOnlyTheProfilesRules)
{
    // A bystander without an owner that must survive the replacement.
    putGlobalRule(30);
    reactive::ProviderContainer container;
    auto sub = container.listen(profileRulesProvider(1), [] { });
    settle();
    auto rules = container.read(profileRulesProvider(1).notifier());
    models::Rule a;
    a.id = 40;
    a.ruleAction = models::RuleAction::DOMAIN;
    a.order = QStringLiteral("zz"); // replaced by a fresh key
    auto b = a;
    b.id = 41;
    // Both rules carry the key "zz", which could not tell them apart, so their order has to come
    // from their places in the list. Rule 10 is not in the new list and disappears.
    rules->setAll({a, b});
    EXPECT_EQ(ids(rules->value()), (std::vector<qint64>{40, 41}));
    settle();
    // Compares whole rules with the stored rows, not just their ids.
    EXPECT_EQ(rules->value(), blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); })));
    EXPECT_EQ(ids(blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, std::nullopt); }))),
              (std::vector<qint64>{30}));
    EXPECT_EQ(banner.shown, 0);
}
