#include "platform/velkar/script_evaluator.h"

#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QJSEngine>
#include <QJSValue>

#include <chrono>
#include <condition_variable>
#include <mutex>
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
            if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; })) {
                m_fired = true;
                engine.setInterrupted(true);
            }
        });
    }
    ~Watchdog() { stop(); }
    void stop()
    {
        {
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
    const QJSValue line = error.property(QStringLiteral("lineNumber"));
    if (line.isNumber())
        text += QStringLiteral(" (line %1)").arg(line.toInt());
    return text;
}

} // namespace

QString evaluateScriptNow(const QString& script, const QString& config, const ScriptLimits& limits)
{
    // No installExtensions and no exposed objects: the script sees plain ECMAScript only.
    QJSEngine engine;
    Watchdog watchdog(engine, limits.timeoutMs);
    const auto timedOut = [&] {
        return VelkarError(QStringLiteral("Script did not finish within %1 s and was stopped")
                               .arg(limits.timeoutMs / 1000.0, 0, 'g', 3));
    };
    const auto check = [&](const QJSValue& value) {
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
    watchdog.stop();
    if (watchdog.fired())
        throw timedOut();
    if (!text.isString())
        return QStringLiteral("null");
    const QString out = text.toString();
    if (out.size() * 2LL > limits.maxResultBytes)
        throw VelkarError(QStringLiteral("The script's result is larger than %1 bytes").arg(limits.maxResultBytes));
    return out;
}

QCoro::Task<QString> evaluateScript(QString script, QString config, ScriptLimits limits)
{
    VelkarLib::requireInitialized();
    auto task = runtime::runInWorker([script = std::move(script), config = std::move(config), limits] {
        return evaluateScriptNow(script, config, limits);
    });
    co_return co_await std::move(task);
}

} // namespace kolven::velkar
