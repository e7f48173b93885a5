/*
 * Checks the calculations behind the appearance settings without building a widget: editing the
 * theme colours, laying out swatches, reading and writing hex colours, the colour pickers, the
 * text scale and the taps for developer mode. The theme functions take settings and return a
 * changed copy, so the tests compare the result with the input they still hold. The tap counter is
 * the exception that keeps state between calls; it gets its time as an argument, so pauses need no
 * waiting.
 */
#include "views/settings/appearance_logic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kolven::views::settings {
namespace {

using models::ThemeProps;

// Colours are ARGB with the opaque alpha in the top byte, held in 64 bits so that they stay
// positive. The tests count on purple at index 1 of a new theme's swatches and on orange being
// among them.
constexpr qint64 kBlue = 0xFF007AFF;
constexpr qint64 kPurple = 0xFFCB30E0;
constexpr qint64 kOrange = 0xFFFF8D28;

TEST(ThemeColors, DefaultStateAndItsLossOnAnyOfTheThreeValues)
{
    ThemeProps props;
    props.primaryColor = kBlue; // a new settings document's
    EXPECT_TRUE(themeColorsSelectorStateOf(props).isDefault);
    ThemeProps other = props;
    other.primaryColor = kPurple;
    EXPECT_FALSE(themeColorsSelectorStateOf(other).isDefault);
    other = props;
    other.colorStyle = models::ColorStyle::soft;
    EXPECT_FALSE(themeColorsSelectorStateOf(other).isDefault);
    other = props;
    // The same colours in another order are no longer the default: the order of the swatches
    // counts.
    std::swap(other.primaryColors[0], other.primaryColors[1]);
    EXPECT_FALSE(themeColorsSelectorStateOf(other).isDefault);
    // Restored by hand counts as default again.
    std::swap(other.primaryColors[0], other.primaryColors[1]);
    EXPECT_TRUE(themeColorsSelectorStateOf(other).isDefault);
    // No chosen colour is a state of its own and differs from the default blue.
    other.primaryColor.reset();
    EXPECT_FALSE(themeColorsSelectorStateOf(other).isDefault);
}

TEST(ThemeColors, AddAppendsOnceAndSelects)
{
    ThemeProps props;
    const ThemeProps added = themeWithAddedColor(props, 0xFF123456);
    EXPECT_EQ(added.primaryColors.size(), props.primaryColors.size() + 1);
    EXPECT_EQ(added.primaryColors.back(), 0xFF123456);
    EXPECT_EQ(added.primaryColor, 0xFF123456);
    // An existing swatch is only selected.
    const ThemeProps again = themeWithAddedColor(props, kOrange);
    EXPECT_EQ(again.primaryColors, props.primaryColors);
    EXPECT_EQ(again.primaryColor, kOrange);
}

TEST(ThemeColors, EditReplacesMergesOrLeavesAlone)
{
    ThemeProps props;
    props.primaryColor = kPurple;
    // To a new colour: replaced in place, selection follows.
    ThemeProps edited = themeWithEditedColor(props, kPurple, 0xFF111111);
    EXPECT_EQ(edited.primaryColors[1], 0xFF111111);
    EXPECT_EQ(edited.primaryColor, 0xFF111111);
    // To another swatch's colour: the edited one goes, the other is selected.
    edited = themeWithEditedColor(props, kPurple, kOrange);
    // Replacing in place would have listed orange twice, so the list gets one shorter instead.
    EXPECT_EQ(edited.primaryColors.size(), props.primaryColors.size() - 1);
    EXPECT_EQ(std::count(edited.primaryColors.begin(), edited.primaryColors.end(), kOrange), 1);
    EXPECT_EQ(edited.primaryColor, kOrange);
    // To itself, or a colour no longer listed: nothing.
    EXPECT_EQ(themeWithEditedColor(props, kPurple, kPurple), props);
    EXPECT_EQ(themeWithEditedColor(props, 0xFF010101, kOrange), props);
    // Not the selected one: the selection stays.
    edited = themeWithEditedColor(props, kOrange, 0xFF222222);
    EXPECT_EQ(edited.primaryColor, kPurple);
}

TEST(ThemeColors, DeleteFallsBackToBlueThenToTheSystem)
{
    ThemeProps props;
    props.primaryColor = kPurple;
    ThemeProps after = themeWithDeletedColor(props, kPurple);
    EXPECT_EQ(after.primaryColor, kBlue);
    EXPECT_EQ(std::count(after.primaryColors.begin(), after.primaryColors.end(), kPurple), 0);
    // Blue is the fallback for the other colours; once it is deleted as well, the choice is left
    // empty.
    after = themeWithDeletedColor(after, kBlue);
    EXPECT_FALSE(after.primaryColor.has_value());
    // Deleting one that is not selected keeps the selection.
    props.primaryColor = kOrange;
    EXPECT_EQ(themeWithDeletedColor(props, kPurple).primaryColor, kOrange);
}

TEST(ThemeColors, ResetTouchesOnlyTheThreeColourValues)
{
    ThemeProps props;
    // The colour values and the others are all set first, so a reset that does too little or too
    // much shows up below.
    props.primaryColors = {0xFF000001};
    props.primaryColor.reset();
    props.colorStyle = models::ColorStyle::monochrome;
    props.pureBlack = true;
    props.themeMode = models::ThemeMode::dark;
    props.fontFamily = QStringLiteral("Noto Sans");
    props.textScale = {true, 1.2};
    const ThemeProps reset = themeWithResetColors(props);
    EXPECT_TRUE(themeColorsSelectorStateOf(reset).isDefault);
    EXPECT_TRUE(reset.pureBlack);
    EXPECT_EQ(reset.themeMode, models::ThemeMode::dark);
    EXPECT_EQ(reset.fontFamily, props.fontFamily);
    EXPECT_EQ(reset.textScale, props.textScale);
}

TEST(Swatches, CellsAndGapsForAWidth)
{
    struct Case {
        double width;
        SwatchLayout expected;
    };
    // A cell is 44 wide and a gap at least 6, so (width + 6) / 50, rounded down, gives the cells,
    // and the rest is shared out among the gaps. For 360 that is 7 cells, and (360 - 308) / 6 =
    // 8.67 becomes a gap of 8. A single cell has no gap.
    for (const Case& c : {Case{40, {0, 0}}, Case{44, {1, 0}}, Case{94, {2, 6}}, Case{100, {2, 12}},
                          Case{344, {7, 6}}, Case{360, {7, 8}}}) {
        EXPECT_EQ(swatchLayoutFor(c.width), c.expected) << c.width;
    }
}

TEST(HexField, FiltersParsesAndSpells)
{
    EXPECT_EQ(filteredHexInput(QStringLiteral("a1b2c3")), QStringLiteral("A1B2C3"));
    // Characters that are not hex digits are dropped wherever they stand; what remains is cut to
    // six.
    EXPECT_EQ(filteredHexInput(QStringLiteral("#zz12g3")), QStringLiteral("123"));
    EXPECT_EQ(filteredHexInput(QStringLiteral("1234567")), QStringLiteral("123456"));
    EXPECT_EQ(parseHexColor(QStringLiteral("a1b2c3")), 0xFFA1B2C3u);
    EXPECT_EQ(parseHexColor(QStringLiteral("000000")), 0xFF000000u);
    EXPECT_FALSE(parseHexColor(QStringLiteral("A1B2C")).has_value());
    EXPECT_FALSE(parseHexColor(QStringLiteral("A1B2C3D")).has_value());
    // Six characters long, but a sign is not a digit, even if a number parser might accept it.
    EXPECT_FALSE(parseHexColor(QStringLiteral("+1B2C3")).has_value());
    EXPECT_FALSE(parseHexColor(QString()).has_value());
    // The alpha of 80 is left out of the text, and below the leading zeros are kept, so there are
    // always six digits.
    EXPECT_EQ(colorHexText(0x80A1B2C3), QStringLiteral("#A1B2C3"));
    EXPECT_EQ(colorHexDigits(0xFF00000A), QStringLiteral("00000A"));
}

TEST(Palette, HsvSurvivesGreyAndBlackButNotAnotherColour)
{
    // With saturation 0 the colour is a plain grey, and its ARGB value can no longer tell that the
    // hue was 200.
    HsvColor hsv{1.0, 200.0, 0.0, 0.7};
    const std::uint32_t grey = hsv.toArgb();
    // The holder took the grey from the sliders: the hue stays.
    EXPECT_EQ(syncedHsv(hsv, grey).hue, 200.0);
    hsv.saturation = 0.5;
    // Value 0 is black, which loses the saturation as well as the hue.
    hsv.value = 0.0;
    EXPECT_EQ(syncedHsv(hsv, hsv.toArgb()).hue, 200.0);
    // A colour from elsewhere resets it.
    const HsvColor red = syncedHsv(hsv, 0xFFFF0000);
    // Red is not what the held values produce, so hue, saturation and value are all taken from the
    // new colour.
    EXPECT_NEAR(red.hue, 0.0, 0.01);
    EXPECT_NEAR(red.saturation, 1.0, 0.01);
    EXPECT_NEAR(red.value, 1.0, 0.01);
}

TEST(Palette, SpectrumEdgesAndThumb)
{
    // Towards the right edge the hue runs on to the end, and beyond it stays there.
    EXPECT_GT(HsvColor::fromArgb(spectrumColorAt(0.99, 0.5)).hue, 350.0);
    EXPECT_EQ(spectrumColorAt(1.5, 0.5), spectrumColorAt(1.0, 0.5));
    // The top edge is white and the bottom edge black, whatever the horizontal position.
    EXPECT_EQ(spectrumColorAt(0.3, 0.0), 0xFFFFFFFFu);
    EXPECT_EQ(spectrumColorAt(0.7, 1.0), 0xFF000000u);
    // A position that is not a number counts as the right edge.
    EXPECT_EQ(spectrumColorAt(std::nan(""), 0.5), spectrumColorAt(1.0, 0.5));
    // Greys stand on the left edge, at their lightness.
    const RelativePoint grey = spectrumPositionOf(0xFF808080);
    EXPECT_DOUBLE_EQ(grey.x, 0.0);
    EXPECT_NEAR(grey.y, 0.5, 0.01);
}

TEST(Palette, GridTableCellsAndPicks)
{
    const auto& table = colorGridTable();
    EXPECT_EQ(table[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(table[0][11], 0xFF000000u);
    for (const auto& row : table)
        for (std::uint32_t c : row)
            EXPECT_EQ(c >> 24, 0xFFu);
    // Outside the area picks the nearest edge cell.
    EXPECT_EQ(colorGridPick(-5, -5, 120, 100), table[0][0]);
    EXPECT_EQ(colorGridPick(500, 500, 120, 100), table[9][11]);
    // Twelve columns and ten rows on 120 by 100 make cells of 10 by 10, so x 55 falls in column 5
    // and y 35 in row 3.
    EXPECT_EQ(colorGridPick(55, 35, 120, 100), table[3][5]);
    const auto cell = colorGridCellOf(table[4][7]);
    ASSERT_TRUE(cell.has_value());
    // Compares the colours and not the indexes, so another cell of the same colour would also do.
    EXPECT_EQ(table[cell->first][cell->second], table[4][7]);
    EXPECT_FALSE(colorGridCellOf(0xFF123457).has_value());
}

TEST(TextScale, ShownFactorAndReset)
{
    const models::TextScale off{false, 1.2};
    const models::TextScale custom{true, 1.2};
    // With the custom scale off, the system's factor counts, held between 0.8 and 1.4: 2.0 becomes
    // 1.4 and 0.5 becomes 0.8. The stored 1.2 is ignored.
    EXPECT_DOUBLE_EQ(shownTextScale(off, std::nullopt, 2.0), 1.4);
    EXPECT_DOUBLE_EQ(shownTextScale(off, std::nullopt, 0.5), 0.8);
    EXPECT_DOUBLE_EQ(shownTextScale(custom, std::nullopt, 2.0), 1.2);
    // A value passed in the second place goes before the stored one.
    EXPECT_DOUBLE_EQ(shownTextScale(custom, 0.9, 2.0), 0.9);
    EXPECT_TRUE(textScaleResettable(custom));
    EXPECT_FALSE(textScaleResettable(off));
    EXPECT_FALSE(textScaleResettable({true, 1.0}));
    // NaN is not equal to 1.0, so the reset stays available as the way out of it.
    EXPECT_TRUE(textScaleResettable({true, std::nan("")}));
    // 1.15 * 100 comes out just under 115 in floating point, so the percentage has to be rounded,
    // not cut off.
    EXPECT_EQ(textScalePercent(1.15), QStringLiteral("115%"));
}

TEST(DeveloperMode, FiveQuickTapsOnceThenAnewAndAPauseRestarts)
{
    DeveloperModeTaps taps;
    std::int64_t now = 0;
    int fired = 0;
    // Ten taps 900 ms apart fire at the fifth and at the tenth, not at each tap from the fifth on.
    for (int i = 0; i < 10; ++i) {
        fired += taps.tap(now) ? 1 : 0;
        now += 900;
    }
    EXPECT_EQ(fired, 2);
    // Four taps, a pause of a second, one tap: the count restarted at one.
    taps.reset();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(taps.tap(now += 100));
    // A gap of exactly 1000 ms already counts as a pause, while the 999 ms used below still
    // continue the count.
    EXPECT_FALSE(taps.tap(now += 1000));
    EXPECT_EQ(taps.count(), 1);
    // Together with the tap after the pause these make four, so the next one fires.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(taps.tap(now += 999));
    EXPECT_TRUE(taps.tap(now += 999));
    // The fifth also starts a new count: the sixth is the first of the next.
    EXPECT_FALSE(taps.tap(now += 10));
    EXPECT_EQ(taps.count(), 1);
}

} // namespace
} // namespace kolven::views::settings
