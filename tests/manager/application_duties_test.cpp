// The application element's periodic update and its reaction to connectivity changes.
#include "manager/application_duties.h"

#include "core/completer.h"
#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::manager;
using namespace std::chrono_literals;

namespace {

// Runs ApplicationDuties against a hand-driven clock and counts the calls it makes, so waits of
// twenty minutes and of 200 ms are checked exactly and at once. The duties reach the outside
// through the actions passed to them; here these either do nothing or raise a counter. A profile
// update can also be held open, which lets a test look at the duties in the middle of a pass. The
// scheduler is created first in every test, so the duties arm their timers on it and are gone
// before it is.
class CountingActions final : public AttachActions {
public:
    int profileUpdates = 0, resourceUpdates = 0, mitmUpdates = 0, networkReports = 0, localIps = 0, hostEpochs = 0;
    // Empty means a profile update finishes at once. When set, the update suspends until the test
    // completes it. It is looked at when the update starts, so it has to be emplaced before the
    // timer fires.
    std::optional<core::Completer<core::Unit>> profilesGate;

    void updateTray() override { }
    QCoro::Task<void> autoUpdateProfiles() override
    {
        // Counted before the wait, so a test sees a held pass as already started.
        ++profileUpdates;
        if (profilesGate)
            co_await profilesGate->future();
    }
    void updateAutoLaunch(bool) override { }
    QCoro::Task<void> startCore() override { co_return; }
    QCoro::Task<void> initStatus() override { co_return; }
    QCoro::Task<void> resourcesAutoUpdate() override
    {
        ++resourceUpdates;
        co_return;
    }
    QCoro::Task<void> mitmModulesAutoUpdate() override
    {
        ++mitmUpdates;
        co_return;
    }
    void refreshLocationPermission() override { }
    QCoro::Task<void> handleExit(bool) override { co_return; }
    void handleClose() override { }
    void updateLocalIp() override { ++localIps; }
    void bumpHostEpoch() override { ++hostEpochs; }
    QCoro::Task<void> reportNetworkChange() override
    {
        ++networkReports;
        co_return;
    }
    QCoro::Task<void> addProfileFromLink(QString) override { co_return; }
};

} // namespace

TEST(ApplicationDutiesTest, AutoUpdatePassesRunEvery1200sCountedFromTheEndOfThePreviousPass)
{
    runtime::FakeScheduler sched;
    CountingActions actions;
    ApplicationDuties duties(actions);
    duties.armAutoUpdate();
    // One millisecond short of 1200 s: arming alone starts no pass, and neither does the wait
    // before its end.
    sched.advance(1'199'999ms);
    EXPECT_EQ(actions.profileUpdates, 0);

    actions.profilesGate.emplace();
    sched.advance(1ms);
    EXPECT_EQ(actions.profileUpdates, 1);
    EXPECT_FALSE(duties.isAutoUpdateArmed()) << "no timer while a pass runs";
    // The pass began at 1,200,000 ms and ends at 1,800,000 ms. The next is therefore due at
    // 3,000,000 ms; counted from the start of the pass it would come at 2,400,000 ms, and the
    // check 1 ms before the end would see it.
    sched.advance(600'000ms);
    actions.profilesGate->complete({});
    // Lets the suspended pass go on to the resource and module updates and then arm the next
    // timer.
    sched.drainMicrotasks();
    EXPECT_EQ(actions.resourceUpdates, 1);
    EXPECT_EQ(actions.mitmUpdates, 1);
    EXPECT_TRUE(duties.isAutoUpdateArmed());
    // The first pass has finished with the gate by now, so it can go; the second pass then runs
    // through without waiting.
    actions.profilesGate.reset();
    sched.advance(1'199'999ms);
    EXPECT_EQ(actions.profileUpdates, 1);
    sched.advance(1ms);
    EXPECT_EQ(actions.profileUpdates, 2);
}

TEST(ApplicationDutiesTest, APassEndingAfterTheElementWentArmsNoFurtherTimer)
{
    runtime::FakeScheduler sched;
    CountingActions actions;
    actions.profilesGate.emplace();
    {
        // The duties end with this scope while their pass is still suspended. The actions and the
        // gate live outside it, because the pass resumes in them afterwards.
        ApplicationDuties duties(actions);
        duties.armAutoUpdate();
        sched.advance(1'200'000ms);
        EXPECT_EQ(actions.profileUpdates, 1);
    }
    actions.profilesGate->complete({});
    sched.drainMicrotasks();
    // Two whole intervals, so a timer armed by the resumed pass would have fired and raised the
    // counter to 2.
    sched.advance(2'400'000ms);
    EXPECT_EQ(actions.profileUpdates, 1);
}

TEST(ApplicationDutiesTest, OnlyChangesThatKeepTheVpnFlagReportANetworkChangeDebounced)
{
    runtime::FakeScheduler sched;
    CountingActions actions;
    ApplicationDuties duties(actions);
    using K = ConnectivityKind;

    duties.handleConnectivityChanged({K::wifi, K::vpn}); // the TUN device came up
    // Longer than the 200 ms debounce, so a report that was merely delayed would show here.
    sched.advance(500ms);
    EXPECT_EQ(actions.networkReports, 0);
    EXPECT_EQ(actions.hostEpochs, 0) << "the application's own VPN link leaves the probes' results valid";

    duties.handleConnectivityChanged({K::ethernet, K::vpn});
    sched.advance(100ms);
    // Restarts the wait: the changes come at 0 and 100 ms, nothing has been reported by 299 ms,
    // and the single report goes out at 300 ms.
    duties.handleConnectivityChanged({K::wifi, K::vpn});
    sched.advance(199ms);
    EXPECT_EQ(actions.networkReports, 0);
    sched.advance(1ms);
    sched.drainMicrotasks();
    EXPECT_EQ(actions.networkReports, 1) << "several changes within 200 ms give one report";
    EXPECT_EQ(actions.localIps, 3) << "the local address is refreshed on every change";
    EXPECT_EQ(actions.hostEpochs, 2) << "every change that keeps the VPN flag is a host network change";
}
