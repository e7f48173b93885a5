/*
 * Drives Snowflake with a clock held in a test variable and checks the layout and order of its
 * ids. The clock is read through a reference, so a changed value counts from the next id on. The
 * last test checks the shape of uniqueId.
 */
#include "util/snowflake.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

using kolven::util::Snowflake;

namespace {

// In milliseconds; an id made at this instant has a time part of zero, which leaves 1 << 12 =
// 4096.
constexpr std::int64_t kJan2024 = 1704067200000;

} // namespace

TEST(SnowflakeTest, LayoutAndSequenceWithinOneMillisecond)
{
    std::int64_t now = kJan2024;
    Snowflake flake([&] { return now; });
    EXPECT_EQ(flake.id(), 4096); // epoch millisecond, node 1, sequence 0
    EXPECT_EQ(flake.id(), 4097);

    now = kJan2024 + 5;
    const std::int64_t id = flake.id();
    EXPECT_EQ(Snowflake::timestampOf(id), kJan2024 + 5);
    EXPECT_EQ(Snowflake::sequenceOf(id), 0);
    EXPECT_EQ((id >> 12) & 0x3ff, 1);
    // A given id is passed through without using up a sequence number, so the next one is id + 1.
    EXPECT_EQ(flake.buildId(42), 42);
    EXPECT_EQ(flake.buildId(std::nullopt), id + 1);
}

TEST(SnowflakeTest, SequenceOverflowWaitsForTheNextMillisecond)
{
    int reads = 0;
    // At one read per id, 4096 reads fill the millisecond, and the next id must read through 904
    // more before the clock moves.
    Snowflake flake([&] { return ++reads <= 5000 ? kJan2024 + 7 : kJan2024 + 8; });
    std::int64_t last = 0;
    for (int i = 0; i < 4096; ++i) {
        const std::int64_t id = flake.id();
        EXPECT_GT(id, last);
        last = id;
    }
    EXPECT_EQ(Snowflake::sequenceOf(last), 4095);
    const std::int64_t next = flake.id();
    EXPECT_EQ(Snowflake::timestampOf(next), kJan2024 + 8);
    EXPECT_EQ(Snowflake::sequenceOf(next), 0);
}

TEST(SnowflakeTest, ClockSetBackKeepsIdsUniqueAndIncreasing)
{
    std::int64_t now = kJan2024 + 100'000;
    Snowflake flake([&] { return now; });
    std::int64_t last = flake.id();
    now -= 60'000; // clock set back by a minute
    std::set<std::int64_t> seen{last};
    // More than one millisecond's worth of sequence numbers while the clock is behind.
    for (int i = 0; i < 10'000; ++i) {
        const std::int64_t id = flake.id();
        // 10,001 ids need more than two full sequences of 4096, so the time part must advance
        // although the clock stands still.
        ASSERT_GT(id, last);
        seen.insert(id);
        last = id;
    }
    EXPECT_EQ(seen.size(), 10'001u);
    now += 120'000; // caught up
    const std::int64_t caughtUp = flake.id();
    EXPECT_GT(caughtUp, last);
    EXPECT_EQ(Snowflake::timestampOf(caughtUp), now);
    EXPECT_EQ(Snowflake::sequenceOf(caughtUp), 0);
}

TEST(SnowflakeTest, UniqueIdIsMicrosecondsThenEightLetters)
{
    const QString a = kolven::util::uniqueId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{16}[a-z]{8}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, kolven::util::uniqueId());
}
