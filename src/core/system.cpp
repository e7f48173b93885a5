/*
 * Gives the user access to a directory by running chmod with an inherited access entry, on
 * platforms that need it. The grant builds its arguments, awaits a runner and turns each failure
 * into a log line, so callers need no error handling. The default runner starts the tool on a
 * worker and waits for it there.
 */
#include "core/system.h"

#include "platform/runtime/common_print.h"
#include "core/core_errors.h"
#include "platform/runtime/task.h"

#include <QProcess>

namespace kolven::core {

QStringList System::aclArguments(const QString& directory, const QString& user)
{
    // For user "ann" the entry reads "user:ann allow list,search,...". -R covers what is already
    // in the directory, and the two inherit flags cover what is created later.
    return {QString::fromUtf8("-R"), QString::fromUtf8("+a"),
            QString::fromUtf8("user:") + user
                + QString::fromUtf8(" allow list,search,add_file,add_subdirectory,delete,delete_child,file_inherit,"
                                    "directory_inherit"),
            directory};
}

bool System::homeDirGrantNeeded()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

System::ToolRunner System::processRunner()
{
    return [](const QString& program, const QStringList& arguments) -> QCoro::Task<ToolResult> {
        // The parameters are references, so the job takes copies that stay valid on the worker.
        const QString p = program;
        const QStringList args = arguments;
        auto job = [p, args] {
            QProcess process;
            process.start(p, args);
            // -1 means no time limit. Blocking is acceptable because this runs on the worker, not
            // on the calling thread.
            if (!process.waitForStarted(-1))
                throw std::runtime_error(process.errorString().toStdString());
            // A tool that reads its standard input sees the end of it instead of waiting.
            process.closeWriteChannel();
            process.waitForFinished(-1);
            // Only a crash becomes an exception. A non-zero exit code is an ordinary result, left
            // to the caller to judge.
            if (process.exitStatus() != QProcess::NormalExit)
                throw std::runtime_error(process.errorString().toStdString());
            return ToolResult{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()),
                              QString::fromLocal8Bit(process.readAllStandardOutput())};
        };
        auto task = runtime::runInWorker(job);
        co_return co_await std::move(task);
    };
}

QCoro::Task<void> System::grantHomeDirAccess(const QString& directory)
{
    const QString dir = directory;
    if (!homeDirGrantNeeded())
        co_return;
    co_await grantHomeDirAccessWith(dir, processRunner());
}

QCoro::Task<void> System::grantHomeDirAccessWith(const QString& directory, ToolRunner runner)
{
    const QString dir = directory;
    const ToolRunner run = std::move(runner);
    const QString user = qEnvironmentVariable("USER");
    // Without a user name there is nobody to name in the entry, so the tool is not run.
    if (user.isEmpty())
        co_return;
    const QStringList args = aclArguments(dir, user);
    std::exception_ptr error;
    ToolResult result;
    try {
        auto task = run(QString::fromUtf8("chmod"), args);
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        runtime::logWarning(QString::fromUtf8("chmod +a failed: ") + runtime::errorText(error));
        co_return;
    }
    if (result.exitCode != 0)
        runtime::logWarning(QString::fromUtf8("chmod +a exited with %1: %2").arg(result.exitCode).arg(result.standardError.trimmed()));
}

} // namespace kolven::core
