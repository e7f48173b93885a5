#include "platform/velkar/script_evaluator.h"

#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <qcoro/qcoroprocess.h>

#include <chrono>

namespace kolven::velkar {

VelkarError scriptTimedOutError(int timeoutMs)
{
    return VelkarError(QStringLiteral("Script did not finish within %1 s and was stopped").arg(timeoutMs / 1000.0, 0, 'g', 3));
}

namespace {

// Request: the three limits as 8-byte big-endian numbers, then the script's and the
// configuration's UTF-8 bytes, each after its 8-byte length. Answer: one byte (0 result,
// 1 error) and the UTF-8 text.
void putNumber(QByteArray& out, std::int64_t n)
{
    char bytes[8];
    qToBigEndian<qint64>(n, bytes);
    out.append(bytes, 8);
}

QString& runnerPathSetting()
{
    static QString path;
    return path;
}

} // namespace

QString scriptRunnerPath()
{
    const QString& set = runnerPathSetting();
    return set.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/kolven-script") : set;
}

void setScriptRunnerPath(const QString& path)
{
    runnerPathSetting() = path;
}

QCoro::Task<QString> evaluateScript(QString script, QString config, ScriptLimits limits)
{
    VelkarLib::requireInitialized();
    QByteArray request;
    const QByteArray scriptBytes = script.toUtf8();
    const QByteArray configBytes = config.toUtf8();
    putNumber(request, limits.timeoutMs);
    putNumber(request, limits.maxResultBytes);
    // The input is held twice by the engine (text and parsed), so the limit grows with it.
    putNumber(request, limits.memoryBytes + 8 * (scriptBytes.size() + configBytes.size()));
    putNumber(request, scriptBytes.size());
    request += scriptBytes;
    putNumber(request, configBytes.size());
    request += configBytes;

    const QString runner = scriptRunnerPath();
    if (!QFileInfo(runner).isExecutable())
        throw VelkarError(QStringLiteral("The script runner is missing: ") + runner);
    QProcess process;
    process.setProgram(runner);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    auto running = qCoro(process);
    if (!co_await running.start(QIODevice::ReadWrite))
        throw VelkarError(QStringLiteral("The script runner did not start: ") + process.errorString());
    process.write(request);
    process.closeWriteChannel();
    // The runner interrupts a script itself; past the limit and a moment of grace it is killed,
    // which also ends a script stuck inside a built-in.
    const bool finished = co_await running.waitForFinished(std::chrono::milliseconds(limits.timeoutMs + 500));
    if (!finished) {
        process.kill();
        (void)co_await running.waitForFinished(std::chrono::milliseconds(2000));
        throw scriptTimedOutError(limits.timeoutMs);
    }
    const QByteArray answer = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || answer.isEmpty()) {
        // The runner writes an answer for every failure it can see; dying without one means the
        // memory limit stopped it (a failed allocation ends the engine).
        throw VelkarError(QStringLiteral("The script ran out of memory and was stopped"));
    }
    const QString text = QString::fromUtf8(answer.constData() + 1, answer.size() - 1);
    if (answer.at(0) != 0)
        throw VelkarError(text);
    co_return text;
}

bool scriptMemoryLimitHolds()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#endif
#endif
    return true;
}

} // namespace kolven::velkar
