/*
 * Offers start, restart, stop and close as tasks that end with an outcome or throw a
 * DesktopCoreFailure. A revision number ties the parts together: each wish gets one, its command
 * waits under it, and a failure names the one it belongs to. The published state and the private
 * session are separate, because a session whose stop failed is still held after the phase has
 * moved to failed. The binding stays the same object while the transports behind it are replaced.
 */
#pragma once

#include "platform/runtime/error.h"

#include "core/completer.h"
#include "core/core_process_launcher.h"
#include "core/ipc_core_transport.h"
#include "platform/runtime/lifetime_scope.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::core {

// toString uses these values as indexes into its name table, so a new phase must be added at the
// same place in both.
enum class DesktopCorePhase { idle, starting, running, stopping, failed, closed };
[[nodiscard]] QString toString(DesktopCorePhase phase);

// One connected core.
struct DesktopCoreSession {
    QString id;
    std::shared_ptr<CoreProcessLease> lease;
    // Number of the connection on its transport; it tells this session's disconnect from that of
    // an earlier connection.
    std::int64_t generation = 0;

    // Needs a lease; a default-made session has none.
    [[nodiscard]] std::int64_t pid() const { return lease->pid(); }
    [[nodiscard]] CoreProcessOwner owner() const { return lease->owner(); }
    bool operator==(const DesktopCoreSession& o) const { return id == o.id && lease == o.lease && generation == o.generation; }
};

// The lifecycle's published state; a session is present exactly in the running phase.
struct DesktopCoreState {
    DesktopCorePhase phase = DesktopCorePhase::idle;
    std::optional<DesktopCoreSession> session;
    bool operator==(const DesktopCoreState&) const = default;
};

// The lifecycle's error record. Its text form is shown in the start error banner.
class DesktopCoreFailure final : public runtime::Error {
public:
    DesktopCoreFailure() : runtime::Error(QStringLiteral("desktop_core_failure"), {}) { }

    // Short name of what went wrong, such as "start_failed" or "process_exit_unconfirmed".
    QString code;
    DesktopCorePhase phase = DesktopCorePhase::idle;
    std::int64_t revision = 0;
    std::optional<QString> session;
    std::optional<CoreProcessOwner> owner;
    std::optional<std::int64_t> pid;
    std::optional<std::int64_t> generation;
    std::exception_ptr cause;
    // Filled when a transport failure ends a running session; toString() leaves it out.
    QString stackTrace;

    [[nodiscard]] QString toString() const;
    [[nodiscard]] QString text() const override { return toString(); }
    [[nodiscard]] const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// Coalesced and superseded are normal ends, not errors, so a caller who needs its own wish carried
// out must look at the outcome.
enum class CoreLifecycleOutcome { applied, coalesced, superseded };
struct CoreLifecycleResult {
    CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
    bool operator==(const CoreLifecycleResult&) const = default;
};

// Each limit covers its own step. The connect limit starts before the launch, so a slow launch
// uses up part of its 10000 ms.
struct DesktopCoreTimeouts {
    runtime::Millis open{10'000};
    runtime::Millis connect{10'000};
    runtime::Millis stop{10'000};
};

// 16 lower-case hex digits from a cryptographically secure source.
[[nodiscard]] QString createCoreSessionId();

// Decides when the core process runs: callers submit a wish, one worker reconciles the actual
// state with the newest wish one step at a time. Its state and each lost session are announced
// until it is closed. UI thread only.
class DesktopCoreLifecycle final : public QObject {
    Q_OBJECT
public:
    using TransportFactory = std::function<std::shared_ptr<IpcCoreTransport>()>;

    // sessionIds is called once for each start attempt, and the launched process must report the
    // same id back.
    DesktopCoreLifecycle(LauncherResolver resolver, TransportFactory factory, DesktopCoreTimeouts timeouts = {},
        std::function<QString()> sessionIds = createCoreSessionId);
    ~DesktopCoreLifecycle() override;
    DesktopCoreLifecycle(const DesktopCoreLifecycle&) = delete;
    DesktopCoreLifecycle& operator=(const DesktopCoreLifecycle&) = delete;

    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    QCoro::Task<CoreLifecycleResult> stop();
    QCoro::Task<CoreLifecycleResult> close();

    [[nodiscard]] DesktopCoreTransportBinding& binding() { return *m_binding; }
    [[nodiscard]] const DesktopCoreState& state() const { return m_state; }

signals:
    void stateChanged(const kolven::core::DesktopCoreState& state);
    // A running session ended without being asked to.
    void sessionFailed(const kolven::core::DesktopCoreFailure& failure);

private:
    enum class Target { running, restarted, stopped, closed };
    // What a pass reached. Fresh and existing are kept apart because a restart is satisfied only
    // by a new session.
    enum class Achievement { idle, runningFresh, runningExisting, closed };
    struct Intent {
        std::int64_t revision = 0;
        Target target = Target::stopped;
    };
    struct Command {
        Intent intent;
        Completer<CoreLifecycleResult> completer;
    };
    // Remembers whether the session's own connection has ended, so that stopSession can tell if
    // the transport must be replaced.
    struct DisconnectTracker {
        DesktopCoreSession session;
        Signal done;
        void record(std::int64_t generation)
        {
            if (generation == session.generation)
                done.complete(Unit{});
        }
    };
    struct ConnectionWaiter;

    QCoro::Task<CoreLifecycleResult> submit(Target target);
    void ensureWorker();
    QCoro::Task<void> runWorker();
    QCoro::Task<Achievement> reconcile(Intent intent);
    QCoro::Task<Achievement> abandonedStart();
    QCoro::Task<bool> startSession(std::int64_t revision);
    QCoro::Task<bool> ensureTransportReady();
    // With lenient set, a stop that fails or is not confirmed still clears the session instead of
    // throwing.
    QCoro::Task<void> stopSession(const DesktopCoreSession& session, std::int64_t revision, bool lenient);
    QCoro::Task<void> cleanObsoleteLease(const std::shared_ptr<CoreProcessLease>& lease, std::int64_t revision);
    QCoro::Task<void> stopUnconfirmedLease(bool lenient);
    void handleTransportEvent(const DesktopTransportEvent& e);
    void handleLostSession(const DesktopCoreSession& session, std::exception_ptr cause, const QString& code,
        QString stackTrace = {});
    std::shared_ptr<DisconnectTracker> disconnectFor(const DesktopCoreSession& session);
    void clearSession(const DesktopCoreSession& session);
    void publish(DesktopCoreState state);
    void completeCommands(const Intent& intent);
    void failCommands(std::int64_t revision, const DesktopCoreFailure& failure);
    [[nodiscard]] bool startWanted() const;
    [[nodiscard]] static bool satisfies(Target target, Achievement a);
    [[nodiscard]] static bool coalesce(Target a, Target b);
    DesktopCoreFailure failure(const QString& code, DesktopCorePhase phase, std::int64_t revision,
        const std::optional<DesktopCoreSession>& session = std::nullopt,
        const std::shared_ptr<CoreProcessLease>& lease = nullptr, std::exception_ptr cause = nullptr) const;

    TransportFactory m_factory;
    LauncherResolver m_resolver;
    DesktopCoreTimeouts m_timeouts;
    std::function<QString()> m_sessionIds;
    std::unique_ptr<DesktopCoreTransportBinding> m_binding;

    // Turned off after the closed phase is published and not turned on again.
    bool m_announcing = true;

    // Unsettled commands in rising order of revision.
    std::deque<Command> m_pending;
    std::int64_t m_revision = 0;
    // The newest wish, which may be ahead of the one the worker is on.
    Intent m_desired;
    // Replaced by every wish, so a wait must hold a copy of the current one.
    Signal m_intentChanged;
    bool m_closing = false;

    std::optional<Completer<Unit>> m_worker;
    // Set while the process of a lost session is being stopped; the worker waits for it.
    std::optional<Completer<Unit>> m_disconnectOp;

    DesktopCoreState m_state;
    // Unlike m_state.session, this stays set through stopping and after an unconfirmed stop.
    std::optional<DesktopCoreSession> m_session;
    std::shared_ptr<DisconnectTracker> m_tracker;
    // A process that may still run without belonging to a session; the next reconcile stops it
    // first.
    std::shared_ptr<CoreProcessLease> m_unconfirmedLease;
    std::optional<Completer<CoreLifecycleResult>> m_closeFuture;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::core
