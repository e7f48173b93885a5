#include "core/core_event_manager.h"

#include "util/common_print.h"
#include "platform/runtime/scheduler.h"

#include <algorithm>

namespace kolven::core {

namespace {

using Json = nlohmann::ordered_json;

const Json& objectData(const CoreEvent& e)
{
    if (!e.data || !e.data->is_object())
        throw std::invalid_argument("expected an object as event data");
    return *e.data;
}

QString textData(const CoreEvent& e)
{
    if (!e.data || !e.data->is_string())
        throw std::invalid_argument("expected a text as event data");
    return QString::fromStdString(e.data->get<std::string>());
}

} // namespace

CoreEventManager& CoreEventManager::instance()
{
    static CoreEventManager manager;
    return manager;
}

void CoreEventManager::sendEvent(CoreEvent event)
{
    m_queue.push_back(std::move(event));
    if (!m_scheduled) {
        m_scheduled = true;
        runtime::Scheduler::instance().microtask([this] { drain(); });
    }
}

void CoreEventManager::addListener(CoreEventListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CoreEventManager::removeListener(CoreEventListener* listener)
{
    std::erase(m_listeners, listener);
}

void CoreEventManager::drain()
{
    m_scheduled = false;
    // Events queued while delivering wait for the next turn, so a burst cannot starve the loop.
    auto batch = std::move(m_queue);
    m_queue.clear();
    for (const auto& e : batch)
        deliver(e);
}

void CoreEventManager::deliver(const CoreEvent& event)
{
    const auto listeners = m_listeners;
    for (auto* l : listeners) {
        // A listener removed by an earlier handler of this event is skipped.
        if (std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
            continue;
        try {
            switch (event.type) {
            case CoreEventType::log:
                l->onLog(models::Log::fromJson(objectData(event)));
                break;
            case CoreEventType::delay:
                l->onDelay(models::Delay::fromJson(objectData(event)));
                break;
            case CoreEventType::request:
                l->onRequest(models::TrackerInfo::fromJson(objectData(event)));
                break;
            case CoreEventType::requestTraffic:
                l->onRequestTraffic(models::requestTrafficsOf(event.data.value_or(Json())));
                break;
            case CoreEventType::dns:
                l->onDns(models::DnsQuery::fromJson(objectData(event)));
                break;
            case CoreEventType::loaded:
                l->onLoaded(textData(event));
                break;
            case CoreEventType::crash:
                l->onCrash(textData(event));
                break;
            case CoreEventType::geoUpdate:
                l->onGeoUpdate(models::GeoUpdate::fromJson(objectData(event)));
                break;
            case CoreEventType::routeChanged:
                l->onRouteChanged(models::RouteSnapshot::fromJson(objectData(event)));
                break;
            case CoreEventType::dialerLoop:
                l->onDialerLoop(textData(event));
                break;
            }
        } catch (const std::exception& x) {
            util::logError(QString::fromUtf8("Unable to dispatch Core event %1: %2")
                               .arg(QString::fromLatin1(models::kCoreEventTypeNames.name(event.type)),
                                   QString::fromUtf8(x.what())));
        }
    }
}

} // namespace kolven::core
