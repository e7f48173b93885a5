/*
 * Checks how a routed probe launches, holds, discards and repeats its runs as the route changes
 * under it. Watching a key attaches the route tracker; once its routeWatch call is answered the
 * route is live and the probe launches a run, which stays open until the test completes it by
 * index. The result then becomes the key's entry, stamped with a route version, unless the route
 * has moved or a routeCheck is needed first. Time matters throughout: a re-probe after a host
 * epoch move settles for 300 ms, a check after a version move for 1500 ms, and unforced launches
 * keep 5 s from the previous one. Tests therefore drain microtasks after each step and advance the
 * clock in exact amounts.
 */
#include "providers/routed_probe.h"

#include "action_test_support.h"
#include "core/completer.h"
#include "providers/core_status.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::core::Completer;
using kolven::models::ProbePhase;
using kolven::core::CoreMethod;
using kolven::core::CoreStatus;
using kolven::core::Json;
using kolven::providers::test_support::HandCore;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {

using Answers = InsertionMap<QString, ProbeAnswer<int>>;

// A probe whose every run waits until the test answers it; negative values are failures.
class HandProbe final : public RoutedProbe<QString, int> {
public:
    // One launched run, with the key and route it was given. It is shared between the suspended
    // coroutine and the test, which completes done later.
    struct Run {
        QString key;
        RouteState route;
        Completer<Answers> done;
    };
    // Kept in launch order and never trimmed, so an index names the same run for the whole test
    // and the size is the number of launches so far.
    std::vector<std::shared_ptr<Run>> runs;

    std::vector<QString> keysRun() const
    {
        std::vector<QString> out;
        for (const auto& r : runs)
            out.push_back(r->key);
        return out;
    }

protected:
    // The arguments are taken by value because the coroutine outlives the call that started it.
    // The run is recorded before the await, so a test can see the launch while the result is still
    // open.
    QCoro::Task<Answers> probe(QString key, RouteState route) override
    {
        auto run = std::make_shared<Run>(Run{key, route, {}});
        runs.push_back(run);
        co_return co_await run->done.future();
    }
    // Decides between fresh and failed: 0 and above is usable, and a -1 ends in the failed phase.
    bool usable(const int& value) const override { return value >= 0; }
};

inline const kolven::reactive::NotifierProvider<HandProbe> handProbeProvider{"handProbeProvider",
                                                                             kolven::reactive::Lifetime::keepAlive};

// The version comes before the epoch here but after it in ProbeAnswer, so the two swap places
// below. Left out, they say nothing about the route, and the entry is stamped with the version the
// tracker knows. The key doubles as the host of the route hit, which a later routeCheck sends to
// the core.
Answers one(const QString& key, std::optional<int> value, std::optional<qint64> version = std::nullopt,
            std::optional<qint64> epoch = std::nullopt)
{
    Answers a;
    a.set(key, ProbeAnswer<int>{value, epoch, version, {kolven::models::RouteHit{key, QStringLiteral("p"), QStringLiteral("e")}}});
    return a;
}

struct RoutedProbeTest : ::testing::Test {
    FakeScheduler clock;
    std::shared_ptr<HandCore> core = std::make_shared<HandCore>();
    ProviderContainer c{{coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core))}};
    std::shared_ptr<RouteTracker> tracker;
    std::shared_ptr<HandProbe> probe;

    // The route is not live after this: no key is watched, so the tracker has no reason to
    // subscribe yet.
    void SetUp() override
    {
        tracker = c.read(routeTrackerProvider.notifier());
        probe = c.read(handProbeProvider.notifier());
        c.read(initProvider.notifier())->setState(true);
        c.read(coreStatusProvider.notifier())->setState(CoreStatus::connected);
        clock.drainMicrotasks();
    }
    // Watches key and brings the tracker live at route version 1.
    void goLive(const QString& key)
    {
        // The order matters: the watch makes the tracker subscribe, and there is no routeWatch
        // call to answer before that. The last drain launches run 0 for the key, which is still
        // open on return.
        probe->watch(key);
        clock.drainMicrotasks();
        core->answer(CoreMethod::routeWatch, Json{{"core-epoch", 1}, {"route-version", 1}});
        clock.drainMicrotasks();
    }
    // at() throws when the run was never launched, so a missing launch fails the test instead of
    // reading past the end.
    void answer(std::size_t run, Answers a)
    {
        probe->runs.at(run)->done.complete(std::move(a));
        clock.drainMicrotasks();
    }
    HandProbe::Entry entry(const QString& key) { return c.read(handProbeProvider).entryOf(key); }
    // held carries one flag per route asked about, in the order of the request. The default
    // version 2 is one past the version 1 that goLive sets.
    void answerCheck(std::vector<bool> held, qint64 version = 2)
    {
        core->answer(CoreMethod::routeCheck, Json{{"core-epoch", 1}, {"route-version", version}, {"held", held}});
        clock.drainMicrotasks();
    }
};

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");
const QString kC = QStringLiteral("c");

} // namespace

TEST_F(RoutedProbeTest, WaitsForALiveRouteAndAttachesTheTrackerOnce)
{
    // Watches are counted per key, a twice and b once, but the tracker is attached a single time
    // for all of them.
    probe->watch(kA);
    probe->watch(kA);
    probe->watch(kB);
    clock.drainMicrotasks();
    EXPECT_EQ(tracker->watchCount(), 1);
    EXPECT_EQ(entry(kA).phase, ProbePhase::empty) << "nothing launches before the route is live";
    EXPECT_TRUE(probe->runs.empty());

    core->answer(CoreMethod::routeWatch, Json{{"core-epoch", 1}, {"route-version", 1}});
    clock.drainMicrotasks();
    // One run per key although a is watched twice, launched in the order the keys were first
    // watched.
    EXPECT_EQ(probe->keysRun(), (std::vector<QString>{kA, kB}));
    EXPECT_EQ(entry(kA).phase, ProbePhase::probing);

    answer(0, one(kA, 42));
    answer(1, one(kB, -1));
    EXPECT_EQ(entry(kA).phase, ProbePhase::fresh);
    EXPECT_EQ(entry(kA).value, 42);
    EXPECT_EQ(entry(kA).stamp->routeVersion, 1);
    EXPECT_EQ(entry(kB).phase, ProbePhase::failed);

    probe->unwatch(kA);
    probe->unwatch(kB);
    EXPECT_EQ(tracker->watchCount(), 1) << "a is still watched once";
    // This ends the last watch of the last key, which detaches the tracker.
    probe->unwatch(kA);
    EXPECT_EQ(tracker->watchCount(), 0);
}

TEST_F(RoutedProbeTest, CoolDownHoldsRewatchesButNotRefreshes)
{
    goLive(kA);
    answer(0, one(kA, -1));
    clock.advance(Millis(1000));

    // Run 0 was launched at 0 ms and failed, so at 1000 ms an unforced launch would still have
    // 4000 ms to wait.
    probe->refresh({kA});
    clock.drainMicrotasks();
    ASSERT_EQ(probe->runs.size(), 2u) << "a refresh is forced past the cool-down";
    probe->refresh({kA});
    clock.drainMicrotasks();
    EXPECT_EQ(probe->runs.size(), 2u) << "a refresh of a key in flight does nothing";
    answer(1, one(kA, 7));
    probe->refresh({kA});
    clock.drainMicrotasks();
    EXPECT_EQ(entry(kA).phase, ProbePhase::probing);
    EXPECT_EQ(entry(kA).value, 7) << "a refresh keeps the value shown";
    answer(2, one(kA, -1));

    // A failed key watched again 1 s after its launch waits for the rest of the 5 s.
    probe->unwatch(kA);
    clock.advance(Millis(1000));
    probe->watch(kA);
    clock.drainMicrotasks();
    // Both the release sent by unwatch and the new subscription are outstanding, so all of them
    // are answered.
    core->answerAll(CoreMethod::routeWatch, Json{{"core-epoch", 1}, {"route-version", 1}}); // attached again
    clock.drainMicrotasks();
    EXPECT_EQ(probe->runs.size(), 3u);
    // Run 2 was launched at 1000 ms and the clock stands at 2000, so the cool-down ends at 6000.
    // 3999 ms brings it to 5999, one short.
    clock.advance(Millis(3999));
    EXPECT_EQ(probe->runs.size(), 3u);
    clock.advance(Millis(1));
    EXPECT_EQ(probe->runs.size(), 4u);
}

TEST_F(RoutedProbeTest, RouteMoveClearsTheValueAndReprobesAfterTheSettle)
{
    goLive(kA);
    answer(0, one(kA, 5));
    // The host epoch goes from 1 to 2, so the value measured on the old route is dropped at once.
    // The phase already reads probing during the settle, before a new run exists.
    tracker->bumpHostEpoch();
    clock.drainMicrotasks();
    EXPECT_EQ(entry(kA).phase, ProbePhase::probing);
    EXPECT_FALSE(entry(kA).value.has_value());
    clock.advance(Millis(299));
    EXPECT_EQ(probe->runs.size(), 1u);
    clock.advance(Millis(1));
    // Run 0 was launched at 0 ms and this one at 300, well inside the 5 s a plain launch would
    // wait for.
    ASSERT_EQ(probe->runs.size(), 2u) << "a superseding re-probe skips the cool-down";
    EXPECT_EQ(probe->runs[1]->route.hostEpoch, 2);

    // The route moves while the probe runs: the result is thrown away and probed again.
    answer(1, one(kA, 6));
    EXPECT_EQ(entry(kA).phase, ProbePhase::fresh);
    tracker->bumpHostEpoch();
    clock.advance(Millis(300));
    ASSERT_EQ(probe->runs.size(), 3u);
    RouteState launched = probe->runs[2]->route;
    // Run 2 is still open on the route it was launched with. Its 8 is usable, but it belongs to a
    // route that is gone, so it must not show even briefly.
    tracker->bumpHostEpoch();
    clock.drainMicrotasks();
    answer(2, one(kA, 8));
    EXPECT_EQ(entry(kA).phase, ProbePhase::probing);
    EXPECT_FALSE(entry(kA).value.has_value());
    clock.advance(Millis(300));
    ASSERT_EQ(probe->runs.size(), 4u);
    EXPECT_NE(probe->runs[3]->route, launched);
}

TEST_F(RoutedProbeTest, ResultOnAnUnseenRouteVersionWaitsForARouteCheck)
{
    goLive(kA);
    // The tracker knows version 1 and the result claims 2, so the value cannot be stamped yet. The
    // check for it goes out without the 1500 ms settle.
    answer(0, one(kA, 3, /*version*/ 2));
    EXPECT_EQ(entry(kA).phase, ProbePhase::probing) << "held until checked";
    ASSERT_EQ(core->count(CoreMethod::routeCheck), 1);
    EXPECT_EQ(core->of(CoreMethod::routeCheck)[0]->arguments["routes"][0][0]["host"], "a");
    // The route held at version 2, so the value 3 is released and stamped with 2, not with the 1
    // the run was launched on.
    answerCheck({true}, 2);
    EXPECT_EQ(entry(kA).phase, ProbePhase::fresh);
    EXPECT_EQ(entry(kA).value, 3);
    EXPECT_EQ(entry(kA).stamp->routeVersion, 2);
    EXPECT_EQ(core->count(CoreMethod::routeWatch), 2) << "the core is ahead: the tracker subscribes again";
}

TEST_F(RoutedProbeTest, NewerCoreEpochInAResultMakesTheTrackerSubscribeAgain)
{
    goLive(kA);
    // Epoch 2 is ahead of the 1 from goLive. The first of the two routeWatch calls is the one
    // goLive answered.
    answer(0, one(kA, 3, std::nullopt, /*epoch*/ 2));
    EXPECT_EQ(core->count(CoreMethod::routeWatch), 2);
}

TEST_F(RoutedProbeTest, RouteCheckReprobesOnlyTheRoutesThatDidNotHold)
{
    // No held list means the core fails the check, while an empty list is a successful answer with
    // no flags. The two are kept apart because they take different paths to the same outcome.
    struct Case {
        const char* name;
        std::optional<std::vector<bool>> held; // none: the check fails
        std::vector<QString> reprobed;
    };
    // A route without a flag counts as not held. With {true} for a, b and c, only a is kept and
    // the other two are probed again.
    const std::vector<Case> cases{
        {"one of three moved", std::vector<bool>{true, false, true}, {kB}},
        {"held list shorter than the request", std::vector<bool>{true}, {kB, kC}},
        {"empty held list", std::vector<bool>{}, {kA, kB, kC}},
        {"check failed", std::nullopt, {kA, kB, kC}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each case has its own clock, core and container, so call counts and run indexes start
        // from zero. The clock comes first and so outlives the container.
        FakeScheduler localClock;
        auto localCore = std::make_shared<HandCore>();
        ProviderContainer local{
            {coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(localCore))}};
        local.read(initProvider.notifier())->setState(true);
        local.read(coreStatusProvider.notifier())->setState(CoreStatus::connected);
        auto p = local.read(handProbeProvider.notifier());
        auto t = local.read(routeTrackerProvider.notifier());
        for (const QString& k : {kA, kB, kC})
            p->watch(k);
        localClock.drainMicrotasks();
        localCore->answer(CoreMethod::routeWatch, Json{{"core-epoch", 1}, {"route-version", 1}});
        localClock.drainMicrotasks();
        // The values 0, 1 and 2 are all usable, so the three entries are fresh at version 1 before
        // the route moves.
        for (std::size_t i = 0; i < 3; ++i) {
            p->runs[i]->done.complete(one(p->runs[i]->key, int(i)));
            localClock.drainMicrotasks();
        }
        // Both epochs stay the same, so the entries are not cleared as they are on a host epoch
        // move. The core is asked which routes still hold.
        t->applySnapshot({1, 2}); // only the version moved
        localClock.drainMicrotasks();
        EXPECT_EQ(localCore->count(CoreMethod::routeCheck), 0) << "checks wait for the 1500 ms settle";
        localClock.advance(Millis(1500));
        ASSERT_EQ(localCore->count(CoreMethod::routeCheck), 1);
        // The three keys share one request, which is why the held list can be matched to them by
        // position.
        EXPECT_EQ(localCore->of(CoreMethod::routeCheck)[0]->arguments["routes"].size(), 3u);
        if (tc.held)
            localCore->answer(CoreMethod::routeCheck,
                              Json{{"core-epoch", 1}, {"route-version", 2}, {"held", *tc.held}});
        else
            localCore->fail(CoreMethod::routeCheck, QStringLiteral("transport_error"));
        localClock.drainMicrotasks();
        std::vector<QString> runs = p->keysRun();
        // The first three runs are the initial ones, so what follows them are the re-probes.
        std::vector<QString> reprobed(runs.begin() + 3, runs.end());
        EXPECT_EQ(reprobed, std::vector<QString>{}) << "the re-probe waits for the cool-down";
        // The first runs were launched at 0 ms and the check was answered at 1500, so the
        // cool-down ends at 5000. This advance goes to 6500, past it.
        localClock.advance(Millis(5000));
        runs = p->keysRun();
        reprobed.assign(runs.begin() + 3, runs.end());
        EXPECT_EQ(reprobed, tc.reprobed);
        for (const QString& k : {kA, kB, kC}) {
            // Re-probed keys stay in probing because nobody answers their new runs. The others
            // keep their value and have their stamp raised from 1 to 2.
            const bool again = std::find(tc.reprobed.begin(), tc.reprobed.end(), k) != tc.reprobed.end();
            const auto e = local.read(handProbeProvider).entryOf(k);
            EXPECT_EQ(e.phase, again ? ProbePhase::probing : ProbePhase::fresh) << k.toStdString();
            if (!again)
                EXPECT_EQ(e.stamp->routeVersion, 2);
        }
    }
}

TEST_F(RoutedProbeTest, LastWatcherGoneForgetsAWaitingReprobeButKeepsFreshEntries)
{
    goLive(kA);
    probe->watch(kB);
    clock.drainMicrotasks();
    answer(0, one(kA, 1));
    answer(1, one(kB, 2));
    // Both values are cleared and both keys wait for the settle with no run open. Unwatching a in
    // that gap removes its entry, as it has neither a value nor a run to keep.
    tracker->bumpHostEpoch();
    clock.drainMicrotasks();
    EXPECT_EQ(entry(kA).phase, ProbePhase::probing);
    probe->unwatch(kA);
    clock.drainMicrotasks();
    EXPECT_FALSE(c.read(handProbeProvider).entries.contains(kA));

    clock.advance(Millis(300));
    // Run 2 is for b: the re-probe planned for a went with its last watcher.
    ASSERT_EQ(probe->keysRun().back(), kB);
    answer(2, one(kB, 4));
    // This entry has a finished value, so it stays readable after the last watcher leaves.
    probe->unwatch(kB);
    clock.drainMicrotasks();
    EXPECT_EQ(entry(kB).phase, ProbePhase::fresh);
    EXPECT_EQ(entry(kB).value, 4);
}

TEST_F(RoutedProbeTest, HiddenWindowStillAppliesResultsButLaunchesNothing)
{
    goLive(kA);
    auto visible = c.read(appVisibleProvider.notifier());
    visible->setState(false);
    clock.drainMicrotasks();
    answer(0, one(kA, 9));
    EXPECT_EQ(entry(kA).value, 9);
    // The refresh is remembered while hidden. The clock never moves in this test, so the launch
    // after showing the window again comes inside the cool-down and must still count as forced.
    probe->refresh({kA});
    clock.drainMicrotasks();
    EXPECT_EQ(probe->runs.size(), 1u);
    visible->setState(true);
    clock.drainMicrotasks();
    // Hiding released the tracker and showing subscribed it again. The waiting launch needs that
    // new subscription answered to have a live route.
    core->answerAll(CoreMethod::routeWatch, Json{{"core-epoch", 1}, {"route-version", 1}});
    clock.drainMicrotasks();
    EXPECT_EQ(probe->runs.size(), 2u);
}

TEST_F(RoutedProbeTest, ReturnToTheForegroundReprobesFailedWatchedKeys)
{
    goLive(kA);
    answer(0, one(kA, -1));
    // Uses up the 5 s cool-down, so the re-probe of the failed key needs no more time after
    // markResumed.
    clock.advance(Millis(5000));
    tracker->markResumed();
    clock.drainMicrotasks();
    EXPECT_EQ(probe->runs.size(), 2u);
}
