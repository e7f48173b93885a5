/*
 * Drives the core process through start and restart and mirrors the outcome in coreStatusProvider.
 * Both paths set connecting, await the lifecycle, and pass its result to applyLifecycleResult,
 * which initialises the core or refreshes what is shown of it. A restart then applies the
 * configuration as well. Restart requests share one worker through m_restartInFlight, and
 * m_restartRequests tells that worker whether more came in meanwhile.
 */
#include "providers/core_action.h"

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/proxies_action.h"
#include "providers/setup_action.h"
#include "platform/runtime/common_print.h"

namespace kolven::providers {

QCoro::Task<core::CoreLifecycleResult> CoreAction::startLifecycle()
{
    auto lifecycle = container().read(coreLifecycleProvider);
    co_return co_await lifecycle->start();
}

QCoro::Task<core::CoreLifecycleResult> CoreAction::restartLifecycle()
{
    auto lifecycle = container().read(coreLifecycleProvider);
    co_return co_await lifecycle->restart();
}

QCoro::Task<void> CoreAction::startCore()
{
    auto status = container().read(coreStatusProvider.notifier());
    status->setState(core::CoreStatus::connecting);
    try {
        const core::CoreLifecycleResult result = co_await startLifecycle();
        (void)co_await applyLifecycleResult(result, false);
    } catch (...) {
        // The notifier may have been disposed during the awaits; setting its state is allowed only
        // while it is mounted.
        if (status->mounted())
            status->setState(core::CoreStatus::disconnected);
        globalState().services().showErrorBanner(runtime::errorText(std::current_exception()));
    }
}

QCoro::Task<bool> CoreAction::applyLifecycleResult(core::CoreLifecycleResult result, bool statusFirst)
{
    // A superseded result changes nothing: no initialisation, and the status stays as it was.
    if (result.outcome == core::CoreLifecycleOutcome::superseded)
        co_return false;
    auto status = container().read(coreStatusProvider.notifier());
    // A restart shows connected before initCore, a start only after it. If initCore throws, the
    // caller's catch sets disconnected in both cases.
    if (statusFirst)
        status->setState(core::CoreStatus::connected);
    co_await initCore();
    if (!statusFirst)
        status->setState(core::CoreStatus::connected);
    co_return true;
}

QCoro::Task<void> CoreAction::initCore()
{
    auto handler = core();
    if (!co_await handler->isInit()) {
        co_await core::CoreController(*handler).init(container().read(versionProvider));
        co_return;
    }
    // The same core process survived: only what the application shows of it is read again.
    co_await container().read(proxiesActionProvider.notifier())->updateGroups();
    co_await container().read(providersProvider.notifier())->syncProviders();
}

QCoro::Task<bool> CoreAction::restartCore()
{
    // Counted before the check below, so a worker already running learns of the request although
    // no second one is started.
    ++m_restartRequests;
    if (!m_restartInFlight)
        m_restartInFlight = core::share(restartWorker());
    // A copy is awaited because the worker resets the member before it finishes.
    const core::Completer<bool> shared = *m_restartInFlight;
    co_return co_await shared.future();
}

QCoro::Task<bool> CoreAction::restartWorker()
{
    auto status = container().read(coreStatusProvider.notifier());
    status->setState(core::CoreStatus::connecting);
    std::exception_ptr failure;
    bool answer = false;
    try {
        const core::CoreLifecycleResult result = co_await restartLifecycle();
        if (!co_await applyLifecycleResult(result, true)) {
            m_restartInFlight.reset();
            co_return false;
        }
        // A request that came in while a pass ran gets one more pass, so the configuration in
        // force at the end follows the latest state.
        int handled = 0;
        auto setup = container().read(setupActionProvider.notifier());
        // With handled at 0 at least one pass runs. If the count is 1 and two requests arrive
        // during that pass, it becomes 3 and a single further pass serves both. Handled is set
        // before the await, so later requests still show as a difference.
        while (handled < m_restartRequests) {
            handled = m_restartRequests;
            if (container().read(isStartProvider)) {
                answer = co_await setup->run(true, true);
            } else {
                ApplyOptions options;
                options.force = true;
                answer = co_await setup->applyProfile(options);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing suspends between the last loop check and this reset, so on the UI thread no request
    // can join a worker that has stopped looking.
    m_restartInFlight.reset();
    if (failure) {
        if (status->mounted())
            status->setState(core::CoreStatus::disconnected);
        // Rethrown only after the reset and the status change, so callers waiting on the shared
        // result see the failure and a later call can start a new worker.
        std::rethrow_exception(failure);
    }
    co_return answer;
}

QCoro::Task<void> CoreAction::reportNetworkChange()
{
    if (container().read(coreStatusProvider) != core::CoreStatus::connected)
        co_return;
    try {
        co_await core()->reportNetworkChange();
    } catch (...) {
        const auto e = std::current_exception();
        runtime::CommonPrint::instance().log(QStringLiteral("reportNetworkChange error: ") + runtime::errorText(e),
                                          core::coreFailureLogLevel(e));
    }
}

} // namespace kolven::providers
