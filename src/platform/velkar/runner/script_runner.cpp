/*
 * Evaluates one script with Qt's JavaScript engine and reports the outcome as bytes.
 * runScriptRequest reads the request from standard input, decodes the limits, script and config in
 * the order evaluateScript wrote them, caps the address space and calls evaluateScriptNow. That
 * runs the script on a fresh engine while a Watchdog thread waits to interrupt it, and returns
 * JSON text or throws VelkarError, which becomes an error answer on standard output.
 */
#include "platform/velkar/runner/script_runner.h"

#include "platform/velkar/script_evaluator.h"
#include "platform/velkar/velkar_lib.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace kolven::velkar {

namespace {

// Interrupts the engine from its own thread once the time-out passes; the engine's
// interrupt flag is the one call that is safe from another thread while it runs.
class Watchdog final {
public:
    Watchdog(QJSEngine& engine, int timeoutMs)
    {
        m_thread = std::thread([this, &engine, timeoutMs] {
            std::unique_lock lock(m_mutex);
            // The wait returns m_done, so it is false only when the time ran out before stop() was
            // called.
            if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; })) {
                // Set before the interrupt, so that once the engine returns because of it, fired()
                // already answers true.
                m_fired = true;
                engine.setInterrupted(true);
            }
        });
    }
    ~Watchdog() { stop(); }
    void stop()
    {
        {
            // The lock must end before the join: the thread needs the mutex to leave its wait.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    [[nodiscard]] bool fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

QString describe(const QJSValue& error)
{
    QString text = error.toString();
    // A thrown plain value, such as a string, has no lineNumber and is reported by its text alone.
    const QJSValue line = error.property(QStringLiteral("lineNumber"));
    if (line.isNumber())
        text += QStringLiteral(" (line %1)").arg(line.toInt());
    return text;
}

bool takeNumber(const QByteArray& in, qsizetype& at, std::int64_t& n)
{
    if (in.size() - at < 8)
        return false;
    n = qFromBigEndian<qint64>(in.constData() + at);
    at += 8;
    return true;
}

bool takeText(const QByteArray& in, qsizetype& at, QString& text)
{
    std::int64_t length = 0;
    // The length is compared with the bytes left before it is narrowed or used: with 10 left, 11
    // and -1 both fail. A refused length has already moved at by 8, so the caller must give up the
    // request.
    if (!takeNumber(in, at, length) || length < 0 || length > in.size() - at)
        return false;
    text = QString::fromUtf8(in.constData() + at, qsizetype(length));
    at += qsizetype(length);
    return true;
}

} // namespace

QString evaluateScriptNow(const QString& script, const QString& config, const ScriptLimits& limits)
{
    // No installExtensions and no exposed objects: the script sees plain ECMAScript only.
    QJSEngine engine;
    // Declared after the engine, so it is destroyed first and its thread is joined while the
    // engine still exists, also when check throws.
    Watchdog watchdog(engine, limits.timeoutMs);
    const auto timedOut = [&] { return scriptTimedOutError(limits.timeoutMs); };
    const auto check = [&](const QJSValue& value) {
        // Asked first, because an interrupted call also leaves an error, which would otherwise be
        // reported as the script's own.
        if (watchdog.fired())
            throw timedOut();
        if (engine.hasError())
            throw VelkarError(describe(engine.catchError()));
        if (value.isError())
            throw VelkarError(describe(value));
    };

    // main is usually a top-level const, which is not a property of the global object, so
    // the script's completion value hands it back.
    const QJSValue mainFn = engine.evaluate(
        script + QStringLiteral("\n;typeof main === 'function' ? main : undefined"), QStringLiteral("script.js"));
    check(mainFn);
    if (!mainFn.isCallable())
        throw VelkarError(QStringLiteral("The script does not define a function main"));

    const QJSValue json = engine.globalObject().property(QStringLiteral("JSON"));
    const QJSValue parsed = json.property(QStringLiteral("parse")).call({QJSValue(config)});
    check(parsed);
    const QJSValue result = mainFn.call({parsed});
    check(result);
    const QJSValue text = json.property(QStringLiteral("stringify")).call({result});
    check(text);
    // Joining the thread settles fired(), so the test below also catches a time-out that came
    // after the last check.
    watchdog.stop();
    if (watchdog.fired())
        throw timedOut();
    // JSON.stringify gives undefined, not a string, when main returns undefined or a function.
    if (!text.isString())
        return QStringLiteral("null");
    const QString out = text.toString();
    // Counts two bytes per UTF-16 unit, not the UTF-8 length sent: the default 67108864 bytes
    // allow 33554432 units.
    if (out.size() * 2LL > limits.maxResultBytes)
        throw VelkarError(QStringLiteral("The script's result is larger than %1 bytes").arg(limits.maxResultBytes));
    return out;
}

int runScriptRequest()
{
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    // Returns only at end of input, so the sender has to close its write channel.
    const QByteArray request = in.readAll();
    qsizetype at = 0;
    std::int64_t timeoutMs = 0;
    ScriptLimits limits;
    QString script;
    QString config;
    if (!takeNumber(request, at, timeoutMs) || !takeNumber(request, at, limits.maxResultBytes)
        || !takeNumber(request, at, limits.memoryBytes) || !takeText(request, at, script) || !takeText(request, at, config))
        return 2;
    // Clamped before narrowing to int: 0 becomes 1 ms, and the ceiling of 86400000 ms fits.
    limits.timeoutMs = int(std::clamp<std::int64_t>(timeoutMs, 1, 24LL * 3600 * 1000));
    // The limit is set once the request is in memory: whatever the script takes counts against it.
    if (scriptMemoryLimitHolds()) {
        struct rlimit memory {};
        memory.rlim_cur = memory.rlim_max = rlim_t(limits.memoryBytes) + rlim_t(request.size()) * 2;
        ::setrlimit(RLIMIT_AS, &memory);
    }
    QByteArray answer;
    try {
        answer.append(char(0));
        answer += evaluateScriptNow(script, config, limits).toUtf8();
    } catch (const VelkarError& e) {
        answer = QByteArray(1, char(1)) + e.text().toUtf8();
    } catch (const std::bad_alloc&) {
        // No answer is written here; evaluateScript takes the non-zero exit code as running out of
        // memory.
        return 3;
    }
    return out.write(answer) == answer.size() && out.flush() ? 0 : 2;
}

} // namespace kolven::velkar
