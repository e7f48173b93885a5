// The setup action on the fake clock, against a core whose calls the test answers by hand.
#include "action_test_support.h"

#include "database/profile_notifiers.h"
#include "platform/secure/local_config_encryption.h"
#include "providers/core_action.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/serial_task_scheduler.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/vpn_state.h"
#include "platform/runtime/common_print.h"
#include "util/yaml_loader.h"

#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using runtime::Millis;

namespace {


// Each test starts with one stored file profile, id 1, selected as current. The core answers
// profile base requests by itself, but setup calls stay open until a test answers or fails them,
// which lets a test act while an apply is halfway through.
struct SetupActionTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;
    std::shared_ptr<SetupAction> setup;

    void SetUp() override { make({fileProfile(1, QStringLiteral("Sub"))}, 1); }
    void make(std::vector<models::Profile> profiles, std::optional<qint64> current,
              std::vector<reactive::Override> extra = {})
    {
        // The action is released before the harness whose container created it, and the old
        // harness is destroyed before the new one is built. Without the explicit reset,
        // make_unique would construct the second harness while the first was still alive.
        setup.reset();
        h.reset();
        h = std::make_unique<ActionHarness>(std::move(profiles), current, std::move(extra));
        h->core->standing[CoreMethod::profileBase] = [](const Json&) { return coreProfileBase("d1"); };
        setup = h->c->read(setupActionProvider.notifier());
    }
    void TearDown() override
    {
        setup.reset();
        h.reset();
    }
    void sealConfig()
    {
        // Only the presence of an encrypted file matters to the tests that call this, so the
        // content is a bare empty map. An unforced apply skips the core only while such a file
        // exists.
        runtime::blockOn(secure::localConfigEncryption().writeYaml(h->configPath(), QStringLiteral("{}")));
    }
    // Starts an apply without waiting for it. The returned outcome is filled in as the harness is
    // pumped, so the caller can answer core calls in between and then check done, value and error.
    std::shared_ptr<Outcome<bool>> apply(bool force = false)
    {
        ApplyOptions o;
        o.force = force;
        o.silence = true;
        return spawn(setup->applyProfile(o));
    }
    // Waits for the one setup call and answers it.
    void answerSetup()
    {
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // and fails at its next wait.
        ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configSetup).empty(); }));
        h->core->answer(CoreMethod::configSetup);
    }
    void setTun(bool on)
    {
        h->c->read(patchClashConfigProvider.notifier())->update([on](models::PatchClashConfig c) {
            c.tun.enable = on;
            return c;
        });
    }
    bool tunOn() { return h->c->read(patchClashConfigProvider).tun.enable; }
    // The TUN switch of the last configuration sent to the core, read from its overlay.
    std::optional<bool> sentTun()
    {
        const auto setups = h->core->of(CoreMethod::configSetup);
        if (setups.empty())
            return std::nullopt;
        // The switch is read from what was really sent and not from the provider, so a test can
        // tell the stored setting from the one the core received. No setup call, or an overlay
        // without a boolean there, gives nullopt, which equals neither true nor false in the
        // checks.
        const Json& base = setups.back()->arguments["base"];
        const util::Plain overlay = util::loadPlainYaml(QString::fromStdString(base.value("overlay", std::string())));
        const util::Plain& enable = overlay[QStringLiteral("tun")][QStringLiteral("enable")];
        return enable.isBool() ? std::optional<bool>(enable.toBool()) : std::nullopt;
    }
    // Counts the traffic polls of the runtime ticker; they are answered at once.
    int trafficPolls = 0;
    void countTrafficPolls()
    {
        // Only the current-speed request is counted. A tick that also asks for the totals
        // therefore still adds one and not two.
        h->core->standing[CoreMethod::trafficCurrent] = [this](const Json&) {
            ++trafficPolls;
            return Json{{"up", 1}, {"down", 2}};
        };
        h->core->standing[CoreMethod::trafficTotal] = [](const Json&) { return Json{{"up", 10}, {"down", 20}}; };
    }
};

// Holds every thread of the worker pool until released, so work handed to a worker waits.
class HeldWorkers {
public:
    // Queues one blocking job per pool thread. Each job first reports that it has started and then
    // waits at the gate, so with 8 threads there are 8 reports and 8 waiting jobs. The constructor
    // does not wait for them; call holding() before relying on the pool being full.
    HeldWorkers()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
    }
    ~HeldWorkers() { release(); }
    // Succeeds once all jobs have reported, within 5 seconds. It takes the reports with it, so a
    // second call would time out and return false.
    [[nodiscard]] bool holding() { return m_started.tryAcquire(m_count, 5000); }
    // May be called more than once: the flag keeps the gate from being opened twice, and the
    // destructor calls this again. Waiting for the pool matters because the jobs use this object's
    // semaphores, and because work queued behind them has then run too.
    void release()
    {
        if (!m_released)
            m_gate.release(m_count);
        m_released = true;
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_count;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace

TEST(SerialTaskScheduler, RunsInCallOrderAndAFailureFailsOnlyItsCaller)
{
    runtime::FakeScheduler clock;
    SerialTaskScheduler queue;
    std::vector<int> started;
    core::Signal gate;
    auto first = spawn(queue.run([&]() -> QCoro::Task<int> {
        // The inner lambda captures nothing and takes its data as parameters, which are copied
        // into the coroutine frame. Captures would live in the closure object, which may be gone
        // by the time the coroutine resumes after its wait.
        return [](std::vector<int>* s, core::Signal g) -> QCoro::Task<int> {
            s->push_back(1);
            co_await g.wait();
            throw std::runtime_error("first fails");
        }(&started, gate);
    }));
    auto second = spawn(queue.run([&]() -> QCoro::Task<int> {
        return [](std::vector<int>* s) -> QCoro::Task<int> {
            s->push_back(2);
            co_return 2;
        }(&started);
    }));
    clock.drainMicrotasks();
    EXPECT_EQ(started, std::vector<int>{1}) << "the second waits for the first's future";
    // Opening the gate lets the first task run on into its exception. The second then starts all
    // the same and returns 2, so a failure ends up with its own caller and does not block the
    // queue.
    gate.complete(core::Unit{});
    clock.drainMicrotasks();
    ASSERT_TRUE(first->done && second->done);
    EXPECT_TRUE(first->error);
    EXPECT_EQ(second->value, 2);
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    EXPECT_TRUE(queue.idle());
}

TEST_F(SetupActionTest, ABurstOfDebouncedAppliesRunsOnceTwoSecondsAfterTheLastAndKeepsForce)
{
    // Applied once with a sealed file: the same configuration again goes out only when forced.
    sealConfig();
    auto first = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return first->done; }));

    // The three calls come at 0, 1000 and 2000 ms, each restarting the 2000 ms wait, so the timer
    // is due at 4000. The steps of 1990 and 20 ms stop just before and just after it, at 3990 and
    // 4010. Only the first call is forced, and since the configuration is unchanged, a second
    // setup call proves that the later plain calls did not erase the force.
    setup->applyProfileDebounce(true);
    h->advance(Millis(1000));
    setup->applyProfileDebounce();
    h->advance(Millis(1000));
    setup->applyProfileDebounce();
    h->advance(Millis(1990));
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 1);
    h->advance(Millis(20));
    answerSetup();
    h->pump();
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 2) << "the burst kept the first call's force";

    // Nothing has changed since the last apply, so this unforced one ends at the digest check and
    // the count stays at 2. A force left over from the burst would raise it to 3.
    setup->applyProfileDebounce();
    h->advance(Millis(2100));
    h->pump();
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 2) << "the force is consumed when the timer fires";
}

TEST_F(SetupActionTest, ASlowApplyStretchesTheDebounceToAtMostTenSeconds)
{
    EXPECT_EQ(setup->applyDebounceDelay(), Millis(2000));
    auto first = apply(true);
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configSetup).empty(); }));
    // The clock moves while the setup call is still open, so the apply itself measures as 30
    // seconds long. The next debounce delay grows with that duration but is cut off at 10 seconds.
    h->clock.advance(Millis(30'000));
    h->core->answer(CoreMethod::configSetup);
    ASSERT_TRUE(h->pumpUntil([&] { return first->done; }));
    EXPECT_EQ(setup->applyDebounceDelay(), Millis(10'000));
}

TEST_F(SetupActionTest, AnUnchangedConfigurationIsNotSentAgainWhileASealedFileIsThere)
{
    sealConfig();
    auto first = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, true);
    ASSERT_TRUE(globalState().appliedMd5.has_value());
    // The base's map reaches the overlay: its one proxy and group count once.
    EXPECT_EQ(globalState().appliedCounts, (AppliedCounts{1, 1, 0}));

    // The second apply reports success although nothing is sent: the configuration already in
    // force counts as applied.
    auto second = apply();
    ASSERT_TRUE(h->pumpUntil([&] { return second->done; }));
    EXPECT_EQ(second->value, true);
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 1) << "same digest: the core is not contacted";

    // Forced, or without the sealed file, the same configuration goes out again.
    auto forced = apply(true);
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return forced->done; }));
    // The digest still matches here, so the missing file is the sole reason for sending again.
    // That makes three setup calls: the first, the forced and this one.
    QFile::remove(h->configPath());
    auto unsealed = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return unsealed->done; }));
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 3);
    EXPECT_FALSE(QFile::exists(h->configPath())) << "a profile with a core-side base writes no config.yaml";
}

TEST_F(SetupActionTest, TheInputsCountAsAppliedUntilABuildInputChangesButNotForASelection)
{
    auto first = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return first->done; }));
    // Runs a check to its end and unwraps the answer. A task that fails or does not finish reads
    // as false, like one that answers no.
    auto settle = [&](QCoro::Task<bool> t) {
        auto o = spawn(std::move(t));
        h->pumpUntil([&] { return o->done; });
        return o->value.value_or(false);
    };
    EXPECT_TRUE(settle(setup->inputsApplied()));
    // The selection is changed before the IPv6 switch, because the inputs have to match still for
    // this step to show anything. Picking a proxy in a group leaves them matching; flipping IPv6,
    // which goes into the build, does not.
    h->c->read(database::profilesProvider.notifier())->updateProfile(1, [](const models::Profile& p) {
        models::Profile q = p;
        q.selectedMap.insert(QStringLiteral("G"), QStringLiteral("a"));
        return q;
    });
    h->pump();
    EXPECT_TRUE(settle(setup->inputsApplied())) << "a proxy choice alone is no new input";
    h->c->read(patchClashConfigProvider.notifier())->update([](models::PatchClashConfig c) {
        c.ipv6 = !c.ipv6;
        return c;
    });
    EXPECT_FALSE(settle(setup->inputsApplied()));
}

TEST_F(SetupActionTest, ARejectedConfigurationShowsTheCoresWordsAndZeroCounts)
{
    auto result = apply();
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configSetup).empty(); }));
    // The rejection comes back as a false result and not as an exception. The message reaches the
    // user as a banner word for word, even though the apply was started with silence set.
    h->core->fail(CoreMethod::configSetup, QStringLiteral("config_rejected"), QStringLiteral("proxy a: bad cipher"));
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, false);
    EXPECT_EQ(globalState().appliedCounts, AppliedCounts{});
    EXPECT_FALSE(globalState().appliedMd5.has_value());
    ASSERT_EQ(h->services->banners.size(), 1u);
    EXPECT_EQ(h->services->banners.front(), QStringLiteral("proxy a: bad cipher"));
}

TEST_F(SetupActionTest, AMissingCurrentProfileFallsBackToTheFirstStoredOne)
{
    // The selected id 9 matches no stored profile, so the apply moves the selection to 4, the
    // first in the list, and goes on with that one. The log capture has to exist before the apply
    // starts, or the warning would be missed.
    make({fileProfile(4, QStringLiteral("First")), fileProfile(5, QStringLiteral("Second"))}, 9);
    runtime::ScopedLogCapture log;
    auto result = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(h->c->read(currentProfileIdProvider), std::optional<qint64>(4));
    bool warned = false;
    for (const auto& line : log.lines())
        warned = warned || line.text.contains(QStringLiteral("profile 9 is missing, falling back to 4"));
    EXPECT_TRUE(warned);
}

TEST_F(SetupActionTest, WithoutAnyProfileAnEmptyConfigurationIsWrittenSealedAndSetUp)
{
    make({}, std::nullopt);
    auto result = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, true);
    EXPECT_TRUE(runtime::blockOn(secure::LocalConfigEncryption::hasEncryptedFile(h->configPath())));
    // With no profile there is no core-side base to send along, so the request has no base field
    // and the configuration is handed over through the sealed file instead.
    const Json params = h->core->of(CoreMethod::configSetup).front()->arguments;
    EXPECT_FALSE(params.contains("base"));

    // Clearing with the core disconnected deletes the file and the digest.
    h->c->read(coreStatusProvider.notifier())->setState(core::CoreStatus::disconnected);
    auto cleared = spawnVoid(setup->clearInactiveRuntimeConfig());
    ASSERT_TRUE(h->pumpUntil([&] { return cleared->done; }));
    EXPECT_FALSE(QFile::exists(h->configPath()));
    EXPECT_FALSE(globalState().appliedMd5.has_value());
}

TEST_F(SetupActionTest, AnApplyWhoseActionIsDestroyedWhileItsBuildWaitsOnAWorkerEndsQuietly)
{
    // Removing the standing answer makes the build stop at the base request. That leaves time to
    // fill the worker pool before the answer arrives, so the step that follows it is certain to
    // get stuck behind the held threads.
    h->core->standing.erase(CoreMethod::profileBase);
    auto result = apply(true);
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::profileBase).empty(); }));
    HeldWorkers workers;
    ASSERT_TRUE(workers.holding());
    h->core->answer(CoreMethod::profileBase, coreProfileBase("d1"));
    h->pump();
    ASSERT_FALSE(result->done) << "the build waits on its worker";

    // The weak pointer has to be taken before the test gives up its own reference. Once the
    // provider is invalidated as well, its expiry proves that the suspended apply does not keep
    // the old action alive.
    std::weak_ptr<SetupAction> old = setup;
    setup.reset();
    h->c->invalidate(setupActionProvider);
    setup = h->c->read(setupActionProvider.notifier());
    ASSERT_TRUE(old.expired());

    // The worker's result now comes back to an apply whose action no longer exists. It must finish
    // with false, raise no error and send nothing, and the replacement action must not inherit any
    // applied state.
    workers.release();
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_FALSE(result->error);
    EXPECT_EQ(result->value, false);
    h->pump();
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 0) << "nothing of the old apply reaches the core";
    auto applied = spawn(setup->inputsApplied());
    ASSERT_TRUE(h->pumpUntil([&] { return applied->done; }));
    EXPECT_EQ(applied->value, false) << "the new action applied nothing yet";
}

// ---- run state ----------------------------------------------------------------------------

TEST_F(SetupActionTest, AStartAndAQuickStopLeaveTheProxyStoppedAndDropTheStartsUnansweredFailure)
{
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    EXPECT_TRUE(h->c->read(isStartProvider)) << "the state shows running before the core answers";
    // The stop is issued while the start still waits for the core, and the state turns to stopped
    // before either call is answered. The start's late failure must then neither surface as an
    // error nor change what the stop has settled.
    auto stop = spawn(setup->setRunning(false));
    h->pump();
    EXPECT_FALSE(h->c->read(isStartProvider));
    h->core->fail(CoreMethod::listenerStart, QStringLiteral("core_unavailable"));
    ASSERT_TRUE(h->pumpUntil([&] { return start->done && !h->core->waiting(CoreMethod::listenerStop).empty(); }));
    EXPECT_FALSE(start->error) << "the superseded start's unanswered failure is dropped";
    h->core->answer(CoreMethod::listenerStop);
    ASSERT_TRUE(h->pumpUntil([&] { return stop->done; }));
    EXPECT_EQ(stop->value, true);
    EXPECT_FALSE(h->c->read(runTimeProvider).has_value());
    EXPECT_EQ(h->c->read(totalTrafficProvider), models::Traffic{});
}

TEST_F(SetupActionTest, ASupersededInitialisingStartNeverOpensTheListeners)
{
    // The second argument makes the start apply the configuration before it opens the listeners.
    // The stop completes in between, so when the setup call is finally answered the start must
    // notice that it was overtaken and end there.
    auto start = spawn(setup->setRunning(true, true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configSetup).empty(); }));
    auto stop = spawn(setup->setRunning(false));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStop).empty(); }));
    h->core->answer(CoreMethod::listenerStop);
    ASSERT_TRUE(h->pumpUntil([&] { return stop->done; }));
    h->core->answer(CoreMethod::configSetup);
    ASSERT_TRUE(h->pumpUntil([&] { return start->done; }));
    // The debounce delay is at most 10 seconds, so 11 seconds would bring out any apply still
    // scheduled, along with a listener start that might follow it.
    h->advance(Millis(11'000)); // past any debounced apply
    EXPECT_EQ(h->core->count(CoreMethod::listenerStart), 0);
    EXPECT_FALSE(h->c->read(isStartProvider));
    EXPECT_FALSE(globalState().runStatePending);
}

TEST_F(SetupActionTest, AFailedPlainStartRollsBackAndARefusedStopKeepsRunning)
{
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->fail(CoreMethod::listenerStart, QStringLiteral("listen_failed"));
    ASSERT_TRUE(h->pumpUntil([&] { return start->done; }));
    EXPECT_TRUE(start->error);
    EXPECT_FALSE(h->c->read(isStartProvider));

    auto again = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->answer(CoreMethod::listenerStart);
    ASSERT_TRUE(h->pumpUntil([&] { return again->done; }));
    h->advance(Millis(2000));
    // The run time is noted before the stop is refused. If the rollback began a new run, the clock
    // would read about 1000 ms after the next second instead of at least 3000.
    const qint64 ranBefore = h->c->read(runTimeProvider).value_or(0);
    ASSERT_GE(ranBefore, 2000);
    auto stop = spawn(setup->setRunning(false));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStop).empty(); }));
    h->core->fail(CoreMethod::listenerStop, QStringLiteral("busy"));
    ASSERT_TRUE(h->pumpUntil([&] { return stop->done; }));
    EXPECT_TRUE(stop->error);
    EXPECT_TRUE(h->c->read(isStartProvider));
    h->advance(Millis(1000));
    EXPECT_GE(h->c->read(runTimeProvider).value_or(0), ranBefore + 1000) << "the rollback puts the start time back";

    // A stop the core never answers stands.
    auto lost = spawn(setup->setRunning(false));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStop).empty(); }));
    h->core->fail(CoreMethod::listenerStop, QStringLiteral("no_response"));
    ASSERT_TRUE(h->pumpUntil([&] { return lost->done; }));
    EXPECT_TRUE(lost->error);
    EXPECT_FALSE(h->c->read(isStartProvider));
}

// The core killed under a running proxy: the run ends with it, and the next start brings the core
// back before anything reads as running.
TEST_F(SetupActionTest, ACoreLostWhileRunningStopsTheProxyAndTheNextStartBringsTheCoreBackFirst)
{
    auto status = h->c->read(coreStatusProvider.notifier());
    // The status is set to connected first so that the later change to disconnected is a real
    // transition. The non-zero totals set before the loss likewise make their reset visible.
    status->setState(core::CoreStatus::connected);
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->answer(CoreMethod::listenerStart);
    ASSERT_TRUE(h->pumpUntil([&] { return start->done; }));
    ASSERT_TRUE(h->c->read(isStartProvider));
    h->c->read(totalTrafficProvider.notifier())->setState(models::Traffic{5, 6});

    status->setState(core::CoreStatus::disconnected); // what the crash event does
    EXPECT_FALSE(h->c->read(isStartProvider));
    EXPECT_FALSE(h->c->read(runTimeProvider));
    EXPECT_EQ(h->c->read(totalTrafficProvider), models::Traffic{});

    h->core->standing[CoreMethod::coreInitialized] = [](const Json&) { return true; };
    auto again = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->lifecycle->restarts.empty(); }));
    EXPECT_FALSE(h->c->read(isStartProvider)) << "nothing runs before the core is back";
    // The single listener start counted here belongs to the first run. The second run has to go
    // through a core restart, then a setup call, and only then a new listener start, and the test
    // answers them in that order.
    EXPECT_EQ(h->core->count(CoreMethod::listenerStart), 1);
    h->lifecycle->restarts.front().complete(core::CoreLifecycleResult{});
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->answer(CoreMethod::listenerStart);
    ASSERT_TRUE(h->pumpUntil([&] { return again->done; }));
    EXPECT_EQ(again->value, true);
    EXPECT_TRUE(h->c->read(isStartProvider));
    EXPECT_EQ(h->c->read(coreStatusProvider), core::CoreStatus::connected);
}

// The options of a running TUN are dropped when the service refused the start or nobody answered,
// and kept when the core itself reported that listening failed. Each case stores fresh options
// first, so an earlier case cannot decide the result of a later one.
TEST_F(SetupActionTest, AListenerStartTheCoreLeftUnansweredOrRefusedClearsTheRunningTunOptions)
{
    struct Case {
        const char* code;
        bool cleared;
    };
    const Case cases[] = {{"service_refused", true}, {"no_response", true}, {"listen_failed", false}};
    for (const Case& c : cases) {
        models::VpnOptions before;
        before.enable = true;
        h->c->read(runningVpnOptionsProvider.notifier())->setState(before);
        auto start = spawn(setup->setRunning(true));
        ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); })) << c.code;
        h->core->fail(CoreMethod::listenerStart, QString::fromUtf8(c.code));
        ASSERT_TRUE(h->pumpUntil([&] { return start->done; })) << c.code;
        EXPECT_EQ(h->c->read(runningVpnOptionsProvider).has_value(), !c.cleared) << c.code;
        h->pumpUntil([&] { return h->core->waiting(CoreMethod::listenerStop).empty(); });
    }
}

TEST_F(SetupActionTest, ATrafficReadThatLandsAfterAStopLeavesTheFiguresEmpty)
{
    // Start, stop and reset are answered at once, but the two traffic reads are left open. That
    // leaves reads from before the stop pending, and they are answered only after the stop has
    // finished.
    h->core->standing[CoreMethod::listenerStart] = [](const Json&) { return Json(); };
    h->core->standing[CoreMethod::listenerStop] = [](const Json&) { return Json(); };
    h->core->standing[CoreMethod::trafficReset] = [](const Json&) { return Json(); };
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return start->done; }));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::trafficCurrent).empty(); }));
    // The tick's reads are out when the user stops.
    auto stop = spawn(setup->setRunning(false));
    ASSERT_TRUE(h->pumpUntil([&] { return stop->done; }));
    h->core->answerAll(CoreMethod::trafficCurrent, Json{{"up", 1000}, {"down", 2000}});
    h->core->answerAll(CoreMethod::trafficTotal, Json{{"up", 10}, {"down", 20}});
    h->pump(5);
    EXPECT_EQ(h->c->read(trafficsProvider).size(), 0u) << "no speed from before the stop";
    EXPECT_EQ(h->c->read(totalTrafficProvider), models::Traffic{});
}

TEST_F(SetupActionTest, TheTickerFollowsTheWindowAndTheTrayTitle)
{
    countTrafficPolls();
    h->core->standing[CoreMethod::listenerStart] = [](const Json&) { return Json(); };
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return start->done; }));
    // Returns only the polls made during the given span, so earlier ticks do not count. The checks
    // for a running ticker use a lower bound, as the exact moment of the first tick is not fixed;
    // the check for a paused one is exact.
    const auto pollsIn = [&](Millis d) {
        const int before = trafficPolls;
        h->advance(d);
        return trafficPolls - before;
    };
    EXPECT_GE(pollsIn(Millis(3000)), 2);
    EXPECT_GE(h->c->read(runTimeProvider).value_or(0), 3000);
    EXPECT_EQ(h->c->read(totalTrafficProvider).up, 10);

    // The tray title is switched off before the window is hidden, because either of them is a
    // reason to keep polling. Showing the window again is enough to resume, with the title still
    // off.
    h->c->read(appSettingProvider.notifier())->update([](models::AppSettingProps a) {
        a.showTrayTitle = false;
        return a;
    });
    h->c->read(appVisibleProvider.notifier())->setState(false);
    EXPECT_EQ(pollsIn(Millis(3000)), 0) << "hidden and without a tray title nothing is polled";
    h->c->read(appVisibleProvider.notifier())->setState(true);
    EXPECT_GE(pollsIn(Millis(3000)), 2);
}

TEST_F(SetupActionTest, AtStartWithoutAutoRunTheConfigurationIsAppliedAndTheProxyStaysStopped)
{
    // The setup call is answered and the initialisation then finishes by itself, so applying the
    // configuration does not depend on the proxy being started.
    auto init = spawnVoid(setup->initStatus());
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return init->done; }));
    EXPECT_EQ(h->core->count(CoreMethod::listenerStart), 0);
    EXPECT_FALSE(h->c->read(isStartProvider));
}

TEST_F(SetupActionTest, ATakenMixedPortIsRetriedOnceOnAFreePort)
{
    auto start = spawn(setup->setRunning(true));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->fail(CoreMethod::listenerStart, QStringLiteral("mixed_start_failed"));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configUpdate).empty(); }));
    // A missing port reads as 0 and fails the second check, so the two checks together require a
    // real port other than the one that was taken.
    const qint64 sent = h->core->waiting(CoreMethod::configUpdate).front()->arguments.value("mixed-port", qint64(0));
    EXPECT_NE(sent, 7890);
    EXPECT_GT(sent, 0);
    h->core->answer(CoreMethod::configUpdate);
    // The listener start is repeated only after the core has accepted the new port. The port is
    // also stored in the settings, so the value shown and the one in use agree.
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::listenerStart).empty(); }));
    h->core->answer(CoreMethod::listenerStart);
    ASSERT_TRUE(h->pumpUntil([&] { return start->done; }));
    EXPECT_FALSE(start->error);
    EXPECT_EQ(h->c->read(patchClashConfigProvider).mixedPort, sent);
    EXPECT_TRUE(h->c->read(isStartProvider));
}

// ---- TUN --------------------------------------------------------------------------------

TEST_F(SetupActionTest, ACoreAlreadyPrivilegedAuthorisesTunWithoutARestart)
{
    setTun(true);
    // With this code the core needs no new rights, so the apply goes straight on in the same
    // process and sends TUN switched on.
    h->authorizer->code = core::AuthorizeCode::none;
    auto result = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(h->c->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    EXPECT_TRUE(h->lifecycle->restarts.empty());
    EXPECT_EQ(sentTun(), true);
}

TEST_F(SetupActionTest, AFreshAuthorisationHandsOverToACoreRestartThatAppliesAgain)
{
    setTun(true);
    h->authorizer->code = core::AuthorizeCode::success;
    h->core->standing[CoreMethod::coreInitialized] = [](const Json&) { return true; };
    auto result = apply();
    // Newly granted rights take effect only in a new core process, so the apply asks for a restart
    // before it sends anything. Its result stays open until the restarted core has taken the
    // configuration, and that setup call carries TUN switched on.
    ASSERT_TRUE(h->pumpUntil([&] { return !h->lifecycle->restarts.empty(); }));
    EXPECT_EQ(h->core->count(CoreMethod::configSetup), 0) << "the first core runs without root rights";
    h->lifecycle->restarts.front().complete(core::CoreLifecycleResult{});
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, true);
    EXPECT_EQ(h->c->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    EXPECT_EQ(sentTun(), true);
}

// One way of not getting the rights: the code the authoriser returns, whether the user accepts the
// explanation shown beforehand, and how many banners should appear.
struct AuthorisationRefusal {
    const char* name;
    core::AuthorizeCode code;
    bool explanation;
    std::size_t banners;
};

struct SetupActionAuthorisation : SetupActionTest, ::testing::WithParamInterface<AuthorisationRefusal> { };

TEST_P(SetupActionAuthorisation, DecliningOrFailingItTurnsTunOff)
{
    const AuthorisationRefusal& c = GetParam();
    setTun(true);
    h->authorizer->code = c.code;
    h->explanationAnswer = c.explanation;
    auto result = apply();
    answerSetup();
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_FALSE(tunOn());
    EXPECT_EQ(h->c->read(authorizedTunEnableProvider), TunAuthorizationState::none);
    EXPECT_EQ(h->services->banners.size(), c.banners);
    // The apply does not stop at the refusal; it goes through with TUN sent as off. In the
    // declined case the authoriser is set to succeed, so only the answer to the explanation can
    // have switched TUN off, and no banner appears. A dismissed password shows one.
    EXPECT_EQ(sentTun(), false);
}

INSTANTIATE_TEST_SUITE_P(SetupActionTest, SetupActionAuthorisation, ::testing::ValuesIn(std::vector<AuthorisationRefusal>{
    {"declined explanation", core::AuthorizeCode::success, false, 0},
    {"password dismissed", core::AuthorizeCode::error, true, 1},
}), kolven::case_tables::CaseName());

// An optional settings change made while the setup call is open, and whether TUN should still be
// on after the core reports that it could not start it.
struct TunStartFailure {
    const char* name;
    std::function<void(models::PatchClashConfig&)> change;
    bool staysOn;
};

struct SetupActionTunStartFailure : SetupActionTest, ::testing::WithParamInterface<TunStartFailure> { };

TEST_P(SetupActionTunStartFailure, SwitchesTunOffUnlessTheTunSettingsChangedMeanwhile)
{
    const TunStartFailure& c = GetParam();
    EXPECT_EQ(h->c->read(setupActionProvider.notifier()), setup) << "one action for the container";
    setTun(true);
    auto result = apply(true);
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configSetup).empty(); }));
    // The change lands between sending the configuration and its failure. An empty function stands
    // for no change and must not be called, since that would throw.
    if (c.change)
        h->c->read(patchClashConfigProvider.notifier())->update([&c](models::PatchClashConfig p) {
            c.change(p);
            return p;
        });
    h->core->fail(CoreMethod::configSetup, QStringLiteral("tun_start_failed"));
    ASSERT_TRUE(h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, false);
    // The failure concerns the TUN settings that were sent. If the stack or MTU has changed since,
    // it says nothing about the new ones and TUN stays on; a change to LAN access lies outside
    // those settings and does not save it.
    EXPECT_EQ(tunOn(), c.staysOn);
}

INSTANTIATE_TEST_SUITE_P(SetupActionTest, SetupActionTunStartFailure, ::testing::ValuesIn(std::vector<TunStartFailure>{
    {"settings unchanged", {}, false},
    {"stack changed", [](models::PatchClashConfig& p) { p.tun.stack = models::TunStack::system; }, true},
    {"MTU changed", [](models::PatchClashConfig& p) { p.tun.mtu = 1400; }, true},
    {"LAN access changed, outside TUN", [](models::PatchClashConfig& p) { p.allowLan = !p.allowLan; }, false},
}), kolven::case_tables::CaseName());

TEST_F(SetupActionTest, ARuntimeUpdateDuringAnOpenPromptSendsTunOffAndAsksNoAgain)
{
    setTun(true);
    h->c->read(authorizedTunEnableProvider.notifier())->setState(TunAuthorizationState::unauthorized);
    auto update = spawnVoid(setup->updateConfig());
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::configUpdate).empty(); }));
    EXPECT_EQ(h->authorizer->asked, 0);
    // The default of true makes a missing field fail the check, so off has to be sent explicitly.
    // Reading the unauthorised state is enough to decide this, and the authoriser is not asked a
    // second time.
    EXPECT_EQ(h->core->waiting(CoreMethod::configUpdate).front()->arguments["tun"].value("enable", true), false);
    h->core->answer(CoreMethod::configUpdate);
    ASSERT_TRUE(h->pumpUntil([&] { return update->done; }));
}

TEST_F(SetupActionTest, ChangingTheModeToGlobalShowsTheGlobalGroup)
{
    setup->changeMode(models::Mode::global);
    // The mode change hands back nothing to wait for, so the harness is pumped before the results
    // are read. The group name is stored on the current profile, which the fixture provides.
    h->pump();
    EXPECT_EQ(h->c->read(patchClashConfigProvider).mode, models::Mode::global);
    EXPECT_EQ(h->c->read(currentProfileProvider)->currentGroupName, std::optional<QString>(QStringLiteral("GLOBAL")));
}
