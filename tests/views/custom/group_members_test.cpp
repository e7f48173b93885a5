// A proxy group's members as one list: the order read from the layout and the use positions,
// what a drag or a removal stores, and what the picker's picks add to the record it opened on.
#include "views/custom/group_members.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::custom;
using models::ProxyGroup;

namespace {

Member proxy(const char* n) { return {MemberKind::proxy, QString::fromLatin1(n)}; }
Member provider(const char* n) { return {MemberKind::provider, QString::fromLatin1(n)}; }
Member filter(const char* n) { return {MemberKind::filter, QString::fromLatin1(n)}; }

// Proxies A, B; provider P at position 1; filter F; no layout.
ProxyGroup sample()
{
    ProxyGroup g;
    g.name = QStringLiteral("G");
    g.proxies = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    g.use = QStringList{QStringLiteral("P")};
    models::PositionMap at;
    at.insert(QStringLiteral("P"), 1);
    g.usePosition = at;
    g.filter = QStringLiteral("F");
    return g;
}

} // namespace

TEST(GroupMembers, ProvidersStandAtTheirPositionAndTheLayoutRoundTrips)
{
    const ProxyGroup g = sample();
    EXPECT_EQ(membersOf(g), (std::vector<Member>{proxy("A"), provider("P"), proxy("B"), filter("F")}));

    // F to the top stores only the layout; back again stores none.
    const ProxyGroup top = withMembers(g, movedMember(membersOf(g), 3, 0));
    EXPECT_EQ(top.memberLayout, QStringList{QStringLiteral("filter")});
    ProxyGroup expected = g;
    expected.memberLayout = QStringList{QStringLiteral("filter")};
    EXPECT_EQ(top, expected) << "nothing else changes";
    EXPECT_EQ(membersOf(top).front(), filter("F"));
    const ProxyGroup back = withMembers(top, movedMember(membersOf(top), 0, 3));
    EXPECT_EQ(back, g);

    // P below B loses its position and shows after every proxy.
    const ProxyGroup below = withMembers(g, movedMember(membersOf(g), 1, 2));
    EXPECT_FALSE(below.usePosition);
    EXPECT_EQ(membersOf(below), (std::vector<Member>{proxy("A"), proxy("B"), provider("P"), filter("F")}));
    // Between two proxies it stores the index of the proxy that follows.
    const ProxyGroup first = withMembers(below, movedMember(membersOf(below), 2, 0));
    ASSERT_TRUE(first.usePosition);
    EXPECT_EQ(*first.usePosition->find(QStringLiteral("P")), 0);
}

TEST(GroupMembers, PositionsPastTheProxiesCountAsNoneAndRemovalsStoreNone)
{
    struct Case {
        const char* what;
        qint64 position;
        std::vector<Member> shown;
    };
    const Case cases[] = {
        {"at the count", 2, {proxy("A"), proxy("B"), provider("P")}},
        {"above it", 9, {proxy("A"), proxy("B"), provider("P")}},
        {"negative", -3, {provider("P"), proxy("A"), proxy("B")}},
    };
    for (const Case& c : cases) {
        ProxyGroup g = sample();
        g.filter.reset();
        models::PositionMap at;
        at.insert(QStringLiteral("P"), c.position);
        g.usePosition = at;
        EXPECT_EQ(membersOf(g), c.shown) << c.what;
    }

    ProxyGroup g;
    g.filter = QStringLiteral("a``b");
    g.includeAllProxies = true;
    auto members = membersOf(g);
    ASSERT_EQ(members.size(), 3u);
    members.erase(members.begin()); // the switch
    g = withMembers(g, members);
    EXPECT_EQ(g.includeAllProxies, std::nullopt) << "none, not false";
    EXPECT_EQ(membersOf(g), (std::vector<Member>{filter("a"), filter("b")}));
    g = withMembers(g, {filter("b")});
    EXPECT_EQ(g.filter, QStringLiteral("b"));
    g = withMembers(g, {});
    EXPECT_EQ(g.filter, std::nullopt) << "never an empty text";
}

TEST(GroupMembers, PicksAreWorkedOutFromTheOriginSoUnpickingRestoresIt)
{
    const ProxyGroup origin = sample();
    std::vector<Member> picks;
    togglePick(picks, proxy("X"));
    togglePick(picks, proxy("Y"));
    togglePick(picks, provider("Q"));
    togglePick(picks, proxy("X"));
    const ProxyGroup g = withPicks(origin, picks);
    EXPECT_EQ(g.proxies, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Y")}));
    EXPECT_EQ(g.use, (QStringList{QStringLiteral("P"), QStringLiteral("Q")}));
    EXPECT_EQ(g.usePosition, origin.usePosition);
    EXPECT_EQ(g.memberLayout, origin.memberLayout);

    togglePick(picks, {MemberKind::allProxies, QStringLiteral("*")});
    EXPECT_EQ(withPicks(origin, picks).includeAllProxies, true);
    picks = {};
    EXPECT_EQ(withPicks(origin, picks), origin);

    // A saved filter of two parts, one present: only the other is added.
    EXPECT_EQ(withPicks(origin, {filter("F`G")}).filter, QStringLiteral("F`G"));

    models::ProxyProviderOptions options;
    options.excludeFilter = QStringLiteral("x");
    const auto picked = withPicks(options, {{MemberKind::excludeFilter, QStringLiteral("x`y")}, filter("a")});
    EXPECT_EQ(picked.excludeFilter, QStringLiteral("x`y"));
    EXPECT_EQ(picked.filter, QStringLiteral("a"));
    const auto laid = withMembers(picked, movedMember(membersOf(picked), 0, 2));
    EXPECT_EQ(laid.memberLayout, (QStringList{QStringLiteral("excludeFilter"), QStringLiteral("excludeFilter")}));
    EXPECT_EQ(membersOf(laid).back(), filter("a"));
}
