#pragma once

// The script runner's side of profile scripts, with the JavaScript engine. Only the runner
// ("kolven-script") links it, so the application itself never maps the engine.
#include "platform/velkar/script_evaluator.h"

#include <QString>

namespace kolven::velkar {

// The evaluation itself, on the calling thread with an engine of its own: what the script runner
// does. A script still running after the time-out is interrupted where the engine can be.
QString evaluateScriptNow(const QString& script, const QString& config, const ScriptLimits& limits = {});

// Reads one request from standard input, evaluates it within the limits the request names,
// writes the answer to standard output; the exit code is 0 when an answer was written. Used by
// the runner's main only.
int runScriptRequest();

} // namespace kolven::velkar
