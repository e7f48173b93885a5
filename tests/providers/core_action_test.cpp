// The core action's start and coalesced restart against a lifecycle answered by hand.
#include "action_test_support.h"

#include "providers/core_action.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/setup_action.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreLifecycleOutcome;
using core::CoreLifecycleResult;
using core::CoreMethod;

namespace {

// The action comes from the harness container, so h must be declared first. The harness starts
// with one profile, and its id 1 is the current one.
struct CoreActionTest : ::testing::Test {
    ActionHarness h{{fileProfile(1, QStringLiteral("Sub"))}, 1};
    std::shared_ptr<CoreAction> action = h.c->read(coreActionProvider.notifier());

    // Standing replies answer profileBase and coreInitialized without the test's help. configSetup
    // gets none, so a test can stop a restart inside its setup and answer it by hand.
    void SetUp() override
    {
        h.core->standing[CoreMethod::profileBase] = [](const Json&) {
            return Json{{"config", Json{{"proxies", Json::array()}}}, {"digest", "d"}, {"match-rules", Json::array()}};
        };
        h.core->standing[CoreMethod::coreInitialized] = [](const Json&) { return true; };
    }
    core::CoreStatus status() { return h.c->read(coreStatusProvider); }
    // True while a setup call is unanswered, which marks the point where a restart pass has
    // reached the new core.
    bool setupWaiting() { return !h.core->waiting(CoreMethod::configSetup).empty(); }
};

} // namespace

TEST_F(CoreActionTest, ConcurrentRestartsShareOneAndALateRequestGetsOneMorePass)
{
    // All three requests are made before the pump, so the later two must join the first instead of
    // restarting the process again.
    auto a = spawn(action->restartCore());
    auto b = spawn(action->restartCore());
    auto c = spawn(action->restartCore());
    h.pump();
    ASSERT_EQ(h.lifecycle->restarts.size(), 1u) << "one process restart for three requests";
    EXPECT_EQ(status(), core::CoreStatus::connecting);
    h.lifecycle->restarts.front().complete(CoreLifecycleResult{});
    ASSERT_TRUE(h.pumpUntil([&] { return setupWaiting(); }));
    EXPECT_EQ(status(), core::CoreStatus::connected) << "connected before the new core is set up";

    // Two requests during the first pass cause exactly one further pass.
    auto d = spawn(action->restartCore());
    auto e = spawn(action->restartCore());
    // This answer ends the first pass. Because d and e came in during it, a second setup has to
    // appear before any of the five requests can be expected to finish.
    h.core->answer(CoreMethod::configSetup);
    ASSERT_TRUE(h.pumpUntil([&] { return setupWaiting(); }));
    h.core->answer(CoreMethod::configSetup);
    ASSERT_TRUE(h.pumpUntil([&] { return a->done && b->done && c->done && d->done && e->done; }));
    // Two setups but one process restart: the further pass repeats the setup on the core that
    // already runs.
    EXPECT_EQ(h.core->count(CoreMethod::configSetup), 2);
    EXPECT_EQ(h.lifecycle->restarts.size(), 1u);
    for (const auto& o : {a, b, c, d, e})
        EXPECT_EQ(o->value, true);
    EXPECT_EQ(h.core->count(CoreMethod::listenerStart), 0) << "a stopped proxy stays stopped";

    // The next request starts a fresh restart.
    auto f = spawn(action->restartCore());
    h.pump();
    EXPECT_EQ(h.lifecycle->restarts.size(), 2u);
    // A failing process start reaches the caller as an error and moves the status from connecting
    // to disconnected.
    h.lifecycle->restarts.back().fail(std::make_exception_ptr(std::runtime_error("cannot start")));
    ASSERT_TRUE(h.pumpUntil([&] { return f->done; }));
    EXPECT_TRUE(f->error);
    EXPECT_EQ(status(), core::CoreStatus::disconnected);
}

TEST_F(CoreActionTest, ARestartWhileTheProxyRunsStartsItAgainOnTheNewCore)
{
    // Starting the listener is answered by a standing reply, so setRunning and the later restart
    // don't stop there; the setup is still answered by hand.
    h.core->standing[CoreMethod::listenerStart] = [](const Json&) { return Json(); };
    auto setup = h.c->read(setupActionProvider.notifier());
    auto run = spawn(setup->setRunning(true));
    ASSERT_TRUE(h.pumpUntil([&] { return run->done; }));
    auto restart = spawn(action->restartCore());
    h.pump();
    h.lifecycle->restarts.front().complete(CoreLifecycleResult{});
    ASSERT_TRUE(h.pumpUntil([&] { return setupWaiting(); }));
    h.core->answer(CoreMethod::configSetup);
    ASSERT_TRUE(h.pumpUntil([&] { return restart->done; }));
    EXPECT_EQ(restart->value, true);
    // The run flag must survive the restart, as the proxy was running when it was asked for.
    EXPECT_EQ(h.c->read(isStartProvider), true);
}

TEST_F(CoreActionTest, ASupersededStartLeavesTheStatusToTheLaterIntentAndAFreshCoreIsInitialised)
{
    auto start = spawnVoid(action->startCore());
    h.pump();
    // A superseded result means a later request has taken over, so this start finishes without
    // setting connected or disconnected.
    h.lifecycle->starts.front().complete(CoreLifecycleResult{CoreLifecycleOutcome::superseded});
    ASSERT_TRUE(h.pumpUntil([&] { return start->done; }));
    EXPECT_EQ(status(), core::CoreStatus::connecting);

    // Replaces the standing reply: the core now reports that it is not initialised, which makes
    // the second start send coreInit before it may report connected.
    h.core->standing[CoreMethod::coreInitialized] = [](const Json&) { return false; };
    auto second = spawnVoid(action->startCore());
    h.pump();
    // starts still holds the superseded first start at the front, so the second one is taken from
    // the back.
    h.lifecycle->starts.back().complete(CoreLifecycleResult{});
    ASSERT_TRUE(h.pumpUntil([&] { return !h.core->waiting(CoreMethod::coreInit).empty(); }));
    EXPECT_EQ(status(), core::CoreStatus::connecting) << "connected only after the initialisation";
    h.core->answer(CoreMethod::coreInit);
    ASSERT_TRUE(h.pumpUntil([&] { return second->done; }));
    EXPECT_EQ(status(), core::CoreStatus::connected);

    // Network changes reach only a connected core.
    h.c->read(coreStatusProvider.notifier())->setState(core::CoreStatus::connecting);
    // The status was set back to connecting by hand, so the report must finish without a call to
    // the core.
    auto quiet = spawnVoid(action->reportNetworkChange());
    ASSERT_TRUE(h.pumpUntil([&] { return quiet->done; }));
    EXPECT_EQ(h.core->count(CoreMethod::networkChanged), 0);
}
