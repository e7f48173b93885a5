// The saved name filters a provider's options offer, what picking them adds, and a pattern's title.
#include "views/custom/filter_members.h"
#include "views/custom/group_members.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::custom;
using models::Filter;
using F = FilterFields;

// Runs saved filters through filterOffers, feeds chosen offers back to withPicks on options
// holding the same filter, and reads titles from filterMemberTitle. Patterns are lists of parts
// joined by backticks, and both offering and adding compare part by part with what is already
// there.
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

    models::ProxyProviderOptions options;
    options.filter = origin.filter;
    // Offers of the filter kind come before the exclude ones, so offers[2] is an exclude offer
    // with regex HK. The filter pick JP`Tokyo meets HK`JP: JP is already present, so just Tokyo is
    // appended.
    const auto picked = withPicks(options, {{MemberKind::filter, offers[0].filter.regex},
                                            {MemberKind::excludeFilter, offers[2].filter.regex}});
    EXPECT_EQ(picked.filter, QStringLiteral("HK`JP`Tokyo"));
    EXPECT_EQ(picked.excludeFilter, QStringLiteral("HK"));
    EXPECT_EQ(withPicks(options, {}), options);
    EXPECT_EQ(filterMemberTitle(QStringLiteral("HK"), saved), QStringLiteral("HK again")) << "the last saved filter names it";
    EXPECT_EQ(filterMemberTitle(QStringLiteral("US"), saved), QStringLiteral("US"));
}
