// A proxy provider's filters as the options sheet lists them: parts in the layout's order,
// removal down to none, the saved filters offered and what picking them adds.
#include "views/custom/filter_members.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::custom;
using models::Filter;
using F = FilterFields;

TEST(FilterMembers, PartsFollowTheLayoutAndRemovingTheLastStoresNone)
{
    F o{QStringLiteral("a``b"), QStringLiteral("x")};
    const std::vector<FilterMember> standard{{FilterKind::filter, QStringLiteral("a")},
                                             {FilterKind::filter, QStringLiteral("b")},
                                             {FilterKind::excludeFilter, QStringLiteral("x")}};
    EXPECT_EQ(filterMembersOf(o), standard);
    const auto laidOut = filterMembersOf(o, QStringList{QStringLiteral("excludeFilter")});
    ASSERT_EQ(laidOut.size(), 3u);
    EXPECT_EQ(laidOut.front(), (FilterMember{FilterKind::excludeFilter, QStringLiteral("x")}));

    o = withoutFilterMember(o, FilterKind::filter, 0);
    EXPECT_EQ(o.filter, QStringLiteral("b"));
    o = withoutFilterMember(o, FilterKind::filter, 0);
    EXPECT_FALSE(o.filter) << "no parts are stored as none, never as an empty text";
    EXPECT_EQ(o.excludeFilter, QStringLiteral("x"));
}

TEST(FilterMembers, SavedFiltersAreOfferedUntilEveryPartIsThereAndAddOnlyWhatIsMissing)
{
    const std::vector<Filter> saved{{QStringLiteral("Japan"), QStringLiteral("JP`Tokyo")},
                                    {QStringLiteral("Hong Kong"), QStringLiteral("HK")},
                                    {QStringLiteral("HK again"), QStringLiteral("HK")}};
    const F origin{QStringLiteral("HK`JP"), std::nullopt};
    const auto offers = filterOffers(origin, saved);
    // Filters: Japan only (HK is there); exclude filters: all three.
    ASSERT_EQ(offers.size(), 4u);
    EXPECT_EQ(offers[0], (FilterOffer{FilterKind::filter, saved[0]}));
    EXPECT_EQ(offers[1].kind, FilterKind::excludeFilter);

    const F picked = withPickedFilters(origin, {offers[0], offers[2]});
    EXPECT_EQ(picked.filter, QStringLiteral("HK`JP`Tokyo"));
    EXPECT_EQ(picked.excludeFilter, QStringLiteral("HK"));
    EXPECT_EQ(withPickedFilters(origin, {}), origin);
    EXPECT_EQ(filterMemberTitle(QStringLiteral("HK"), saved), QStringLiteral("HK again")) << "the last saved filter names it";
    EXPECT_EQ(filterMemberTitle(QStringLiteral("US"), saved), QStringLiteral("US"));
}
