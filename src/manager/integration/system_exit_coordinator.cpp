/*
 * Runs the closing steps in turn and then the exit step, which the normal path and the watchdog
 * share. exit() starts run() on its first call and keeps the outcome in m_run for later ones,
 * whose own prepare is dropped. runExitStep() does the same with m_exit, so whichever path arrives
 * first starts the exit step and the other waits for it.
 */
#include "manager/integration/system_exit_coordinator.h"

namespace kolven::manager::integration {

SystemExitCoordinator::SystemExitCoordinator(runtime::Millis timeout, Step closeWindow, Step closeCore, Step exitApplication)
    : m_timeout(timeout)
    , m_closeWindow(std::move(closeWindow))
    , m_closeCore(std::move(closeCore))
    , m_exitApplication(std::move(exitApplication))
{
}

SystemExitCoordinator::~SystemExitCoordinator() = default;

QCoro::Task<void> SystemExitCoordinator::exit(Step prepare)
{
    if (!m_run)
        m_run = core::shareVoid(runtime::endWhenDropped(run(std::move(prepare)))); // ends for its waiters either way
    const core::Signal run = *m_run;
    co_await run.future();
}

QCoro::Task<void> SystemExitCoordinator::run(Step prepare)
{
    const Step prepareStep = std::move(prepare);
    // The inner coroutine takes self as a parameter, which lives in its frame; captures of the
    // temporary lambda would be gone after the first suspension.
    m_watchdog.start(m_timeout, m_scope.bind([this] {
        (void)[](SystemExitCoordinator* self) -> QCoro::Task<void> {
            try {
                co_await self->runExitStep();
            } catch (...) {
                // The watchdog's exit is the last resort: a failure of it has nobody left to tell.
            }
        }(this);
    }));

    std::exception_ptr recorded;
    // A failing step is noted and the next still runs; only the first error is rethrown at the
    // end. Empty steps are skipped.
    for (const Step* step : {&prepareStep, static_cast<const Step*>(&m_closeWindow), static_cast<const Step*>(&m_closeCore)}) {
        try {
            if (*step)
                co_await m_scope.guard((*step)());
        } catch (...) {
            if (!recorded)
                recorded = std::current_exception();
        }
    }
    m_watchdog.cancel();
    try {
        co_await m_scope.guard(runExitStep());
    } catch (...) {
        if (!recorded)
            recorded = std::current_exception();
    }
    if (recorded)
        std::rethrow_exception(recorded);
}

QCoro::Task<void> SystemExitCoordinator::runExitStep()
{
    if (!m_exit) {
        m_exit = core::shareVoid([](Step step) -> QCoro::Task<void> {
            if (step)
                co_await step();
        }(m_exitApplication));
    }
    const core::Signal exit = *m_exit;
    co_await exit.future();
}

} // namespace kolven::manager::integration
