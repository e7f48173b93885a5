#include "database/group_notifiers.h"
#include "database/rule_notifiers.h"

#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace kolven;
using namespace kolven::db;
using kolven::runtime::blockOn;

namespace {
struct GroupNotifiers : ::testing::Test {
    AppDatabase d{[] { return QStringLiteral(":memory:"); }};
    void SetUp() override
    {
        secure::setKeyForTesting(QByteArray(32, 'k'));
        RuleListNotifier::setDatabase(&d);
        auto p = models::Profile::custom(QStringLiteral("c"));
        p.id = 1;
        blockOn(d.sql().write([p](sql::Connection& c, sql::UpdateSink& s) {
            putProfile(c, s, p);
            models::Rule r;
            r.id = 10;
            r.ruleAction = models::RuleAction::MATCH;
            r.ruleTarget = QStringLiteral("auto");
            putRule(c, s, r, 1);
        }));
    }
    void TearDown() override { RuleListNotifier::setDatabase(nullptr); }
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            blockOn(d.sql().read([](sql::Connection&) { }));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
    }
    static models::ProxyGroup group(qint64 id, const char* name, QStringList proxies = {})
    {
        models::ProxyGroup g;
        g.id = id;
        g.name = QString::fromLatin1(name);
        g.proxies = std::move(proxies);
        return g;
    }
};
} // namespace

TEST_F(GroupNotifiers, PutAppendsRejectsTakenNamesAndCarriesARename)
{
    reactive::ProviderContainer container;
    auto sub = container.listen(proxyGroupsProvider(1), [] { });
    settle();
    auto groups = container.read(proxyGroupsProvider(1).notifier());
    EXPECT_TRUE(groups->put(group(1, "auto")));
    EXPECT_TRUE(groups->put(group(2, "main", {QStringLiteral("auto"), QStringLiteral("DIRECT")})));
    EXPECT_FALSE(groups->put(group(3, "main")));
    settle();
    ASSERT_EQ(groups->value().size(), 2u);
    EXPECT_EQ(groups->value()[1].name, QStringLiteral("main"));

    auto renamed = groups->value()[0];
    renamed.name = QStringLiteral("fast");
    EXPECT_TRUE(groups->put(renamed));
    EXPECT_EQ(groups->value()[1].proxies, (QStringList{QStringLiteral("fast"), QStringLiteral("DIRECT")}));
    settle();
    const auto stored = blockOn(d.sql().read([](sql::Connection& c) { return queryProxyGroups(c, 1); }));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, QStringLiteral("fast"));
    EXPECT_EQ(stored[1].proxies, (QStringList{QStringLiteral("fast"), QStringLiteral("DIRECT")}));
    EXPECT_EQ(blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); }))[0].ruleTarget, QStringLiteral("fast"));

    groups->order(1, 0);
    groups->delAll({1});
    settle();
    const auto left = blockOn(d.sql().read([](sql::Connection& c) { return queryProxyGroups(c, 1); }));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("main"));
    EXPECT_EQ(groups->value(), left);
}
