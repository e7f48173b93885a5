#pragma once

#include "platform/velkar/velkar_lib.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>

namespace kolven::velkar {

// Bounds on one evaluation. A script runs with no host objects, so these are its only limits.
struct ScriptLimits {
    int timeoutMs = 10'000;
    std::int64_t maxResultBytes = 64LL * 1024 * 1024;
    // The address space of the process that runs it, beyond what its input takes.
    std::int64_t memoryBytes = 2LL * 1024 * 1024 * 1024;
};

// Runs script, calls its function main with the parsed config (JSON text of an object) and
// returns the JSON text of what main returns ("null" when it returns nothing encodable).
// Scripts may be downloaded, so each runs in a child process of its own (the script runner
// beside the executable) under a memory limit, which is killed at the time-out however busy it
// is, even inside a built-in. Throws VelkarError with the script's or the evaluator's text.
QCoro::Task<QString> evaluateScript(QString script, QString config, ScriptLimits limits = {});

// Whether the runner can hold a script to ScriptLimits::memoryBytes: not in a sanitizer build,
// whose shadow memory takes far more address space than any limit leaves.
[[nodiscard]] bool scriptMemoryLimitHolds();

// The script runner: "kolven-script" beside the application's executable unless set.
[[nodiscard]] QString scriptRunnerPath();
void setScriptRunnerPath(const QString& path);

// What a script that ran past its time-out fails with, on either side of the runner.
[[nodiscard]] VelkarError scriptTimedOutError(int timeoutMs);

} // namespace kolven::velkar
