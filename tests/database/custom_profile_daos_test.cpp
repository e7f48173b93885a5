/*
 * Checks against an in-memory database that renaming a proxy group in one custom profile carries
 * the new name to what refers to it there and leaves other profiles alone. renameProxyIn writes
 * the stored parts (members, rule targets, dialer links) and returns an edit function, which the
 * caller applies to its own profile object. The tests share the fixture's connection and sink, and
 * insert profiles before the rows that belong to them. Two smaller tests cover rewriting groups
 * from a stale list and finding a script by id.
 */
#include "database/custom_profile_daos.h"
#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/resource_rows.h"
#include "database/schema.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;

namespace {
struct CustomProfileDaos : testsupport::SchemaTest {
    static models::Profile profile(qint64 id, const char* label = "p")
    {
        auto p = models::Profile::custom(QString::fromLatin1(label));
        p.id = id;
        return p;
    }
    static models::ProxyGroup group(qint64 id, qint64 profileId, const char* name, QStringList proxies)
    {
        models::ProxyGroup g;
        g.id = id;
        g.profileId = profileId;
        g.name = QString::fromLatin1(name);
        g.proxies = std::move(proxies);
        return g;
    }
    static models::Rule rule(qint64 id, const char* target)
    {
        models::Rule r;
        r.id = id;
        r.ruleAction = models::RuleAction::MATCH;
        r.ruleTarget = QString::fromLatin1(target);
        return r;
    }
};
} // namespace

TEST_F(CustomProfileDaos, GroupRenameReachesMembersTargetsLinksAndTheProfile)
{
    putProfile(c, sink, profile(1));
    putProfile(c, sink, profile(2));
    // The old name sits in both the member list and the default selection, so the rename has to
    // reach two fields of one group.
    auto main = group(1, 1, "main", {QStringLiteral("auto"), QStringLiteral("DIRECT")});
    main.defaultSelected = QStringLiteral("auto");
    // "autos" merely begins with the old name. It catches a rename that replaces text inside a
    // name instead of comparing whole names.
    putAllProxyGroups(c, sink, {group(2, 1, "auto", {QStringLiteral("DIRECT")}), main, group(3, 1, "plain", {QStringLiteral("autos")})});
    // Profile 2 refers to its own "auto"; the rename in profile 1 must not touch it.
    putProxyGroup(c, sink, group(4, 2, "main", {QStringLiteral("auto")}));
    putRule(c, sink, rule(1, "auto"), 1);
    putRule(c, sink, rule(2, "auto"), 2);
    putRule(c, sink, rule(3, "auto")); // application-wide
    putAllCustomProxies(c, sink, {models::CustomProxy{10, {{"name", "x"}}, {}, {}}});
    setProxyDialer(c, sink, 1, 10, QStringLiteral("auto"));
    // The raw column text is kept, not the parsed group, so that even a rewrite with equal content
    // but different formatting would be noticed.
    const QString plainBefore = std::get<QString>(c.scalar(QStringLiteral("SELECT definition FROM proxy_groups WHERE id = 3")));

    // Rule 3 belongs to no profile, so it adds no entry to the result, which is keyed by profile
    // id.
    EXPECT_EQ(ruleTargetsNaming(c, {QStringLiteral("auto")}),
              (std::map<qint64, std::set<QString>>{{1, {QStringLiteral("auto")}}, {2, {QStringLiteral("auto")}}}));

    // The new name comes before the old one: "auto" becomes "fast".
    const auto edit = renameProxyIn(c, sink, 1, QStringLiteral("fast"), QStringLiteral("auto"));
    // Groups come back in the order of the list that was put, ids 2, 1, 3, so index 0 is "auto", 1
    // is "main" and 2 is "plain".
    const auto groups = queryProxyGroups(c, 1);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, QStringLiteral("auto")); // the group row itself is the caller's write
    EXPECT_EQ(groups[1].proxies, (QStringList{QStringLiteral("fast"), QStringLiteral("DIRECT")}));
    EXPECT_EQ(groups[1].defaultSelected, QStringLiteral("fast"));
    EXPECT_EQ(groups[2].proxies, QStringList{QStringLiteral("autos")});
    EXPECT_EQ(std::get<QString>(c.scalar(QStringLiteral("SELECT definition FROM proxy_groups WHERE id = 3"))), plainBefore);
    EXPECT_EQ(queryProxyGroups(c, 2)[0].proxies, QStringList{QStringLiteral("auto")});
    EXPECT_EQ(queryRulesOwnedBy(c, 1)[0].ruleTarget, QStringLiteral("fast"));
    EXPECT_EQ(queryRulesOwnedBy(c, 2)[0].ruleTarget, QStringLiteral("auto"));
    EXPECT_EQ(queryRulesOwnedBy(c, std::nullopt)[0].ruleTarget, QStringLiteral("auto"));
    EXPECT_EQ(dialerMap(queryProxyDialers(c, 1)), (std::map<qint64, QString>{{10, QStringLiteral("fast")}}));

    auto p = profile(1);
    // One entry has the old name as its value and the next has it as its key. Both sides must
    // change, and the renamed key must keep its value "DIRECT".
    p.selectedMap.insert(QStringLiteral("main"), QStringLiteral("auto"));
    p.selectedMap.insert(QStringLiteral("auto"), QStringLiteral("DIRECT"));
    p.currentGroupName = QStringLiteral("auto");
    p.overrides.ntp.dialerProxy = QStringLiteral("auto");
    const auto edited = edit(p);
    EXPECT_EQ(*edited.selectedMap.find(QStringLiteral("main")), QStringLiteral("fast"));
    EXPECT_EQ(*edited.selectedMap.find(QStringLiteral("fast")), QStringLiteral("DIRECT"));
    EXPECT_FALSE(edited.selectedMap.contains(QStringLiteral("auto")));
    EXPECT_EQ(edited.currentGroupName, QStringLiteral("fast"));
    EXPECT_EQ(edited.overrides.ntp.dialerProxy, QStringLiteral("fast"));
}

TEST_F(CustomProfileDaos, RewriteUpdatesOnlyChangedGroupsAndNeverInserts)
{
    putProfile(c, sink, profile(1));
    putProxyGroup(c, sink, group(1, 1, "a", {}));
    putProxyGroup(c, sink, group(2, 1, "b", {}));
    auto groups = queryProxyGroups(c, 1);
    // Group 2 is deleted after the list was read, so the list still names a row that no longer
    // exists. Rewriting it must not bring the row back.
    c.exec(QStringLiteral("DELETE FROM proxy_groups WHERE id = 2"));
    sql::UpdateSink s;
    rewriteProxyGroups(c, s, groups, [](const models::ProxyGroup& g) {
        auto out = g;
        out.name += QStringLiteral("!");
        return out;
    });
    const auto back = queryProxyGroups(c, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, QStringLiteral("a!"));
    sql::UpdateSink none;
    // An identity change produces equal groups, so nothing is written and the sink records no
    // table update.
    rewriteProxyGroups(c, none, back, [](const models::ProxyGroup& g) { return g; });
    EXPECT_TRUE(none.updates().empty());
}

TEST_F(CustomProfileDaos, ScriptsAreFoundById)
{
    models::Script s;
    s.id = 5;
    s.label = QStringLiteral("s");
    s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    putAllScripts(c, sink, {s}, false);
    EXPECT_EQ(getScript(c, 5), s);
    EXPECT_FALSE(getScript(c, 6));
}
