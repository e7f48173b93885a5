// Traffic sampling, the mode cycle, the stale-key sweep and the settings save.
#include "action_test_support.h"

#include "providers/busy_state.h"
#include "providers/common_action.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/updating_action.h"
#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using runtime::Millis;

// Both updates are spawned before the pump, so the second finds the first still waiting for its
// answers. It completes without a request of its own, hence the single trafficCurrent call.
TEST(CommonActionTest, ATickWhileAReadWaitsIsDroppedAndOneFailedReadCostsOnlyItsSample)
{
    ActionHarness h;
    h.c->read(runTimeProvider.notifier())->setState(qint64(0)); // the proxy runs
    auto action = h.c->read(commonActionProvider.notifier());
    auto first = spawnVoid(action->updateTraffic());
    auto dropped = spawnVoid(action->updateTraffic());
    h.pump();
    EXPECT_TRUE(dropped->done);
    EXPECT_EQ(h.core->count(CoreMethod::trafficCurrent), 1);
    EXPECT_EQ(h.core->of(CoreMethod::trafficCurrent).front()->arguments, (Json{{"only-proxy", false}}));
    // One read fails and the other answers: the total becomes 5 up and 6 down, while the sample
    // list stays empty because no current value arrived to append.
    h.core->fail(CoreMethod::trafficCurrent, QStringLiteral("no_response"));
    h.core->answer(CoreMethod::trafficTotal, Json{{"up", 5}, {"down", 6}});
    ASSERT_TRUE(h.pumpUntil([&] { return first->done; }));
    EXPECT_EQ(h.c->read(totalTrafficProvider).down, 6);
    EXPECT_EQ(h.c->read(trafficsProvider).size(), 0u);

    // The only-proxy flag is read on every tick.
    h.c->read(appSettingProvider.notifier())->update([](models::AppSettingProps a) {
        a.onlyStatisticsProxy = true;
        return a;
    });
    auto next = spawnVoid(action->updateTraffic());
    h.pump();
    // The first tick's calls are already settled, so the front of the waiting list is this tick's
    // request, and it must carry the changed flag.
    EXPECT_EQ(h.core->waiting(CoreMethod::trafficTotal).front()->arguments, (Json{{"only-proxy", true}}));
    h.core->answer(CoreMethod::trafficCurrent, Json{{"up", 1}, {"down", 2}});
    h.core->answer(CoreMethod::trafficTotal, Json{{"up", 5}, {"down", 8}});
    ASSERT_TRUE(h.pumpUntil([&] { return next->done; }));
    EXPECT_EQ(h.c->read(trafficsProvider).size(), 1u);
}

TEST(CommonActionTest, TheModeCyclesThroughRuleGlobalDirect)
{
    ActionHarness h;
    auto action = h.c->read(commonActionProvider.notifier());
    std::vector<models::Mode> seen;
    // Three steps go once round the cycle: global, direct, then rule again, so the last entry also
    // covers the wrap.
    for (int i = 0; i < 3; ++i) {
        action->updateMode();
        seen.push_back(h.c->read(patchClashConfigProvider).mode);
    }
    EXPECT_EQ(seen, (std::vector<models::Mode>{models::Mode::global, models::Mode::direct, models::Mode::rule}));
    const bool before = h.c->read(appSettingProvider).showTrayTitle;
    // The callback is returned first and then called, hence the two pairs of parentheses; one call
    // flips the tray title flag.
    action->speedStatisticsCallback()();
    EXPECT_EQ(h.c->read(appSettingProvider).showTrayTitle, !before);
}

TEST(UpdatingActionTest, ACoreKeyBusyForThreeMinutesIsDiscardedOnceAndALocalKeyNever)
{
    ActionHarness h;
    (void)h.c->read(updatingActionProvider.notifier());
    auto keys = h.c->read(updatingKeysProvider.notifier());
    runtime::ScopedLogCapture log;
    keys->start(QStringLiteral("provider_a"), UpdatingScope::core);
    keys->start(QStringLiteral("provider_b"), UpdatingScope::core);
    // Started without naming a scope, unlike the two core keys, so this key must outlast the
    // sweeps.
    keys->start(QStringLiteral("profile_1"));
    // The sweep runs each 30 s, so 150 s is five sweeps. The next 30 s bring the keys to 180 s,
    // the three minutes at which core keys are dropped.
    h.clock.advance(Millis(150'000));
    EXPECT_EQ(keys->state().size(), 3u) << "five sweeps: not stale yet";
    h.clock.advance(Millis(30'000));
    EXPECT_EQ(keys->state(), QSet<QString>{QStringLiteral("profile_1")});
    // Both stale keys must share one log line; a line per key would leave this count at 0.
    int lines = 0;
    for (const auto& l : log.lines())
        lines += l.text.contains(QStringLiteral("discard stale updating state: provider_a, provider_b"));
    EXPECT_EQ(lines, 1);
    // Ten more minutes are twenty more sweeps, and the local key still stays.
    h.clock.advance(Millis(600'000));
    EXPECT_EQ(keys->state(), QSet<QString>{QStringLiteral("profile_1")});
}
