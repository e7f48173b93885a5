/*
 * Checks the helpers that turn enumeration values into names, keys and texts, mainly with values
 * cast from outside the enumeration, which must give an empty name or a chosen fallback.
 */
#include "models/geo_resource.h"
#include "models/group_type.h"
#include "models/tun.h"

#include <array>

#include <gtest/gtest.h>

using namespace kolven::models;

TEST(EnumHelpers, ComputedSelectionAndGeoUpdatingKeys)
{
    // In these two kinds the core picks the member, whereas Selector follows the user's choice.
    EXPECT_TRUE(isComputedSelected(GroupType::URLTest));
    EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(isComputedSelected(GroupType::Selector));
    EXPECT_FALSE(isComputedSelected(GroupType::LoadBalance));
    EXPECT_EQ(geoResourceUpdatingKey(GeoResource::GEOSITE), QStringLiteral("geo_resource_GEOSITE"));
}

// A value outside the enumeration (a cast from stored or foreign data) reads no member's name:
// nothing is stored or shown under another member, and record texts show its number.
TEST(EnumHelpers, NameTablesOutsideTheEnumeration)
{
    // The table size is the first value past the end, here 4, so an off-by-one bounds check would
    // fail on it.
    const auto outside = static_cast<TunStack>(kTunStackNames.size());
    EXPECT_STREQ(kTunStackNames.name(outside), "");
    EXPECT_TRUE(kTunStackNames.text(outside).isEmpty());
    EXPECT_FALSE(kTunStackNames.contains(outside));
    EXPECT_FALSE(kTunStackNames.find(QString()));
    EXPECT_TRUE(kTunStackNames.contains(TunStack::mips));
    EXPECT_EQ(enumText("TunStack", kTunStackNames, outside), QStringLiteral("TunStack.4"));
    // A negative value must be caught as well, not just one that is too large.
    EXPECT_EQ(enumText("TunStack", kTunStackNames, static_cast<TunStack>(-1)), QStringLiteral("TunStack.-1"));
    EXPECT_EQ(enumText("TunStack", kTunStackNames, TunStack::mips), QStringLiteral("TunStack.mips"));
}

namespace {
enum class Kind { first, second };
} // namespace

TEST(EnumHelpers, MemberTextsOutsideTheEnumeration)
{
    // Entries are found by position, so their order must follow Kind.
    static constexpr std::array<MemberText, 2> texts {{{"first", "firstKey", "First"}, {"second", "secondKey", "Second"}}};
    EXPECT_STREQ(memberText(texts, Kind::second).english, "Second");
    EXPECT_STREQ(memberText(texts, static_cast<Kind>(2)).name, "");
    // The third argument replaces the empty entry when the value has no text of its own.
    EXPECT_STREQ(memberText(texts, static_cast<Kind>(7), texts[0]).key, "firstKey");
}
