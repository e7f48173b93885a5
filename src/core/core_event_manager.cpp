/*
 * Decodes core events into typed values and fans them out to listeners as Qt signals. Events enter
 * through sendEvent() or sendDecoded(), wait in m_queue, and leave through drain(), which hands
 * them to deliver() in order. m_next marks how far the queue has been announced, and m_scheduled
 * stays true until the queue is empty, so no second drain is started meanwhile. A decoding failure
 * travels inside the event and is logged when its turn comes.
 */
#include "core/core_event_manager.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/scheduler.h"

#include <algorithm>

namespace kolven::core {

namespace {

using Json = nlohmann::ordered_json;

// The reference points into the event itself, so it is good only while the event lives. The throw
// is caught in decodeCoreEvent() and becomes the event's error text.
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

DecodedCoreEvent::Value decodedValue(const CoreEvent& event)
{
    switch (event.type) {
    case CoreEventType::log: return models::Log::fromJson(objectData(event));
    case CoreEventType::delay: return models::Delay::fromJson(objectData(event));
    case CoreEventType::request: return models::TrackerInfo::fromJson(objectData(event));
    // The one case without a shape check here: missing data is passed on as a JSON null, and
    // requestTrafficsOf() decides what to make of it.
    case CoreEventType::requestTraffic: return models::requestTrafficsOf(event.data.value_or(Json()));
    case CoreEventType::dns: return models::DnsQuery::fromJson(objectData(event));
    case CoreEventType::geoUpdate: return models::GeoUpdate::fromJson(objectData(event));
    case CoreEventType::routeChanged: return models::RouteSnapshot::fromJson(objectData(event));
    case CoreEventType::loaded:
    case CoreEventType::crash:
    case CoreEventType::dialerLoop: return textData(event);
    }
    // Reached for a type value that has no case; the empty value makes deliver() log the event
    // instead of emitting it.
    return {};
}

void readOneCallbackEvent(Json& item, std::vector<DecodedCoreEvent>& out, std::vector<QString>& problems)
{
    if (!item.is_object())
        return;
    try {
        // Each event's data is moved out, never copied: a flood of events passes here.
        std::optional<Json> data;
        auto it = item.find("data");
        // An explicit null counts as no data, the same as a missing key.
        if (it != item.end() && !it->is_null()) {
            data = std::move(*it);
            *it = nullptr;
        }
        // The item now has null in place of its payload, so parsing the envelope cannot copy a
        // large tree; the payload is attached afterwards.
        CoreEvent event = CoreEvent::fromJson(item);
        event.data = std::move(data);
        // Bad data does not reach problems: decodeCoreEvent() catches it and the event is still
        // queued, with its error. The catch below is for an envelope that cannot be parsed.
        out.push_back(decodeCoreEvent(event));
    } catch (const std::exception& e) {
        problems.push_back(QString::fromUtf8("Unable to parse Core event: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

DecodedCoreEvent decodeCoreEvent(const CoreEvent& event)
{
    DecodedCoreEvent d;
    d.type = event.type;
    try {
        d.value = decodedValue(event);
    } catch (const std::exception& x) {
        d.error = QString::fromUtf8(x.what());
    }
    return d;
}

void readCallbackEvents(Json& arguments, std::vector<DecodedCoreEvent>& out, std::vector<QString>& problems)
{
    if (arguments.is_array()) {
        out.reserve(out.size() + arguments.size());
        for (auto& item : arguments)
            readOneCallbackEvent(item, out, problems);
    } else {
        readOneCallbackEvent(arguments, out, problems);
    }
}

CoreEventManager& CoreEventManager::instance()
{
    static CoreEventManager manager;
    return manager;
}

void CoreEventManager::sendEvent(CoreEvent event)
{
    m_queue.push_back(decodeCoreEvent(event));
    schedule();
}

void CoreEventManager::sendDecoded(std::vector<DecodedCoreEvent> events)
{
    if (events.empty())
        return;
    // An empty queue implies m_next is 0, so the batch can become the queue as it is. While
    // drain() delivers, the queue still holds its announced entries, so a handler that sends
    // events takes the append path and cannot replace the vector under m_next.
    if (m_queue.empty()) {
        m_queue = std::move(events);
    } else {
        std::move(events.begin(), events.end(), std::back_inserter(m_queue));
    }
    schedule();
}

void CoreEventManager::schedule()
{
    // Many sends before the first drain share one microtask. Only drain() clears the flag, once
    // nothing waits.
    if (!m_scheduled) {
        m_scheduled = true;
        runtime::Scheduler::instance().microtask([this] { drain(); });
    }
}

namespace {

// Runs one handler of one listener; what it throws stays here.
template<typename Handler>
void guarded(CoreEventType type, Handler handler)
{
    // Anything not derived from std::exception passes through here and is left to the Resume guard
    // in drain().
    try {
        handler();
    } catch (const std::exception& x) {
        runtime::logError(QString::fromUtf8("Unable to dispatch Core event %1: %2")
                              .arg(QString::fromLatin1(models::kCoreEventTypeNames.name(type)), QString::fromUtf8(x.what())));
    }
}

} // namespace

void CoreEventManager::listen(CoreEventListener* listener)
{
    using T = CoreEventType;
    // Passing the listener as the context object makes Qt drop these connections when it is
    // destroyed, which keeps the captured pointer from outliving it. A second call for the same
    // listener would connect again and deliver each event twice.
    auto* l = listener;
    connect(this, &CoreEventManager::logReceived, l, [l](const models::Log& v) { guarded(T::log, [&] { l->onLog(v); }); });
    connect(this, &CoreEventManager::delayReceived, l, [l](const models::Delay& v) { guarded(T::delay, [&] { l->onDelay(v); }); });
    connect(this, &CoreEventManager::requestReceived, l,
        [l](const models::TrackerInfo& v) { guarded(T::request, [&] { l->onRequest(v); }); });
    connect(this, &CoreEventManager::requestTrafficReceived, l, [l](const std::vector<models::RequestTraffic>& v) {
        guarded(T::requestTraffic, [&] { l->onRequestTraffic(v); });
    });
    connect(this, &CoreEventManager::dnsReceived, l, [l](const models::DnsQuery& v) { guarded(T::dns, [&] { l->onDns(v); }); });
    connect(this, &CoreEventManager::loadedReceived, l, [l](const QString& v) { guarded(T::loaded, [&] { l->onLoaded(v); }); });
    connect(this, &CoreEventManager::crashReceived, l, [l](const QString& v) { guarded(T::crash, [&] { l->onCrash(v); }); });
    connect(this, &CoreEventManager::geoUpdateReceived, l,
        [l](const models::GeoUpdate& v) { guarded(T::geoUpdate, [&] { l->onGeoUpdate(v); }); });
    connect(this, &CoreEventManager::routeChangedReceived, l,
        [l](const models::RouteSnapshot& v) { guarded(T::routeChanged, [&] { l->onRouteChanged(v); }); });
    connect(this, &CoreEventManager::dialerLoopReceived, l,
        [l](const QString& v) { guarded(T::dialerLoop, [&] { l->onDialerLoop(v); }); });
}

void CoreEventManager::drain()
{
    // A slice per turn: a backlog (a burst, or one callback carrying thousands of events) goes
    // out over several turns in order, and the loop's timers and input get turns in between.
    // Events queued while delivering wait behind the slice.
    // Should a handler throw past its guard, the rest still goes out on a later turn.
    struct Resume {
        CoreEventManager* self;
        bool armed = true;
        ~Resume()
        {
            if (armed)
                runtime::Scheduler::instance().singleShot(runtime::Millis(0), [s = self] { s->drain(); });
        }
    } resume{this};
    // The end is fixed before the loop, so events added by handlers cannot lengthen this turn.
    // With 150 events queued, the turns announce 64, 64 and 22.
    const std::size_t end = std::min(m_queue.size(), m_next + kEventsPerTurn);
    // m_next advances before deliver() runs, so an event whose delivery throws is not announced
    // again when draining resumes.
    while (m_next < end) {
        // Moved out first: a handler may queue events, which can move the queue's storage.
        const DecodedCoreEvent event = std::move(m_queue[m_next++]);
        deliver(event);
    }
    resume.armed = false;
    if (m_next < m_queue.size()) {
        // A long backlog lets go of what it announced now and then, so a flood that outruns the
        // listeners holds only what still waits.
        if (m_next >= 16 * kEventsPerTurn) {
            // Waiting for 1024 announced entries keeps the shifting of the remainder rare. With
            // 3000 queued, the sixteenth turn erases 1024, leaving 1976 and m_next at 0.
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_next));
            m_next = 0;
        }
        // m_scheduled remains true across this gap, so sends in between only append.
        runtime::Scheduler::instance().singleShot(runtime::Millis(0), [this] { drain(); });
        return;
    }
    m_queue.clear();
    m_next = 0;
    m_scheduled = false;
}

void CoreEventManager::deliver(const DecodedCoreEvent& event)
{
    if (std::holds_alternative<std::monostate>(event.value)) {
        runtime::logError(QString::fromUtf8("Unable to dispatch Core event %1: %2")
                           .arg(QString::fromLatin1(models::kCoreEventTypeNames.name(event.type)), event.error));
        return;
    }
    const auto& v = event.value;
    // The type picks the signal, since loaded, crash and dialerLoop all carry a QString. std::get
    // relies on decodedValue() having paired type and value; a mismatched pair passed to
    // sendDecoded() would throw here.
    switch (event.type) {
    case CoreEventType::log: emit logReceived(std::get<models::Log>(v)); break;
    case CoreEventType::delay: emit delayReceived(std::get<models::Delay>(v)); break;
    case CoreEventType::request: emit requestReceived(std::get<models::TrackerInfo>(v)); break;
    case CoreEventType::requestTraffic: emit requestTrafficReceived(std::get<std::vector<models::RequestTraffic>>(v)); break;
    case CoreEventType::dns: emit dnsReceived(std::get<models::DnsQuery>(v)); break;
    case CoreEventType::loaded: emit loadedReceived(std::get<QString>(v)); break;
    case CoreEventType::crash: emit crashReceived(std::get<QString>(v)); break;
    case CoreEventType::geoUpdate: emit geoUpdateReceived(std::get<models::GeoUpdate>(v)); break;
    case CoreEventType::routeChanged: emit routeChangedReceived(std::get<models::RouteSnapshot>(v)); break;
    case CoreEventType::dialerLoop: emit dialerLoopReceived(std::get<QString>(v)); break;
    }
}

} // namespace kolven::core
