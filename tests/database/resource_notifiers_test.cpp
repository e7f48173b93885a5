/*
 * Drives the notifiers for scripts, Clash rule providers, MITM modules, custom proxies and icon
 * sets against a database and checks both the lists they publish and the rows they write. The
 * tests seed rows, listen to a provider, call settle() for the first load and then edit through
 * the notifier. An edit shows in value() at once; after the next settle() the write and the
 * re-read are done, and the list stands in its stored order or, if the write failed, is back to
 * what it was. Triggers set up by the fixture log row writes, so a test can also tell which ids an
 * edit touched.
 */
#include "database/resource_notifiers.h"

#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"

#include "platform/runtime/common_print.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;
using kolven::runtime::blockOn;
using namespace kolven::database::testsupport;

namespace {
// The time is fixed, so two calls with the same arguments give equal scripts and a test can change
// a single field, as the rename below does with the label.
models::Script script(qint64 id, std::optional<qint64> order)
{
    models::Script s;
    s.id = id;
    s.label = QStringLiteral("s%1").arg(id);
    s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000);
    s.order = order;
    return s;
}

// Passing nullopt stands for a module without a position; the notifier's put() then assigns one.
models::MitmModule mitm(qint64 id, std::optional<qint64> order)
{
    models::MitmModule m;
    m.id = id;
    m.name = QStringLiteral("m%1").arg(id);
    m.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000);
    m.order = order;
    return m;
}

struct ResourceNotifiers : NotifierTest {
    void SetUp() override
    {
        NotifierTest::SetUp();
        // Every row write lands in the audit table, so tests see which rows were written.
        blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
            c.exec(QStringLiteral("CREATE TABLE audit (tbl TEXT, id INTEGER)"));
            // Four tables times three events make twelve triggers, such as audit_scripts_INSERT.
            // In the statement %1 is the table, %2 the event and %3 the row alias: a DELETE
            // trigger knows only OLD, while NEW serves the other two. SQLite refuses a trigger on
            // a table that does not exist, so the schema must be in place by now. Tables outside
            // this list, custom_proxies for one, leave no trace in the audit.
            for (const char* t : {"scripts", "mitm_modules", "clash_providers", "profiles"})
                for (const char* when : {"INSERT", "UPDATE", "DELETE"})
                    c.exec(QStringLiteral("CREATE TRIGGER audit_%1_%2 AFTER %2 ON %1 BEGIN INSERT INTO audit VALUES ('%1', %3.id); END")
                               .arg(QLatin1String(t), QLatin1String(when),
                                    QLatin1String(std::string_view(when) == "DELETE" ? "OLD" : "NEW")));
        }));
    }
    // The ids written to table since the last call, in write order.
    std::vector<qint64> written(const QString& table)
    {
        return blockOn(d.sql().write([table](sql::Connection& c, sql::UpdateSink&) {
            std::vector<qint64> out;
            // Rowids grow with each insert, which makes them the write order. They may start over
            // after the delete below, because that leaves no older rows to mix with.
            for (const auto& row : c.query(QStringLiteral("SELECT id FROM audit WHERE tbl = ? ORDER BY rowid"), {table}))
                out.push_back(row.integer(QStringLiteral("id")));
            // This clears the rows of every table, not just those of the one asked for, so a call
            // for one table also forgets what was logged for the others.
            c.execute(QStringLiteral("DELETE FROM audit"), {});
            return out;
        }));
    }
    // Runs fn as one write and then empties the audit, so that later calls of written() do not
    // report the seed rows. The name "-" matches no table: only the clearing matters here.
    template<typename F>
    void seed(F fn)
    {
        blockOn(d.sql().write(fn));
        written(QStringLiteral("-"));
    }
};
} // namespace

TEST_F(ResourceNotifiers, ScriptsPutAppendsThenTheReadSortsByStoredOrder)
{
    seed([](sql::Connection& c, sql::UpdateSink& s) { putAllScripts(c, s, {script(1, 0), script(2, 1)}, false); });
    reactive::ProviderContainer container;
    std::vector<std::vector<qint64>> heard;
    auto sub = container.listen(scriptsProvider, [&](const reactive::AsyncValue<std::vector<models::Script>>& v) {
        // States that carry no list are passed over, so heard holds one id vector for each
        // published list.
        if (v.valueOrNull())
            heard.push_back(ids(*v.valueOrNull()));
    });
    settle();
    auto scripts = container.read(scriptsProvider.notifier());
    // Drops the announcement of the first load; what follows comes from the edits alone.
    heard.clear();

    scripts->put(script(3, -1)); // sorts first by its order, published last
    EXPECT_EQ(ids(scripts->value()), (std::vector<qint64>{1, 2, 3}));
    settle();
    EXPECT_EQ(ids(scripts->value()), (std::vector<qint64>{3, 1, 2}));
    // Two announcements for one put: the list with the script appended, then the re-read list,
    // which differs because order -1 sorts before 0 and 1.
    EXPECT_EQ(heard, (std::vector<std::vector<qint64>>{{1, 2, 3}, {3, 1, 2}}));
    // The negative order gives script 3 the first place without renumbering 1 and 2, so one row is
    // written.
    EXPECT_EQ(written(QStringLiteral("scripts")), (std::vector<qint64>{3}));

    auto renamed = script(1, 0);
    renamed.label = QStringLiteral("renamed");
    scripts->put(renamed); // in place
    settle();
    EXPECT_EQ(ids(scripts->value()), (std::vector<qint64>{3, 1, 2}));
    EXPECT_EQ(scripts->value()[1].label, QStringLiteral("renamed"));
    EXPECT_EQ(heard.size(), 3u); // the re-read found the published list: not announced again

    // An unknown id leaves the list as it is, so the listener hears nothing and the count stays at
    // three: two from the insert and one from the rename.
    scripts->del(99);
    settle();
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_TRUE(written(QStringLiteral("scripts")).size() == 1); // only the rename above
    scripts->del(2);
    settle();
    EXPECT_EQ(ids(scripts->value()), (std::vector<qint64>{3, 1}));
    // The delete trigger logs OLD.id. Scripts 3 and 1 are absent because a deletion does not
    // renumber the rest.
    EXPECT_EQ(written(QStringLiteral("scripts")), (std::vector<qint64>{2}));
    // The banner counts reported failures, and deleting the unknown id 99 must not be one.
    EXPECT_EQ(banner.shown, 0);
}

TEST_F(ResourceNotifiers, ScriptsOrderRenumbersAndWritesOnlyMovedOnes)
{
    seed([](sql::Connection& c, sql::UpdateSink& s) {
        putAllScripts(c, s, {script(1, 0), script(2, 1), script(3, 2), script(4, 3)}, false);
    });
    reactive::ProviderContainer container;
    auto sub = container.listen(scriptsProvider, [] { });
    settle();
    auto scripts = container.read(scriptsProvider.notifier());

    // The second index is the place after removal: taking 1 out leaves 2, 3, 4, and inserting it
    // at index 2 gives 2, 3, 1, 4. The orders become 0 for 2, 1 for 3 and 2 for 1, while 4 keeps
    // 3.
    scripts->order(0, 2);
    EXPECT_EQ(ids(scripts->value()), (std::vector<qint64>{2, 3, 1, 4}));
    settle();
    auto w = written(QStringLiteral("scripts"));
    // Sorted because the test cares which rows were written, not in what order.
    std::sort(w.begin(), w.end());
    EXPECT_EQ(w, (std::vector<qint64>{1, 2, 3})); // 4 kept its place
    // Reads past the notifier, to show that the new orders were stored and not just published.
    EXPECT_EQ(ids(blockOn(d.sql().read([](sql::Connection& c) { return queryScripts(c); }))), (std::vector<qint64>{2, 3, 1, 4}));
}

// A provider is referred to by its label, and that label occurs in three places: a rule's
// ruleProvider, the RULE-SET part of a nested rule's content, and a rule-set: entry in a profile's
// overrides. A rename has to change them together with the provider row, or the references would
// point to a name that no longer exists.
TEST_F(ResourceNotifiers, ProviderRenameReachesCustomProfilesInOneTransaction)
{
    seed([](sql::Connection& c, sql::UpdateSink& s) {
        models::ClashProvider p;
        p.id = 5;
        p.label = QStringLiteral("ads");
        putRow(c, QStringLiteral("clash_providers"), {QStringLiteral("id")}, clashProviderColumns(p));
        auto custom = models::Profile::custom(QStringLiteral("c"));
        custom.id = 1;
        custom.overrides.sniffer.forceDomain = {QStringLiteral("rule-set:ads")};
        custom.overrides.snifferOverrideKeys.insert(models::SnifferOverrideKey::forceDomain);
        putProfile(c, s, custom);
        // This profile has no reference to "ads", so the rename must leave its row alone.
        auto other = models::Profile::normal(QStringLiteral("sub"));
        other.id = 2;
        putProfile(c, s, other);
        models::Rule direct;
        direct.id = 10;
        direct.ruleAction = models::RuleAction::RULE_SET;
        direct.ruleProvider = QStringLiteral("ads");
        direct.ruleTarget = QStringLiteral("REJECT");
        // The last argument is the owning profile, which is why both rules come back from
        // queryRulesOwnedBy(c, 1) below.
        putRule(c, s, direct, 1);
        models::Rule nested;
        nested.id = 11;
        nested.ruleAction = models::RuleAction::AND;
        // Here the label sits inside the text of a logical rule. The rename must replace the
        // RULE-SET argument and leave the NETWORK part as it is.
        nested.content = QStringLiteral("((RULE-SET,ads),(NETWORK,udp))");
        nested.ruleTarget = QStringLiteral("DIRECT");
        putRule(c, s, nested, 1);
    });
    reactive::ProviderContainer container;
    auto sub = container.listen(clashProvidersProvider, [] { });
    // The profiles are listened to as well, since the rename has to reach their published list and
    // not only their table.
    auto profilesSub = container.listen(profilesProvider, [] { });
    settle();
    auto providers = container.read(clashProvidersProvider.notifier());
    ASSERT_EQ(providers->value().size(), 1u);

    auto same = providers->value()[0];
    same.url = QStringLiteral("https://example.com/ads.yaml");
    providers->put(same);
    settle();
    EXPECT_EQ(written(QStringLiteral("clash_providers")), (std::vector<qint64>{5}));
    EXPECT_TRUE(written(QStringLiteral("profiles")).empty());

    auto renamed = same;
    renamed.label = QStringLiteral("blocked");
    providers->put(renamed);
    // Checked before settle(): the new label is published without waiting for the write.
    EXPECT_EQ(providers->value()[0].label, QStringLiteral("blocked"));
    settle();
    EXPECT_EQ(written(QStringLiteral("profiles")), (std::vector<qint64>{1}));
    // Kept until the end of the test as the expected state after the failed rename.
    const auto rules = blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); }));
    ASSERT_EQ(rules.size(), 2u);
    for (const auto& r : rules) {
        if (r.id == 10)
            EXPECT_EQ(r.ruleProvider, QStringLiteral("blocked"));
        else
            EXPECT_EQ(r.content, QStringLiteral("((RULE-SET,blocked),(NETWORK,udp))"));
    }
    auto profiles = container.read(profilesProvider.notifier());
    // The published profile and the stored one are checked separately, as either could be left
    // with the old label.
    EXPECT_EQ(models::getProfile(profiles->value(), 1)->overrides.sniffer.forceDomain, QStringList{QStringLiteral("rule-set:blocked")});
    const auto stored = blockOn(d.sql().read([](sql::Connection& c) { return getProfile(c, 1); }));
    EXPECT_EQ(stored->overrides.sniffer.forceDomain, QStringList{QStringLiteral("rule-set:blocked")});

    // A failure anywhere undoes the whole rename and restores both lists.
    blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
        c.exec(QStringLiteral("CREATE TRIGGER no_profiles BEFORE UPDATE ON profiles BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    }));
    auto again = renamed;
    again.label = QStringLiteral("third");
    // Profile 1 holds the label, so this rename has to update its row and runs into the trigger.
    // The changes to the provider and the rules then have to be undone too.
    providers->put(again);
    settle();
    EXPECT_EQ(providers->value()[0].label, QStringLiteral("blocked"));
    // One failed write gives one banner, even though two lists are restored.
    EXPECT_EQ(banner.shown, 1);
    EXPECT_EQ(blockOn(d.sql().read([](sql::Connection& c) { return queryRulesOwnedBy(c, 1); })), rules);
    EXPECT_EQ(models::getProfile(profiles->value(), 1)->overrides.sniffer.forceDomain, QStringList{QStringLiteral("rule-set:blocked")});
}

TEST_F(ResourceNotifiers, MitmPutFirstRenumbersInOneBatch)
{
    seed([](sql::Connection& c, sql::UpdateSink& s) { putAllMitmModules(c, s, {mitm(1, 0), mitm(2, 1)}, false); });
    reactive::ProviderContainer container;
    auto sub = container.listen(mitmModulesProvider, [] { });
    settle();
    auto modules = container.read(mitmModulesProvider.notifier());

    // With true the module goes to the front and takes order 0, which moves 1 and 2 to orders 1
    // and 2. That is why all three rows are written.
    modules->put(mitm(3, std::nullopt), true);
    EXPECT_EQ(ids(modules->value()), (std::vector<qint64>{3, 1, 2}));
    EXPECT_EQ(modules->value()[0].order, 0);
    settle();
    auto w = written(QStringLiteral("mitm_modules"));
    std::sort(w.begin(), w.end());
    EXPECT_EQ(w, (std::vector<qint64>{1, 2, 3}));

    auto edited = modules->value()[1];
    edited.enabled = true;
    modules->put(edited, true); // already there: replaced in place
    modules->put(mitm(4, std::nullopt)); // appended with the next order
    EXPECT_EQ(ids(modules->value()), (std::vector<qint64>{3, 1, 2, 4}));
    // Orders 0 to 2 belong to 3, 1 and 2, so the appended module gets 3.
    EXPECT_EQ(modules->value()[3].order, 3);
    settle();
    // Compared unsorted: the two puts are written in the order of the calls, and neither renumbers
    // other rows.
    EXPECT_EQ(written(QStringLiteral("mitm_modules")), (std::vector<qint64>{1, 4}));
    const auto stored = blockOn(d.sql().read([](sql::Connection& c) { return queryMitmModules(c); }));
    // Whole modules are compared, so the orders assigned before the write must equal the stored
    // ones.
    EXPECT_EQ(stored, modules->value());
}

TEST_F(ResourceNotifiers, FailedWriteRestoresThePublishedList)
{
    seed([](sql::Connection& c, sql::UpdateSink& s) {
        putAllScripts(c, s, {script(1, 0)}, false);
        // Created after script 1 is in, because from here on an insert into scripts is aborted.
        c.exec(QStringLiteral("CREATE TRIGGER no_scripts BEFORE INSERT ON scripts BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    });
    reactive::ProviderContainer container;
    std::vector<std::size_t> heard;
    auto sub = container.listen(scriptsProvider, [&](const reactive::AsyncValue<std::vector<models::Script>>& v) {
        if (v.valueOrNull())
            heard.push_back(v.valueOrNull()->size());
    });
    settle();
    auto scripts = container.read(scriptsProvider.notifier());
    heard.clear();
    runtime::ScopedLogCapture logs;
    scripts->put(script(2, 1));
    settle();
    // The list of two published by put() comes first, then the restored list of one.
    EXPECT_EQ(heard, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(ids(scripts->value()), (std::vector<qint64>{1}));
    EXPECT_EQ(banner.shown, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("Optimistic database write failed: ")));
}

// Custom proxies are ordered by text keys compared as strings, so appending takes nothing more
// than a key greater than the last one.
TEST_F(ResourceNotifiers, CustomProxiesAppendWithFreshKeysAfterTheLast)
{
    auto proxy = [](qint64 id, std::optional<QString> order) {
        models::CustomProxy p;
        p.id = id;
        p.definition = {{"name", QStringLiteral("p%1").arg(id).toStdString()}, {"type", "ss"}};
        p.order = order;
        return p;
    };
    // Capturing by reference works because seed() blocks until the write has run.
    seed([&](sql::Connection& c, sql::UpdateSink& s) { putAllCustomProxies(c, s, {proxy(1, QStringLiteral("a0")), proxy(2, QStringLiteral("a1"))}); });
    reactive::ProviderContainer container;
    int heard = 0;
    auto sub = container.listen(customProxiesProvider, [&] { ++heard; });
    settle();
    auto proxies = container.read(customProxiesProvider.notifier());
    heard = 0;

    proxies->putAll({});
    EXPECT_EQ(heard, 0);
    // "Zz" sorts before "a0", as capital letters come before small ones, so keeping it would put
    // proxy 3 at the front. Proxy 4 brings no key at all. Both get new keys after "a1", in the
    // order of the batch.
    proxies->putAll({proxy(3, QStringLiteral("Zz")), proxy(4, std::nullopt)}); // keys from elsewhere are replaced
    const auto published = proxies->value();
    ASSERT_EQ(ids(published), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_GT(*published[2].order, QStringLiteral("a1"));
    EXPECT_GT(*published[3].order, *published[2].order);
    settle();
    EXPECT_EQ(proxies->value(), published); // the stored order is the published one
    // The batch is announced once, and the re-read finds an equal list, so it adds nothing. The
    // empty batch before it was not announced either.
    EXPECT_EQ(heard, 1);
}

TEST_F(ResourceNotifiers, IconSetsPutInPlaceOrAppendAndStayAlive)
{
    auto set = [](qint64 id, std::optional<qint64> order) {
        models::IconSet s;
        s.id = id;
        s.name = QStringLiteral("set%1").arg(id);
        s.url = QStringLiteral("https://example.com/%1.json").arg(id);
        s.icons = {{QStringLiteral("a.png"), QStringLiteral("https://example.com/a.png")}};
        s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1700000000);
        s.order = order;
        return s;
    };
    seed([&](sql::Connection& c, sql::UpdateSink& s) { putIconSet(c, s, set(1, 1)); });
    reactive::ProviderContainer container;
    {
        // The subscription ends with this block and leaves the provider without a listener.
        auto sub = container.listen(iconSetsProvider, [] { });
        settle();
    }
    settle(); // nothing watches it now; it is kept for the process
    auto sets = container.read(iconSetsProvider.notifier());
    ASSERT_EQ(ids(sets->value()), (std::vector<qint64>{1}));
    // Order 0 is below the 1 of the first set, yet put() appends; the place by order comes only
    // with the re-read.
    sets->put(set(2, 0));
    EXPECT_EQ(ids(sets->value()), (std::vector<qint64>{1, 2}));
    auto renamed = set(1, 1);
    renamed.name = QStringLiteral("renamed");
    sets->put(renamed);
    settle();
    EXPECT_EQ(ids(sets->value()), (std::vector<qint64>{2, 1})); // the read sorts by stored order
    EXPECT_EQ(sets->value()[1].name, QStringLiteral("renamed"));
}
