#include "edrovin/line_layout_math.h"

#include <gtest/gtest.h>

using namespace kolven::edrovin;

namespace {

TEST(LineLayoutMathTest, RowsRoundHalfAwayAndNeverBelowOne)
{
    EXPECT_EQ(rowsForHeight(0, 20), 1);
    EXPECT_EQ(rowsForHeight(29.9, 20), 1);
    EXPECT_EQ(rowsForHeight(30, 20), 2);
    EXPECT_EQ(rowsForHeight(60, 20), 3);
}

TEST(LineLayoutMathTest, SpliceKeepsMeasuredLinesOutsideTheEdit)
{
    ViewLineLayout layout(10);
    layout.reset(5);
    layout.setRows(0, 2);
    layout.setRows(4, 3);
    // Line 2 became three lines.
    EXPECT_TRUE(spliceForLineEdit(layout, {2, 2, 0}, 7));
    EXPECT_EQ(layout.lineCount(), 7);
    EXPECT_EQ(layout.rows(0), 2);
    EXPECT_EQ(layout.rows(6), 3);
    EXPECT_FALSE(layout.isMeasured(2));
    // Counts that do not add up change nothing.
    EXPECT_FALSE(spliceForLineEdit(layout, {1, 0, 0}, 7));
    EXPECT_EQ(layout.lineCount(), 7);
}

TEST(LineLayoutMathTest, SmallDocumentsAreMeasuredLargeOnesSampled)
{
    ViewLineLayout small(1);
    small.reset(512);
    int measured = 0;
    estimateWrappedRows(small, [&](std::int64_t) { ++measured; return 2.0; });
    EXPECT_EQ(measured, 512);
    EXPECT_EQ(small.totalHeight(), 1024);

    ViewLineLayout large(1);
    large.reset(6400);
    large.setRows(0, 5); // measured already: counted in the mean, not measured again
    measured = 0;
    estimateWrappedRows(large, [&](std::int64_t line) { ++measured; return line % 200 == 0 ? 3.0 : 1.0; });
    EXPECT_EQ(measured, 63); // 64 samples, one step of 100 lines apart, the first measured before
    const double mean = (5.0 + 3.0 * 31 + 1.0 * 32) / 64;
    EXPECT_DOUBLE_EQ(large.estimate(), mean);
    EXPECT_DOUBLE_EQ(large.rows(1), mean);
}

TEST(LineLayoutMathTest, LineCachesFollowAnEdit)
{
    std::map<std::int64_t, int> cache{{0, 0}, {2, 2}, {3, 3}, {5, 5}, {9, 9}};
    // Lines 2 and 3 of the old text became lines 2 to 5.
    shiftLineCache(cache, {3, 2, 1});
    EXPECT_EQ(cache, (std::map<std::int64_t, int>{{0, 0}, {7, 5}, {11, 9}}));

    std::map<std::int64_t, int> same{{1, 1}, {2, 2}, {4, 4}};
    shiftLineCache(same, {0, 2, 0});
    EXPECT_EQ(same, (std::map<std::int64_t, int>{{1, 1}, {4, 4}}));

    dropLinesFrom(same, 2);
    EXPECT_EQ(same, (std::map<std::int64_t, int>{{1, 1}}));
}

} // namespace
