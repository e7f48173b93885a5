// Tables indexed by a member's value: their size is held to the enumeration, and a value outside
// it reads the fallback instead of past the table.
#include "platform/runtime/enum_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace kolven::runtime;

namespace {

enum class Three { a, b, c };
enum class Single { only };
enum class Gapped { a, b, d = 3 };
enum class Signed : std::int8_t { minus = -1, zero, one };
enum class Wide : std::uint8_t { w0, w1, w2, w3, w4, w5, w6, w7, w8, w9 };
struct Holder {
    enum class Kind { action, checkbox, submenu, separator };
};

} // namespace

// Counted from the members themselves: a member added later changes the count, so a table
// that did not grow fails to build.
static_assert(kEnumCount<Three> == 3);
static_assert(kEnumCount<Single> == 1);
static_assert(kEnumCount<Wide> == 10);
static_assert(kEnumCount<Holder::Kind> == 4);
// Members that are not 0, 1, … cannot index a table at all.
static_assert(kEnumCount<Gapped> == 0);
static_assert(kEnumCount<Signed> == 0);

static_assert(kCoversEnum<Three, 3>);
static_assert(!kCoversEnum<Three, 2>, "a table that misses the last member");
static_assert(!kCoversEnum<Three, 4>, "a table with an entry no member reads");
static_assert(!kCoversEnum<Gapped, 3>);

TEST(EnumTable, ReadsEachMembersEntryAndTheFallbackOutsideTheEnumeration)
{
    static constexpr std::array<const char*, 3> names {"a", "b", "c"};
    static_assert(enumEntry(names, Three::c, "?")[0] == 'c');

    const struct {
        Three value;
        const char* expected;
    } cases[] = {
        {Three::a, "a"},
        {Three::b, "b"},
        {Three::c, "c"},
        {static_cast<Three>(3), "?"},
        {static_cast<Three>(-1), "?"},
        {static_cast<Three>(1'000'000), "?"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(enumEntry(names, c.value, "?"), c.expected) << static_cast<int>(c.value);
}

TEST(EnumTable, NarrowEnumerationOutsideItsMembers)
{
    static constexpr std::array<int, 10> squares {0, 1, 4, 9, 16, 25, 36, 49, 64, 81};
    EXPECT_EQ(enumEntry(squares, Wide::w9, -1), 81);
    EXPECT_EQ(enumEntry(squares, static_cast<Wide>(10), -1), -1);
    EXPECT_EQ(enumEntry(squares, static_cast<Wide>(255), -1), -1);
}
