/*
 * Tests the notifiers that hold a profile's proxy groups and dialer links in memory while writing
 * them to the database. A change is published at once, before its write has run, and a failed
 * write puts the old value back and shows the error banner. The tests therefore check twice: the
 * notifier's value right after a call, and both value and stored rows after settle. They open a
 * container, listen to the provider, settle so that the first load is in, and then use the
 * notifier. Changes written straight to the database stand for work done elsewhere.
 */
#include "database/dialer_notifiers.h"
#include "database/group_notifiers.h"
#include "database/icon_rows.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

#include "platform/runtime/common_print.h"

using namespace kolven;
using namespace kolven::database;
using kolven::runtime::blockOn;
using namespace kolven::database::testsupport;

namespace {
struct GroupNotifiers : NotifierTest {
    // The base SetUp comes first because it loads the sealing key before anything is written. The
    // stored rule targets "auto", which gives the rename tests a reference outside the groups to
    // follow.
    void SetUp() override
    {
        NotifierTest::SetUp();
        models::Rule r;
        r.id = 10;
        r.ruleAction = models::RuleAction::MATCH;
        r.ruleTarget = QStringLiteral("auto");
        putCustomProfileWith(r);
    }
    std::map<qint64, QString> readLinks()
    {
        return blockOn(d.sql().read([](sql::Connection& c) { return dialerMap(queryProxyDialers(c, 1)); }));
    }
    // T has to be named at the call, because a lambda does not let the compiler deduce the result
    // type of a std::function.
    template<typename T>
    T read(std::function<T(sql::Connection&)> fn)
    {
        return blockOn(d.sql().read(std::move(fn)));
    }
    // profileId stays unset; groups put through the notifier of profile 1 are still found under
    // profile 1 when read back.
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
    // The subscription is held until the end of the test so that the provider keeps a listener
    // while the notifier is used.
    auto sub = container.listen(proxyGroupsProvider(1), [] { });
    settle();
    auto groups = container.read(proxyGroupsProvider(1).notifier());
    EXPECT_TRUE(groups->put(group(1, "auto")));
    EXPECT_TRUE(groups->put(group(2, "main", {QStringLiteral("auto"), QStringLiteral("DIRECT")})));
    // The id is new but the name belongs to group 2, so put returns false and the list stays at
    // two groups.
    EXPECT_FALSE(groups->put(group(3, "main")));
    settle();
    ASSERT_EQ(groups->value().size(), 2u);
    EXPECT_EQ(groups->value()[1].name, QStringLiteral("main"));

    // An id already in the list with a new name is a rename, not an insert, so the references to
    // the old name have to follow.
    auto renamed = groups->value()[0];
    renamed.name = QStringLiteral("fast");
    EXPECT_TRUE(groups->put(renamed));
    // Checked before settle: the member of "main" is already renamed in the published list,
    // without waiting for the database.
    EXPECT_EQ(groups->value()[1].proxies, (QStringList{QStringLiteral("fast"), QStringLiteral("DIRECT")}));
    settle();
    const auto stored = blockOn(d.sql().read([](sql::Connection& c) { return queryProxyGroups(c, 1); }));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, QStringLiteral("fast"));
    EXPECT_EQ(stored[1].proxies, (QStringList{QStringLiteral("fast"), QStringLiteral("DIRECT")}));
    // The rule comes from the fixture and is not part of the group list, so this shows that the
    // stored rename reaches beyond the groups.
    EXPECT_EQ(blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); }))[0].ruleTarget, QStringLiteral("fast"));

    // The two changes are issued back to back, so the second builds on a list whose write may
    // still be waiting. "main" moves to the front and "fast" is removed.
    groups->order(1, 0);
    groups->delAll({1});
    settle();
    const auto left = blockOn(d.sql().read([](sql::Connection& c) { return queryProxyGroups(c, 1); }));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, QStringLiteral("main"));
    EXPECT_EQ(groups->value(), left);
}

TEST_F(GroupNotifiers, RenameReachesDialerTargetsAndIconsAreRecorded)
{
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink& s) {
        putAllCustomProxies(c, s, {models::CustomProxy{7, {{"name", "mine"}}, {}, {}}});
    }));
    reactive::ProviderContainer container;
    auto sub = container.listen(proxyGroupsProvider(1), [] { });
    settle();
    auto groups = container.read(proxyGroupsProvider(1).notifier());
    auto withIcon = group(1, "auto");
    withIcon.icon = QStringLiteral("https://i.example/auto.png");
    EXPECT_TRUE(groups->put(withIcon));
    auto blankIcon = group(2, "main");
    // An icon that is set but blank must not produce an icon record, which is why one record is
    // expected below for two groups.
    blankIcon.icon = QString();
    EXPECT_TRUE(groups->put(blankIcon));
    settle();
    // Written past the group notifier, after the group exists, so the rename has to find these
    // references in the database and cannot rely on its published list.
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink& s) {
        setProxyDialer(c, s, 1, 7, QStringLiteral("auto"));
        auto p = *getProfile(c, 1);
        p.selectedMap.insert(QStringLiteral("auto"), QStringLiteral("DIRECT"));
        p.currentGroupName = QStringLiteral("auto");
        p.overrides.ntp.dialerProxy = QStringLiteral("auto");
        putProfile(c, s, p);
    }));
    const auto icons = read<std::vector<IconRecord>>([](sql::Connection& c) { return queryIconRecords(c); });
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].url, QStringLiteral("https://i.example/auto.png"));

    auto renamed = groups->value()[0];
    renamed.name = QStringLiteral("fast");
    EXPECT_TRUE(groups->put(renamed));
    settle();
    EXPECT_EQ(readLinks(), (std::map<qint64, QString>{{7, QStringLiteral("fast")}}));
    const auto profile = *read<std::optional<models::Profile>>([](sql::Connection& c) { return getProfile(c, 1); });
    EXPECT_EQ(profile.overrides.ntp.dialerProxy, QStringLiteral("fast"));
    EXPECT_EQ(profile.currentGroupName, QStringLiteral("fast"));
    // The selection was stored under the group's name as a key, so the old key must disappear as
    // well as the new one appear.
    ASSERT_TRUE(profile.selectedMap.find(QStringLiteral("fast")));
    EXPECT_FALSE(profile.selectedMap.find(QStringLiteral("auto")));
    EXPECT_EQ(container.read(profilesProvider.notifier())->value().at(0).currentGroupName, QStringLiteral("fast"));
}

TEST_F(GroupNotifiers, InsertAfterEachPlacesNewGroupsBetweenNeighbours)
{
    reactive::ProviderContainer container;
    auto sub = container.listen(proxyGroupsProvider(1), [] { });
    // The count is a separate provider; listening to it shows that it follows the inserts without
    // being told by the test.
    auto count = container.listen(profileGroupsCountProvider(1), [] { });
    settle();
    auto groups = container.read(proxyGroupsProvider(1).notifier());
    groups->setAll({group(1, "a"), group(2, "b")});
    settle();
    ASSERT_TRUE(container.read(profileGroupsCountProvider(1)).valueOrNull());
    EXPECT_EQ(*container.read(profileGroupsCountProvider(1)).valueOrNull(), 2);

    // The first number is the id of the group to insert after. No group has id 99, so the new
    // group is dropped, not appended.
    groups->insertAfterEach({{99, group(5, "x")}});
    EXPECT_EQ(groups->value().size(), 2u); // no anchor: nothing published

    // Each new group goes directly behind its own anchor: 3 after 1 and 4 after 2, which turns 1,
    // 2 into 1, 3, 2, 4.
    groups->insertAfterEach({{1, group(3, "a2")}, {2, group(4, "b2")}});
    std::vector<qint64> published;
    for (const auto& g : groups->value())
        published.push_back(g.id);
    EXPECT_EQ(published, (std::vector<qint64>{1, 3, 2, 4}));
    settle();
    std::vector<qint64> stored;
    for (const auto& g : read<std::vector<models::ProxyGroup>>([](sql::Connection& c) { return queryProxyGroups(c, 1); }))
        stored.push_back(g.id);
    // The stored keys must give the same order as the published list, or the groups would jump on
    // the next read.
    EXPECT_EQ(stored, published);
    EXPECT_EQ(*container.read(profileGroupsCountProvider(1)).valueOrNull(), 4);
}

TEST_F(GroupNotifiers, DialersPublishAtOnceAndRollBackAFailedWrite)
{
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink& s) {
        putAllCustomProxies(c, s, {models::CustomProxy{7, {{"name", "a"}}, {}, {}}, models::CustomProxy{8, {{"name", "b"}}, {}, {}}});
    }));
    reactive::ProviderContainer container;
    auto sub = container.listen(proxyDialersProvider(1), [] { });
    settle();
    auto dialers = container.read(proxyDialersProvider(1).notifier());
    EXPECT_TRUE(dialers->value().empty());
    // Three changes follow without a settle between them. The last removes a link whose own write
    // may still be waiting, so the writes must take effect in the order of the calls.
    dialers->set(7, QStringLiteral("relay"));
    dialers->set(8, QStringLiteral("relay"));
    EXPECT_EQ(dialers->value().size(), 2u);
    dialers->set(8, std::nullopt);
    const std::map<qint64, QString> one{{7, QStringLiteral("relay")}};
    EXPECT_EQ(dialers->value(), one);
    settle();
    EXPECT_EQ(readLinks(), one);

    const std::map<qint64, QString> all{{8, QStringLiteral("x")}};
    // Replaces the whole map: the link of proxy 7 is not in the new one and has to go from the
    // table too.
    dialers->setAll(all);
    EXPECT_EQ(dialers->value(), all);
    settle();
    EXPECT_EQ(readLinks(), all);

    // A link to a proxy that does not exist fails: the map goes back and the banner shows.
    runtime::ScopedLogCapture log;
    dialers->set(99, QStringLiteral("x"));
    // The entry for 99 shows beside the one for 8 until the write has failed; the rollback then
    // restores the map to what it was before the call.
    EXPECT_EQ(dialers->value().size(), 2u);
    settle();
    EXPECT_EQ(dialers->value(), all);
    EXPECT_EQ(banner.shown, 1);
    EXPECT_EQ(log.count(QStringLiteral("Optimistic database write failed: ")), 1);
}

// A rename whose group row cannot be written leaves the members, the rule target and the list as
// they were, and is reported once.
TEST_F(GroupNotifiers, FailedRenameRollsBackEveryPart)
{
    reactive::ProviderContainer container;
    auto sub = container.listen(proxyGroupsProvider(1), [] { });
    settle();
    auto groups = container.read(proxyGroupsProvider(1).notifier());
    groups->put(group(1, "auto"));
    groups->put(group(2, "main", {QStringLiteral("auto")}));
    settle();
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
        // The trigger refuses just the row that takes the name "fast". Updates to the member list
        // of "main" or to the rule would succeed on their own, so they stay unchanged only if the
        // whole rename is undone together.
        c.exec(QStringLiteral("CREATE TRIGGER no_fast BEFORE UPDATE ON proxy_groups WHEN NEW.name = 'fast' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    const auto before = groups->value();
    runtime::ScopedLogCapture log;
    auto renamed = before[0];
    renamed.name = QStringLiteral("fast");
    // The result says that the name was accepted, not that it was stored; the database refuses it
    // later.
    EXPECT_TRUE(groups->put(renamed));
    EXPECT_EQ(groups->value()[1].proxies, QStringList{QStringLiteral("fast")});
    settle();
    // Memory and database are both compared with the list from before the rename, so neither may
    // keep a half-finished change.
    EXPECT_EQ(groups->value(), before);
    EXPECT_EQ(read<std::vector<models::ProxyGroup>>([](sql::Connection& c) { return queryProxyGroups(c, 1); }), before);
    EXPECT_EQ(read<std::vector<models::Rule>>([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); })[0].ruleTarget,
              QStringLiteral("auto"));
    // Several parts were rolled back, yet the user sees one banner and the log has one entry.
    EXPECT_EQ(banner.shown, 1);
    EXPECT_EQ(log.count(QStringLiteral("Optimistic database write failed: ")), 1);
}

TEST_F(GroupNotifiers, NewGroupsTakeAKeyAfterTheLastKeyAndMovesWriteOneRow)
{
    reactive::ProviderContainer container;
    auto sub = container.listen(proxyGroupsProvider(1), [] { });
    settle();
    auto groups = container.read(proxyGroupsProvider(1).notifier());
    groups->setAll({group(1, "a"), group(2, "b")});
    settle();
    // Stored without an order key and past the notifier. The list picks it up as its third entry,
    // behind the groups that have keys.
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink& s) { putProxyGroup(c, s, group(3, "keyless"), 1); }));
    settle();
    ASSERT_EQ(groups->value().size(), 3u);
    // Index 1 is the last group with a key; the one behind it has none, so a new key cannot simply
    // be derived from the last entry.
    const QString lastKey = *groups->value()[1].order;
    EXPECT_TRUE(groups->put(group(4, "new")));
    EXPECT_EQ(groups->value().back().id, 4);
    // Taking the key from the keyless last group would lose the place, so the new key has to sort
    // after that of group 2.
    EXPECT_GT(*groups->value().back().order, lastKey);
    settle();

    // Moving the first group behind the second rewrites only its own key.
    const auto before = read<std::vector<models::ProxyGroup>>([](sql::Connection& c) { return queryProxyGroups(c, 1); });
    groups->order(0, 1);
    settle();
    const auto after = read<std::vector<models::ProxyGroup>>([](sql::Connection& c) { return queryProxyGroups(c, 1); });
    // Rows are paired by id, because positions differ after the move, and counted when their order
    // key changed.
    int changed = 0;
    for (const auto& g : after)
        for (const auto& b : before)
            if (g.id == b.id && g.order != b.order)
                ++changed;
    EXPECT_EQ(changed, 1);
    // Group 2 leads without being rewritten: the moved group 1 received a key that sorts after it.
    EXPECT_EQ(after[0].id, 2);
    EXPECT_EQ(after[1].id, 1);
}
