/*
 * Tests edits that are published before their database write has finished, and the gate that keeps
 * a watched query from running. In the edit tests time moves only when the fake clock is advanced,
 * so writes and re-reads can be made to overlap at chosen milliseconds. A failed write brings the
 * earlier list back unless a newer one was published meanwhile, and change reports that arrive
 * during writes are replaced by one re-read after the last of them. The gate test uses a real
 * database and the event loop instead.
 */
#include "database/optimistic.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/sql/database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <stdexcept>

using namespace kolven;
using namespace kolven::database;
using List = std::vector<int>;

namespace {
struct RecordingBanner : FailureBanner {
    QStringList keys;
    void showError(const QString& key, const QString&) override { keys << key; }
};

// Turns a runtime_error into a flag, so a test can start the task, move the clock and look at the
// outcome afterwards. The flag must outlive the task.
QCoro::Task<void> catchInto(QCoro::Task<void> task, bool* failed)
{
    try {
        co_await std::move(task);
    } catch (const std::runtime_error&) {
        *failed = true;
    }
}

// The member stored plays the database: a write that succeeds sets it and the read-back returns
// it. Each list handed to the screen is kept in published, in order.
struct OptimisticEdits : ::testing::Test {
    runtime::FakeScheduler clock;
    RecordingBanner banner;
    std::vector<List> published;
    int reads = 0;
    List stored{1, 2};
    std::shared_ptr<Optimistic<List>> o = Optimistic<List>::create({[this](const List& l) { published.push_back(l); }, {}});

    void SetUp() override
    {
        FailureBanner::install(&banner);
        o->setReadBack([this]() -> QCoro::Task<List> {
            ++reads;
            // The copy lives in the coroutine's own frame, so the code after the delay does not
            // reach through the lambda's capture.
            auto self = this;
            co_await runtime::delay(runtime::Millis(5));
            co_return self->stored;
        });
    }
    // The banner is a member of the fixture, so the installed pointer is cleared before it is
    // destroyed.
    void TearDown() override { FailureBanner::install(nullptr); }

    // A write that takes ms on the clock, then stores next or fails.
    WriteTask write(List next, int ms, bool fail = false)
    {
        return [this, next, ms, fail]() -> QCoro::Task<void> {
            auto self = this;
            co_await runtime::delay(runtime::Millis(ms));
            if (fail)
                throw std::runtime_error("disk full");
            self->stored = next;
        };
    }
};
} // namespace

TEST_F(OptimisticEdits, FailedWriteRollsBackAndShowsTheBanner)
{
    o->publish({1, 2});
    runtime::ScopedLogCapture log;
    o->optimistic({1, 2, 3}, write({1, 2, 3}, 10, true));
    EXPECT_EQ(published.back(), (List{1, 2, 3})); // on screen before any write
    clock.advance(runtime::Millis(10));
    EXPECT_EQ(published.back(), (List{1, 2}));
    EXPECT_EQ(banner.keys, QStringList{kDatabaseWriteFailedTip});
    EXPECT_EQ(log.count(QStringLiteral("Optimistic database write failed: ")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("disk full")));
    clock.advance(runtime::Millis(50));
    EXPECT_EQ(reads, 0); // no notification arrived during the write
}

TEST_F(OptimisticEdits, NewerPublishIsNotRolledBackButTheFailureIsReported)
{
    o->publish({1});
    o->optimistic({1, 2}, write({1, 2}, 10, true));
    // The first write fails at 10 ms, while this one runs until 20. Its list is the newer publish
    // and therefore stays.
    o->optimistic({1, 2, 3}, write({1, 2, 3}, 20));
    clock.advance(runtime::Millis(10));
    EXPECT_EQ(published.back(), (List{1, 2, 3}));
    EXPECT_EQ(banner.keys.size(), 1);

    // Called directly, the caller gets the failure and nothing is bannered.
    bool failed = false;
    auto t = catchInto(o->optimisticAsync({9}, write({9}, 5, true)), &failed);
    clock.advance(runtime::Millis(30));
    EXPECT_TRUE(failed);
    // Here {9} was the newest list when its write failed, so it is rolled back to the one before
    // it.
    EXPECT_EQ(published.back(), (List{1, 2, 3}));
    EXPECT_EQ(banner.keys.size(), 1);
}

TEST_F(OptimisticEdits, NotificationsDuringWritesAreHeldBackForOneReread)
{
    o->onChange({1, 2});
    EXPECT_EQ(published.size(), 1u); // no write pending: published at once
    o->optimistic({1}, write({1}, 10));
    o->optimistic({1, 4}, write({1, 4}, 20));
    o->optimistic({1, 4, 5}, write({1, 4, 5}, 30));
    for (int i = 0; i < 5; ++i)
        o->onChange({7, 7, 7});
    const auto before = published.size();
    // At 29 ms two writes have ended and the third has 1 ms left, which is enough to hold
    // everything back.
    clock.advance(runtime::Millis(29));
    EXPECT_EQ(published.size(), before);
    EXPECT_EQ(reads, 0);
    clock.advance(runtime::Millis(1)); // the last write ends
    EXPECT_EQ(reads, 1);
    clock.advance(runtime::Millis(5));
    // The reported {7, 7, 7} is never shown; the re-read takes what the writes have stored.
    EXPECT_EQ(published.back(), (List{1, 4, 5}));
    clock.advance(runtime::Millis(100));
    EXPECT_EQ(reads, 1);
}

TEST_F(OptimisticEdits, RereadOverlappingANewWriteIsDroppedAndRunsAgain)
{
    o->optimistic({3}, write({3}, 10));
    o->onChange({0});
    clock.advance(runtime::Millis(10)); // re-read starts, takes 5
    EXPECT_EQ(reads, 1);
    o->optimistic({3, 4}, write({3, 4}, 20));
    const auto before = published.size();
    clock.advance(runtime::Millis(5)); // re-read result arrives while writing: dropped
    EXPECT_EQ(published.size(), before);
    // The write ends at 30 ms. Because the first result was dropped, a second read starts now and
    // is due at 35.
    clock.advance(runtime::Millis(15));
    EXPECT_EQ(reads, 2);
    clock.advance(runtime::Millis(5));
    EXPECT_EQ(published.back(), (List{3, 4}));

    // After the notifier is gone a pending re-read publishes nothing.
    o->optimistic({5}, write({5}, 10));
    o->onChange({0});
    clock.advance(runtime::Millis(10));
    // The write has just ended and its re-read still has 5 ms to go when the notifier leaves.
    o->detach();
    const auto last = published.size();
    clock.advance(runtime::Millis(10));
    EXPECT_EQ(published.size(), last);
}

// While the gate refuses, reports neither re-run the watched query nor deliver a run in flight.
TEST(WatchGate, RefusedReportsDoNotRunTheQuery)
{
    sql::Database database({[] { return QStringLiteral(":memory:"); }, 1,
                            [](sql::Connection& c) { c.exec(QStringLiteral("CREATE TABLE t (x INTEGER)")); }, {}, {}});
    bool open = true;
    std::atomic<int> runs = 0;
    std::vector<std::int64_t> seen;
    auto handle = database.watch<std::int64_t>(
        {QStringLiteral("t")},
        [&runs](sql::Connection& c) {
            ++runs;
            return std::get<std::int64_t>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")));
        },
        [&](std::int64_t n) { seen.push_back(n); }, {}, [&open] { return open; });
    // A report can set off a query whose result arrives in a later turn of the event loop, so
    // reads and event processing alternate for several rounds.
    auto settle = [&] {
        for (int round = 0; round < 3; ++round) {
            runtime::blockOn(database.read([](sql::Connection&) { }));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
    };
    auto insert = [&] {
        runtime::blockOn(database.write([](sql::Connection& c, sql::UpdateSink& s) {
            c.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
            // The statement is raw SQL, so the change is reported by hand.
            s.add(QStringLiteral("t"), sql::UpdateKind::insert);
        }));
        settle();
    };
    insert();
    ASSERT_EQ(seen.back(), 1);
    const int runsBefore = runs;
    const auto seenBefore = seen.size();
    open = false;
    insert();
    insert();
    EXPECT_EQ(runs, runsBefore);
    EXPECT_EQ(seen.size(), seenBefore);
    open = true;
    insert();
    // One row from before, two added behind the closed gate and this one. The refused reports are
    // not replayed, but the next run counts all the rows.
    EXPECT_EQ(seen.back(), 4);
}
