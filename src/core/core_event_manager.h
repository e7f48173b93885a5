#pragma once

#include "models/core_event.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/log_record.h"
#include "models/tracker_info.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <deque>
#include <vector>

namespace kolven::core {

using models::CoreEvent;
using models::CoreEventType;

// The handler set of a core event listener; each handler gets the event's data decoded.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;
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

// The process-wide fan-out of core events: queued in order and handed to every listener on a
// later turn of the UI event loop. UI thread only.
class CoreEventManager final {
public:
    [[nodiscard]] static CoreEventManager& instance();

    void sendEvent(CoreEvent event);
    void addListener(CoreEventListener* listener);
    void removeListener(CoreEventListener* listener);

private:
    CoreEventManager() = default;
    void drain();
    void deliver(const CoreEvent& event);

    std::vector<CoreEventListener*> m_listeners;
    std::deque<CoreEvent> m_queue;
    bool m_scheduled = false;
};

} // namespace kolven::core
