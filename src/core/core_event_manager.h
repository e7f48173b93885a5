#pragma once

#include "models/core_event.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/log_record.h"
#include "models/tracker_info.h"

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include <deque>
#include <variant>
#include <vector>

namespace kolven::core {

using models::CoreEvent;
using models::CoreEventType;

// The handler set of a core event listener; each handler gets the event's data decoded. It hears
// the manager from CoreEventManager::listen() until it is destroyed.
class CoreEventListener : public QObject {
public:
    ~CoreEventListener() override = default;
    virtual void onLog(const models::Log& log) { }
    virtual void onDelay(const models::Delay& delay) { }
    virtual void onRequest(const models::TrackerInfo& trackerInfo) { }
    virtual void onRequestTraffic(const std::vector<models::RequestTraffic>& traffic) { }
    virtual void onDns(const models::DnsQuery& query) { }
    virtual void onLoaded(const QString& providerName) { }
    virtual void onCrash(const QString& message) { }
    virtual void onGeoUpdate(const models::GeoUpdate& update) { }
    virtual void onRouteChanged(const models::RouteSnapshot& snapshot) { }
    virtual void onDialerLoop(const QString& message) { }
};

// A core event with its data read into the type its handler takes; when it could not be, the value
// stays empty and error says why.
struct DecodedCoreEvent {
    using Value = std::variant<std::monostate, models::Log, models::Delay, models::TrackerInfo,
        std::vector<models::RequestTraffic>, models::DnsQuery, QString, models::GeoUpdate, models::RouteSnapshot>;
    CoreEventType type = CoreEventType::log;
    Value value;
    QString error;
};

// Reads an event's data once for every listener. Pure; safe on any thread.
[[nodiscard]] DecodedCoreEvent decodeCoreEvent(const CoreEvent& event);

// Reads the events of a "message" callback (one object or an array of them), moving each one's
// data out of arguments. Events that cannot be read leave a line in problems. Pure; any thread.
void readCallbackEvents(nlohmann::ordered_json& arguments, std::vector<DecodedCoreEvent>& out, std::vector<QString>& problems);

// The process-wide fan-out of core events: queued in order and announced on a later turn of the
// UI event loop, a slice per turn, each event to the listeners in the order they came. UI thread only.
class CoreEventManager final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static CoreEventManager& instance();

    void sendEvent(CoreEvent event);
    // Events read already, for instance on the socket's thread; they keep their order.
    void sendDecoded(std::vector<DecodedCoreEvent> events);
    // Calls the listener's handlers for every later event while it lives; once per listener. A
    // handler's failure is logged and reaches neither the manager nor the other listeners.
    void listen(CoreEventListener* listener);

    // At most this many events are announced per turn of the event loop.
    static constexpr std::size_t kEventsPerTurn = 64;

signals:
    void logReceived(const kolven::models::Log& log);
    void delayReceived(const kolven::models::Delay& delay);
    void requestReceived(const kolven::models::TrackerInfo& trackerInfo);
    void requestTrafficReceived(const std::vector<kolven::models::RequestTraffic>& traffic);
    void dnsReceived(const kolven::models::DnsQuery& query);
    void loadedReceived(const QString& providerName);
    void crashReceived(const QString& message);
    void geoUpdateReceived(const kolven::models::GeoUpdate& update);
    void routeChangedReceived(const kolven::models::RouteSnapshot& snapshot);
    void dialerLoopReceived(const QString& message);

private:
    CoreEventManager() = default;
    void drain();
    void schedule();
    void deliver(const DecodedCoreEvent& event);

    // Announced up to m_next; the rest waits for its turn.
    std::vector<DecodedCoreEvent> m_queue;
    std::size_t m_next = 0;
    bool m_scheduled = false;
};

} // namespace kolven::core
