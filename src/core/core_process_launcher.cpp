#include "core/core_process_launcher.h"

#include "core/helper_service.h"

#include "platform/runtime/common_print.h"
#include "core/core_errors.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace kolven::core {

QString toString(CoreProcessOwner)
{
    return QString::fromUtf8("CoreProcessOwner.direct");
}

int startErrorCode(const QString& program, const QString& errorText)
{
    // The child's exec failure reaches us only as text ("execve: <reason>"); the errno left in
    // this thread belongs to whatever Qt did last. The reason names the code exactly.
    for (int code = 1; code < 256; ++code) {
        const char* reason = std::strerror(code);
        if (reason && errorText.endsWith(QString::fromLocal8Bit(reason)))
            return code;
    }
    // Otherwise ask the system ourselves and take errno of that very call.
    if (::access(QFile::encodeName(program).constData(), X_OK) != 0)
        return errno;
    return ENOEXEC;
}

DirectCoreLauncher::DirectCoreLauncher(QString executable) : m_executable(std::move(executable)) { }

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(const QString& path, const QString& session)
{
    const QString socketPath = path;
    QString sessionId = session;
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_executable);
    process->setArguments({socketPath});
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        // Dies with the application, and does not start at all when the application is already gone.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    Completer<Unit> started;
    auto* p = process.get();
    auto c1 = QObject::connect(p, &QProcess::started, p, [started]() mutable { started.complete(Unit{}); });
    auto c2 = QObject::connect(p, &QProcess::errorOccurred, p, [started, p](QProcess::ProcessError e) mutable {
        if (e == QProcess::FailedToStart)
            started.fail(std::make_exception_ptr(ProcessStartError(
                QString::fromUtf8("Cannot start %1: %2").arg(p->program(), p->errorString()),
                startErrorCode(p->program(), p->errorString()))));
    });
    process->start(QIODevice::ReadWrite);
    co_await started.wait();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    (void)started.get();
    co_return std::make_shared<DirectCoreLease>(std::move(sessionId), std::move(process));
}

DirectCoreLease::DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process)
    : m_sessionId(std::move(sessionId)), m_process(std::move(process)), m_pid(m_process->processId()),
      m_stderrDecoder(QStringDecoder::Utf8)
{
    auto* p = m_process.get();
    QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p] { (void)p->readAllStandardOutput(); });
    QObject::connect(p, &QProcess::readyReadStandardError, p, [this] { readStderr(); });
    auto exit = m_exit;
    QObject::connect(p, &QProcess::finished, p, [exit](int code, QProcess::ExitStatus) mutable { exit.complete(code); });
    if (m_process->state() == QProcess::NotRunning)
        m_exit.complete(m_process->exitCode());
}

DirectCoreLease::~DirectCoreLease()
{
    m_scope.dropAll(); // nothing bound to the lease runs while it is torn down
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Nobody holds the core any more: it must not outlive its lease.
        m_process->disconnect();
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void DirectCoreLease::readStderr()
{
    const QByteArray chunk = m_process->readAllStandardError();
    const QString text = m_stderrDecoder.decode(chunk);
    if (m_stderrDecoder.hasError()) {
        runtime::logError(QString::fromUtf8("Core standard error is not valid UTF-8"));
        m_stderrDecoder.resetState();
        return;
    }
    if (!text.isEmpty())
        runtime::logWarning(text);
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop(runtime::Millis timeout)
{
    if (!m_stopFuture) {
        m_stopFuture = share(doStop(timeout));
        auto f = *m_stopFuture;
        f.onDone(m_scope.bind([this, f] {
            // Only a confirmed exit is remembered; an unconfirmed stop is tried again next time.
            if (f.error() || !f.get().exited) {
                if (m_stopFuture && *m_stopFuture == f)
                    m_stopFuture.reset();
            }
        }));
    }
    auto f = *m_stopFuture;
    co_return co_await f.future();
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::doStop(runtime::Millis timeout)
{
    // Nothing of the lease is touched after the first wait: the stop may outlive it.
    auto exit = m_exit;
    const auto pid = m_pid;
    const bool running = !exit.isCompleted();
    const bool signalSent = running && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
    if (co_await exit.waitFor(timeout))
        co_return CoreProcessStopResult{signalSent, true};
    // A core that ignores the terminate signal would keep the ports: kill it.
    runtime::logWarning(QString::fromUtf8("Core process %1 ignored the terminate signal for %2 ms; killing it")
                         .arg(pid)
                         .arg(timeout.count()));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    const bool exited = co_await exit.waitFor(DirectCoreLauncher::kKillGrace);
    co_return CoreProcessStopResult{signalSent, exited};
}

LauncherResolver helperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct)
{
    auto resolver = std::make_shared<HelperLauncherResolver>(false, std::move(direct));
    return [resolver] { return resolver->resolve(); };
}

} // namespace kolven::core
