// The window and tray managers over a scripted host and a plain state container.
#include "desktop_test_support.h"

#include "manager/desktop/desktop_actions.h"
#include "manager/desktop/desktop_state.h"
#include "manager/desktop/tray.h"
#include "manager/desktop/tray_manager.h"
#include "manager/desktop/window_manager.h"

#include "core/completer.h"
#include "platform/engine/fake_host.h"
#include "providers/delay_state.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

using engine::MethodOutcome;
using engine::Value;
using engine::ValueMap;

// Runs the window and tray managers against a scripted host, a fake clock and a real state
// container. Window events enter through the host's channel and state changes through the
// container's notifiers; what comes out is read from the providers, from the host's call counts
// and from these counting actions. Time moves only when a test advances it, so debounces and the
// spacing of tray rebuilds are checked to the millisecond. The window and tray objects are
// process-wide, so each fixture binds them to its own host before it creates a manager.
struct CountingActions final : DesktopActions {
    int closes = 0;
    int exits = 0;
    int saves = 0;
    int trayUpdates = 0;
    bool exiting = false;
    std::vector<bool> autoLaunch;
    // When set, a tray rebuild stays open until the signal completes, so a test can make changes
    // in the middle of it.
    std::optional<core::Signal> holdTray;
    // Reads the tray state as the real rebuild does, when set.
    reactive::ProviderContainer* readState = nullptr;
    // One entry for each rebuild made while readState is set: the setting as that rebuild saw it.
    std::vector<bool> trayAutoLaunch;
    QCoro::Task<void> handleClose() override
    {
        ++closes;
        co_return;
    }
    QCoro::Task<void> handleExit() override
    {
        ++exits;
        co_return;
    }
    bool exitStarted() const override { return exiting; }
    void savePreferencesDebounce() override { ++saves; }
    void updateAutoLaunchStatus(bool enabled) override { autoLaunch.push_back(enabled); }
    QCoro::Task<void> updateTray() override
    {
        ++trayUpdates;
        // Read before any wait, in the same step in which the manager starts the rebuild; that is
        // the moment the state must be readable.
        if (readState)
            trayAutoLaunch.push_back(readState->read(trayStateProvider).autoLaunch);
        if (holdTray)
            co_await holdTray->wait();
    }
};

// Answers the window calls listed in SetUp and leaves a settled manager to the tests. A test that
// needs another window size changes the member width, not the script.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* m : {"show", "focus", "hide", "setSkipTaskbar", "setEffect"})
            host.onMethod(channel, QString::fromLatin1(m), Value());
        host.onMethod(channel, QStringLiteral("isVisible"), Value(true));
        host.onMethod(channel, QStringLiteral("isMinimized"), Value(false));
        host.onMethod(channel, QStringLiteral("isMaximized"), Value(false));
        host.onMethod(channel, QStringLiteral("isFullScreen"), Value(false));
        host.onMethod(channel, QStringLiteral("isEffectSupported"), Value(false));
        // A function rather than a fixed value: width is looked up at each call, so a test can
        // resize the window after the setup.
        host.onMethod(channel, QStringLiteral("getBounds"), [this](const Value&) {
            return MethodOutcome::success(ValueMap{{"x", 0.0}, {"y", 0.0}, {"width", width}, {"height", 600.0}});
        });
        // Comes after the script and before the manager, so the manager's first calls, such as the
        // one for visibility, already find their answers.
        DesktopWindow::instance().rebind();
        manager = std::make_unique<WindowManager>(container, actions, &terminate);
        settle();
    }
    void settle()
    {
        // One flush may resume a coroutine that makes the next host call, whose answer then needs
        // a flush of its own. Ten rounds cover such a chain.
        for (int i = 0; i < 10; ++i)
            scheduler.flush();
    }
    void event(const char* name)
    {
        host.sendEvent(channel, QStringLiteral("onEvent"), ValueMap{{"name", name}});
        settle();
    }

    runtime::FakeScheduler scheduler;
    engine::FakeHost host;
    reactive::ProviderContainer container;
    CountingActions actions;
    TerminateSignals terminate;
    // Declared after everything it refers to, so it is destroyed before the container, the actions
    // and the signal source.
    std::unique_ptr<WindowManager> manager;
    const QString channel = QStringLiteral("window");
    double width = 900;
};

TEST_F(WindowManagerTest, CloseQuitAndActivationReachTheActions)
{
    // Comes from the host's answer to isVisible; no event has been sent yet.
    EXPECT_TRUE(container.read(desktopWindowVisibleProvider));
    event("close");
    event("should-terminate");
    // The system's signal takes the same way as the window's request to terminate, so the two
    // together make 2 exits, apart from the one close.
    emit terminate.received();
    settle();
    EXPECT_EQ(actions.closes, 1);
    EXPECT_EQ(actions.exits, 2);

    event("activate");
    EXPECT_EQ(host.callCount(channel, QStringLiteral("show")), 1);
    // From here the actions report that an exit has begun, so activating must not bring the window
    // back; the count stays at 1.
    actions.exiting = true;
    event("activate");
    EXPECT_EQ(host.callCount(channel, QStringLiteral("show")), 1) << "no show once an exit has begun";

    event("hide");
    EXPECT_FALSE(container.read(desktopWindowVisibleProvider));
    event("focus");
    EXPECT_TRUE(container.read(desktopWindowVisibleProvider));
}

TEST_F(WindowManagerTest, GeometryIsStored120MsAfterTheLastChangeAndNotAfterAMinimise)
{
    // The changes are 100 ms apart, less than the 120 ms wait, so each restarts it. After the loop
    // 500 ms have gone by, but only 100 since the last change, and nothing is stored; the next 20
    // ms complete the wait.
    for (int i = 0; i < 5; ++i) {
        event("geometry-changed");
        scheduler.advance(runtime::Millis(100));
    }
    EXPECT_EQ(container.read(providers::windowSettingProvider).width, 0);
    scheduler.advance(runtime::Millis(20));
    settle();
    EXPECT_EQ(container.read(providers::windowSettingProvider).width, 900);

    // The host would report 1200 from now on, so a capture that survived the minimise would be
    // seen as a width of 1200.
    width = 1200;
    event("geometry-changed");
    event("minimize");
    scheduler.advance(runtime::Millis(500));
    settle();
    EXPECT_EQ(container.read(providers::windowSettingProvider).width, 900) << "the pending capture died";
    EXPECT_EQ(actions.saves, 1);
    EXPECT_FALSE(container.read(desktopWindowVisibleProvider));
}

TEST_F(WindowManagerTest, LaunchAtLoginFollowsTheSettingOnceAfter600Ms)
{
    auto app = container.read(providers::appSettingProvider);
    app.autoLaunch = true;
    container.read(providers::appSettingProvider.notifier())->setValue(app);
    // Halfway through the 600 ms wait, so the following changes meet a pending update instead of a
    // finished one.
    scheduler.advance(runtime::Millis(300));
    app.autoLaunch = false;
    container.read(providers::appSettingProvider.notifier())->setValue(app);
    // The setting goes on at 0 ms, then off and on again at 300 ms. Only the last value is passed
    // on, once, 600 ms after the last change.
    app.autoLaunch = true;
    container.read(providers::appSettingProvider.notifier())->setValue(app);
    scheduler.advance(runtime::Millis(600));
    EXPECT_EQ(actions.autoLaunch, std::vector<bool>{true});
}

// Holds one group with two proxies and a manager that has settled on it. No host methods are
// scripted, because rebuilds end in the counting actions.
class TrayManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        models::Group group;
        group.name = QStringLiteral("Proxy");
        group.hidden = false;
        for (const char* name : {"Tokyo", "Osaka"}) {
            models::Proxy p;
            p.name = QString::fromLatin1(name);
            group.all.push_back(p);
        }
        container.read(providers::groupsProvider.notifier())
            ->setValue(std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{group}));
        Tray::instance().rebind();
        manager = std::make_unique<TrayManager>(container, actions);
        // Lets the effects of the group list set above pass, so a test starts with no rebuild
        // waiting.
        scheduler.flush();
    }
    // One delay-result flush: a new delay for Tokyo under the default test URL.
    void flushDelay(qint64 value)
    {
        models::Delay d;
        d.name = QStringLiteral("Tokyo");
        // Delays are kept by test URL, so the value has to be filed under the default one to
        // concern the menu.
        d.url = models::PatchClashConfig().testUrl;
        d.value = value;
        container.read(providers::delayDataSourceProvider.notifier())->setDelays({d});
        scheduler.flush();
    }

    runtime::FakeScheduler scheduler;
    engine::FakeHost host;
    reactive::ProviderContainer container;
    CountingActions actions;
    std::unique_ptr<TrayManager> manager;
};

TEST_F(TrayManagerTest, DelayFlushesRebuildTheMenuAtMostOnceASecond)
{
    EXPECT_EQ(actions.trayUpdates, 0) << "the start sequence makes the first build";
    for (int i = 0; i < 10; ++i) {
        flushDelay(100 + i);
        scheduler.advance(runtime::Millis(300));
    }
    // Takes the clock from 3,000 to 4,000 ms, enough for the trailing rebuild and for an extra one
    // to show if there were any.
    scheduler.advance(runtime::Millis(1000));
    // Changes at 0 ... 2700 ms: rebuilds at 0, 1000, 2000 and 3000 ms.
    EXPECT_EQ(actions.trayUpdates, 4);
    // 109 is what the loop ended on, 100 + 9, so the stored delays stay equal.
    flushDelay(109);
    scheduler.advance(runtime::Millis(2000));
    EXPECT_EQ(actions.trayUpdates, 4) << "equal delays rebuild nothing";
}

TEST_F(TrayManagerTest, ABurstDuringARebuildCausesExactlyOneMore)
{
    actions.holdTray = core::Signal();
    // Starts the first rebuild, which then stays open on the signal.
    flushDelay(1);
    EXPECT_TRUE(manager->updating());
    // Five different values, 2 to 6, so each is a real change. They leave one mark for a further
    // rebuild, not a queue of five.
    for (int i = 0; i < 5; ++i)
        flushDelay(2 + i);
    EXPECT_TRUE(manager->pending());
    actions.holdTray->complete(core::Unit{});
    // Covers the one-second spacing before the second rebuild and leaves time for a third, which
    // must not come. The signal stays completed, so the second one is not held.
    scheduler.advance(runtime::Millis(3000));
    EXPECT_EQ(actions.trayUpdates, 2);
    EXPECT_FALSE(manager->updating());
    EXPECT_FALSE(manager->pending());
}

// The rebuild reads the tray state; a change of that state used to start it from inside the
// state's own build, where the read is a cycle and the rebuild failed.
TEST_F(TrayManagerTest, AStateChangeRebuildsWithTheNewState)
{
    actions.readState = &container;
    models::AppSettingProps app = container.read(providers::appSettingProvider);
    // Flipped, so the state changes whatever the default is.
    app.autoLaunch = !app.autoLaunch;
    container.read(providers::appSettingProvider.notifier())->setValue(app);
    scheduler.flush();
    EXPECT_EQ(actions.trayUpdates, 1);
    // Compared with the new value: a rebuild that read too early would have recorded the old one.
    EXPECT_EQ(actions.trayAutoLaunch, std::vector<bool>{app.autoLaunch});
}

// The menu reads the shown groups' own list, whatever their size, and a member the core switches
// in a computed group still moves the menu's mark.
TEST_F(TrayManagerTest, TheStateSharesTheShownGroupsAndFollowsTheCoresChoice)
{
    // Builds three groups with the same members and the same choice that differ in name and in
    // hidden, so only these can decide which are shown.
    auto groupsWith = [](const QString& now) {
        models::Group big;
        big.name = QStringLiteral("Auto");
        big.type = models::GroupType::URLTest;
        big.hidden = false;
        for (int i = 0; i < 50'000; ++i)
            big.all.push_back(models::Proxy{QStringLiteral("node %1").arg(i), QStringLiteral("Shadowsocks"), {}, {}});
        big.now = now;
        models::Group hidden = big;
        hidden.name = QStringLiteral("Hidden");
        hidden.hidden = true;
        models::Group global = big;
        global.name = QStringLiteral("GLOBAL");
        global.hidden = std::nullopt; // as the core reports it
        return std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{global, big, hidden});
    };
    container.read(providers::groupsProvider.notifier())->setValue(groupsWith(QStringLiteral("node 7")));
    scheduler.flush();
    const models::TrayState state = container.read(trayStateProvider);
    ASSERT_EQ(state.groups->size(), 1u) << "rule mode shows no hidden group, nor GLOBAL, which the core does not mark";
    // Compares the addresses of the lists, which no copy could match, however equal its contents.
    EXPECT_EQ(state.groups.get(), container.read(providers::currentGroupsStateProvider).value.get())
        << "the shown list itself, not a copy of its members";
    // The hidden group and GLOBAL have a choice as well, yet only the shown group gets an entry.
    EXPECT_EQ(state.selectedNames, (std::map<QString, QString>{{QStringLiteral("Auto"), QStringLiteral("node 7")}}));

    const int before = actions.trayUpdates;
    // A whole new list with the same members, in which only the choice has moved from node 7 to
    // node 9.
    container.read(providers::groupsProvider.notifier())->setValue(groupsWith(QStringLiteral("node 9")));
    // A full second, so a rebuild held back by the spacing after the previous one has run as well.
    scheduler.advance(runtime::Millis(1000));
    EXPECT_EQ(container.read(trayStateProvider).selectedNames.at(QStringLiteral("Auto")), QStringLiteral("node 9"));
    EXPECT_EQ(actions.trayUpdates, before + 1);
}

} // namespace
} // namespace kolven::manager::desktop
