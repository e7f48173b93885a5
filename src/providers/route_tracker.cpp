/*
 * Keeps one RouteState current from two sides: the core's route watch and the local running and
 * suspended flags. Triggers such as visibility, connection or a first probe all go through
 * subscribe, which checks the conditions and lets one request run at a time. Subscribing,
 * unsubscribing and losing the core each raise a generation number, and a reply from an older
 * generation is discarded. Failed requests are repeated on a growing delay. Unsubscribing clears
 * only the live mark, while losing the core clears the synced mark too.
 */
#include "providers/route_tracker.h"

#include "core/core_errors.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "platform/runtime/common_print.h"

#include <algorithm>

namespace kolven::providers {

using runtime::Scheduler;

namespace {

// The log level follows from the kind of exception. The text is put directly before the error, so
// callers end it with their own separator.
void logRouteFailure(const QString& text, const std::exception_ptr& e)
{
    runtime::CommonPrint::instance().log(text + runtime::errorText(e), core::coreFailureLogLevel(e));
}

} // namespace

RouteState RouteTracker::build(reactive::Ref& ref)
{
    ref.onDispose([this] { cancelRetry(); });
    ref.listen(isStartProvider, [this](const bool&) { scheduleSyncProxied(); });
    ref.listen(suspendProvider, [this](const bool&) { scheduleSyncProxied(); });
    ref.listen(initProvider, [this](const bool&) { subscribe(); });
    // Becoming visible needs no check here, since subscribe tests every condition itself; hiding
    // has something to release only while a probe is attached.
    ref.listen(appVisibleProvider, [this](const bool& visible) {
        if (visible)
            subscribe();
        else if (m_watchCount > 0)
            unsubscribe();
    });
    ref.listen(coreStatusProvider, [this](const core::CoreStatus& status) {
        if (status == core::CoreStatus::connected)
            subscribe();
        else
            dropSync();
    });
    RouteState first;
    // Only the starting value; the first two listeners above keep it up to date.
    first.proxied = ref.read(isStartProvider) && !ref.read(suspendProvider);
    return first;
}

bool RouteTracker::proxiedNow() const
{
    return ref().read(isStartProvider) && !ref().read(suspendProvider);
}

bool RouteTracker::ready() const
{
    return m_watchCount > 0 && ref().read(appVisibleProvider) && ref().read(initProvider)
        && ref().read(coreStatusProvider) == core::CoreStatus::connected;
}

void RouteTracker::attachProbe()
{
    // Only the step from 0 to 1 subscribes; further probes share the running watch.
    if (m_watchCount++ == 0)
        subscribe();
}

void RouteTracker::detachProbe()
{
    if (m_watchCount == 0)
        return;
    // Tests the count before the decrement, so the step from 1 to 0 releases the watch. The check
    // above keeps the count from going below zero.
    if (m_watchCount-- == 1)
        unsubscribe();
}

void RouteTracker::subscribe()
{
    if (!mounted())
        return;
    // A waiting retry is replaced by this call, but the attempt count stays, so repeated failures
    // keep lengthening the delay.
    m_retry.cancel();
    if (!ready())
        return;
    // With a request in flight the wish is only noted; runSubscribe acts on it once the reply is
    // in.
    if (m_subscribing) {
        m_resubscribeRequested = true;
        return;
    }
    (void)runSubscribe();
}

QCoro::Task<void> RouteTracker::runSubscribe()
{
    // Keeps the tracker alive across the await, as the task itself is not held by anyone.
    auto self = shared_from_this();
    m_subscribing = true;
    m_resubscribeRequested = false;
    // Example: this run is generation 4, the window is hidden (5) and shown again before the
    // reply. The reply no longer matches and is dropped, and the noted request starts generation
    // 6.
    const quint64 generation = ++m_generation;
    std::optional<models::RouteSnapshot> snapshot;
    try {
        auto handler = ref().read(coreHandlerProvider);
        snapshot = co_await handler->watchRoute(true);
    } catch (...) {
        // Clears the flag even if logging throws; otherwise no later subscribe could start a
        // request.
        struct ClearOnExit {
            bool& flag;
            ~ClearOnExit() { flag = false; }
        } clear{m_subscribing};
        logRouteFailure(QStringLiteral("watchRoute failed: "), std::current_exception());
    }
    m_subscribing = false;
    if (!mounted())
        co_return;
    if (generation == m_generation) {
        if (snapshot) {
            m_retryAttempt = 0;
            // Reached only when nothing has unsubscribed or disconnected since the request went
            // out.
            applySnapshot(*snapshot);
        } else if (!m_resubscribeRequested) {
            // Not needed when another subscribe is already noted, because that one runs at once
            // below.
            retryLater();
        }
    }
    if (m_resubscribeRequested)
        subscribe();
}

void RouteTracker::retryLater()
{
    // Attempts 0 to 4 wait 1, 2, 5, 10 and 30 seconds; attempt 5 is clamped to index 4 and waits
    // 30 again.
    const auto index = std::size_t(std::clamp(m_retryAttempt, 0, int(kRetryDelays.size()) - 1));
    ++m_retryAttempt;
    m_retry.start(kRetryDelays[index], [this] { subscribe(); });
}

void RouteTracker::cancelRetry()
{
    m_retry.cancel();
    m_retryAttempt = 0;
}

void RouteTracker::unsubscribe()
{
    cancelRetry();
    const quint64 generation = ++m_generation;
    std::weak_ptr<RouteTracker> weak = shared_from_this();
    // The live mark is cleared in a microtask, and only if no newer subscription or disconnect has
    // raised the generation by then.
    Scheduler::instance().microtask([weak, generation] {
        auto self = weak.lock();
        if (!self || !self->mounted() || self->m_generation != generation || !self->state().live)
            return;
        RouteState next = self->state();
        next.live = false;
        self->setState(next);
    });
    if (ref().read(coreStatusProvider) != core::CoreStatus::connected)
        return;
    // The handler is a parameter, not a capture, so the coroutine frame owns it after this
    // function has returned.
    auto release = [](std::shared_ptr<core::CoreHandlerInterface> handler) -> QCoro::Task<void> {
        try {
            co_await handler->watchRoute(false);
        } catch (...) {
            logRouteFailure(QStringLiteral("watchRoute release failed: "), std::current_exception());
        }
    };
    (void)release(ref().read(coreHandlerProvider));
}

void RouteTracker::dropSync()
{
    cancelRetry();
    // Raised before the early return, so a reply still under way is ignored even when the state
    // has nothing to clear.
    ++m_generation;
    if (!state().synced && !state().live)
        return;
    RouteState next = state();
    next.synced = false;
    next.live = false;
    setState(next);
}

void RouteTracker::applySnapshot(const models::RouteSnapshot& snapshot)
{
    if (!mounted())
        return;
    RouteState next = state();
    next.coreEpoch = snapshot.coreEpoch;
    next.routeVersion = snapshot.routeVersion;
    // The first snapshot after a lost sync raises the host epoch, say from 3 to 4; further ones
    // leave it at 4. A mere unsubscribe keeps synced set, so resubscribing does not raise it.
    if (!next.synced)
        ++next.hostEpoch;
    next.synced = true;
    next.live = true;
    setState(next);
}

void RouteTracker::scheduleSyncProxied()
{
    // Deferred, so the flags are read after the current change has finished; if both changed
    // together, the second run finds nothing to do.
    std::weak_ptr<RouteTracker> weak = shared_from_this();
    Scheduler::instance().microtask([weak] {
        if (auto self = weak.lock(); self && self->mounted())
            self->syncProxied();
    });
}

void RouteTracker::syncProxied()
{
    const bool proxied = proxiedNow();
    if (proxied == state().proxied)
        return;
    RouteState next = state();
    next.proxied = proxied;
    setState(next);
}

void RouteTracker::bumpHostEpoch()
{
    RouteState next = state();
    ++next.hostEpoch;
    setState(next);
}

void RouteTracker::markResumed()
{
    RouteState next = state();
    // A counter, not a flag, so each resume gives a state that differs from the last.
    ++next.resumes;
    setState(next);
}

} // namespace kolven::providers
