#include "util/background_tasks.h"
#include "util/task_pool.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace kolven;
using runtime::Millis;
using util::TaskPool;

namespace {

struct Outcome {
    std::optional<int> value;
    std::string error;
    bool done = false;
};

// Starts pool.run for a job that waits its duration on the fake clock and then returns id, or
// throws when fails is set; records starts in order.
QCoro::Task<void> submit(TaskPool& pool, int id, Millis duration, bool fails, std::vector<int>& started, Outcome& out)
{
    try {
        out.value = co_await pool.run([id, duration, fails, &started]() -> QCoro::Task<int> {
            started.push_back(id);
            co_await runtime::delay(duration);
            if (fails)
                throw std::runtime_error("job " + std::to_string(id) + " failed");
            co_return id;
        });
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    out.done = true;
}

} // namespace

TEST(TaskPoolTest, RunsAtMostCapacityAndStartsWaitersInArrivalOrder)
{
    runtime::FakeScheduler clock;
    TaskPool pool(util::kBatchPoolCapacity);
    std::vector<int> started;
    std::vector<Outcome> outcomes(10);
    std::vector<QCoro::Task<void>> tasks;
    // Job i takes 10 * (10 - i) ms, so later jobs would finish first if they were let in early.
    for (int i = 0; i < 10; ++i)
        tasks.push_back(submit(pool, i, Millis(10 * (10 - i)), false, started, outcomes[i]));

    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(pool.running(), 4);
    EXPECT_EQ(pool.waiting(), 6);
    EXPECT_EQ(pool.idleSlots(), 0);

    clock.advance(Millis(70)); // job 3 (70 ms) finishes and hands its slot to job 4
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(outcomes[3].done);
    EXPECT_EQ(pool.running(), 4);

    clock.advance(Millis(1000));
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(outcomes[i].value, i);
    EXPECT_EQ(pool.running(), 0);
    EXPECT_EQ(pool.idleSlots(), 4);
}

TEST(TaskPoolTest, FailingJobGivesItsSlotToTheNextWaiter)
{
    runtime::FakeScheduler clock;
    TaskPool pool(1);
    std::vector<int> started;
    Outcome a, b, c;
    auto ta = submit(pool, 1, Millis(5), true, started, a);
    auto tb = submit(pool, 2, Millis(5), true, started, b);
    auto tc = submit(pool, 3, Millis(5), false, started, c);
    EXPECT_EQ(pool.idleSlots(), 0);
    clock.advance(Millis(5));
    EXPECT_EQ(a.error, "job 1 failed");
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    clock.advance(Millis(10));
    EXPECT_EQ(b.error, "job 2 failed");
    EXPECT_EQ(c.value, 3);
    EXPECT_EQ(pool.idleSlots(), 1);
}

// A job whose owner went ends its run: its slot goes to the next waiter, and a pool that goes
// itself while a job is out is not touched when that job ends.
TEST(TaskPoolTest, AJobDroppedByItsOwnerGivesItsSlotBackAndAGonePoolIsLeftAlone)
{
    runtime::FakeScheduler clock;
    struct JobOwner {
        QCoro::Task<int> job(Millis d)
        {
            co_await m_scope.guard(runtime::delay(d));
            co_return 1;
        }
        runtime::LifetimeScope m_scope;
    };
    auto pool = std::make_unique<TaskPool>(1);
    auto owner = std::make_unique<JobOwner>();
    Outcome dropped;
    auto ta = [](TaskPool& p, JobOwner* o, Outcome& out) -> QCoro::Task<void> {
        try {
            out.value = co_await p.run([o] { return o->job(Millis(5)); });
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        out.done = true;
    }(*pool, owner.get(), dropped);
    std::vector<int> started;
    Outcome next;
    auto tb = submit(*pool, 2, Millis(5), false, started, next);
    owner.reset();
    clock.advance(Millis(5));
    EXPECT_TRUE(dropped.done);
    EXPECT_EQ(dropped.error, runtime::TaskDropped().what());
    EXPECT_EQ(started, (std::vector<int>{2}));
    clock.advance(Millis(5));
    EXPECT_EQ(next.value, 2);
    EXPECT_EQ(pool->idleSlots(), 1);

    (void)pool->run([]() -> QCoro::Task<void> { co_await runtime::delay(Millis(5)); });
    pool.reset();
    clock.advance(Millis(5)); // the run ends without giving its slot to a pool that is gone
}

TEST(TaskPoolTest, NewcomerDoesNotOvertakeAWaiter)
{
    runtime::FakeScheduler clock;
    TaskPool pool(2);
    std::vector<int> started;
    Outcome o[4];
    auto t0 = submit(pool, 0, Millis(10), false, started, o[0]);
    auto t1 = submit(pool, 1, Millis(20), false, started, o[1]);
    auto t2 = submit(pool, 2, Millis(10), false, started, o[2]);
    clock.advance(Millis(10)); // job 0 hands its slot to job 2; the pool stays full
    auto t3 = submit(pool, 3, Millis(10), false, started, o[3]);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pool.waiting(), 1);
    clock.advance(Millis(10));
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
}

// Waiters whose jobs finish without suspending are handed their slots one after another, not
// each inside the previous one's clean-up; a deep nesting would overflow the stack. The pool is
// owned by the last job's caller, which drops it as soon as everything has run.
TEST(TaskPoolTest, ManyWaitersFinishingAtOnceDoNotNest)
{
    runtime::FakeScheduler clock;
    constexpr int kJobs = 200'000;
    auto pool = std::make_unique<TaskPool>(1);
    int finished = 0;
    std::vector<QCoro::Task<void>> tasks;
    tasks.reserve(kJobs);
    auto submitOne = [&](bool waitsForClock) -> QCoro::Task<void> {
        co_await pool->run([waitsForClock]() -> QCoro::Task<void> {
            if (waitsForClock)
                co_await runtime::delay(Millis(1));
        });
        if (++finished == kJobs)
            pool.reset();
    };
    tasks.push_back(submitOne(true));
    for (int i = 1; i < kJobs; ++i)
        tasks.push_back(submitOne(false));
    EXPECT_EQ(pool->waiting(), kJobs - 1);
    clock.advance(Millis(1));
    EXPECT_EQ(finished, kJobs);
    EXPECT_EQ(pool, nullptr);
}

TEST(BackgroundTasksTest, ReadTextFileAndEncodeYaml)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.txt");
    EXPECT_EQ(runtime::blockOn(util::readTextFileTask(missing)), std::nullopt);

    const QString good = dir.filePath("good.txt");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("h\xc3\xa9llo");
    f.close();
    EXPECT_EQ(runtime::blockOn(util::readTextFileTask(good)), QStringLiteral("héllo"));

    const QString bad = dir.filePath("bad.txt");
    QFile g(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("ok \xff\xfe");
    g.close();
    EXPECT_THROW(runtime::blockOn(util::readTextFileTask(bad)), std::exception);

    util::PlainMap doc{{"port", 7890}};
    EXPECT_EQ(runtime::blockOn(util::encodeYamlTask(util::Plain(doc))), QStringLiteral("port: 7890\n"));
    EXPECT_EQ(runtime::blockOn(util::encodeYamlTask(nlohmann::ordered_json{{"port", 7890}})), QStringLiteral("port: 7890\n"));
    EXPECT_EQ(runtime::blockOn(util::subtractCidrsTask({"10.0.0.0/8", "::/0"}, {"10.0.0.0/9"})),
              (QStringList{"10.128.0.0/9", "::/0"}));
}
