/*
 * Checks, on a fake clock, when a polling view starts a poll, when it holds back and what becomes
 * of a poll that was overtaken. mount() puts a view with its poller on the page, the poller runs
 * pollOnce() for each poll, and pollOnce() counts its start and later whether its result was still
 * wanted. Tests move time by hand with produceFrame() and advance() and read the counters after
 * each step. Whether polling may run depends on the page's scope, the process-wide lifecycle
 * state, the widgets above the view and the fixture's own condition.
 */
#include "ui/active_polling.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "ui/page_activity_scope.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/theme/media.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;
using kolven::ui::ActivePolling;
using kolven::ui::PageActivityScope;
using kolven::ui::TickBuilder;
using vantor_ui::AppLifecycleState;
using vantor_ui::PlatformDispatcher;

// A page with a polling view on it; each poll takes pollTime on the fake clock.
class ActivePollingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher is shared by the whole process, so the state is set here rather than
        // taken from whatever ran before.
        PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::resumed);
        page = std::make_unique<QWidget>();
        scope = PageActivityScope::install(page.get(), true);
    }
    void TearDown() override
    {
        // The view sits below the page and is deleted with it, so only the pointer is cleared.
        view = nullptr;
        page.reset();
        PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::resumed);
    }

    // Without a parent the view stands directly on the page. A test that mounts twice deletes the
    // first view itself, as the pointer is simply overwritten.
    ActivePolling* mount(Millis interval = Millis(2000), QWidget* parent = nullptr)
    {
        view = new QWidget(parent ? parent : page.get());
        ActivePolling::Options options;
        options.interval = [interval] { return interval; };
        options.name = QStringLiteral("_MemoryInfoState");
        // Captures the fixture, not the value, so a flip of detailOpen after mounting is seen the
        // next time the condition is asked.
        options.extraCondition = [this] { return !detailOpen; };
        return new ActivePolling(view, std::move(options), [this](ActivePolling::IsCurrent isCurrent) {
            return pollOnce(std::move(isCurrent));
        });
    }

    // One poll. It counts its start before any wait and its outcome after it; a failing poll
    // counts as started only. With pollTime 0 it never suspends, so it starts and ends in the same
    // step.
    QCoro::Task<void> pollOnce(ActivePolling::IsCurrent isCurrent)
    {
        ++started;
        // Taken and cleared before the wait, so exactly one poll fails even if another starts
        // meanwhile.
        const bool fail = failNext;
        failNext = false;
        if (pollTime.count() > 0)
            co_await kolven::runtime::delay(pollTime);
        if (fail)
            throw kolven::util::MessageException(QStringLiteral("boom"));
        // Asked after the wait, because a stop or restart during it is what makes the poll
        // outdated.
        if (isCurrent())
            ++delivered;
        else
            ++dropped;
    }

    // Members are destroyed in reverse order, so the clock outlives the page and the timers of
    // what stands on it.
    FakeScheduler clock;
    std::unique_ptr<QWidget> page;
    PageActivityScope::ScopeType* scope = nullptr;
    QWidget* view = nullptr;
    Millis pollTime{0};
    bool failNext = false;
    bool detailOpen = false;
    int started = 0;
    int delivered = 0;
    int dropped = 0;
};

// The interval runs from the end of a poll, not from its start: polls start at 0, 2300 and 4600
// ms, and the first two end at 300 and 2600.
TEST_F(ActivePollingTest, PollsAfterTheFirstFrameThenAnIntervalAfterEachPollEnds)
{
    pollTime = Millis(300);
    auto* polling = mount();
    clock.flush();
    EXPECT_EQ(started, 0) << "no poll while mounting";
    clock.produceFrame();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(polling->isPolling());
    clock.advance(Millis(300)); // the poll ends; the next is due 2 s later
    EXPECT_EQ(delivered, 1);
    clock.advance(Millis(1999));
    EXPECT_EQ(started, 1);
    clock.advance(Millis(1));
    EXPECT_EQ(started, 2);
    clock.advance(Millis(300 + 2000));
    EXPECT_EQ(started, 3);
    EXPECT_EQ(dropped, 0);
}

TEST_F(ActivePollingTest, PollsOnlyWhileThePageIsActiveAndTheWindowInFront)
{
    // Set before mounting, so the first frame already finds the page inactive.
    scope->setValue(false);
    auto* polling = mount();
    clock.produceFrame();
    clock.advance(Millis(10'000));
    EXPECT_EQ(started, 0) << "hidden page";

    scope->setValue(true);
    // No frame or clock step lies between the switch and this check, so the poll has to start
    // within setValue() itself.
    EXPECT_EQ(started, 1) << "becoming active polls at once";
    clock.advance(Millis(2000));
    EXPECT_EQ(started, 2);

    // Inactive (not focused), hidden and paused all count as background.
    int expected = 2;
    // Each round lets five intervals pass in the background without a poll, then gains exactly one
    // on return, so started goes from 2 to 5.
    for (auto state : {AppLifecycleState::inactive, AppLifecycleState::hidden, AppLifecycleState::paused}) {
        PlatformDispatcher::instance().setLifecycleState(state);
        EXPECT_FALSE(polling->isPolling());
        clock.advance(Millis(10'000));
        EXPECT_EQ(started, expected);
        PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::resumed);
        EXPECT_EQ(started, ++expected) << "back in front polls at once";
    }

    scope->setValue(false);
    clock.advance(Millis(10'000));
    EXPECT_EQ(started, expected);
}

TEST_F(ActivePollingTest, StopsWhileCoveredOrMutedAndPollsAtOnceWhenShownAgain)
{
    // The view stands in a route's host of a navigator, as a page under the one pushed over it.
    auto* navigator = new vantor_ui::Navigator(page.get());
    auto* host = new QWidget(navigator);
    auto* polling = mount(Millis(2000), host);
    page->resize(400, 300);
    // A widget is visible only once its window is shown, so the page is shown before the host is
    // hidden and brought back.
    page->show();
    clock.produceFrame();
    EXPECT_EQ(started, 1);

    // A covering page hides the host below it.
    host->hide();
    EXPECT_FALSE(polling->isPolling());
    clock.advance(Millis(5000));
    EXPECT_EQ(started, 1) << "no poll while covered";
    host->show();
    EXPECT_EQ(started, 2) << "uncovered polls at once";

    navigator->setTickerEnabled(false);
    EXPECT_FALSE(polling->isPolling());
    clock.advance(Millis(5000));
    EXPECT_EQ(started, 2) << "no poll while muted";
    navigator->setTickerEnabled(true);
    EXPECT_EQ(started, 3);
    // The poll on unmuting began a new wait, so the next one is due a full interval later.
    clock.advance(Millis(2000));
    EXPECT_EQ(started, 4);
}

TEST_F(ActivePollingTest, AnOvertakenPollDropsItsResultAndSchedulesNothing)
{
    pollTime = Millis(500);
    auto* polling = mount();
    clock.produceFrame();
    EXPECT_EQ(started, 1);
    clock.advance(Millis(100));
    // Stopping does not cancel the poll that is waiting: it runs on to 500 ms, finds itself
    // outdated and counts as dropped.
    polling->stopPolling();
    clock.advance(Millis(400));
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(clock.pendingTimers(), 0U) << "the stopped chain schedules nothing";

    // A restart while a poll is awaiting: the new chain polls at once, the old poll never schedules.
    polling->startPolling();
    EXPECT_EQ(started, 2);
    clock.advance(Millis(100));
    // The poll begun at 500 ms is 100 ms into its wait. From here two polls overlap: the old one
    // ends at 1000 ms, the new one at 1100.
    polling->restartPolling();
    EXPECT_EQ(started, 3);
    polling->startPolling(); // already polling: no second chain
    EXPECT_EQ(started, 3);
    clock.advance(Millis(400)); // the overtaken one ends
    EXPECT_EQ(dropped, 2);
    clock.advance(Millis(100)); // the current one ends and schedules the next
    EXPECT_EQ(delivered, 1);
    clock.advance(Millis(2000));
    EXPECT_EQ(started, 4);
}

TEST_F(ActivePollingTest, AFailingPollIsLoggedAndTheChainGoesOn)
{
    kolven::runtime::ScopedLogCapture log;
    failNext = true;
    mount();
    clock.produceFrame();
    EXPECT_EQ(started, 1);
    bool logged = false;
    // Looks for both the name given in the options and the exception's text, at warning level.
    for (const auto& line : log.lines())
        logged |= line.level == kolven::runtime::LogLevel::warning
            && line.text.contains(QStringLiteral("_MemoryInfoState poll error: boom"));
    EXPECT_TRUE(logged);
    // The failed poll ended at once, so the next is due one interval later, just as after a
    // success.
    clock.advance(Millis(2000));
    EXPECT_EQ(started, 2);
}

TEST_F(ActivePollingTest, TheOwnConditionStopsAndARestartPollsAtOnce)
{
    auto* polling = mount();
    clock.produceFrame();
    EXPECT_EQ(started, 1);
    detailOpen = true;
    clock.advance(Millis(2000));
    EXPECT_EQ(started, 1) << "the timer fires but the condition fails";
    detailOpen = false;
    // detailOpen is a plain flag that announces no change, so the restart is what makes the poller
    // ask the condition again.
    polling->restartPolling();
    EXPECT_EQ(started, 2);
}

TEST_F(ActivePollingTest, ADisposedViewNeverPollsAgain)
{
    pollTime = Millis(500);
    mount();
    clock.produceFrame();
    EXPECT_EQ(started, 1);
    // The poll is still in its wait. It resumes after the view is gone, so isCurrent must stay
    // callable then and answer false.
    delete view;
    view = nullptr;
    clock.advance(Millis(10'000));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(dropped, 1);
    // Mounted and disposed before the first frame.
    mount();
    // No frame has come since mount(), so the first poll is still only planned when the view goes.
    delete view;
    view = nullptr;
    clock.produceFrame();
    clock.advance(Millis(10'000));
    EXPECT_EQ(started, 1);
}

TEST_F(ActivePollingTest, TickBuilderTicksAfterOneIntervalAndAtOnceOnReturn)
{
    std::vector<int> builds;
    auto* ticker = new TickBuilder(Millis(60'000), [&](QWidget*, int tick) { builds.push_back(tick); }, page.get());
    clock.produceFrame();
    EXPECT_EQ(builds, std::vector<int>{0});
    clock.advance(Millis(59'999));
    EXPECT_EQ(ticker->tick(), 0);
    clock.advance(Millis(1));
    EXPECT_EQ(ticker->tick(), 1);

    PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::inactive);
    // Ten intervals pass unseen, yet the return adds a single tick, from 1 to 2, not ten.
    clock.advance(Millis(600'000));
    EXPECT_EQ(ticker->tick(), 1);
    PlatformDispatcher::instance().setLifecycleState(AppLifecycleState::resumed);
    EXPECT_EQ(ticker->tick(), 2) << "fresh at once on return";
    ticker->setInterval(Millis(1000));
    // The wait already running keeps its 60 s, so tick 3 comes at its end and only tick 4 follows
    // after 1 s.
    clock.advance(Millis(60'000));
    EXPECT_EQ(ticker->tick(), 3) << "the new interval applies from the next tick";
    clock.advance(Millis(1000));
    EXPECT_EQ(ticker->tick(), 4);

    // On a page that becomes active the first tick still waits one interval, but the content is
    // built again at once, so a text that aged while the page was away is fresh on arrival.
    scope->setValue(false);
    // Emptied so that the checks below see only builds made since the page went away.
    builds.clear();
    clock.advance(Millis(10'000));
    EXPECT_TRUE(builds.empty()) << "nothing while the page is away";
    scope->setValue(true);
    EXPECT_EQ(ticker->tick(), 4);
    EXPECT_EQ(builds, std::vector<int>{4}) << "rebuilt on arrival with the same count";
    clock.advance(Millis(1000));
    EXPECT_EQ(ticker->tick(), 5);
}

} // namespace
