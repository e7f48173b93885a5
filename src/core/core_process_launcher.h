#pragma once

#include "platform/runtime/error.h"

#include "core/completer.h"
#include "platform/runtime/lifetime_scope.h"

#include <QString>
#include <QStringDecoder>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace kolven::core {

enum class CoreProcessOwner { direct };

[[nodiscard]] QString toString(CoreProcessOwner owner);

struct CoreProcessStopResult {
    bool signalSent = false;
    bool exited = false;
    bool operator==(const CoreProcessStopResult&) const = default;
};

// One launched core process, held by the lifecycle until its exit is confirmed.
class CoreProcessLease {
public:
    virtual ~CoreProcessLease() = default;
    [[nodiscard]] virtual QString sessionId() const = 0;
    [[nodiscard]] virtual std::int64_t pid() const = 0;
    [[nodiscard]] virtual CoreProcessOwner owner() const = 0;
    virtual QCoro::Task<CoreProcessStopResult> stop(runtime::Millis timeout) = 0;
};

class CoreProcessLauncher {
public:
    virtual ~CoreProcessLauncher() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(const QString& socketPath, const QString& sessionId) = 0;
};

// Thrown when the core executable cannot be started; carries the operating system's error code.
class ProcessStartError final : public runtime::Error {
public:
    ProcessStartError(const QString& message, int osError)
        : runtime::Error(QStringLiteral("process_start"), message), m_osError(osError) { }
    [[nodiscard]] int osError() const { return m_osError; }

private:
    int m_osError;
};

// Starts the core directly as a child process with one argument, the socket path. Its standard
// output is drained and dropped; its standard error is logged at warning, decoded with a
// stateful UTF-8 decoder so that a character split across two reads survives. The child gets a
// parent-death signal, so no orphan core keeps the ports when the application dies.
class DirectCoreLauncher final : public CoreProcessLauncher {
public:
    explicit DirectCoreLauncher(QString executable);
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(const QString& socketPath, const QString& sessionId) override;
    [[nodiscard]] const QString& executable() const { return m_executable; }

    // After a terminate signal goes unanswered for the stop's time-out, the process is killed and
    // given this long to be reaped.
    static constexpr runtime::Millis kKillGrace{2'000};

private:
    QString m_executable;
};

class DirectCoreLease final : public CoreProcessLease {
public:
    DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process);
    ~DirectCoreLease() override;

    [[nodiscard]] QString sessionId() const override { return m_sessionId; }
    [[nodiscard]] std::int64_t pid() const override { return m_pid; }
    [[nodiscard]] CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    QCoro::Task<CoreProcessStopResult> stop(runtime::Millis timeout) override;

    [[nodiscard]] bool hasExited() const { return m_exit.isCompleted(); }

private:
    QCoro::Task<CoreProcessStopResult> doStop(runtime::Millis timeout);
    void readStderr();

    QString m_sessionId;
    std::unique_ptr<QProcess> m_process;
    std::int64_t m_pid = 0;
    QStringDecoder m_stderrDecoder;
    Completer<int> m_exit;
    std::optional<Completer<CoreProcessStopResult>> m_stopFuture;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// The operating system's error code of a failed start, from Qt's text of the child's failure.
[[nodiscard]] int startErrorCode(const QString& program, const QString& errorText);

using LauncherResolver = std::function<QCoro::Task<std::shared_ptr<CoreProcessLauncher>>()>;

// Picks the launcher. The helper service path is built off on this platform: always direct.
[[nodiscard]] LauncherResolver helperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct);

} // namespace kolven::core
