/*
 * Checks two helpers for the bars of a sheet: the gradient stops behind a floating header, and a
 * wrapper that shifts a bottom bar up by the overhang of the sheet around it. The gradient is a
 * plain computed list. The wrapper finds its overhang through a scope on an ancestor, so the scope
 * is installed before the wrapper is created.
 */
#include "vantor_ui/routes/routes_fixture.h"

#include "vantor_ui/sheets/sheet_header.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

TEST(SheetHeaderTest, ScrimIsSolidThenFadesOnTheEaseInOutCurve)
{
    const Color c = Color::fromArgb32(0xFF336699);
    const auto stops = floatingHeaderScrim(100, c, 0.5, 0);
    ASSERT_EQ(stops.size(), 10u);
    EXPECT_EQ(stops[0].position, 0.0);
    EXPECT_EQ(stops[1].position, 0.5);
    // The fade covers the remaining 0.5 in eight steps of 0.5 / 8 = 0.0625, which puts stop 2 at
    // 0.5625 and stop 9 at 1.0.
    EXPECT_EQ(stops[2].position, 0.5625);
    EXPECT_EQ(stops[9].position, 1.0);
    EXPECT_DOUBLE_EQ(stops[0].color.a, 0.9);
    EXPECT_DOUBLE_EQ(stops[1].color.a, 0.9);
    EXPECT_DOUBLE_EQ(stops[5].color.a, 0.45); // half way down the fade, half the alpha
    EXPECT_EQ(stops[9].color.a, 0.0);
    EXPECT_EQ(stops[4].color.withAlpha(1), c); // the colour's own alpha is not used
    // A 56 high header with a scrim 16 below it: the solid part ends at 28 of 72.
    EXPECT_DOUBLE_EQ(floatingHeaderScrim(72, c, 0.5, 16)[1].position, 56 * 0.5 / 72);
}

TEST(SheetHeaderTest, BottomBarRidesTheOverhangAndRestsInPlaceOutsideSheets)
{
    testing::RoutesWindow w;
    auto* sheet = new QWidget(&w.root);
    SheetOverhang overhang;
    SheetOverhangScope::install(sheet, &overhang, false);
    auto* lift = new SheetOverhangLift(new QWidget(), sheet);
    lift->setBase(QRect(0, 600, 390, 60));
    EXPECT_EQ(lift->geometry().top(), 600);
    overhang.setValue(200);
    EXPECT_EQ(lift->geometry().top(), 400);
    overhang.setValue(0);
    EXPECT_EQ(lift->geometry().top(), 600);
    EXPECT_TRUE(SheetOverhangScope::fillsDetentOf(lift));

    auto* outside = new SheetOverhangLift(new QWidget(), &w.root);
    outside->setBase(QRect(0, 600, 390, 60));
    EXPECT_EQ(outside->geometry().top(), 600);
    EXPECT_FALSE(SheetOverhangScope::fillsDetentOf(outside));
}

} // namespace
} // namespace vantor_ui
