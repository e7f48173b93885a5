/*
 * Runs work through safeRun, loadingRun and batchRun and checks what becomes of a failure: it is
 * caught, logged with its raw text and shown to the user as a banner, an alert or one list for a
 * whole batch. A recorder stands in for the app's services and the global state gets a new
 * container for each test. Time is the fake clock's, so a test starts a task, keeps it in a local
 * and advances the clock before it looks at the outcome.
 */
#include "providers/global_state.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;
using kolven::models::UpdatingMessage;
using kolven::runtime::ScopedLogCapture;

namespace {

struct RecordingServices final : AppServices {
    std::vector<QString> banners;
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<std::vector<UpdatingMessage>> reports;
    void showErrorBanner(const QString& m) override { banners.push_back(m); }
    QCoro::Task<void> showAlert(QString t, QString m) override
    {
        alerts.emplace_back(t, m);
        co_return;
    }
    void showFailures(const std::vector<UpdatingMessage>& f) override { reports.push_back(f); }
    // The prefix tells the text meant for the user from the raw error text, which is what the log
    // lines contain.
    QString userMessage(const std::exception_ptr& e) override { return "user: " + kolven::runtime::errorText(e); }
    QString tipTitle() override { return "Tip"; }
};

struct Runners : ::testing::Test {
    FakeScheduler clock;
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    // A reference to shared state that outlives the test, which is why SetUp installs the services
    // and the container and TearDown takes both away again.
    GlobalState& state = globalState();
    void SetUp() override
    {
        state.setServices(services);
        state.container = std::make_unique<kolven::reactive::ProviderContainer>();
    }
    void TearDown() override
    {
        // Done here and not left to a destructor, so the container goes while the fixture's clock
        // still exists.
        state.container.reset();
        state.setServices(nullptr);
    }
};

// Fails only after a suspension, so the error reaches the runner when the clock moves and not
// during the call.
QCoro::Task<int> failing()
{
    co_await kolven::runtime::delay(Millis(10));
    throw std::runtime_error("boom");
}

} // namespace

TEST_F(Runners, SafeRunReportsFailuresAndCallsOnEndOnce)
{
    ScopedLogCapture log;
    int ends = 0;
    // The outer optional says that the run has ended, the inner one is empty when the work failed.
    std::optional<std::optional<int>> result;
    // The lambda is a named local because its coroutine reads the captures through the closure
    // object, which must live until the coroutine ends.
    auto failingRun = [&]() -> QCoro::Task<void> {
        result = co_await state.safeRun([] { return failing(); }, {.onEnd = [&] { ++ends; }});
    };
    auto run = failingRun();
    clock.advance(Millis(10));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(services->banners, std::vector<QString>{"user: boom"});
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().text, "[APP] boom, ");

    // This work never suspends, so the result is there without advancing the clock. The second
    // onEnd call shows that success reports its end too.
    auto okRun = [&]() -> QCoro::Task<void> {
        result = co_await state.safeRun([]() -> QCoro::Task<int> { co_return 7; }, {.onEnd = [&] { ++ends; }});
    };
    auto ok = okRun();
    EXPECT_EQ(*result, 7);
    EXPECT_EQ(ends, 2);
}

TEST_F(Runners, LoudFailuresShowAnAlertTitledWithTheTitleOrTip)
{
    ScopedLogCapture log;
    auto a = state.safeRun([] { return failing(); }, {.silence = false});
    // Only a title is given, yet the failure raises an alert: loadingRun is loud by default, while
    // safeRun above needs silence = false for that.
    auto b = state.loadingRun([] { return failing(); }, std::nullopt, {.title = QString("Update")});
    clock.advance(Millis(10));
    EXPECT_EQ(services->alerts,
              (std::vector<std::pair<QString, QString>>{{"Tip", "user: boom"}, {"Update", "user: boom"}}));
    EXPECT_EQ(log.lines().back().text, "[APP] Update ===> boom, ");
}

TEST_F(Runners, LoadingRunKeepsTheFlagOnForOneSecond)
{
    // The flag stays on for the longer of the work and one second. Work of 200 ms holds it until
    // 1000 ms, work of 1500 ms until 1500 ms with nothing added.
    auto flag = [&] { return state.container->read(loadingProvider(LoadingTag::proxies)); };
    auto shortWork = state.loadingRun([]() -> QCoro::Task<void> { co_await kolven::runtime::delay(Millis(200)); },
                                      LoadingTag::proxies);
    EXPECT_TRUE(flag());
    clock.advance(Millis(999));
    EXPECT_TRUE(flag());
    clock.advance(Millis(1));
    EXPECT_FALSE(flag());

    auto longWork = state.loadingRun([]() -> QCoro::Task<void> { co_await kolven::runtime::delay(Millis(1500)); },
                                     LoadingTag::proxies);
    clock.advance(Millis(1500));
    EXPECT_FALSE(flag());
}

TEST_F(Runners, BatchRunsFourAtATimeAndReportsFailuresInItemOrder)
{
    ScopedLogCapture log;
    int running = 0;
    int peak = 0;
    std::vector<int> items{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    bool done = false;
    auto batchJob = [&]() -> QCoro::Task<void> {
        co_await state.batchRun(items, [&](int i) -> QCoro::Task<void> {
            ++running;
            peak = std::max(peak, running);
            // The items take 10 to 19 ms. Even in strict waves of four that makes 13 + 17 + 19 =
            // 49 ms, well inside the 100 ms advanced below.
            co_await kolven::runtime::delay(Millis(10 + i));
            // Counted down before the throw, so failed items do not inflate the peak.
            --running;
            // Picks items 1, 5 and 9.
            if (i % 4 == 1)
                throw std::runtime_error("bad " + std::to_string(i));
        }, [](int i) { return QString("item %1").arg(i); }, LoadingTag::profiles);
        done = true;
    };
    auto batch = batchJob();
    clock.advance(Millis(100));
    ASSERT_TRUE(done);
    EXPECT_EQ(peak, 4);
    // The failures are collected into one report at the end, and no banner appears for a single
    // item.
    ASSERT_EQ(services->reports.size(), 1u);
    EXPECT_EQ(services->reports[0], (std::vector<UpdatingMessage>{{"item 1", "user: bad 1"},
                                                                   {"item 5", "user: bad 5"},
                                                                   {"item 9", "user: bad 9"}}));
    EXPECT_TRUE(services->banners.empty());
    int itemLines = 0;
    for (const auto& l : log.lines())
        if (l.text.startsWith("[APP] item "))
            ++itemLines;
    EXPECT_EQ(itemLines, 3);
}
