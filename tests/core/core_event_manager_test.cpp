// The process-wide fan-out of core events, on the fake clock.
#include "platform/runtime/common_print.h"
#include "core/core_event_manager.h"
#include "platform/runtime/fake_scheduler.h"

#include "core_test_support.h"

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
