// The process-wide fan-out of core events, on the fake clock.
#include "platform/runtime/common_print.h"
#include "core/core_event_manager.h"
#include "platform/runtime/fake_scheduler.h"

#include "core_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;
using Json = nlohmann::ordered_json;

namespace {

CoreEvent event(CoreEventType type, Json data)
{
    return CoreEvent{type, std::move(data)};
}

// Registers another listener from inside its first handler.
class Recruiter final : public CoreEventListener {
public:
    CoreEventListener* recruit = nullptr;
    std::vector<QString> loaded;
    void onLoaded(const QString& n) override
    {
        loaded.push_back(n);
        if (recruit) {
            CoreEventManager::instance().listen(recruit);
            recruit = nullptr;
        }
    }
};

class Geo final : public CoreEventListener {
public:
    std::vector<models::GeoUpdate> updates;
    std::vector<QString> loaded;
    std::vector<QString> crashes;
    void onGeoUpdate(const models::GeoUpdate& u) override { updates.push_back(u); }
    void onLoaded(const QString& n) override { loaded.push_back(n); }
    void onCrash(const QString& m) override { crashes.push_back(m); }
};

} // namespace

TEST(CoreEventManager, DeliversInOrderToTheListenersOfTheMomentAndSkipsBadData)
{
    runtime::FakeScheduler sched;
    runtime::ScopedLogCapture log;
    auto& manager = CoreEventManager::instance();

    // Nobody listens: the event is dropped, and a later listener never sees it.
    manager.sendEvent(event(CoreEventType::loaded, "early"));
    sched.flush();
    Geo late;
    Recruiter first;
    manager.listen(&first);
    first.recruit = &late;

    manager.sendEvent(event(CoreEventType::loaded, "one"));
    manager.sendEvent(event(CoreEventType::loaded, "two"));
    manager.sendEvent(event(CoreEventType::crash, Json{{"not", "text"}}));
    manager.sendEvent(event(CoreEventType::geoUpdate, Json{{"type", "GeoSite"}, {"updating", false}, {"error", nullptr}}));
    manager.sendEvent(event(CoreEventType::crash, "core done"));
    EXPECT_TRUE(first.loaded.empty()) << "delivery happens on a later turn";
    sched.flush();

    EXPECT_EQ(first.loaded, (std::vector<QString>{QString::fromUtf8("one"), QString::fromUtf8("two")}));
    EXPECT_EQ(late.loaded, std::vector<QString>{QString::fromUtf8("two")}) << "registered during one, so it starts at two";
    ASSERT_EQ(late.updates.size(), 1u);
    EXPECT_FALSE(late.updates[0].skipped);
    EXPECT_FALSE(late.updates[0].error.has_value());
    EXPECT_EQ(late.crashes, std::vector<QString>{QString::fromUtf8("core done")}) << "bad data is skipped, later events still come";
    EXPECT_TRUE(log.contains(QString::fromUtf8("Unable to dispatch Core event crash: ")));
}

// A listener's end is its leaving, and one whose handler fails costs the others nothing.
TEST(CoreEventManager, AGoneListenerHearsNothingAndAFailingOneStopsNoOther)
{
    runtime::FakeScheduler sched;
    runtime::ScopedLogCapture log;
    auto& manager = CoreEventManager::instance();
    struct Failing final : CoreEventListener {
        void onLoaded(const QString&) override { throw std::runtime_error("handler broke"); }
    };
    Failing failing;
    Geo after;
    auto gone = std::make_unique<Geo>();
    manager.listen(&failing);
    manager.listen(gone.get());
    manager.listen(&after);

    manager.sendEvent(event(CoreEventType::loaded, "one"));
    gone.reset(); // before delivery: the queued event must not reach it
    sched.flush();

    EXPECT_EQ(after.loaded, std::vector<QString>{QString::fromUtf8("one")});
    EXPECT_TRUE(log.contains(QString::fromUtf8("Unable to dispatch Core event loaded: handler broke")));
}

namespace {

std::vector<DecodedCoreEvent> delays(int from, int count)
{
    std::vector<DecodedCoreEvent> out;
    for (int i = from; i < from + count; ++i)
        out.push_back(decodeCoreEvent(event(CoreEventType::delay, Json{{"name", "a"}, {"url", "u"}, {"value", i}})));
    return out;
}

class Delays final : public CoreEventListener {
public:
    std::vector<qint64> values;
    void onDelay(const models::Delay& d) override { values.push_back(d.value.value_or(-1)); }
};

} // namespace

// A large backlog goes out a slice per turn: other timers run in between, events sent meanwhile
// queue behind it, and nothing is lost or reordered.
TEST(CoreEventManager, ABacklogIsAnnouncedInOrderOverSeveralTurns)
{
    runtime::FakeScheduler sched;
    auto& manager = CoreEventManager::instance();
    Delays heard;
    manager.listen(&heard);
    constexpr int kFirst = 1000;
    constexpr int kLater = 100;
    const int total = kFirst + kLater;

    manager.sendDecoded(delays(0, kFirst));
    // Stands for the rest of the loop's work: a timer that comes back on every turn.
    std::vector<std::size_t> heardAtTurn;
    std::function<void()> other = [&] {
        heardAtTurn.push_back(heard.values.size());
        if (heardAtTurn.size() == 3)
            manager.sendDecoded(delays(kFirst, kLater)); // arrives while the backlog is going out
        if (heard.values.size() < static_cast<std::size_t>(total))
            sched.singleShot(runtime::Millis(0), other);
    };
    sched.singleShot(runtime::Millis(0), other);
    sched.flush();

    ASSERT_EQ(heard.values.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(heard.values[static_cast<std::size_t>(i)], i) << "in order, the later batch behind the backlog";
    ASSERT_GE(heardAtTurn.size(), static_cast<std::size_t>(total / CoreEventManager::kEventsPerTurn));
    std::size_t before = 0;
    for (std::size_t at : heardAtTurn) {
        EXPECT_LE(at - before, CoreEventManager::kEventsPerTurn) << "no turn announces more than a slice";
        before = at;
    }

    // Once drained, a single event goes out on the next turn as before.
    manager.sendDecoded(delays(total, 1));
    sched.drainMicrotasks();
    EXPECT_EQ(heard.values.back(), total);
}

// On the real event loop: a backlog leaves room for a zero timer's turns and for posted events.
TEST(CoreEventManager, ABacklogLeavesTheRealLoopItsTurns)
{
    auto& manager = CoreEventManager::instance();
    Delays heard;
    manager.listen(&heard);
    constexpr int kCount = 20 * static_cast<int>(CoreEventManager::kEventsPerTurn);
    int turns = 0;
    std::size_t mostBetweenTurns = 0;
    std::size_t lastHeard = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++turns;
        mostBetweenTurns = std::max(mostBetweenTurns, heard.values.size() - lastHeard);
        lastHeard = heard.values.size();
    });
    other.start(0);
    manager.sendDecoded(delays(0, kCount));
    QDeadlineTimer deadline(5000);
    while (heard.values.size() < static_cast<std::size_t>(kCount) && !deadline.hasExpired())
        QCoreApplication::processEvents();
    ASSERT_EQ(heard.values.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(heard.values.back(), kCount - 1);
    EXPECT_GE(turns, 10) << "the loop turned while the backlog went out";
    EXPECT_LE(mostBetweenTurns, 2 * CoreEventManager::kEventsPerTurn);
}

// A handler throwing what its guard does not catch stops neither the events after it nor later ones.
TEST(CoreEventManager, AnEscapingThrowLeavesTheRestForALaterTurn)
{
    runtime::FakeScheduler sched;
    auto& manager = CoreEventManager::instance();
    struct Thrower final : CoreEventListener {
        std::vector<qint64> values;
        void onDelay(const models::Delay& d) override
        {
            values.push_back(d.value.value_or(-1));
            if (d.value == 2)
                throw 2; // not a std::exception: past the guard
        }
    } heard;
    manager.listen(&heard);
    manager.sendDecoded(delays(0, 5));
    EXPECT_ANY_THROW(sched.flush());
    sched.flush();
    EXPECT_EQ(heard.values, (std::vector<qint64>{0, 1, 2, 3, 4}));
    manager.sendDecoded(delays(5, 1));
    sched.flush();
    EXPECT_EQ(heard.values.back(), 5);
}
