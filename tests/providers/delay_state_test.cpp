/*
 * Exercises the writable state behind delay tests: the table of results, the sort counter, the
 * phases of the keys held by test runs and the set of groups under test. Each test writes through
 * a notifier and reads the provider back, and two of them count callbacks to show that a write
 * without effect publishes nothing. Runs may overlap, so a key's phase depends on what the runs
 * together still hold.
 */
#include "providers/delay_state.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::models::Delay;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

TEST(DelayState, ABatchPublishesOnceAndOnlyWhenAValueChanged)
{
    FakeScheduler clock;
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(delayDataSourceProvider, [&] { ++heard; });
    auto delays = c.read(delayDataSourceProvider.notifier());

    // Three entries under two URLs cause a single callback. A value of -1 is stored like any
    // other.
    delays->setDelays({{"a", "u1", 100}, {"b", "u1", -1}, {"a", "u2", 50}});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(c.read(delayDataSourceProvider).at("u1").at("b"), -1);

    delays->setDelays({{"a", "u1", 100}, {"c", "u1", std::nullopt}}); // same value; nothing on nothing
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(c.read(delayDataSourceProvider).at("u1").contains("c"));

    // Clearing an existing value is a change. The key stays in the table with no value, unlike "c"
    // above, which was never added.
    delays->setDelays({{"a", "u1", std::nullopt}});
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(c.read(delayDataSourceProvider).at("u1").at("a"), std::nullopt);

    delays->setValue({}); // the full setup's reset, then results again
    // Only this entry may exist afterwards. If the notifier went on with its earlier table, "b"
    // and the "u2" results would come back.
    delays->setDelays({{"a", "u1", 7}});
    EXPECT_EQ(c.read(delayDataSourceProvider).size(), 1u);
    EXPECT_EQ(c.read(delayDataSourceProvider).at("u1").size(), 1u);
}

TEST(DelayState, SortCounterGivesThePreviousValue)
{
    FakeScheduler clock;
    ProviderContainer c;
    auto sort = c.read(sortNumProvider.notifier());
    EXPECT_EQ(sort->add(), 0);
    EXPECT_EQ(sort->add(), 1);
    EXPECT_EQ(c.read(sortNumProvider), 2);
}

TEST(DelayState, PhasesFollowTheUnionOfOverlappingRuns)
{
    FakeScheduler clock;
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(pendingDelayTestsProvider, [&] { ++heard; });
    auto pending = c.read(pendingDelayTestsProvider.notifier());
    // A key missing from the table gives nullopt, which means that no run holds it.
    auto phaseOf = [&](const QString& key) -> std::optional<DelayTestPhase> {
        const auto& table = c.read(pendingDelayTestsProvider);
        auto it = table.find(key);
        return it == table.end() ? std::nullopt : std::optional(it->second);
    };

    // A start for a key that no run has acquired is ignored and publishes nothing.
    pending->apply({.started = {"never"}});
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(phaseOf("never"), std::nullopt);

    pending->apply({.acquired = {"k", "q"}, .started = {"k"}}); // run one
    pending->apply({.acquired = {"k"}});                      // run two holds k as well
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(phaseOf("k"), DelayTestPhase::running);
    EXPECT_EQ(phaseOf("q"), DelayTestPhase::queued);

    // Two runs hold "k". The first one's finish takes its hold away, so the key falls back from
    // running to queued instead of disappearing.
    pending->apply({.finished = {"k"}});
    EXPECT_EQ(phaseOf("k"), DelayTestPhase::queued); // run two still holds it
    // Drops the last hold on each key: run two's on "k" and run one's on "q", which was never
    // started.
    pending->apply({.released = {"k", "q"}});
    EXPECT_EQ(phaseOf("k"), std::nullopt);
    EXPECT_EQ(phaseOf("q"), std::nullopt);

    const int before = heard;
    pending->clear(); // nothing held: nothing published
    EXPECT_EQ(heard, before);
    pending->apply({.acquired = {"x"}});
    pending->clear();
    EXPECT_TRUE(c.read(pendingDelayTestsProvider).empty());
    // One callback for acquiring "x" and one for clearing it.
    EXPECT_EQ(heard, before + 2);
}

TEST(DelayState, AGroupIsTestedOnceAtATime)
{
    FakeScheduler clock;
    ProviderContainer c;
    auto groups = c.read(delayTestingGroupsProvider.notifier());
    EXPECT_TRUE(groups->start("Proxy"));
    EXPECT_FALSE(groups->start("Proxy"));
    groups->stop("Proxy");
    // Stopping a group that is no longer under test is harmless, and the group can be started
    // again afterwards.
    groups->stop("Proxy");
    EXPECT_TRUE(c.read(delayTestingGroupsProvider).empty());
    EXPECT_TRUE(groups->start("Proxy"));
}
