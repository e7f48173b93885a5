/*
 * Looks up delays the way a proxy row does: a name and an optional URL are resolved through the
 * stored group selections to one proxy and one test URL, and that pair is the key for both the
 * delay and the test phase. The fixture nests one group in another and gives the inner one its own
 * URL, so a wrong step in the resolution reads a different number. The tests write through the
 * notifiers and read the derived providers, counting callbacks where a row must stay quiet. The
 * last test leaves the fixture aside and checks when the delay table shares its storage and when
 * it is copied.
 */
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"

#include "config/proxy_groups.h"
#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::models::Delay;
using kolven::models::Group;
using kolven::models::GroupType;
using kolven::models::Profile;
using kolven::models::Proxy;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {

// Differs from the settings' test URL, so one proxy can have two results at once: "a" gets 11
// under the settings' URL and 21 under this one.
const QString kGroupUrl = QStringLiteral("http://group.test/204");

Proxy lookupProxy(const QString& name)
{
    return Proxy{name, QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt};
}

// "Sel" stores "Auto", which picks "b" under its own test URL; "c" sits in "Sel" directly.
struct DelayLookupFixture {
    // Declared before the container, so it is built first and destroyed last.
    FakeScheduler clock;
    // The lambda is called on the spot, so the override is a fixed value and the current profile
    // does not change during a test.
    ProviderContainer c{{currentProfileProvider.overrideWithValue([] {
        Profile p;
        p.id = 1;
        p.currentGroupName = QStringLiteral("Sel");
        p.selectedMap.insert(QStringLiteral("Sel"), QStringLiteral("Auto"));
        return std::optional<Profile>(p);
    }())}};
    // Declared after the container it listens to, so the subscription ends before the container is
    // destroyed.
    kolven::reactive::Subscription settings = c.listen(patchClashConfigProvider, [] { });
    QString settingsUrl;

    DelayLookupFixture()
    {
        Group autoGroup;
        autoGroup.type = GroupType::URLTest;
        autoGroup.name = QStringLiteral("Auto");
        autoGroup.now = QStringLiteral("b");
        autoGroup.testUrl = kGroupUrl;
        autoGroup.all = {lookupProxy("a"), lookupProxy("b")};
        Group sel;
        sel.name = QStringLiteral("Sel");
        // Disagrees on purpose with the "Auto" stored in the profile's selectedMap. Following this
        // field would give "c" and 10, following the stored choice gives "b" and 20, so the result
        // shows which one wins.
        sel.now = QStringLiteral("c");
        sel.all = {Proxy{QStringLiteral("Auto"), QStringLiteral("URLTest"), std::nullopt, std::nullopt},
                   lookupProxy("c")};
        // The list is published whole behind a pointer to const, so changing a group means setting
        // a new list.
        c.read(groupsProvider.notifier())
            ->setState(std::make_shared<const std::vector<Group>>(std::vector<Group>{autoGroup, sel}));
        // Read from the settings and not written out here, so the tests hold whatever the default
        // URL is.
        settingsUrl = c.read(patchClashConfigProvider).testUrl;
    }
};

} // namespace

TEST(DelayLookup, ResolvesTheProxyAndTheUrlThatApplies)
{
    DelayLookupFixture f;
    // Each entry is name, URL, value. "b" has a result under the group's URL only, so a lookup
    // that finds the right proxy but keeps the settings' URL comes back empty.
    f.c.read(delayDataSourceProvider.notifier())
        ->setDelays({{"c", f.settingsUrl, 10}, {"a", f.settingsUrl, 11}, {"b", kGroupUrl, 20}, {"a", kGroupUrl, 21},
                     {"c", "http://own.test", 30}});

    struct Case {
        const char* what;
        DelayLookup lookup;
        std::optional<qint64> delay;
    };
    // The lookup of "Sel" takes the stored choice "Auto", then Auto's current "b", and uses Auto's
    // testUrl on the way, which gives 20.
    const std::vector<Case> cases{
        {"no URL of its own: the settings' test URL", {"c", std::nullopt}, 10},
        {"a blank URL falls back too", {"c", QStringLiteral("  ")}, 10},
        {"a URL of its own", {"c", QStringLiteral("http://own.test")}, 30},
        {"a URL without results", {"c", QStringLiteral("http://none.test")}, std::nullopt},
        {"a group follows its selection to the inner group's URL", {"Sel", std::nullopt}, 20},
        {"a proxy that was never measured", {"missing", std::nullopt}, std::nullopt},
    };
    for (const Case& k : cases) {
        auto sub = f.c.listen(delayProvider(k.lookup), [] { });
        EXPECT_EQ(f.c.read(delayProvider(k.lookup)), k.delay) << k.what;
    }

    EXPECT_EQ(f.c.read(realTestUrlProvider(std::nullopt)), f.settingsUrl);
    EXPECT_EQ(f.c.read(realTestUrlProvider(QStringLiteral("http://own.test"))), QStringLiteral("http://own.test"));
}

TEST(DelayLookup, PhaseIsReadUnderTheResolvedKey)
{
    DelayLookupFixture f;
    const DelayLookup sel{"Sel", std::nullopt};
    // The listener asks for "Sel", while the keys applied below name "b" under the group's URL.
    // The phase can only appear if the provider resolves the group first.
    auto sub = f.c.listen(delayTestPhaseProvider(sel), [] { });
    EXPECT_EQ(f.c.read(delayTestPhaseProvider(sel)), std::nullopt);

    auto pending = f.c.read(pendingDelayTestsProvider.notifier());
    // The lists are positional: the first holds keys acquired by a run, which makes them queued,
    // and the second holds keys whose test has started.
    pending->apply({{kolven::config::delayTestKey(kGroupUrl, "b")}, {}, {}, {}});
    EXPECT_EQ(f.c.read(delayTestPhaseProvider(sel)), DelayTestPhase::queued);
    pending->apply({{}, {kolven::config::delayTestKey(kGroupUrl, "b")}, {}, {}});
    EXPECT_EQ(f.c.read(delayTestPhaseProvider(sel)), DelayTestPhase::running);
    // The same proxy under the settings' URL is another key.
    EXPECT_EQ(f.c.read(delayTestPhaseProvider({"b", std::nullopt})), std::nullopt);
}

TEST(DelayLookup, AFlushRebuildsOnlyTheRowsThatChanged)
{
    DelayLookupFixture f;
    std::vector<Delay> batch;
    // Row i starts at 100 + i, so "p7" begins with 107.
    for (int i = 0; i < 1000; ++i)
        batch.push_back({QStringLiteral("p%1").arg(i), f.settingsUrl, 100 + i});
    auto delays = f.c.read(delayDataSourceProvider.notifier());
    delays->setDelays(batch);

    int heardC = 0;
    int heardP7 = 0;
    auto subC = f.c.listen(delayProvider({"c", std::nullopt}), [&] { ++heardC; });
    auto subP7 = f.c.listen(delayProvider({"p7", std::nullopt}), [&] { ++heardP7; });

    // The whole batch is sent again with one value changed, 107 to 1. The other 999 rows arrive
    // with equal values and must not count as changes.
    for (Delay& d : batch)
        if (d.name == QStringLiteral("p7"))
            d.value = 1;
    batch.push_back({"c", kGroupUrl, 5}); // another URL: not the row "c" shows
    delays->setDelays(batch);
    EXPECT_EQ(heardP7, 1);
    EXPECT_EQ(heardC, 0);
    EXPECT_EQ(f.c.read(delayProvider({"p7", std::nullopt})), 1);

    // The first result for "c" under the URL its row resolves to, so this time its listener is
    // called and the one for "p7" is not.
    delays->setDelays({{"c", f.settingsUrl, 9}});
    EXPECT_EQ(heardP7, 1);
    EXPECT_EQ(heardC, 1);
}

TEST(DelayLookup, CurrentGroupUnderTest)
{
    DelayLookupFixture f;
    auto sub = f.c.listen(currentGroupDelayTestingProvider, [] { });
    EXPECT_FALSE(f.c.read(currentGroupDelayTestingProvider));
    auto groups = f.c.read(delayTestingGroupsProvider.notifier());
    // Testing the inner group does not count, even though the current group "Sel" has "Auto"
    // selected. Only the profile's current group itself turns the flag on.
    groups->start(QStringLiteral("Auto"));
    EXPECT_FALSE(f.c.read(currentGroupDelayTestingProvider));
    groups->start(QStringLiteral("Sel"));
    EXPECT_TRUE(f.c.read(currentGroupDelayTestingProvider));
    groups->stop(QStringLiteral("Sel"));
    EXPECT_FALSE(f.c.read(currentGroupDelayTestingProvider));
}

TEST(DelayLookup, TableIsCopiedOnlyAfterAnOutsideReplacement)
{
    FakeScheduler clock;
    ProviderContainer c;
    auto delays = c.read(delayDataSourceProvider.notifier());
    delays->setDelays({{"a", "u", 1}});
    // Kept across the later writes for comparison. Equality tells whether a new state was
    // published, identity() gives the address of the map underneath, and the two can differ.
    const DelayTable first = c.read(delayDataSourceProvider);

    delays->setDelays({{"a", "u", 1}, {"b", "u", std::nullopt}}); // nothing changes
    EXPECT_TRUE(c.read(delayDataSourceProvider) == first);

    delays->setDelays({{"b", "u", 2}});
    const DelayTable second = c.read(delayDataSourceProvider);
    EXPECT_FALSE(second == first) << "every change is a new state";
    EXPECT_EQ(second.identity(), first.identity()) << "the notifier's own table is reused";
    EXPECT_EQ(second.valueOf("u", "b"), 2);

    // The map is nested by URL and then by name, the reverse of a Delay entry. So {"y", "v", 4}
    // below lands beside "x" under "v".
    delays->setState(kolven::models::DelayMap{{"v", {{"x", 3}}}}); // replaced from outside
    const kolven::models::DelayMap* outside = c.read(delayDataSourceProvider).identity();
    delays->setDelays({{"y", "v", 4}});
    const DelayTable third = c.read(delayDataSourceProvider);
    // The map set from outside is not written to. The notifier copies it first, which gives a
    // third address that holds both x = 3 and y = 4.
    EXPECT_NE(third.identity(), outside);
    EXPECT_NE(third.identity(), second.identity());
    EXPECT_EQ(third.valueOf("v", "x"), 3);
    EXPECT_EQ(third.valueOf("v", "y"), 4);
    EXPECT_FALSE(third.contains("u")) << "the older own table is not carried over";
}
