/*
 * Holds a proxy group to its three written shapes: the stored JSON, the definition filtered by
 * group type, and the YAML a user can edit. Stored JSON must round-trip each field, while the
 * definition drops unset values and those the type does not use. The YAML edit starts from the
 * definition and is merged back over the existing group, so fields the definition leaves out have
 * to survive it. Reading JSON is strict about types, whereas the YAML route turns plain scalars
 * into text.
 */
#include "models/proxy_group.h"
#include "models/models_test_support.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

// The fixed id keeps comparisons independent of the new id a group gets when its document has
// none.
ProxyGroup group(GroupType type)
{
    ProxyGroup g;
    g.id = 7;
    g.name = "G";
    g.type = type;
    return g;
}

} // namespace

TEST(ProxyGroup, ReadsJson)
{
    // Fractions are cut: 3.7 gives 3, 300.9 gives 300 and position 1.2 gives 1. include-all sets
    // both flags, winning over the explicit include-all-proxies false and filling in the missing
    // providers flag.
    const ProxyGroup g = ProxyGroup::fromJson(j(R"({"id": 3.7, "name": "Auto", "type": "url-test", "interval": 300.9,
        "include-all": true, "include-all-proxies": false, "use-position": {"p": 1.2}})"));
    EXPECT_EQ(g.id, 3);
    EXPECT_EQ(g.type, GroupType::URLTest);
    EXPECT_EQ(g.interval, 300);
    EXPECT_EQ(g.includeAllProxies, true);
    EXPECT_EQ(g.includeAllProviders, true);
    EXPECT_EQ(*g.usePosition->find("p"), 1);
    EXPECT_FALSE(g.proxies);
    EXPECT_FALSE(g.memberLayout);
    // A document without an id is accepted and still ends up with a positive one.
    EXPECT_GT(ProxyGroup::fromJson(j(R"({"name": "x", "type": "select"})")).id, 0);

    // Each document spoils one thing: a required key is missing, or a value has the wrong type or
    // an unknown word. "Selector" fails because the stored word for that type is "select".
    const char* broken[] = { R"({"type": "select"})", R"({"name": 5, "type": "select"})", R"({"name": "x"})",
        R"({"name": "x", "type": "Selector"})", R"({"name": "x", "type": "load-balance", "strategy": "random"})",
        R"({"name": "x", "type": "select", "proxies": [1]})", R"({"name": "x", "type": "select", "lazy": "true"})",
        R"({"name": "x", "type": "select", "interval": "60"})" };
    for (const char* b : broken)
        EXPECT_THROW(ProxyGroup::fromJson(j(b)), FormatError) << b;
}

TEST(ProxyGroup, RoundTripsEveryField)
{
    ProxyGroup g = group(GroupType::LoadBalance);
    g.profileId = 2;
    g.proxies = QStringList { "a", "b" };
    g.use = QStringList { "p1" };
    g.usePosition = PositionMap { { "p1", 1 } };
    g.interval = 300;
    g.lazy = false;
    g.disableUDP = true;
    g.url = "http://t";
    g.timeout = 5000;
    g.maxFailedTimes = 3;
    g.filter = "HK";
    g.excludeFilter = "x";
    g.excludeType = "ss";
    g.expectedStatus = "204";
    g.tolerance = 50;
    g.strategy = LoadBalanceStrategy::stickySessions;
    g.hashKey = "k";
    g.defaultSelected = "a";
    g.emptyFallback = "DIRECT";
    g.includeAllProxies = false;
    g.includeAllProviders = true;
    g.hidden = false;
    g.icon = "i";
    g.order = "a0";
    g.memberLayout = QStringList { "proxy", "provider" };
    const Json json = g.toJson();
    // The helper sets three fields and the lines above set 25 more, which makes 28 keys. A new
    // stored field changes this count and should be given a value above too.
    EXPECT_EQ(json.size(), 28u);
    EXPECT_EQ(json["type"], "load-balance");
    EXPECT_EQ(json["strategy"], "sticky-sessions");
    EXPECT_EQ(ProxyGroup::fromJson(json), g);
    EXPECT_EQ(ProxyGroup::fromJson(group(GroupType::Relay).toJson()), group(GroupType::Relay));
    EXPECT_TRUE(g.toString().startsWith("ProxyGroup(profileId: 2, id: 7, name: G, type: GroupType.LoadBalance"));
}

TEST(ProxyGroup, Definition)
{
    EXPECT_EQ(group(GroupType::Selector).definition(), j(R"({"name": "G", "type": "select"})"));

    // Without a strategy the hash key is written; once the strategy is round-robin it disappears.
    // The tolerance is left out both times because the type is load-balance.
    ProxyGroup lb = group(GroupType::LoadBalance);
    lb.hashKey = "src";
    lb.tolerance = 10;
    EXPECT_EQ(lb.definition(), j(R"({"name": "G", "type": "load-balance", "hash-key": "src"})"));
    lb.strategy = LoadBalanceStrategy::roundRobin;
    EXPECT_EQ(lb.definition(), j(R"({"name": "G", "type": "load-balance", "strategy": "round-robin"})"));

    // A false lazy is kept, but a false include flag and an empty url are dropped. defaultSelected
    // and order belong to the stored form and do not reach the definition.
    ProxyGroup ut = group(GroupType::URLTest);
    ut.tolerance = 50;
    ut.lazy = false;
    ut.includeAllProxies = false;
    ut.includeAllProviders = true;
    ut.url = "";
    ut.defaultSelected = "a";
    ut.order = "a1";
    EXPECT_EQ(ut.definition(), j(R"({"name": "G", "type": "url-test", "lazy": false, "include-all-providers": true, "tolerance": 50})"));
    // The type is the sole difference from the group above, so it alone decides that tolerance
    // goes.
    ProxyGroup fb = ut;
    fb.type = GroupType::Fallback;
    EXPECT_FALSE(fb.definition().contains("tolerance"));

    // Positions are measured against the two proxies. p1 at 0 stays, p3 at -1 is raised to 0, p2
    // at 2 is dropped because it is not below the proxy count, and x is dropped because it is not
    // in use.
    ProxyGroup pos = group(GroupType::Selector);
    pos.proxies = QStringList { "a", "b" };
    pos.use = QStringList { "p1", "p2", "p3" };
    pos.usePosition = PositionMap { { "p1", 0 }, { "p2", 2 }, { "p3", -1 }, { "x", 1 } };
    EXPECT_EQ(pos.effectiveUsePosition(), (PositionMap { { "p1", 0 }, { "p3", 0 } }));
    EXPECT_EQ(pos.definition()["use-position"], j(R"({"p1": 0, "p3": 0})"));
    // When no position survives, the result is no map at all, not an empty one.
    pos.usePosition = PositionMap { { "p2", 5 } };
    EXPECT_FALSE(pos.effectiveUsePosition());
}

TEST(ProxyGroup, QuickEditThroughYaml)
{
    ProxyGroup g = group(GroupType::Selector);
    g.profileId = 4;
    g.order = "a3";
    g.url = "http://t";
    g.tolerance = 50;
    g.memberLayout = QStringList { "proxy" };
    g.proxies = QStringList { "a" };

    const QString yaml = g.definitionYaml();
    EXPECT_TRUE(yaml.contains("url"));
    // An unedited definition must give back an equal group, including the profile, order,
    // tolerance and layout that travel outside the YAML.
    const ProxyGroup same = g.withDefinitionYaml(yaml);
    EXPECT_EQ(same, g);

    // Leaving out url clears it, since the definition had shown it. The tolerance of 50 stays
    // because a select group's definition never showed it. The number 1 in the list becomes the
    // name "1".
    const ProxyGroup noUrl = g.withDefinitionYaml("name: G\ntype: select\nproxies: [a, 1]\n");
    EXPECT_FALSE(noUrl.url);
    EXPECT_EQ(noUrl.tolerance, 50);
    EXPECT_EQ(noUrl.memberLayout, g.memberLayout);
    EXPECT_EQ(noUrl.proxies, (QStringList { "a", "1" }));
    EXPECT_EQ(noUrl.profileId, 4);
    EXPECT_EQ(noUrl.order, QStringLiteral("a3"));
    EXPECT_EQ(noUrl.id, 7);

    EXPECT_EQ(g.withDefinitionYaml("name: 123\ntype: select\nexpected-status: 204\n").name, "123");
    EXPECT_EQ(g.withDefinitionYaml("name: 123\ntype: select\nexpected-status: 204\n").expectedStatus, QStringLiteral("204"));

    // A quoted '1' is accepted as a position, while the unreadable x loses its entry without
    // failing the edit.
    const ProxyGroup positioned = g.withDefinitionYaml("name: G\ntype: select\nproxies: [a, b]\nuse: [p, q]\nuse-position: {p: '1', q: x}\n");
    EXPECT_EQ(positioned.usePosition, (PositionMap { { "p", 1 } }));

    // A missing name or type, a top-level list and a name that is not a scalar all give the same
    // message. An unknown type is checked separately below, for the exception type alone.
    for (const char* bad : { "type: select\n", "name: G\n", "- a\n", "name: [x]\ntype: select\n" }) {
        try {
            (void)g.withDefinitionYaml(bad);
            ADD_FAILURE() << bad;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), "Not a proxy group mapping") << bad;
        }
    }
    EXPECT_THROW((void)g.withDefinitionYaml("name: G\ntype: nope\n"), FormatError);
    // The optional map renames providers while reading: a becomes A, and b, which is not in the
    // map, keeps its name. Input that is not a mapping gives no positions.
    EXPECT_EQ(usePositionOf(j(R"({"a": "2", "b": 1})"), StringMap { { "a", "A" } }), (PositionMap { { "A", 2 }, { "b", 1 } }));
    EXPECT_FALSE(usePositionOf(j("[1]")));
}
