#include "core/core_rpc_client.h"

#include "platform/runtime/common_print.h"
#include "core/core_event_manager.h"
#include "core/core_spill.h"
#include "platform/runtime/task.h"

#include <charconv>

namespace kolven::core {

namespace {

runtime::Millis now()
{
    return runtime::Scheduler::instance().now();
}

std::optional<std::uint64_t> parseId(const std::string& text)
{
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty() || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    return v;
}

} // namespace

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding) : m_binding(binding), m_lastActivity(now())
{
    connect(&m_binding, &TransportStreams::frameReceived, this, [this](const TransportFrame& f) { handleFrame(f); });
    connect(&m_binding, &TransportStreams::transportEvent, this,
        [this](const DesktopTransportEvent& e) { handleTransportEvent(e); });
}

CoreRpcClient::~CoreRpcClient()
{
    m_scope.dropAll(); // the calls failed below see the client gone
    if (m_deadlineTimer)
        runtime::Scheduler::instance().cancel(m_deadlineTimer);
    failAll(CoreMethodException(QString::fromUtf8("transport_disconnected"), QString::fromUtf8("Core RPC client is closed")));
}

QCoro::Task<Json> CoreRpcClient::invoke(Json args, CoreMethod method, std::optional<runtime::Millis> timeoutArg)
{
    Json arguments = std::move(args);
    if (m_closeFuture)
        throw CoreMethodException(QString::fromUtf8("transport_disconnected"), QString::fromUtf8("Core RPC client is closed"));
    const std::uint64_t id = ++m_counter;
    Completer<Json> completer;
    m_pending.add(id, Pending{completer, method});
    const runtime::Millis timeout = timeoutArg.value_or(kDefaultCoreTimeout);
    const runtime::Millis start = now();
    const runtime::ScopeRef scope = m_scope.ref();
    // No co_return inside the try block: GCC 12 destroys coroutine locals twice on that path.
    std::optional<Json> result;
    std::exception_ptr failure;
    try {
        // Connected already: no wait, so the request leaves on this turn of the event loop.
        std::optional<Completer<TransportConnected>> connected;
        if (m_binding.state() != DesktopTransportState::connected) {
            connected = share(m_binding.waitUntilConnected(std::min(kConnectWaitLimit, timeout)));
            auto any = anyOf(connected->state(), completer.state());
            co_await any.wait();
        }
        if (scope.isGone())
            throw CoreMethodException(QString::fromUtf8("transport_disconnected"), QString::fromUtf8("Core RPC client is closed"));
        if (completer.isCompleted()) {
            result = completer.take();
        } else {
            if (connected && connected->error())
                std::rethrow_exception(connected->error());
            // Only a wait for the connection can have used up the time (or a time-out of zero).
            if ((connected || timeout <= runtime::Millis(0)) && now() - start >= timeout)
                throw TimeoutError(QString::fromUtf8("Core method ") + wireText(method) + QString::fromUtf8(" timed out"), timeout);
            std::string idText = std::to_string(id);
            if (m_outgoing.empty() && !jsonAtLeastBytes(arguments, kWorkerJsonBytes))
                m_binding.send(encodeCall(idText, method, arguments));
            else
                co_await sendInOrder(std::move(idText), method, std::move(arguments));
            // The deadline timer fails the completer when the time runs out, so the answer is
            // awaited directly, without a coroutine per wait.
            if (!completer.isCompleted()) {
                startWaiting(id, timeout, start);
                co_await completer.wait();
            }
            result = completer.take();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::move(*result);
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError&) {
        runtime::logWarning(QString::fromUtf8("Core method %1 timed out after %2ms").arg(wireText(method)).arg((now() - start).count()));
        if (!scope.isGone())
            removeEntry(id);
        completer.complete(nullptr);
        throw;
    } catch (const CoreMethodException&) {
        if (!scope.isGone())
            m_pending.erase(id);
        throw;
    } catch (...) {
        const QString text = runtime::errorText(std::current_exception());
        if (!scope.isGone())
            removeEntry(id);
        completer.complete(nullptr);
        throw CoreMethodException(QString::fromUtf8("transport_error"),
            QString::fromUtf8("Unable to send ") + wireText(method) + QString::fromUtf8(" to Core"), Json(text.toStdString()));
    }
}

QCoro::Task<void> CoreRpcClient::sendInOrder(std::string idText, CoreMethod wireMethod, Json args)
{
    const std::string id = std::move(idText);
    const CoreMethod method = wireMethod;
    auto entry = std::make_shared<Outgoing>();
    m_outgoing.push_back(entry);
    const runtime::ScopeRef scope = m_scope.ref();
    std::exception_ptr failure;
    try {
        if (jsonAtLeastBytes(args, kWorkerJsonBytes)) {
            // The tree moves to the worker and is freed there; only the text comes back.
            auto tree = std::make_shared<Json>(std::move(args));
            auto job = [tree, id, method] {
                const Json local = std::move(*tree);
                return encodeCall(id, method, local);
            };
            QByteArray frame = co_await runtime::runInWorker(std::move(job));
            entry->frame = std::move(frame);
        } else {
            entry->frame = encodeCall(id, method, args);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (scope.isGone())
        throw CoreMethodException(QString::fromUtf8("transport_disconnected"), QString::fromUtf8("Core RPC client is closed"));
    if (failure) {
        entry->dropped = true;
        flushOutgoing();
        std::rethrow_exception(failure);
    }
    flushOutgoing();
    co_await entry->sent.wait();
    (void)entry->sent.get();
}

// Sends the encoded requests at the head of the queue; one still being encoded holds the rest.
void CoreRpcClient::flushOutgoing()
{
    while (!m_outgoing.empty() && (m_outgoing.front()->frame || m_outgoing.front()->dropped)) {
        auto entry = m_outgoing.front();
        m_outgoing.pop_front();
        if (entry->dropped)
            continue;
        try {
            m_binding.send(*entry->frame);
            entry->frame.reset();
            entry->sent.complete(Unit{});
        } catch (...) {
            entry->sent.fail(std::current_exception());
        }
    }
}

void CoreRpcClient::removeEntry(std::uint64_t id)
{
    if (auto p = m_pending.take(id))
        p->completer.complete(nullptr);
}

QCoro::Task<void> CoreRpcClient::close()
{
    if (!m_closeFuture) {
        m_closeFuture = Completer<Unit>();
        failAll(CoreMethodException(QString::fromUtf8("transport_disconnected"), QString::fromUtf8("Core RPC client is closed")));
        m_binding.disconnect(this);
        m_closeFuture->complete(Unit{});
    }
    auto f = *m_closeFuture;
    co_await f.future();
}

void CoreRpcClient::startWaiting(std::uint64_t id, runtime::Millis timeout, runtime::Millis start)
{
    Pending* found = m_pending.find(id);
    if (!found)
        return;
    Pending& p = *found;
    p.waiting = true;
    p.start = start;
    p.timeout = timeout;
    p.cap = std::min(timeout * 3, timeout + runtime::Millis(30'000));
    armDeadlineTimer(dueOf(p));
}

// A call times out once it has heard nothing for its time-out (any response counts, since the
// core answers in turn), but never later than its cap after it began.
runtime::Millis CoreRpcClient::dueOf(const Pending& p) const
{
    return std::min(std::max(m_lastActivity, p.start) + p.timeout, p.start + p.cap);
}

void CoreRpcClient::armDeadlineTimer(runtime::Millis deadline)
{
    auto& scheduler = runtime::Scheduler::instance();
    if (m_deadlineTimer && m_deadlineTimerAt <= deadline)
        return;
    if (m_deadlineTimer)
        scheduler.cancel(m_deadlineTimer);
    m_deadlineTimerAt = deadline;
    m_deadlineTimer = scheduler.singleShot(std::max(deadline - now(), runtime::Millis(0)), m_scope.bind([this] {
        m_deadlineTimer = 0;
        expireDeadlines();
    }));
}

void CoreRpcClient::expireDeadlines()
{
    const runtime::Millis t = now();
    std::optional<runtime::Millis> next;
    std::vector<Pending> due = m_pending.takeIf([&](const Pending& p) {
        if (!p.waiting)
            return false;
        const runtime::Millis at = dueOf(p);
        if (at <= t)
            return true;
        next = next ? std::min(*next, at) : at;
        return false;
    });
    if (next)
        armDeadlineTimer(*next);
    for (auto& p : due)
        p.completer.fail(std::make_exception_ptr(TimeoutError(
            QString::fromUtf8("Core method ") + wireText(p.method) + QString::fromUtf8(" timed out"), p.timeout)));
}

void CoreRpcClient::failAll(const CoreMethodException& e)
{
    // Requests still waiting for their turn on the wire are not sent any more.
    auto outgoing = std::move(m_outgoing);
    m_outgoing.clear();
    for (auto& entry : outgoing)
        entry->sent.fail(std::make_exception_ptr(e));
    std::vector<Pending> all = m_pending.takeIf([](const Pending&) { return true; });
    for (auto& p : all)
        p.completer.fail(std::make_exception_ptr(e));
}

void CoreRpcClient::handleTransportEvent(const DesktopTransportEvent& e)
{
    if (std::holds_alternative<TransportDisconnected>(e)) {
        failAll(CoreMethodException(QString::fromUtf8("transport_disconnected"), QString::fromUtf8("Core transport disconnected")));
    } else if (auto* f = std::get_if<TransportFailed>(&e)) {
        failAll(CoreMethodException(QString::fromUtf8("transport_error"), QString::fromUtf8("Core transport failed"),
            Json(runtime::errorText(f->error).toStdString())));
    }
}

void CoreRpcClient::handleFrame(const TransportFrame& frame)
{
    // Prepared contents are moved out once; another listener of the frames reads the bytes.
    std::shared_ptr<PreparedFrame> prepared;
    if (frame.prepared && !frame.prepared->taken) {
        prepared = frame.prepared;
        prepared->taken = true;
    }
    if (m_frames.empty() && (prepared || frame.bytes.size() < kWorkerParseBytes)) {
        if (prepared)
            handlePrepared(*prepared);
        else
            handleParsed(parseFrame(frame.bytes));
        return;
    }
    m_frames.push_back(QueuedFrame{prepared ? QByteArray() : frame.bytes, std::move(prepared)});
    pumpFrames();
}

// Frames are handled strictly in arrival order; a large one holds the queue while a worker
// parses it, so the UI thread never stalls on it.
void CoreRpcClient::pumpFrames()
{
    while (!m_frames.empty() && !m_parsing) {
        auto& head = m_frames.front();
        if (head.prepared) {
            auto prepared = std::move(head.prepared);
            m_frames.pop_front();
            handlePrepared(*prepared);
            continue;
        }
        if (head.bytes.size() < kWorkerParseBytes) {
            auto parsed = parseFrame(head.bytes);
            m_frames.pop_front();
            handleParsed(std::move(parsed));
            continue;
        }
        m_parsing = true;
        // The bytes move to the worker, which usually drops the last reference: freeing a
        // buffer of megabytes is slow enough to show on this thread.
        QByteArray frameBytes = std::move(head.bytes);
        head.bytes = QByteArray();
        [](CoreRpcClient* self, QByteArray& frame, runtime::ScopeRef scope) -> QCoro::Task<void> {
            QByteArray bytes = std::move(frame);
            // Handed back in a shared pointer: the worker's future gives out copies of its value.
            // A callback's events are read there too: turning thousands of them into records
            // took tens of milliseconds of this thread.
            auto job = [bytes = std::move(bytes)]() mutable {
                const QByteArray local = std::move(bytes);
                return prepareFrame(local);
            };
            auto task = runtime::runInWorker(std::move(job));
            std::shared_ptr<PreparedFrame> prepared = co_await scope.guard(std::move(task));
            self->m_parsing = false;
            self->m_frames.pop_front();
            self->handlePrepared(*prepared);
            self->pumpFrames();
        }(this, frameBytes, m_scope.ref());
    }
}

void CoreRpcClient::handlePrepared(PreparedFrame& frame)
{
    for (const auto& line : frame.problems)
        runtime::logError(line);
    if (frame.isEvents)
        CoreEventManager::instance().sendDecoded(std::move(frame.events));
    else
        handleParsed(std::move(frame.frame));
}

void CoreRpcClient::handleParsed(ParsedFrame&& frame)
{
    if (auto* err = std::get_if<FrameParseError>(&frame)) {
        runtime::logError(QString::fromUtf8("Failed to parse transport data: ") + err->message);
        return;
    }
    if (auto* call = std::get_if<CoreMethodCall>(&frame)) {
        handleCallback(*call);
        return;
    }
    handleResponse(std::move(std::get<CoreMethodResponse>(frame)));
}

void CoreRpcClient::handleResponse(CoreMethodResponse&& response)
{
    m_lastActivity = now();
    std::optional<Pending> entry;
    if (response.id) {
        if (auto id = parseId(*response.id))
            entry = m_pending.take(*id);
    }
    if (!entry || entry->completer.isCompleted()) {
        discardSpilledResponse(response);
        return;
    }
    // The result is moved on to the caller: a large one is never copied on this thread.
    auto complete = [](Completer<Json> c, CoreMethodResponse& r) {
        if (c.isCompleted())
            return;
        if (r.error)
            c.fail(std::make_exception_ptr(CoreMethodException(r.error->code, r.error->message, r.error->details)));
        else
            c.complete(std::move(r.result));
    };
    if (!response.file) {
        complete(entry->completer, response);
        return;
    }
    [](const CoreMethodResponse& frame, const Pending& pending, auto complete) -> QCoro::Task<void> {
        const CoreMethodResponse r = frame;
        const Pending p = pending;
        CoreMethodResponse resolved = co_await resolveSpilledResponse(r, p.method);
        complete(p.completer, resolved);
    }(response, *entry, complete);
}

void CoreRpcClient::handleCallback(CoreMethodCall& call)
{
    if (call.method != CoreMethod::message) {
        runtime::logWarning(QString::fromUtf8("Unknown core callback method: ") + wireText(call.method));
        return;
    }
    std::vector<DecodedCoreEvent> events;
    std::vector<QString> problems;
    readCallbackEvents(call.arguments, events, problems);
    for (const auto& line : problems)
        runtime::logError(line);
    CoreEventManager::instance().sendDecoded(std::move(events));
}

} // namespace kolven::core
