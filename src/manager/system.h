#pragma once

#include "core/system.h"

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <functional>
#include <optional>

namespace kolven::manager {

// The platform facts the start sequence asks first, and the platform's exit and back hooks.
// UI thread only.
class System final {
public:
    [[nodiscard]] static System& instance();

    // The operating system's major version (the product version's first number, else the
    // kernel's); any failure of the lookup reaches the caller.
    [[nodiscard]] QCoro::Task<int> init();
    // Platform hooks that do nothing here.
    [[nodiscard]] QCoro::Task<void> exit();
    [[nodiscard]] QCoro::Task<void> back();

    // Runs an external command, for the system operations.
    core::System::ToolRunner runner = core::System::processRunner();
    // The version lookup; replaceable so a failing platform can be shown.
    std::function<QCoro::Task<int>()> versionLookup;

    System();
};

// The launch guard's recovery kinds; only "none" is ever decided here.
enum class BootRecovery { none };

struct BootDecision {
    BootRecovery recovery = BootRecovery::none;
    int failureCount = 0;
    std::optional<qint64> profileId;
    bool confirmed = false;
    bool operator==(const BootDecision&) const = default;
};

// The launch guard is switched off: it keeps no history and always decides "none".
class BootGuard final {
public:
    [[nodiscard]] static QCoro::Task<BootDecision> evaluate(std::optional<qint64>) { co_return BootDecision{}; }
    [[nodiscard]] static QCoro::Task<void> markLaunchComplete() { co_return; }
};

} // namespace kolven::manager
