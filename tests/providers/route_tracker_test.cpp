/*
 * Runs the route tracker against a core whose calls wait for a hand-given answer and a clock that
 * moves when told to. A test attaches a probe, which makes the tracker send routeWatch, then
 * answers or fails that call and drains the microtasks so that the result reaches RouteState. The
 * cases cover when a subscription is held, which events raise the host epoch, how failed attempts
 * are spaced, and how overlapping or late answers are treated. The fixture leaves the tracker
 * ready but with no probe attached, so each test begins with no call sent.
 */
#include "providers/route_tracker.h"

#include "action_test_support.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::core::CoreMethod;
using kolven::core::CoreStatus;
using kolven::core::Json;
using kolven::providers::test_support::HandCore;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {

// An answer to routeWatch: the tracker takes core-epoch into coreEpoch and route-version into
// routeVersion. The epoch comes first, as in applySnapshot.
Json snapshot(qint64 epoch, qint64 version)
{
    return Json{{"core-epoch", epoch}, {"route-version", version}};
}

// The clock is declared first, so it exists before the container and is destroyed after the
// tracker and the container.
struct RouteTrackerTest : ::testing::Test {
    FakeScheduler clock;
    std::shared_ptr<HandCore> core = std::make_shared<HandCore>();
    ProviderContainer c{{coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core))}};
    std::shared_ptr<RouteTracker> tracker;

    void SetUp() override
    {
        tracker = c.read(routeTrackerProvider.notifier());
        c.read(initProvider.notifier())->setState(true);
        c.read(coreStatusProvider.notifier())->setState(CoreStatus::connected);
        clock.drainMicrotasks();
    }
    RouteState state() { return c.read(routeTrackerProvider); }
    // Counts routeWatch calls that carry the given flag. The default is the opposite flag, so a
    // call without "watch" counts for neither side.
    int watches(bool on)
    {
        int n = 0;
        for (const auto& call : core->of(CoreMethod::routeWatch))
            n += call->arguments.value("watch", !on) == on;
        return n;
    }
    // Without the drain, the code waiting on the call would not have run yet and the test would
    // read the old state.
    void answer(Json result)
    {
        core->answer(CoreMethod::routeWatch, std::move(result));
        clock.drainMicrotasks();
    }
    void fail()
    {
        core->fail(CoreMethod::routeWatch, QStringLiteral("core_unavailable"));
        clock.drainMicrotasks();
    }
};

} // namespace

TEST_F(RouteTrackerTest, SubscribesOnlyWhileAttachedAndVisible)
{
    auto visible = c.read(appVisibleProvider.notifier());
    visible->setState(false);
    clock.drainMicrotasks();
    EXPECT_EQ(watches(false), 0) << "hiding with nothing attached sends nothing";
    tracker->attachProbe();
    EXPECT_EQ(watches(true), 0) << "hidden: no subscription";
    // Nothing is drained before the count, so the call must go out within setState itself.
    visible->setState(true);
    EXPECT_EQ(watches(true), 1);
    answer(snapshot(3, 7));
    EXPECT_TRUE(state().live);
    EXPECT_EQ(state().coreEpoch, 3);
    EXPECT_EQ(state().routeVersion, 7);

    // The probe count goes from 1 to 2 and back to 1. It never reaches zero, so no release is sent
    // and no second subscription is needed.
    tracker->attachProbe();
    tracker->detachProbe();
    EXPECT_EQ(watches(false), 0) << "one probe is still attached";
    EXPECT_EQ(watches(true), 1);

    visible->setState(false);
    EXPECT_EQ(watches(false), 1);
    // live falls here although the release call has had no answer from the test.
    clock.drainMicrotasks();
    EXPECT_FALSE(state().live);
    EXPECT_TRUE(state().synced) << "a release keeps the sync";
    visible->setState(true);
    EXPECT_EQ(watches(true), 2);
    answer(snapshot(3, 8));

    tracker->detachProbe();
    EXPECT_EQ(watches(false), 2);
    clock.drainMicrotasks();
    EXPECT_FALSE(state().live);
    const RouteState before = state();
    // A detach at count zero must not make the count negative or send another release. The four
    // calls in all are watch on, off, on, off.
    tracker->detachProbe();
    clock.drainMicrotasks();
    EXPECT_EQ(tracker->watchCount(), 0);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(core->calls.size(), 4u);
}

TEST_F(RouteTrackerTest, HostEpochRisesOnTheFirstSnapshotAfterEachLossOfTheCore)
{
    tracker->attachProbe();
    answer(snapshot(1, 1));
    EXPECT_EQ(state().hostEpoch, 1);
    tracker->applySnapshot({1, 2});
    tracker->applySnapshot({2, 0});
    EXPECT_EQ(state().hostEpoch, 1) << "routeChanged events keep the host epoch";
    EXPECT_EQ(state().coreEpoch, 2);
    EXPECT_EQ(state().routeVersion, 0) << "a snapshot is taken as it is, even going back";

    // Losing the core clears synced along with live, where a release keeps it. The next snapshot
    // then raises the host epoch from 1 to 2.
    c.read(coreStatusProvider.notifier())->setState(CoreStatus::disconnected);
    EXPECT_FALSE(state().synced);
    EXPECT_FALSE(state().live);
    c.read(coreStatusProvider.notifier())->setState(CoreStatus::connected);
    answer(snapshot(5, 1));
    EXPECT_EQ(state().hostEpoch, 2);
    EXPECT_TRUE(state().synced && state().live);

    // The host epoch can also rise without a snapshot, here from 2 to 3. markResumed counts
    // separately and leaves it alone.
    tracker->bumpHostEpoch();
    tracker->markResumed();
    EXPECT_EQ(state().hostEpoch, 3);
    EXPECT_EQ(state().resumes, 1);
}

TEST_F(RouteTrackerTest, FailedSubscriptionsBackOffAndASnapshotRestartsTheSequence)
{
    tracker->attachProbe();
    std::vector<qint64> waits;
    // Each round fails the outstanding attempt and jumps to the retry, which becomes the
    // outstanding attempt of the next round. The measured wait is the time between the two.
    for (int i = 0; i < 6; ++i) {
        const Millis failedAt = clock.now();
        fail();
        EXPECT_FALSE(state().live);
        const int before = watches(true);
        clock.advance(*clock.nextDue());
        EXPECT_EQ(watches(true), before + 1);
        waits.push_back((clock.now() - failedAt).count());
    }
    // The fifth and sixth waits are equal: 30 s is the longest step, and attempts go on at that
    // pace.
    EXPECT_EQ(waits, (std::vector<qint64>{1000, 2000, 5000, 10000, 30000, 30000}));

    answer(snapshot(1, 1));
    EXPECT_TRUE(state().live);
    EXPECT_FALSE(clock.nextDue().has_value());
    tracker->subscribe(); // a probe saw the core ahead
    fail();
    EXPECT_TRUE(state().live) << "a failure leaves the state as it was";
    // nextDue counts from now, not from the start of the clock: 78 s have passed in the loop, yet
    // the first step reads 1000.
    EXPECT_EQ(clock.nextDue(), Millis(1000));
}

TEST_F(RouteTrackerTest, RetryFiringWhileNotReadyWaitsForTheNextTrigger)
{
    tracker->attachProbe();
    fail();
    fail(); // nothing waits: only one attempt was outstanding
    // The retry comes due at 1000 ms while the tracker is not ready, so it sends nothing and sets
    // no call going. Turning init back on sends the second attempt at once, without another wait.
    c.read(initProvider.notifier())->setState(false);
    clock.advance(Millis(1000));
    EXPECT_EQ(watches(true), 1);
    c.read(initProvider.notifier())->setState(true);
    EXPECT_EQ(watches(true), 2);
    fail();
    EXPECT_EQ(clock.nextDue(), Millis(2000)) << "the back-off goes on from the attempts made";

    tracker->detachProbe();
    clock.advance(Millis(60000));
    EXPECT_EQ(watches(true), 2) << "a release cancels the retry";
}

TEST_F(RouteTrackerTest, RequestsDuringAnOutstandingSubscriptionCollapseIntoOne)
{
    tracker->attachProbe();
    // Two requests made while a call is outstanding leave one follow-up, sent when the answer
    // arrives. The second answer finds nothing pending, so the count stays at 2.
    tracker->subscribe();
    tracker->subscribe();
    EXPECT_EQ(watches(true), 1);
    answer(snapshot(1, 1));
    EXPECT_EQ(watches(true), 2);
    answer(snapshot(1, 2));
    EXPECT_EQ(watches(true), 2);
    EXPECT_EQ(state().routeVersion, 2);
}

TEST_F(RouteTrackerTest, StaleAnswerAfterAReleaseIsDropped)
{
    tracker->attachProbe();
    tracker->detachProbe();
    // With no probe attached the snapshot is not applied: the epoch keeps its initial 0, and no
    // retry is planned.
    answer(snapshot(4, 4));
    EXPECT_FALSE(state().live);
    EXPECT_EQ(state().coreEpoch, 0);
    EXPECT_FALSE(clock.nextDue().has_value());
}

TEST_F(RouteTrackerTest, FailedReleaseStillEndsLive)
{
    tracker->attachProbe();
    answer(snapshot(1, 1));
    tracker->detachProbe();
    // A failed release is not a reason to stay live, since no probe is attached any more.
    fail();
    EXPECT_FALSE(state().live);
}

TEST_F(RouteTrackerTest, ProxiedFollowsTheRunStateOnceAfterTheCurrentWork)
{
    int changes = 0;
    auto sub = c.listen(routeTrackerProvider, [&](const RouteState&) { ++changes; });
    auto runTime = c.read(runTimeProvider.notifier());
    // The new run state is taken over in a microtask, so proxied still reads false until the
    // drain. Going 1, 2, none sets the run time three times but changes proxied twice, which gives
    // two notifications.
    runTime->setState(qint64(1));
    EXPECT_FALSE(state().proxied);
    clock.drainMicrotasks();
    EXPECT_TRUE(state().proxied);
    runTime->setState(qint64(2)); // the ticking run time is no change of the run state
    clock.drainMicrotasks();
    EXPECT_EQ(changes, 1);
    runTime->setState(std::nullopt);
    clock.drainMicrotasks();
    EXPECT_FALSE(state().proxied);
    EXPECT_EQ(changes, 2);
}
