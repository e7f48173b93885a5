// The orderly exit: one run under the watchdog, recorded errors, and the close paths of the
// system action.
#include "manager/integration/system_action.h"
#include "manager/integration/system_exit_coordinator.h"
#include "manager/integration/terminate_signals.h"
#include "integration_test_support.h"

#include "core/completer.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "util/message_exception.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

using namespace kolven;
using namespace kolven::manager::integration;
using namespace std::chrono_literals;

namespace {

// Records which steps ran; the hung step never finishes.
struct ExitSteps {
    // Names are added when a step starts, before it can throw or suspend, so an entry proves that
    // the step was entered, not that it finished.
    std::vector<QString> ran;
    int exits = 0;
    core::Signal never;

    // The returned step keeps this pointer, so the ExitSteps object must outlive every run that
    // may call it. With fail set, the exception leaves after the name is recorded, as "<name>
    // broke".
    SystemExitCoordinator::Step step(const char* name, bool fail = false)
    {
        return [this, name, fail]() -> QCoro::Task<void> {
            ran.push_back(QString::fromLatin1(name));
            if (fail)
                throw util::MessageException(QString::fromLatin1(name) + QStringLiteral(" broke"));
            co_return;
        };
    }
    // Suspends on the shared signal until the test completes it, so the run can get past this step
    // only by way of the watchdog.
    SystemExitCoordinator::Step hung(const char* name)
    {
        return [this, name]() -> QCoro::Task<void> {
            ran.push_back(QString::fromLatin1(name));
            co_await never.future();
        };
    }
    // Counts calls instead of ending the process, which lets a test tell one exit from two.
    SystemExitCoordinator::Step exitStep()
    {
        return [this]() -> QCoro::Task<void> {
            ++exits;
            co_return;
        };
    }
};

} // namespace

TEST(SystemExitCoordinatorTest, AStepThatNeverEndsStillEndsTheProcessAtTheWatchdog)
{
    runtime::FakeScheduler sched;
    ExitSteps steps;
    SystemExitCoordinator coordinator(SystemExitCoordinator::kTimeout, steps.step("window"), steps.hung("core"), steps.exitStep());
    bool firstDone = false, secondDone = false;
    // The coordinator, the steps and the flag are parameters, not captures: the closure is a
    // temporary that is gone after this statement, while the suspended coroutine keeps its
    // parameters in its own frame.
    [](SystemExitCoordinator& c, ExitSteps& s, bool& done) -> QCoro::Task<void> {
        co_await c.exit(s.step("prepare"));
        done = true;
    }(coordinator, steps, firstDone);
    // A second request while the first one hangs. Its own prepare step never shows up in the
    // recorded names, yet its caller is resumed too, so it shares the first run.
    [](SystemExitCoordinator& c, ExitSteps& s, bool& done) -> QCoro::Task<void> {
        co_await c.exit(s.step("second prepare"));
        done = true;
    }(coordinator, steps, secondDone);
    sched.flush();
    EXPECT_EQ(steps.ran, (std::vector<QString>{QStringLiteral("prepare"), QStringLiteral("window"), QStringLiteral("core")}));
    // The watchdog fires at 3000 ms of fake time: after 2999 ms there is still no exit, and the
    // next millisecond brings the count to one.
    sched.advance(2999ms);
    EXPECT_EQ(steps.exits, 0);
    sched.advance(1ms);
    EXPECT_EQ(steps.exits, 1);
    // The steps still hang; a late finish runs no second exit.
    steps.never.complete(core::Unit{});
    sched.flush();
    EXPECT_EQ(steps.exits, 1);
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
}

TEST(SystemExitCoordinatorTest, AFailingStepIsRecordedAndTheLaterStepsStillRun)
{
    runtime::FakeScheduler sched;
    ExitSteps steps;
    // Both steps throw, so the run holds two candidate errors, "window broke" and "core broke",
    // and the caller must get the earlier one.
    SystemExitCoordinator coordinator(SystemExitCoordinator::kTimeout, steps.step("window", true), steps.step("core", true),
                                      steps.exitStep());
    QString error;
    [](SystemExitCoordinator& c, ExitSteps& s, QString& error) -> QCoro::Task<void> {
        // The coordinator hands the recorded error to whoever awaits exit(). It is caught inside
        // the coroutine because the returned task is discarded and nobody else would see the
        // exception.
        try {
            co_await c.exit(s.step("prepare"));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }(coordinator, steps, error);
    sched.flush();
    EXPECT_EQ(steps.ran, (std::vector<QString>{QStringLiteral("prepare"), QStringLiteral("window"), QStringLiteral("core")}));
    EXPECT_EQ(steps.exits, 1);
    EXPECT_EQ(error, QStringLiteral("window broke")); // the first one recorded
    EXPECT_EQ(sched.pendingTimers(), 0u); // watchdog cancelled
}

TEST(SystemActionTest, CloseHidesOrExitsAsTheSettingSaysAndTheShortcutAlwaysHides)
{
    runtime::FakeScheduler sched;
    test_support::SystemServicesScope services;
    reactive::ProviderContainer container;
    // The settings live while someone listens, as in the application.
    const reactive::Subscription keepSettings = container.listen(providers::appSettingProvider, [](const models::AppSettingProps&) { });
    auto settings = container.read(providers::appSettingProvider.notifier());
    auto system = container.read(systemActionProvider.notifier());

    // With minimizeOnExit off a plain close would exit, so the hide that follows can only come
    // from the false argument.
    settings->update([](models::AppSettingProps p) {
        p.minimizeOnExit = false;
        return p;
    });
    system->handleClose(false); // the close shortcut
    sched.flush();
    // The service counters add up over the whole test. A hide for a close is recorded as false;
    // the one made during the exit further down is recorded as true.
    EXPECT_EQ(services.hides, std::vector<bool>{false});
    EXPECT_EQ(services.saves, 1);
    EXPECT_EQ(system->exitCoordinator(), nullptr);

    settings->update([](models::AppSettingProps p) {
        p.minimizeOnExit = true;
        return p;
    });
    system->handleClose();
    sched.flush();
    EXPECT_EQ(services.hides, (std::vector<bool>{false, false}));
    // No coordinator exists as long as closing only hides; it is the sign that no exit has begun.
    EXPECT_EQ(system->exitCoordinator(), nullptr);

    settings->update([](models::AppSettingProps p) {
        p.minimizeOnExit = false;
        return p;
    });
    system->handleClose();
    (void)system->handleExit(false); // joins the first run
    sched.flush();
    EXPECT_EQ(services.hides, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(services.windowCloses, 1);
    EXPECT_EQ(services.saves, 3);
    EXPECT_EQ(services.liveSupportShutdowns, 1);
    // One exit code for two requests: the close and the explicit exit end in a single run.
    EXPECT_EQ(services.exitCodes, std::vector<int>{0});
}

TEST(SystemActionTest, ExitAfterDamagedPreferencesWritesNoSettings)
{
    runtime::FakeScheduler sched;
    test_support::SystemServicesScope services;
    reactive::ProviderContainer container;
    (void)container.read(systemActionProvider.notifier())->handleExit(false);
    sched.flush();
    // The false argument suppresses the save but not the rest of the exit, which still ends with
    // code 0.
    EXPECT_EQ(services.saves, 0);
    EXPECT_EQ(services.exitCodes, std::vector<int>{0});
}

TEST(SystemActionTest, SwitchesFlipTheirSettings)
{
    runtime::FakeScheduler sched;
    test_support::SystemServicesScope services;
    QString clipboard;
    // The replacement writes to a local variable, so it must not be called once this test has
    // returned.
    SystemServices::instance().setClipboardText = [&clipboard](const QString& t) { clipboard = t; };
    reactive::ProviderContainer container;
    auto system = container.read(systemActionProvider.notifier());
    // The old value is read first and compared negated, so the check holds whatever the default
    // is.
    const bool tun = container.read(providers::patchClashConfigProvider).tun.enable;
    system->updateTun();
    EXPECT_EQ(container.read(providers::patchClashConfigProvider).tun.enable, !tun);
    const bool proxy = container.read(providers::networkSettingProvider).systemProxy;
    system->updateSystemProxy(); // unified proxy control: no change
    EXPECT_EQ(container.read(providers::networkSettingProvider).systemProxy, proxy);
    system->updateAutoLaunch();
    EXPECT_TRUE(container.read(providers::appSettingProvider).autoLaunch);
    system->copyProxyEnv();
    EXPECT_EQ(clipboard, QStringLiteral("export all_proxy=http://127.0.0.1:7890"));
}

TEST(TerminateSignalsTest, SigtermArrivesOnTheUiThreadAsAQuitRequest)
{
    TerminateSignals& terminate = TerminateSignals::instance();
    // This has to be an assertion that stops the test: with no handler installed, the raise below
    // would end the whole test process.
    ASSERT_TRUE(terminate.isListening());
    int received = 0;
    const QMetaObject::Connection c = QObject::connect(&terminate, &TerminateSignals::received, [&received] { ++received; });
    ASSERT_EQ(::raise(SIGTERM), 0); // handled: the process goes on
    // The signal is delivered through the event loop, so events must be pumped. The bound of 200
    // passes of at most 10 ms each makes a lost signal fail the test after about two seconds at
    // worst instead of hanging it.
    for (int i = 0; i < 200 && received == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(received, 1);
    // The sender is a process-wide instance that outlives this test, while the slot refers to a
    // local counter, so the connection must not stay behind.
    QObject::disconnect(c);
}
