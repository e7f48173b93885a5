/*
 * Covers the two ways a very long line is kept cheap: showing only its first 10000 characters, and
 * laying out only a slice around the view. The slicer tests ask for a view and compare the slice's
 * text range, origin and cover, the area in which it can be reused. Characters are 8 pixels wide
 * here, so pixel and text positions convert by hand. Several tests rely on the order of their
 * calls, because the slicer starts from the slice it already holds for that line.
 */
#include "fixed_advance_measurer.h"
#include "edrovin/long_lines.h"
#include "edrovin/text_offsets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kolven::edrovin;

namespace {

using test::FixedAdvanceMeasurer;

// Marks a side of the cover that has no limit because the slice reaches that end of the line.
constexpr double kInf = std::numeric_limits<double>::infinity();
// One character in two UTF-16 units, to tell the two ways of counting apart.
const QString kAstral = QStringLiteral("\U0001F600");

TEST(LongLinesTest, CuttingAtTenThousandCharacters)
{
    const QString exact(10000, QLatin1Char('x'));
    EXPECT_EQ(shownLineText(exact, true), exact);
    EXPECT_EQ(shownLineText(exact + QLatin1Char('y'), true), exact);
    EXPECT_EQ(shownLineText(exact + QLatin1Char('y'), false).size(), 10001);
    EXPECT_FALSE(isCutLength(10000, true));
    EXPECT_TRUE(isCutLength(10001, true));
    EXPECT_FALSE(isCutLength(10001, false));

    // Characters, not units: astral characters keep 10000 of them.
    const QString astral = kAstral.repeated(10001);
    EXPECT_EQ(shownLineText(astral, true).size(), 20000);

    // A caret right after character 10000 is still on shown text; one further is past the cut.
    EXPECT_TRUE(caretPastCut(10001, true, true));
    EXPECT_FALSE(caretPastCut(10000, true, true));
    EXPECT_FALSE(caretPastCut(10001, false, true)); // a selection never asks
    EXPECT_EQ(cutMarkerText(), QStringLiteral(" \u2026"));
}

class SlicerTest : public ::testing::Test {
protected:
    FixedAdvanceMeasurer measurer;
    // Built from a reference to measurer, which therefore has to be declared above it.
    LongLineSlicer slicer{measurer, 14, FixedAdvanceMeasurer::kLineHeight};
    const QString line = QString(20000, QLatin1Char('a'));

    const LineSlice* at(double left, const QString& text, std::optional<double> wrap = std::nullopt)
    {
        return slicer.sliceInView(0, text, {left, left + 800, 0, 400}, wrap);
    }
};

TEST_F(SlicerTest, OnlyLinesOverTheThresholdAreSliced)
{
    EXPECT_EQ(at(0, QString(4096, QLatin1Char('a'))), nullptr);
    EXPECT_NE(at(0, QString(4097, QLatin1Char('a'))), nullptr);
}

// The view 8000 to 8800 is widened by 800 on both sides: 7200 / 8 = 900 is the start, and the
// character that begins at 9600 is number 1200, so the end is 1201 and the cover reaches 9608.
TEST_F(SlicerTest, SliceAcrossAndItsReuse)
{
    const LineSlice* first = at(8000, line);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->start, 900);   // one viewport width left of the view
    EXPECT_EQ(first->end, 1201);    // one viewport width right of it
    EXPECT_EQ(first->originX, 7200);
    EXPECT_EQ(first->coverLeft, 7200);
    EXPECT_EQ(first->coverRight, 9608);
    EXPECT_EQ(first->scalarStart, 900);
    // Kept by value, so that the comparisons below do not depend on what later calls do with the
    // slice behind the pointer.
    const LineSlice copy = *first;

    // Inside the cover: the same slice.
    const LineSlice* again = at(8100, line);
    EXPECT_EQ(again->start, copy.start);
    EXPECT_EQ(again->end, copy.end);

    // Past its right edge: grown from a cluster of the old slice by its average advance.
    const LineSlice* grown = at(9000, line);
    // (9000 - 800) / 8 = 1025. The 600 characters up to 1625 measure 4800 pixels and end at 13000,
    // but the cover stops 28 pixels short of that.
    EXPECT_EQ(grown->start, 1025);
    EXPECT_EQ(grown->originX, 8200);
    EXPECT_EQ(grown->end, 1625);
    EXPECT_EQ(grown->coverRight, 4800 + 8200 - 28);
    EXPECT_EQ(grown->scalarStart, 1025);
    EXPECT_EQ(grown->scalarEnd, 1625);

    // Back to the left edge of the old one: grown to the left.
    const LineSlice* left = at(8000, line);
    EXPECT_EQ(left->coverRight, left->originX + left->pieceWidth);
    EXPECT_LT(left->start, 1025);

    // Several viewports away: from the full paragraph again.
    const LineSlice* far = at(100000, line);
    EXPECT_EQ(far->start, 12400);
    EXPECT_EQ(far->originX, 99200);
}

TEST_F(SlicerTest, EndsOfTheLineOpenTheCover)
{
    const LineSlice* start = at(0, line);
    EXPECT_EQ(start->start, 0);
    EXPECT_EQ(start->coverLeft, -kInf);
    // The line is 160000 pixels wide, so this view touches its right end.
    const LineSlice* end = at(20000 * 8 - 800, line);
    EXPECT_EQ(end->end, 20000);
    EXPECT_EQ(end->coverRight, kInf);
}

TEST_F(SlicerTest, SlicesNeverSplitASurrogatePair)
{
    // The leading "a" puts the start of each pair on an odd unit, so an even offset other than 0
    // would fall inside a pair.
    const QString astral = QStringLiteral("a") + kAstral.repeated(6000);
    // The views move right and then back left, each starting from the slice left by the one
    // before.
    for (double left : {8000.0, 8900.0, 9700.0, 7000.0, 6100.0}) {
        const LineSlice* s = at(left, astral);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(astral[s->start].isLowSurrogate()) << left;
        EXPECT_TRUE(s->end == astral.size() || !astral[s->end].isLowSurrogate()) << left;
        EXPECT_EQ(s->scalarStart, TextOffsets::toScalarOffset(astral, s->start)) << left;
        EXPECT_EQ(s->scalarEnd, TextOffsets::toScalarOffset(astral, s->end)) << left;
    }
}

TEST_F(SlicerTest, ChangedTextIsNotReused)
{
    const LineSlice copy = *at(8000, line);
    QString typed = line;
    // Unit 950 lies inside the old slice, 900 to 1201. The view is the same, so only the changed
    // text can force a new slice, and its start comes out equal.
    typed.insert(950, QLatin1Char('b'));
    const LineSlice* fresh = at(8000, typed);
    EXPECT_EQ(fresh->text, typed);
    EXPECT_EQ(fresh->start, copy.start);
}

TEST_F(SlicerTest, SliceDownWhenWrapping)
{
    // 800 pixels hold 100 characters a row: 200 rows of 20 pixels.
    const LineSlice* s = slicer.sliceInView(0, line, {0, 800, 1000, 1400}, 800.0);
    ASSERT_NE(s, nullptr);
    // One viewport height above the view is 600, row 30; one below is 1800, row 90, which is
    // included, so the slice ends at 91 * 100.
    EXPECT_EQ(s->start, 3000);
    EXPECT_EQ(s->end, 9100);
    EXPECT_EQ(s->originY, 600);
    EXPECT_EQ(s->coverTop, 600);
    EXPECT_EQ(s->coverBottom, 91 * 20);

    const LineSlice* top = slicer.sliceInView(1, line, {0, 800, 0, 400}, 800.0);
    EXPECT_EQ(top->start, 0);
    EXPECT_EQ(top->coverTop, -kInf);
    const LineSlice* bottom = slicer.sliceInView(2, line, {0, 800, 3600, 4000}, 800.0);
    EXPECT_EQ(bottom->end, 20000);
    EXPECT_EQ(bottom->coverBottom, kInf);
}

} // namespace
