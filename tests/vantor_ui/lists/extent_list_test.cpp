/*
 * Checks the mapping between item indexes and scroll offsets for items of differing height. Items
 * get an estimated extent from resize, setExtent replaces it by a measured one, and offsetForIndex
 * and indexForOffset translate in both directions. Small cases compare with numbers worked out by
 * hand. The random test applies each edit to an ExtentManager and to a plain vector, then compares
 * count, total and a few probes after each step, so a failure names the step that broke the match.
 */
#include "vantor_ui/lists/extent_manager.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace vantor_ui {
namespace {

// The reference: a plain vector and linear prefix sums.
struct NaiveExtents {
    // The extent of each item, in list order.
    std::vector<double> v;
    [[nodiscard]] double total() const { return std::accumulate(v.begin(), v.end(), 0.0); }
    // Sums the items before i, so i may equal the size, which gives the total. A larger i would
    // run past the end.
    [[nodiscard]] double offsetFor(int i) const { return std::accumulate(v.begin(), v.begin() + i, 0.0); }
    // Finds the last item starting at or before the offset. Offsets from the total upwards have no
    // item, and negative ones give the first.
    [[nodiscard]] std::optional<int> indexFor(double offset) const
    {
        if (offset >= total())
            return std::nullopt;
        if (offset < 0)
            return 0;
        int last = 0;
        double start = 0;
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            // The loop goes on after a match, so among items with the same start the last one
            // wins. With extents 44, 44, 0, 0, 44 the starts are 0, 44, 88, 88, 88, and offset 88
            // gives item 4.
            if (start <= offset)
                last = i;
            start += v[i];
        }
        return last;
    }
};

// Answers the call without an index too, which tells the list that one value holds for all new
// items.
ExtentList::Estimator uniform(double e)
{
    return [e](std::optional<int>) { return e; };
}

TEST(ExtentListTest, EdgeCasesOfOffsetsAndIndexes)
{
    ExtentList list;
    // The capacity an empty list starts with.
    EXPECT_EQ(list.capacity(), 16);
    list.resize(5, uniform(44));
    EXPECT_DOUBLE_EQ(list.totalExtent(), 220);
    EXPECT_EQ(list.offsetForIndex(0), 0);
    // An index equal to the count is valid and gives the end of the list.
    EXPECT_DOUBLE_EQ(list.offsetForIndex(5), 220);
    // The end is exclusive: 220 is already past the last item.
    EXPECT_EQ(list.indexForOffset(220), std::nullopt);
    EXPECT_EQ(list.indexForOffset(1000), std::nullopt);
    EXPECT_EQ(list.indexForOffset(0), 0);
    EXPECT_EQ(list.indexForOffset(-5), 0);
    EXPECT_EQ(list.indexForOffset(88), 2);  // exactly at a start
    // Item 1 covers 44 up to, but not including, 88.
    EXPECT_EQ(list.indexForOffset(87.9), 1);
    // Zero-extent items starting at one offset: the last of them.
    list.setExtent(2, 0);
    list.setExtent(3, 0);
    EXPECT_EQ(list.indexForOffset(88), 4);
    // Only the first two items remain, both still at 44, so the zero extents further back no
    // longer count.
    list.resize(2, uniform(44));
    EXPECT_DOUBLE_EQ(list.totalExtent(), 88);
}

TEST(ExtentListTest, UniformEstimateIsNotAskedPerIndex)
{
    // Counts the calls that carry an index. It must stay 0 when the call without one gives a
    // usable value.
    int perIndex = 0;
    ExtentList list;
    list.resize(5, [&](std::optional<int> i) {
        if (i)
            ++perIndex;
        return 44.0;
    });
    EXPECT_EQ(perIndex, 0);
    EXPECT_DOUBLE_EQ(list.totalExtent(), 220);
    // Without a uniform answer every new index is asked.
    ExtentList other;
    // Returning 0 for the call without an index means there is no uniform value. The items become
    // 10, 20, 30 and 40, so the total is 100 and item 3 starts at 60.
    other.resize(4, [&](std::optional<int> i) { return i ? 10.0 * (*i + 1) : 0.0; });
    EXPECT_DOUBLE_EQ(other.totalExtent(), 100);
    EXPECT_DOUBLE_EQ(other.offsetForIndex(3), 60);
}

TEST(ExtentListTest, TotalSnapsToZeroAndCapacityFollowsLength)
{
    ExtentList list;
    // 0.1 has no exact binary form, so adding and subtracting it can leave a remainder. The check
    // below therefore compares with exactly 0 and allows no tolerance.
    list.resize(3, uniform(0.1));
    for (int i = 0; i < 3; ++i)
        list.setExtent(i, 0.0);
    EXPECT_EQ(list.totalExtent(), 0.0); // never a tiny remainder
    // One item more than 16 doubles the capacity, and going back to 16 halves it again.
    list.resize(17, uniform(1));
    EXPECT_EQ(list.capacity(), 32);
    list.resize(16, uniform(1));
    EXPECT_EQ(list.capacity(), 16);
}

TEST(ExtentListTest, SetExtentKeepsAnExistingTreeUpToDate)
{
    ExtentList list;
    list.resize(100, uniform(10));
    // After this query the tree exists, and the following steps depend on that.
    EXPECT_DOUBLE_EQ(list.offsetForIndex(50), 500);
    ASSERT_TRUE(list.hasTree());
    // Item 10 grows by 20, so offsets behind it grow by 20 and item 50 moves from 500 to 520. The
    // tree is updated in place, not dropped.
    list.setExtent(10, 30);
    EXPECT_TRUE(list.hasTree());
    EXPECT_DOUBLE_EQ(list.offsetForIndex(50), 520);
    // A change of length discards the tree, unlike a change of extent.
    list.resize(101, uniform(10));
    EXPECT_FALSE(list.hasTree());
}

// Random measurements, growth, shrinking and keyed edits against the naive model.
TEST(ExtentListTest, MatchesNaivePrefixSumsOverRandomEdits)
{
    // The fixed seed makes a failing step come up again in the next run.
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> extent(0.0, 120.0);
    // Ten equally likely values: resize, insert and remove take one each, and the other seven set
    // an extent.
    std::uniform_int_distribution<int> op(0, 9);
    // Estimates 64 for all items, the same value the naive vector is filled with when it grows.
    ExtentManager manager([](std::optional<int>) { return 64.0; });
    NaiveExtents naive;
    for (int step = 0; step < 3000; ++step) {
        const int n = static_cast<int>(naive.v.size());
        switch (op(rng)) {
        case 0: {
            // The target may be 0. The other edits skip an empty list, so only another resize
            // fills it again.
            const int to = std::uniform_int_distribution<int>(0, 400)(rng);
            manager.resize(to);
            naive.v.resize(static_cast<std::size_t>(to), 64.0);
            break;
        }
        case 1:
            if (n > 0) {
                // Includes n, so insertion at the very end is covered as well.
                const int at = std::uniform_int_distribution<int>(0, n)(rng);
                const int count = std::uniform_int_distribution<int>(1, 20)(rng);
                manager.insert(at, count);
                naive.v.insert(naive.v.begin() + at, static_cast<std::size_t>(count), 64.0);
            }
            break;
        case 2:
            if (n > 0) {
                const int at = std::uniform_int_distribution<int>(0, n - 1)(rng);
                // Clipped to the items left after at, so neither side is asked to remove past the
                // end.
                const int count = std::min(n - at, std::uniform_int_distribution<int>(1, 20)(rng));
                manager.remove(at, count);
                naive.v.erase(naive.v.begin() + at, naive.v.begin() + at + count);
            }
            break;
        default:
            if (n > 0) {
                const int at = std::uniform_int_distribution<int>(0, n - 1)(rng);
                // A second draw makes about one extent in ten zero, which produces items sharing a
                // start offset.
                const double e = op(rng) == 0 ? 0.0 : extent(rng);
                manager.setExtent(at, e);
                naive.v[static_cast<std::size_t>(at)] = e;
            }
            break;
        }
        ASSERT_EQ(manager.count(), static_cast<int>(naive.v.size()));
        // Both sides add up in different orders, so the sums may differ by rounding.
        ASSERT_NEAR(manager.totalExtent(), naive.total(), 1e-6) << "step " << step;
        if (naive.v.empty())
            continue;
        for (int probe = 0; probe < 4; ++probe) {
            const int i = std::uniform_int_distribution<int>(0, static_cast<int>(naive.v.size()))(rng);
            ASSERT_NEAR(manager.offsetForIndex(i), naive.offsetFor(i), 1e-6) << "step " << step;
            // Reaches 10 beyond both ends, to cover negative offsets and offsets past the total.
            const double offset = std::uniform_real_distribution<double>(-10, naive.total() + 10)(rng);
            const auto expected = naive.indexFor(offset);
            const auto got = manager.indexForOffset(offset);
            // Two different indexes are accepted only if the higher one starts at the offset,
            // within the tolerance.
            if (expected && got && *expected != *got) {
                // Rounding may put an offset a hair from a boundary on either side.
                ASSERT_NEAR(naive.offsetFor(std::max(*expected, *got)), offset, 1e-6) << "step " << step;
            } else {
                ASSERT_EQ(got.has_value(), expected.has_value()) << "step " << step << " offset " << offset;
            }
        }
    }
}

TEST(ExtentManagerTest, RevealCentresTheItem)
{
    ExtentManager manager([](std::optional<int>) { return 50.0; });
    manager.resize(100);
    manager.setExtent(10, 100);
    // Item 10 starts at 500 and is 100 high; in a viewport of 400 it shows centred at 350.
    EXPECT_DOUBLE_EQ(manager.getOffsetToReveal(10, 400), 350);
    // The third argument is added to the result: 350 + 24 = 374.
    EXPECT_DOUBLE_EQ(manager.getOffsetToReveal(10, 400, 24), 374);
}

} // namespace
} // namespace vantor_ui
