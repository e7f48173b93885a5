#pragma once

#include "core/completer.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace kolven::manager::integration {

// Runs the exit once: the preparation, closing the window and closing the core, one after
// another, then the exit step. A watchdog runs the exit step after the time-out whatever a
// step does, so a hanging step never keeps the process alive. UI thread only.
class SystemExitCoordinator final {
public:
    using Step = std::function<QCoro::Task<void>()>;
    static constexpr runtime::Millis kTimeout{3000};

    SystemExitCoordinator(runtime::Millis timeout, Step closeWindow, Step closeCore, Step exitApplication);
    ~SystemExitCoordinator();
    SystemExitCoordinator(const SystemExitCoordinator&) = delete;
    SystemExitCoordinator& operator=(const SystemExitCoordinator&) = delete;

    // Every call gets the outcome of the first run: the first error a step recorded, if any.
    QCoro::Task<void> exit(Step prepare);

    [[nodiscard]] bool hasStarted() const { return m_run.has_value(); }
    [[nodiscard]] bool exitStepStarted() const { return m_exit.has_value(); }

private:
    QCoro::Task<void> run(Step prepare);
    QCoro::Task<void> runExitStep();

    runtime::Millis m_timeout;
    Step m_closeWindow;
    Step m_closeCore;
    Step m_exitApplication;
    std::optional<core::Signal> m_run;
    std::optional<core::Signal> m_exit;
    runtime::Timer m_watchdog;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::integration
