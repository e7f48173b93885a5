/*
 * Converts dlerror()'s text to a QString; reading clears it, so an immediate repeat gives the
 * fallback.
 */
#include "platform/runtime/loader_error.h"

#include <dlfcn.h>

namespace kolven::runtime {

QString lastLoaderError()
{
    const char* text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

} // namespace kolven::runtime
