#pragma once

#include "platform/runtime/error.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace kolven::velkar {

// Failure of a native operation, carrying the library's text.
class VelkarError : public runtime::Error {
public:
    explicit VelkarError(const QString& text) : runtime::Error(QStringLiteral("velkar"), text) { }
};

// The binding is used in the wrong state: before init, or init run twice.
class VelkarStateError final : public VelkarError {
public:
    using VelkarError::VelkarError;
};

// Process-wide entry of the native support library. init() runs once in the start sequence,
// before any other operation; every operation checks it first. Thread-safe.
class VelkarLib final {
public:
    static QCoro::Task<void> init();
    [[nodiscard]] static bool isInitialized();
    // Throws VelkarStateError when init() has not completed.
    static void requireInitialized();

    static void resetForTesting();
};

inline bool isVelkarLibInitialized() { return VelkarLib::isInitialized(); }

} // namespace kolven::velkar
