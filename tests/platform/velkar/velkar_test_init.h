#pragma once

#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

namespace kolven::velkar::test_support {

inline void ensureVelkarInit()
{
    if (!VelkarLib::isInitialized())
        runtime::blockOn(VelkarLib::init());
}

} // namespace kolven::velkar::test_support
