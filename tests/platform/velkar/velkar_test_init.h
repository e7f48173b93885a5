/*
 * Sets the script runner path on every call, but initialises the library only when needed, because
 * a second init throws.
 */
#pragma once

#include "platform/runtime/task.h"
#include "platform/velkar/script_evaluator.h"
#include "platform/velkar/velkar_lib.h"
#include "support/test_paths.h"

namespace kolven::velkar::test_support {

inline void ensureVelkarInit()
{
    setScriptRunnerPath(QStringLiteral(KOLVEN_BINARY_DIR "/bin/kolven-script"));
    if (!VelkarLib::isInitialized())
        runtime::blockOn(VelkarLib::init());
}

} // namespace kolven::velkar::test_support
