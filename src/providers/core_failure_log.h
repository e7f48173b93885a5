#pragma once

#include "core/core_errors.h"
#include "platform/runtime/common_print.h"

#include <QString>

#include <exception>

namespace kolven::providers {

// Logs a failed core call as what + its text, at the level its kind calls for (an unanswered call
// while the core is away is no error). Screens log through this and include nothing of core/.
inline void logCoreFailure(const QString& what, const std::exception_ptr& e)
{
    runtime::CommonPrint::instance().log(what + runtime::errorText(e), core::coreFailureLogLevel(e));
}

} // namespace kolven::providers
