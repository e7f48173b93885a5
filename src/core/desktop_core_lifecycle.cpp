/*
 * Moves one core process towards the newest wish. A call queues a numbered command, makes its
 * target the desired one and wakes the waits inside a running start; the worker reconciles the
 * newest target and settles the commands up to that revision together. Transport events take a
 * second path: losing the running session publishes the failure at once and stops the process in a
 * separate operation, which the worker awaits before its next step. A process whose exit is
 * unconfirmed is kept aside, and the next reconcile stops it before doing anything else.
 */
#include "core/desktop_core_lifecycle.h"

#include "platform/runtime/common_print.h"
#include "core/core_errors.h"

#include <QRandomGenerator>

namespace kolven::core {

QString toString(DesktopCorePhase phase)
{
    // The enum value is the index, so the order must match DesktopCorePhase: stopping is 3 and
    // gives "DesktopCorePhase.stopping".
    static const char* names[] = {"idle", "starting", "running", "stopping", "failed", "closed"};
    return QString::fromUtf8("DesktopCorePhase.") + QString::fromLatin1(names[static_cast<int>(phase)]);
}

QString DesktopCoreFailure::toString() const
{
    // Absent fields print as "null", so the text has the same parts whatever was known when the
    // failure was made.
    auto opt = [](const auto& v, auto f) { return v ? f(*v) : QString::fromUtf8("null"); };
    auto num = [](std::int64_t n) { return QString::number(n); };
    return QString::fromUtf8("DesktopCoreFailure(") + code + QString::fromUtf8(", ") + core::toString(phase) + QString::fromUtf8(", revision: ") + QString::number(revision)
        + QString::fromUtf8(", session: ") + opt(session, [](const QString& s) { return s; }) + QString::fromUtf8(", owner: ")
        + opt(owner, [](CoreProcessOwner o) { return core::toString(o); }) + QString::fromUtf8(", pid: ") + opt(pid, num)
        + QString::fromUtf8(", generation: ") + opt(generation, num) + QString::fromUtf8(", cause: ") + (cause ? runtime::errorText(cause) : QString::fromUtf8("null"))
        + QString::fromUtf8(")");
}

const char* DesktopCoreFailure::what() const noexcept
{
    // The text is kept in a member because the returned pointer must outlive this call; the next
    // call replaces it.
    m_what = toString().toStdString();
    return m_what.c_str();
}

QString createCoreSessionId()
{
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    // Each word is written low byte first with two padded digits per byte, so 0x01020304 becomes
    // "04030201" and two words give 16 digits.
    for (quint32 w : words)
        for (int i = 0; i < 4; ++i)
            id += QString::fromUtf8("%1").arg((w >> (8 * i)) & 0xff, 2, 16, QLatin1Char('0'));
    return id;
}

// Waits for the core's connection from before the launch, so a fast core is not missed.
struct DesktopCoreLifecycle::ConnectionWaiter {
    Completer<TransportConnected> result;
    std::unique_ptr<QObject> listener = std::make_unique<QObject>();
    runtime::Timer timer;

    ConnectionWaiter(TransportStreams& events, runtime::Millis limit)
    {
        // The timer's lambda holds its own copy of the completer, and copies share one outcome, so
        // it does not depend on this struct's address.
        auto r = result;
        settleOnConnection(events, r, QString::fromUtf8("Core transport closed before connection"), *listener);
        timer.start(limit, [r, limit]() mutable {
            r.fail(std::make_exception_ptr(TimeoutError(QString::fromUtf8("Core transport connection timed out"), limit)));
        });
    }
    // startSession calls this once the attempt is over, whether it succeeded or not, so neither
    // the limit nor the listener outlasts it.
    void cancel()
    {
        timer.cancel();
        listener.reset();
    }
};

DesktopCoreLifecycle::DesktopCoreLifecycle(LauncherResolver resolver, TransportFactory factory,
    DesktopCoreTimeouts timeouts, std::function<QString()> sessionIds)
    : m_factory(std::move(factory)), m_resolver(std::move(resolver)), m_timeouts(timeouts),
      m_sessionIds(std::move(sessionIds))
{
    // The binding is made once and later only has its transport replaced, so this connection lasts
    // until a close cuts it and the reference from binding() stays valid.
    m_binding = std::make_unique<DesktopCoreTransportBinding>(m_factory());
    connect(m_binding.get(), &TransportStreams::transportEvent, this,
        [this](const DesktopTransportEvent& e) { handleTransportEvent(e); });
}

DesktopCoreLifecycle::~DesktopCoreLifecycle() = default;

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::start()
{
    return submit(Target::running);
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::restart()
{
    return submit(Target::restarted);
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::stop()
{
    return submit(Target::stopped);
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::close()
{
    // The first call's outcome is shared with later ones; a second submit would be refused with
    // "lifecycle_closed" because m_closing is already set.
    if (!m_closeFuture)
        m_closeFuture = share(submit(Target::closed));
    auto f = *m_closeFuture;
    co_return co_await f.future();
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::submit(Target target)
{
    // The check comes before m_closing is set below, so the first close passes and every later
    // wish is refused.
    if (m_closing)
        throw failure(QString::fromUtf8("lifecycle_closed"), DesktopCorePhase::closed, m_revision);
    if (target == Target::closed)
        m_closing = true;
    // Revisions rise by one from 1, which keeps m_pending sorted by revision; completeCommands and
    // failCommands rely on that when they take from the front.
    const Intent intent{++m_revision, target};
    Command cmd{intent, {}};
    auto completer = cmd.completer;
    m_pending.push_back(std::move(cmd));
    m_desired = intent;
    // The new target and a fresh signal are in place before the old signal completes. A wait that
    // wakes then sees the new wish and takes a signal that is still open, instead of spinning on a
    // completed one.
    auto old = m_intentChanged;
    m_intentChanged = Signal();
    old.complete(Unit{});
    ensureWorker();
    co_return co_await completer.future();
}

void DesktopCoreLifecycle::ensureWorker()
{
    if (m_worker)
        return;
    // The shared worker ends for whoever waits on it also when the lifecycle goes.
    auto w = shareVoid(runtime::endWhenDropped(runWorker()));
    m_worker = w;
    // A command queued after the loop saw an empty queue, but before m_worker is reset, found a
    // worker still registered and started none. The second look at the queue picks it up.
    w.onDone(m_scope.bind([this, w] {
        if (m_worker && *m_worker == w)
            m_worker.reset();
        if (!m_pending.empty())
            ensureWorker();
    }));
}

// Each pass works on the newest wish alone and settles the older commands along with it. If the
// result does not satisfy the wish that is newest by then, the commands stay queued and the loop
// runs again.
QCoro::Task<void> DesktopCoreLifecycle::runWorker()
{
    while (!m_pending.empty()) {
        // The cleanup of a lost session must end first, because it may still set
        // m_unconfirmedLease, which reconcile has to see before it starts another process. The
        // copy is needed since the member is reset when the operation ends.
        if (m_disconnectOp) {
            auto op = *m_disconnectOp;
            co_await m_scope.guard(op.wait());
        }
        const Intent intent = m_desired;
        std::exception_ptr error;
        try {
            const Achievement a = co_await m_scope.guard(reconcile(intent));
            // The result is held against the newest wish, not the one worked on. If start is
            // revision 1 and restart arrives as 2 during the launch, the fresh session satisfies
            // both: 1 ends as coalesced and 2 as applied.
            if (satisfies(m_desired.target, a))
                completeCommands(m_desired);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            continue;
        // Other exceptions are wrapped as "lifecycle_error", so callers whose commands fail here
        // receive a DesktopCoreFailure.
        DesktopCoreFailure f;
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure& x) {
            f = x;
        } catch (...) {
            f = failure(QString::fromUtf8("lifecycle_error"), m_state.phase, intent.revision, std::nullopt, nullptr, error);
        }
        // The failed phase is published only if no newer wish has arrived; otherwise the next pass
        // goes on with that wish and just the older commands fail.
        if (m_desired.revision == intent.revision) {
            publish(DesktopCoreState{DesktopCorePhase::failed, std::nullopt});
            // When the newer wish is a close, the older commands stay queued and are settled by
            // the closing pass.
            failCommands(intent.revision, f);
        } else if (m_desired.target != Target::closed) {
            failCommands(intent.revision, f);
        }
    }
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::reconcile(Intent intent)
{
    // An earlier process that may still run comes first. Unless this is a close, failing to
    // confirm its exit throws here, so no second core is launched beside it.
    if (m_unconfirmedLease)
        co_await stopUnconfirmedLease(intent.target == Target::closed);
    switch (intent.target) {
    case Target::closed: {
        // The stop is lenient, so a process that does not confirm its exit cannot keep the
        // lifecycle from closing.
        if (m_session)
            co_await stopSession(*m_session, intent.revision, true);
        // Cut before the transport closes, so the events of that closing do not reach
        // handleTransportEvent.
        m_binding->disconnect(this);
        std::exception_ptr closeError;
        try {
            co_await m_binding->close();
        } catch (...) {
            closeError = std::current_exception();
        }
        // Published while announcing is still on, so listeners hear of the closed phase; reversing
        // these two steps would hide it from them.
        publish(DesktopCoreState{DesktopCorePhase::closed, std::nullopt});
        m_announcing = false;
        // A transport that fails to close is logged and the close still counts as achieved.
        if (closeError)
            runtime::logWarning(QString::fromUtf8("Closing the core transport failed: ") + runtime::errorText(closeError));
        co_return Achievement::closed;
    }
    case Target::stopped:
        if (m_session)
            co_await stopSession(*m_session, intent.revision, false);
        // If a start arrived during the stop, idle is not announced and the next pass goes on to
        // starting.
        if (m_desired.target == Target::stopped)
            publish(DesktopCoreState{DesktopCorePhase::idle, std::nullopt});
        co_return Achievement::idle;
    case Target::restarted:
        if (m_session)
            co_await stopSession(*m_session, intent.revision, m_closing);
        if (!startWanted())
            co_return co_await abandonedStart();
        break;
    case Target::running:
        // A running session meets a plain start as it is, whereas a restart above stops it first.
        if (m_session && m_state.phase == DesktopCorePhase::running)
            co_return Achievement::runningExisting;
        // A session can outlive the running phase when an earlier stop was not confirmed. It is
        // stopped again before a new one starts.
        if (m_session) {
            co_await stopSession(*m_session, intent.revision, m_closing);
            if (!startWanted())
                co_return co_await abandonedStart();
        }
        break;
    }
    if (co_await startSession(intent.revision))
        co_return Achievement::runningFresh;
    co_return co_await abandonedStart();
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::abandonedStart()
{
    // Idle is published only for a stop. After a close, the closing pass publishes its own phase,
    // and if a start is wanted again the result idle does not satisfy it, so the worker tries once
    // more.
    if (m_desired.target == Target::stopped)
        publish(DesktopCoreState{DesktopCorePhase::idle, std::nullopt});
    co_return Achievement::idle;
}

// Returns true once the session is set and published, false when the start is no longer wanted,
// and throws on failure. A launched process ends up either in m_session or stopped by
// cleanObsoleteLease.
QCoro::Task<bool> DesktopCoreLifecycle::startSession(std::int64_t revision)
{
    const QString id = m_sessionIds();
    publish(DesktopCoreState{DesktopCorePhase::starting, std::nullopt});
    std::shared_ptr<CoreProcessLease> lease;
    bool leaseTaken = false;
    bool released = false;
    std::unique_ptr<ConnectionWaiter> waiter;
    std::exception_ptr error;
    bool established = false;
    bool releaseNeeded = false;

    try {
        if (co_await ensureTransportReady()) {
            auto launcher = co_await m_resolver();
            // Wishes may have changed while the launcher was being found, and nothing has been
            // launched yet, so leaving here needs no cleanup.
            if (startWanted()) {
                waiter = std::make_unique<ConnectionWaiter>(*m_binding, m_timeouts.connect);
                const QString socketPath = m_binding->current()->socketPath();
                lease = co_await launcher->start(socketPath, id);
                // The pid is known only after the launch, so it is handed to the transport here,
                // ahead of the wait for the connection.
                m_binding->current()->allowPeerPid(lease->pid());
                if (lease->sessionId() != id) {
                    // Set before the wait, so that if this cleanup throws, the release further
                    // down does not stop the same lease again.
                    released = true;
                    co_await cleanObsoleteLease(lease, revision);
                    throw failure(QString::fromUtf8("session_mismatch"), DesktopCorePhase::starting, revision, std::nullopt, lease);
                }
                std::optional<TransportConnected> connection;
                while (startWanted()) {
                    // Take the current signal anew in each round, since submit replaces it. A
                    // change from start to restart goes on waiting for the same connection, while
                    // a stop or close ends the loop.
                    auto changed = m_intentChanged;
                    {
                        auto any = anyOf(waiter->result.state(), changed.state());
                        co_await any.wait();
                    }
                    if (waiter->result.isCompleted()) {
                        // Rethrows if the waiter failed, for example by the time limit, and so
                        // leads to the cleanup below.
                        connection = waiter->result.get();
                        break;
                    }
                }
                // The connection and a stop may both have arrived before this code resumed, so the
                // wish is checked again before the session is taken.
                if (connection && startWanted()) {
                    DesktopCoreSession session{id, lease, connection->generation};
                    // The session and its tracker are set before running is announced, because
                    // listeners and transport events may use them from then on.
                    m_session = session;
                    m_tracker = std::make_shared<DisconnectTracker>(DisconnectTracker{session, {}});
                    leaseTaken = true;
                    publish(DesktopCoreState{DesktopCorePhase::running, session});
                    established = true;
                } else {
                    releaseNeeded = true;
                }
            }
        }
    } catch (...) {
        // A coroutine cannot co_await inside a catch block, so the error is kept and the process
        // is released after it.
        error = std::current_exception();
    }
    if (waiter)
        waiter->cancel();
    if (established)
        co_return true;

    // Release the launched process that no session took, before reporting anything.
    if (lease && !leaseTaken && !released && (releaseNeeded || error)) {
        released = true;
        std::exception_ptr releaseError;
        try {
            co_await cleanObsoleteLease(lease, revision);
        } catch (...) {
            releaseError = std::current_exception();
        }
        // A failed cleanup is reported in place of the first error; the process may still run and
        // its lease is held in m_unconfirmedLease.
        if (releaseError)
            std::rethrow_exception(releaseError);
    }
    if (!error)
        co_return false;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure&) {
        // Failures that already carry their own code, such as "session_mismatch", pass unchanged;
        // others become "start_failed" with the lease's details when there is one.
        throw;
    } catch (...) {
        throw failure(QString::fromUtf8("start_failed"), DesktopCorePhase::starting, revision, std::nullopt, lease, error);
    }
}

QCoro::Task<bool> DesktopCoreLifecycle::ensureTransportReady()
{
    const auto st = m_binding->state();
    // A transport that is connected while no session exists holds a connection the lifecycle does
    // not own, so it is replaced just like a dead one.
    if (st == DesktopTransportState::failed || st == DesktopTransportState::closed
        || (st == DesktopTransportState::connected && !m_session)) {
        auto fresh = m_factory();
        co_await m_binding->replace(fresh);
    }
    // Read again, because the replacement above may have changed the state.
    const auto now = m_binding->state();
    if (now == DesktopTransportState::ready || now == DesktopTransportState::connected)
        co_return true;
    auto open = shareVoid(m_binding->open());
    runtime::Timer limit;
    Signal timedOut;
    // Started once outside the loop, so new wishes wake the wait but do not extend the limit.
    limit.start(m_timeouts.open, [timedOut]() mutable { timedOut.complete(Unit{}); });
    for (;;) {
        if (!startWanted())
            co_return false;
        auto changed = m_intentChanged;
        {
            auto any = anyOf(open.state(), changed.state(), timedOut.state());
            co_await any.wait();
        }
        // Checked before the limit, so an open that finished at the same moment counts. The get()
        // passes on a failed open.
        if (open.isCompleted()) {
            (void)open.get();
            co_return true;
        }
        if (timedOut.isCompleted())
            throw TimeoutError(QString::fromUtf8("IPC transport open timed out"), m_timeouts.open);
    }
}

QCoro::Task<void> DesktopCoreLifecycle::stopSession(const DesktopCoreSession& stopped, std::int64_t revision, bool lenient)
{
    // Callers pass *m_session, which clearSession resets, so the coroutine needs its own copy to
    // go on using it.
    const DesktopCoreSession session = stopped;
    publish(DesktopCoreState{DesktopCorePhase::stopping, std::nullopt});
    // Taken before the process is told to stop, so a disconnect that arrives during the stop is
    // recorded in it. The local pointer keeps it readable after clearSession.
    auto tracker = disconnectFor(session);
    std::exception_ptr error;
    bool replaceTransport = false;
    try {
        const auto result = co_await session.lease->stop(m_timeouts.stop);
        // Without leniency the session stays in m_session, and a later wish stops it again before
        // anything new starts.
        if (!result.exited) {
            if (!lenient)
                throw failure(QString::fromUtf8("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision, session);
            clearSession(session);
        } else {
            // The exit can be known before the disconnect has been delivered, so a wait of zero
            // milliseconds comes before the verdict.
            if (!tracker->done.isCompleted())
                co_await tracker->done.waitFor(runtime::Millis(0));
            // Without the old connection's disconnect its transport may still hold a dead connection.
            replaceTransport = !tracker->done.isCompleted() && !m_closing;
            clearSession(session);
            if (replaceTransport)
                {
            auto fresh = m_factory();
            co_await m_binding->replace(fresh);
        }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure&) {
        throw;
    } catch (...) {
        // A failed replacement also lands here as "stop_failed", although the process has exited
        // and the session is already cleared.
        if (!lenient)
            throw failure(QString::fromUtf8("stop_failed"), DesktopCorePhase::stopping, revision, session, nullptr, error);
        clearSession(session);
    }
}

QCoro::Task<void> DesktopCoreLifecycle::cleanObsoleteLease(const std::shared_ptr<CoreProcessLease>& obsolete, std::int64_t revision)
{
    // A coroutine stores a reference parameter as a reference, so this copy keeps the lease alive
    // across the wait.
    const std::shared_ptr<CoreProcessLease> lease = obsolete;
    std::optional<CoreProcessStopResult> result;
    std::exception_ptr error;
    try {
        result = co_await lease->stop(m_timeouts.stop);
    } catch (...) {
        error = std::current_exception();
    }
    // Returning normally means the exit is confirmed. In both other cases the lease is kept and an
    // error thrown, so the next reconcile tries to stop it again.
    if (error) {
        m_unconfirmedLease = lease;
        throw failure(QString::fromUtf8("process_cleanup_failed"), DesktopCorePhase::stopping, revision, std::nullopt, lease, error);
    }
    if (result->exited) {
        if (m_unconfirmedLease == lease)
            m_unconfirmedLease.reset();
        co_return;
    }
    m_unconfirmedLease = lease;
    throw failure(QString::fromUtf8("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision, std::nullopt, lease);
}

QCoro::Task<void> DesktopCoreLifecycle::stopUnconfirmedLease(bool lenient)
{
    auto lease = m_unconfirmedLease;
    std::exception_ptr error;
    try {
        const auto result = co_await lease->stop(m_timeouts.stop);
        if (result.exited)
            m_unconfirmedLease.reset();
        else if (!lenient)
            throw failure(QString::fromUtf8("process_exit_unconfirmed"), DesktopCorePhase::stopping, m_desired.revision,
                std::nullopt, lease);
    } catch (...) {
        error = std::current_exception();
    }
    // A close gives the lease up whatever the stop brought; otherwise an unconfirmed one stays for
    // the next pass.
    if (lenient) {
        m_unconfirmedLease.reset();
        co_return;
    }
    if (error)
        std::rethrow_exception(error);
}

void DesktopCoreLifecycle::handleTransportEvent(const DesktopTransportEvent& e)
{
    if (auto* d = std::get_if<TransportDisconnected>(&e)) {
        // Recorded before the phase is checked, because stopSession waits for this while the phase
        // is stopping.
        if (m_tracker)
            m_tracker->record(d->generation);
    }
    if (m_state.phase != DesktopCorePhase::running || !m_state.session)
        return;
    // A copy, since handleLostSession publishes a new state and so overwrites the one this came
    // from.
    const auto session = *m_state.session;
    if (auto* d = std::get_if<TransportDisconnected>(&e)) {
        // A late disconnect of an older connection is ignored: with generation 2 running, one for
        // generation 1 changes nothing.
        if (d->generation == session.generation)
            handleLostSession(session, d->error ? std::make_exception_ptr(StateError(*d->error)) : nullptr,
                QString::fromUtf8("unexpected_disconnect"));
    } else if (auto* f = std::get_if<TransportFailed>(&e)) {
        handleLostSession(session, f->error, QString::fromUtf8("transport_failed"), f->stackTrace);
    }
}

void DesktopCoreLifecycle::handleLostSession(const DesktopCoreSession& session, std::exception_ptr cause,
    const QString& code, QString stackTrace)
{
    // A disconnect followed by a transport failure is thus reported once, since the first one has
    // already cleared the session.
    if (m_disconnectOp || !m_session || m_session->id != session.id)
        return;
    clearSession(session);
    auto f = failure(code, DesktopCorePhase::running, m_revision, session, nullptr, cause);
    f.stackTrace = std::move(stackTrace);
    // The state changes before the signal, so a listener of sessionFailed that reads state() finds
    // the failed phase.
    publish(DesktopCoreState{DesktopCorePhase::failed, std::nullopt});
    if (m_announcing)
        emit sessionFailed(f);
    auto lease = session.lease;
    auto timeout = m_timeouts.stop;
    // The lambda takes parameters instead of captures: the lambda object is a temporary that is
    // gone while its coroutine still runs, but parameters live in the coroutine's frame.
    auto op = shareVoid(runtime::endWhenDropped([](DesktopCoreLifecycle* self, std::shared_ptr<CoreProcessLease> lease,
                                                   runtime::Millis timeout, runtime::ScopeRef scope) -> QCoro::Task<void> {
        bool confirmed = false;
        try {
            confirmed = (co_await scope.guard(lease->stop(timeout))).exited;
        } catch (...) {
            // A stop that failed is unconfirmed: the lease is kept for the next reconcile to stop.
        }
        if (!confirmed)
            self->m_unconfirmedLease = lease;
    }(this, lease, timeout, m_scope.ref())));
    m_disconnectOp = op;
    op.onDone(m_scope.bind([this, op] {
        if (m_disconnectOp && *m_disconnectOp == op)
            m_disconnectOp.reset();
    }));
}

std::shared_ptr<DesktopCoreLifecycle::DisconnectTracker> DesktopCoreLifecycle::disconnectFor(const DesktopCoreSession& session)
{
    // An existing tracker is reused, because it may already hold the disconnect; a new one would
    // have missed it.
    if (m_tracker && m_tracker->session.id == session.id)
        return m_tracker;
    m_tracker = std::make_shared<DisconnectTracker>(DisconnectTracker{session, {}});
    return m_tracker;
}

void DesktopCoreLifecycle::clearSession(const DesktopCoreSession& session)
{
    // Comparing ids keeps the clearing of an old session from dropping a newer one.
    if (m_session && m_session->id == session.id)
        m_session.reset();
    if (m_tracker && m_tracker->session.id == session.id)
        m_tracker.reset();
}

void DesktopCoreLifecycle::publish(DesktopCoreState state)
{
    // Stored even when nothing is announced, and before the signal, so state() agrees with what
    // listeners receive.
    m_state = std::move(state);
    if (m_announcing)
        emit stateChanged(m_state);
}

// With start 1, stop 2 and restart 3 completed at revision 3, the outcomes are coalesced,
// superseded and applied.
void DesktopCoreLifecycle::completeCommands(const Intent& intent)
{
    std::vector<std::pair<Completer<CoreLifecycleResult>, CoreLifecycleOutcome>> done;
    while (!m_pending.empty() && m_pending.front().intent.revision <= intent.revision) {
        auto cmd = std::move(m_pending.front());
        m_pending.pop_front();
        CoreLifecycleOutcome outcome = CoreLifecycleOutcome::superseded;
        if (cmd.intent.revision == intent.revision)
            outcome = CoreLifecycleOutcome::applied;
        else if (coalesce(cmd.intent.target, intent.target))
            outcome = CoreLifecycleOutcome::coalesced;
        done.emplace_back(cmd.completer, outcome);
    }
    // Completed after the queue is done with, because a resumed caller may submit a new wish and
    // change m_pending.
    for (auto& [c, o] : done)
        c.complete(CoreLifecycleResult{o});
}

void DesktopCoreLifecycle::failCommands(std::int64_t revision, const DesktopCoreFailure& f)
{
    std::vector<Completer<CoreLifecycleResult>> done;
    // Commands newer than the failed revision stay queued for the next pass.
    while (!m_pending.empty() && m_pending.front().intent.revision <= revision) {
        done.push_back(m_pending.front().completer);
        m_pending.pop_front();
    }
    for (auto& c : done)
        c.fail(std::make_exception_ptr(f));
}

bool DesktopCoreLifecycle::startWanted() const
{
    return m_desired.target == Target::running || m_desired.target == Target::restarted;
}

bool DesktopCoreLifecycle::satisfies(Target target, Achievement a)
{
    switch (target) {
    case Target::running:
        return a == Achievement::runningFresh || a == Achievement::runningExisting;
    case Target::restarted:
        // An already running session is not enough for a restart, so the worker goes round again
        // and replaces it.
        return a == Achievement::runningFresh;
    case Target::stopped:
        return a == Achievement::idle;
    case Target::closed:
        return a == Achievement::closed;
    }
    return false;
}

bool DesktopCoreLifecycle::coalesce(Target a, Target b)
{
    auto starting = [](Target t) { return t == Target::running || t == Target::restarted; };
    // Start and restart count as one group because both leave a core running; other targets match
    // only themselves.
    return (starting(a) && starting(b)) || a == b;
}

DesktopCoreFailure DesktopCoreLifecycle::failure(const QString& code, DesktopCorePhase phase, std::int64_t revision,
    const std::optional<DesktopCoreSession>& session, const std::shared_ptr<CoreProcessLease>& lease,
    std::exception_ptr cause) const
{
    DesktopCoreFailure f;
    f.code = code;
    f.phase = phase;
    f.revision = revision;
    // The session takes precedence over the lease. A lease alone has no connection yet, so the
    // generation stays absent.
    if (session) {
        f.session = session->id;
        f.owner = session->owner();
        f.pid = session->pid();
        f.generation = session->generation;
    } else if (lease) {
        f.session = lease->sessionId();
        f.owner = lease->owner();
        f.pid = lease->pid();
    }
    f.cause = std::move(cause);
    return f;
}

} // namespace kolven::core
