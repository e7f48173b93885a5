/*
 * Checks the mapping between document lines and vertical offsets, where a line's height is its row
 * count times the row height given to the constructor. Small cases fix the rules for clamping,
 * hidden ranges, measured and estimated rows, and splices. The last test mixes measuring, hiding
 * and splicing at random and compares the result of each round with plain lists of rows and hidden
 * flags. A layout gets its line count from reset before lines are measured, hidden or spliced.
 */
#include "edrovin/view_line_layout.h"

#include <gtest/gtest.h>

#include <random>

using namespace kolven::edrovin;

namespace {

TEST(ViewLineLayoutTest, EmptyLayoutAnswersZero)
{
    ViewLineLayout layout(10);
    layout.reset(0);
    EXPECT_EQ(layout.lineAt(55), 0);
    EXPECT_EQ(layout.totalHeight(), 0);
    EXPECT_EQ(layout.lineTop(5), 0);
    EXPECT_EQ(layout.nextVisible(3), 0);
}

TEST(ViewLineLayoutTest, ClampsQueriesOutsideTheDocument)
{
    ViewLineLayout layout(10);
    layout.reset(4);
    layout.setRows(3, 3);
    EXPECT_EQ(layout.lineTop(-3), 0);
    EXPECT_EQ(layout.lineTop(4), 60);
    EXPECT_EQ(layout.lineTop(99), 60);
    EXPECT_EQ(layout.lineAt(60), 3);
    EXPECT_EQ(layout.lineAt(1e9), 3);
    EXPECT_EQ(layout.lineAt(-5), 0);
}

TEST(ViewLineLayoutTest, HiddenLinesTakeNoRows)
{
    ViewLineLayout layout(1);
    layout.reset(4);
    layout.setHiddenRanges({{3, 1}}); // lines 1 and 2
    EXPECT_EQ(layout.hiddenCount(), 2);
    EXPECT_EQ(layout.lineAt(1.5), 3);
    EXPECT_EQ(layout.lineTop(1), 1);
    EXPECT_EQ(layout.lineTop(2), 1);
    EXPECT_EQ(layout.lineTop(3), 1);
    EXPECT_EQ(layout.nextVisible(1), 3);

    // A hidden run at the end resolves to the last visible line before it.
    layout.setHiddenRanges({{10, 2}});
    EXPECT_EQ(layout.hiddenCount(), 2);
    EXPECT_EQ(layout.nextVisible(3), 1);
    EXPECT_EQ(layout.lineAt(100), 1);

    layout.setHiddenRanges({});
    EXPECT_EQ(layout.hiddenCount(), 0);
    EXPECT_EQ(layout.totalHeight(), 4);
}

TEST(ViewLineLayoutTest, MeasuringAndEstimates)
{
    ViewLineLayout layout(2);
    layout.reset(3);
    EXPECT_TRUE(layout.setRows(0, 3));
    // False means the height did not change: the measured value equals the estimate, yet the line
    // now counts as measured.
    EXPECT_FALSE(layout.setRows(1, 1));
    EXPECT_TRUE(layout.isMeasured(1));
    EXPECT_EQ(layout.totalHeight(), (3 + 1 + 1) * 2);

    layout.setEstimate(0);
    layout.setEstimate(-1);
    EXPECT_EQ(layout.estimate(), 1);
    layout.setEstimate(2.5);
    EXPECT_EQ(layout.rows(0), 3);
    EXPECT_EQ(layout.rows(1), 1);
    EXPECT_EQ(layout.rows(2), 2.5);

    layout.invalidateAll();
    EXPECT_FALSE(layout.isMeasured(0));
    EXPECT_EQ(layout.totalHeight(), 3 * 2.5 * 2);
}

TEST(ViewLineLayoutTest, SpliceDropsHiddenLinesAndInsertsEstimates)
{
    ViewLineLayout layout(1);
    layout.reset(6);
    layout.setRows(5, 4);
    layout.setHiddenRanges({{4, 2}});
    layout.splice(1, 2, 3); // removes lines 1 and 2 (2 hidden), inserts 3
    EXPECT_EQ(layout.lineCount(), 7);
    EXPECT_EQ(layout.hiddenCount(), 1);
    for (int line = 1; line <= 3; ++line) {
        EXPECT_FALSE(layout.isHidden(line));
        EXPECT_FALSE(layout.isMeasured(line));
        EXPECT_EQ(layout.rows(line), 1);
    }
    EXPECT_TRUE(layout.isHidden(4));
    EXPECT_EQ(layout.rows(6), 4);
}

// Random measurements, folds and splices against a plain running sum.
TEST(ViewLineLayoutTest, AgreesWithPlainSums)
{
    std::mt19937 rng(11);
    ViewLineLayout layout(3);
    layout.reset(200);
    std::vector<double> rows(200, 1);
    std::vector<bool> hidden(200, false);
    for (int round = 0; round < 300; ++round) {
        const int op = static_cast<int>(rng() % 4);
        if (op == 0 || op == 1) {
            const auto line = static_cast<std::int64_t>(rng() % rows.size());
            const double r = 1 + rng() % 4;
            layout.setRows(line, r);
            rows[static_cast<std::size_t>(line)] = r;
        } else if (op == 2) {
            const auto start = static_cast<std::int64_t>(rng() % rows.size());
            const std::int64_t end = start + static_cast<std::int64_t>(rng() % 10);
            // Passed end first. A length of 0 gives an empty range, which shows every line again.
            layout.setHiddenRanges({{end, start}});
            for (std::size_t i = 0; i < hidden.size(); ++i)
                hidden[i] = static_cast<std::int64_t>(i) >= start && static_cast<std::int64_t>(i) < end;
        } else {
            const auto start = static_cast<std::int64_t>(rng() % rows.size());
            const std::int64_t removed = std::min<std::int64_t>(static_cast<std::int64_t>(rng() % 3),
                                                                static_cast<std::int64_t>(rows.size()) - start);
            const auto inserted = static_cast<std::int64_t>(rng() % 3);
            layout.splice(start, removed, inserted);
            rows.erase(rows.begin() + start, rows.begin() + start + removed);
            hidden.erase(hidden.begin() + start, hidden.begin() + start + removed);
            rows.insert(rows.begin() + start, static_cast<std::size_t>(inserted), 1.0);
            hidden.insert(hidden.begin() + start, static_cast<std::size_t>(inserted), false);
        }
        double top = 0;
        for (std::size_t line = 0; line < rows.size(); ++line) {
            ASSERT_EQ(layout.lineTop(static_cast<std::int64_t>(line)), top * 3) << "round " << round << " line " << line;
            if (!hidden[line]) {
                // A visible line is at least one row, or 3 units, high, so one unit below its top
                // is still inside it.
                ASSERT_EQ(layout.lineAt(top * 3 + 1), static_cast<std::int64_t>(line));
                top += rows[line];
            }
        }
    }
}

} // namespace
