#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kolven::core {

// The operating system's error code of a failed core launch: the cause's code for a lifecycle
// failure, a process start's non-zero code, or a helper "processLaunchFailed" code (its "osError"
// detail, else the number after "os error " in its message). None otherwise.
[[nodiscard]] std::optional<int> launchOsError(const std::exception_ptr& error);

// True for the codes with which another system's application-control policies refuse a launch
// (225, 577, 1260). Launch errors here never carry them; user-facing texts ask this first.
[[nodiscard]] bool isPolicyBlockedLaunch(const std::exception_ptr& error);

// Only "unknown" is read on this platform.
enum class SmartAppControlState { unknown };
[[nodiscard]] QString toString(SmartAppControlState state);

// The state of that policy; unknown on this platform.
[[nodiscard]] SmartAppControlState readSmartAppControlState();
using SmartAppControlStateReader = std::function<SmartAppControlState()>;
// Replaceable for tests; defaults to readSmartAppControlState.
[[nodiscard]] SmartAppControlStateReader& smartAppControlStateReader();

} // namespace kolven::core
