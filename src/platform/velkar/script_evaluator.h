#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace kolven::velkar {

// Bounds on one evaluation. A script runs with no host objects, so these are its only limits.
struct ScriptLimits {
    int timeoutMs = 10'000;
    std::int64_t maxResultBytes = 64LL * 1024 * 1024;
};

// Runs script, calls its function main with the parsed config (JSON text of an object) and
// returns the JSON text of what main returns ("null" when it returns nothing encodable).
// Each call gets a fresh engine on a worker thread; a script still running after the time-out
// is interrupted. Throws VelkarError with the script's or the evaluator's text.
QCoro::Task<QString> evaluateScript(QString script, QString config, ScriptLimits limits = {});

// The same, on the calling thread (it must not be the UI thread for untrusted scripts).
QString evaluateScriptNow(const QString& script, const QString& config, const ScriptLimits& limits = {});

} // namespace kolven::velkar
