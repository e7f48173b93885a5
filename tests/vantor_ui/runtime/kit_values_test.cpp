/*
 * Checks small value helpers: laying one colour over another, looking up an enum value's name in a
 * table, and assigning, overlaying or inheriting field values. The tests share no state, and each
 * works on plain values.
 */
#include "vantor_ui/runtime/assign.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/enum_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantor_ui {
namespace {

TEST(ColorOverTest, SourceOverWithStraightAlpha)
{
    struct Case {
        const char* name;
        Color top;
        Color below;
        Color expected;
    };
    const Color red = Color::fromArgb32(0xFFFF0000);
    const Color blue = Color::fromArgb32(0xFF0000FF);
    // The result's alpha is top + below * (1 - top), and each colour counts by its share of that.
    // Half over half gives 0.5 + 0.25 = 0.75, with red at 0.5 / 0.75 = 2/3 and blue at 0.25 / 0.75
    // = 1/3. When both are clear the total is 0 and there is no share to divide, so a default
    // colour is expected.
    const Case cases[] = {
        {"an opaque top hides what is below", red, blue, red},
        {"a clear top leaves what is below", Color{}, blue, blue},
        {"both clear stay clear", Color{}, Color{}, Color{}},
        {"half over opaque mixes half and half", red.withAlpha(0.5), blue, Color{1.0, 0.5, 0.0, 0.5}},
        {"half over half covers three quarters, the top weighing twice", red.withAlpha(0.5), blue.withAlpha(0.5),
         Color{0.75, 2.0 / 3.0, 0.0, 1.0 / 3.0}},
    };
    for (const Case& c : cases) {
        const Color got = Color::over(c.top, c.below);
        EXPECT_NEAR(got.a, c.expected.a, 1e-9) << c.name;
        EXPECT_NEAR(got.r, c.expected.r, 1e-9) << c.name;
        EXPECT_NEAR(got.g, c.expected.g, 1e-9) << c.name;
        EXPECT_NEAR(got.b, c.expected.b, 1e-9) << c.name;
    }
}

enum class Level { page, card, block };

TEST(EnumNameTest, NamesInOrderWithThePrefixAndNothingOutsideTheTable)
{
    // Looked up by the enum's numeric value, so the names must stand in the order of Level.
    static const char* const names[] = {"page", "card", "block"};
    EXPECT_EQ(enumName(Level::page, names), QStringLiteral("page"));
    EXPECT_EQ(enumName(Level::block, names, QLatin1String("Level.")), QStringLiteral("Level.block"));
    // 3 is one past the table and -1 lies before it. Both give an empty string, without even the
    // prefix.
    EXPECT_EQ(enumName(static_cast<Level>(3), names, QLatin1String("Level.")), QString());
    EXPECT_EQ(enumName(static_cast<Level>(-1), names), QString());
}

TEST(AssignTest, AssignIfChangedTellsOfAChangeAndTakesMovedValues)
{
    std::string field = "a";
    EXPECT_FALSE(assignIfChanged(field, std::string("a")));
    std::string next = "b";
    EXPECT_TRUE(assignIfChanged(field, std::move(next)));
    EXPECT_EQ(field, "b");
    std::optional<int> unset;
    // An unset optional differs from one that holds 0, so the first call is a change and the
    // second is not.
    EXPECT_TRUE(assignIfChanged(unset, 0));
    EXPECT_FALSE(assignIfChanged(unset, 0));
}

TEST(AssignTest, OverlayTakesSetValuesInheritFillsUnsetOnes)
{
    std::optional<int> styled = 1;
    overlay(styled, std::optional<int>{});
    EXPECT_EQ(styled, 1);
    overlay(styled, std::optional<int>{2});
    EXPECT_EQ(styled, 2);

    std::optional<int> own;
    inherit(own, std::optional<int>{});
    EXPECT_EQ(own, std::nullopt);
    // Only an unset field takes the inherited value: 3 fills it, and the 4 that follows is
    // ignored.
    inherit(own, 3);
    EXPECT_EQ(own, 3);
    inherit(own, 4);
    EXPECT_EQ(own, 3);
}

} // namespace
} // namespace vantor_ui
