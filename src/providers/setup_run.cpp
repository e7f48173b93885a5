/*
 * Turns start and stop requests into listener calls on the core and keeps the displayed run state
 * in step with them. A call to setRunning reaches run, which makes a new current request, updates
 * the local state at once and then hands over to start or stop. Both go through startCoreRunning,
 * whose queue is shared with syncSuspend, so listener changes take turns. After a wait, steps
 * compare their request with the current one, so a superseded request drops out instead of undoing
 * newer state. m_startTime is the root of the local run state: the run time and the ticker follow
 * from it.
 */
#include "providers/setup_action.h"
#include "providers/setup_errors.h"

#include "providers/dialer_loops.h"

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "providers/common_action.h"
#include "providers/config_state.h"
#include "providers/core_action.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/rule_provider_action.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "providers/vpn_state.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/atomic_file.h"
#include "util/debouncer.h"
#include "util/message_exception.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <algorithm>

namespace kolven::providers {

using models::PatchClashConfig;

// ---- run state --------------------------------------------------------------------------

bool SetupAction::safeMode()
{
    return container().read(safeModeProvider);
}

bool SetupAction::suspended()
{
    return container().read(suspendProvider);
}

bool SetupAction::systemProxyUsed()
{
    // With TUN enabled this is false even when unified proxy control is on, which sends start down
    // the preload path and rules out the port retry.
    return container().read(unifiedProxyControlProvider) && !container().read(patchClashConfigProvider).tun.enable;
}

QCoro::Task<bool> SetupAction::setRunning(bool running, bool initialize)
{
    return runtime::valueOr(setRunningScoped(running, initialize), false);
}

QCoro::Task<bool> SetupAction::setRunningScoped(bool running, bool initialize)
{
    // Before initProvider is true, an ordinary start reports success without creating a request;
    // only an initial run may go ahead that early.
    if (running && !initialize && !container().read(initProvider))
        co_return true;
    if (running && container().read(coreStatusProvider) == core::CoreStatus::disconnected) {
        // The core is gone: it comes back (and takes the configuration) before the proxy counts
        // as running, so no start is shown for a core that is not there.
        auto restarted = container().read(coreActionProvider.notifier());
        const bool back = co_await m_scope.guard(restarted->restartCore());
        if (!back)
            co_return false;
        // The run may have been started while the restart was awaited; a second request here would
        // supersede it for nothing.
        if (container().read(isStartProvider))
            co_return true;
        // The restart has already taken the configuration, so this run is an ordinary one even if
        // the caller asked for an initial one.
        co_return co_await m_scope.guard(run(true, false));
    }
    // A stop is never an initial run, so it cannot clear runStatePending in run.
    co_return co_await m_scope.guard(run(running, running && initialize));
}

void SetupAction::coreLost()
{
    // Nothing listens any more: the run ends here, and steps still under way for it drop out.
    if (!m_startTime)
        return;
    // With no current request, isCurrent fails for every request still in flight: queued listener
    // steps return early and a late rollback changes nothing.
    m_currentRunRequest.reset();
    setLocalRunState(false);
    container().read(runningVpnOptionsProvider.notifier())->setState(std::nullopt);
    container().read(trafficsProvider.notifier())->clear();
    container().read(totalTrafficProvider.notifier())->setState(models::Traffic{});
}

QCoro::Task<bool> SetupAction::run(bool running, bool initialize)
{
    // The old start time must be saved before setLocalRunState, which erases it on a stop;
    // rollback needs it to resume the same run.
    auto request = std::make_shared<RunRequest>(RunRequest{running, initialize, m_startTime});
    m_currentRunRequest = request;
    setLocalRunState(running);
    if (initialize)
        globalState().runStatePending = false;
    if (running)
        co_return co_await m_scope.guard(start(request));
    co_return co_await m_scope.guard(stop(request));
}

void SetupAction::setLocalRunState(bool running)
{
    // Stopping first makes syncRuntimeTicker begin afresh below, with an immediate refresh,
    // instead of returning early because the timer is active.
    stopRuntimeTicker();
    if (running) {
        // A start during a run keeps the existing start time, so the shown duration does not jump
        // back to zero.
        if (!m_startTime)
            m_startTime = runtime::Scheduler::instance().wallClockMs();
        updateRunTime();
        syncRuntimeTicker();
        return;
    }
    m_startTime.reset();
    // An apply still waiting in the debouncer belongs to the run that ends here, and so does its
    // force flag.
    util::Debouncer::instance().cancel(kApplyTag);
    m_pendingForce = false;
    updateRunTime();
}

void SetupAction::rollback(const std::shared_ptr<RunRequest>& request)
{
    if (!isCurrent(request))
        return;
    // Matters for a failed stop: a run begun at 1000 and stopped at 61000 gets 1000 back, so the
    // duration carries on from 60000 ms. For a failed start the next call clears the value again.
    m_startTime = request->previousStartTime;
    setLocalRunState(!request->running);
}

QCoro::Task<bool> SetupAction::start(std::shared_ptr<RunRequest> request)
{
    if (!request->initialize) {
        std::exception_ptr failure;
        try {
            co_await m_scope.guard(startCoreRunning(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            rollback(request);
            std::rethrow_exception(failure);
        }
        // Listening comes first here and the configuration is checked afterwards. If the inputs
        // differ from those last applied, a forced apply is scheduled, and the start reports
        // success without waiting for it.
        const bool applied = co_await m_scope.guard(inputsAppliedScoped());
        if (isCurrent(request) && !applied)
            applyProfileDebounce(true);
        co_return true;
    }

    // Read once, before the apply: a settings change while it runs could otherwise start the
    // listener twice or not at all.
    const bool withSystemProxy = systemProxyUsed();
    bool result = false;
    try {
        ApplyOptions options;
        options.force = true;
        // Without the system proxy the listener starts together with the configuration, and its
        // failure comes back through applyProfileScoped. With it, the listener waits until the
        // apply has succeeded.
        if (!withSystemProxy) {
            // The core step may call it after the action is gone.
            options.preloadInvoke = [this, scope = m_scope.ref(), request]() -> QCoro::Task<void> {
                if (scope.isGone())
                    return runtime::completedTask();
                return runtime::endWhenDropped(startCoreRunning(request));
            };
        }
        result = co_await m_scope.guard(applyProfileScoped(options));
        if (result && withSystemProxy)
            co_await m_scope.guard(startCoreRunning(request));
    } catch (...) {
        result = false; // the apply has shown its own failure
    }
    // run has already shown the proxy as started, so a failed initial run is undone by a full
    // stop, which also makes a request of its own. If a newer request exists, the outcome is left
    // to that one.
    if (!result && isCurrent(request)) {
        auto stopAgain = [this] { return setRunning(false); };
        (void)co_await m_scope.guard(globalState().safeRun(stopAgain));
    }
    co_return result;
}

QCoro::Task<bool> SetupAction::stop(std::shared_ptr<RunRequest> request)
{
    std::exception_ptr held;
    try {
        co_await m_scope.guard(startCoreRunning(request));
    } catch (...) {
        held = std::current_exception();
    }
    // An answered failure means the core refused to stop, so the running state is restored. An
    // unanswered one leaves the proxy shown as stopped, and the error is raised after the traffic
    // figures are cleared.
    if (held && !setup_errors::unanswered(held)) {
        rollback(request);
        std::rethrow_exception(held);
    }
    if (isCurrent(request)) {
        resetCoreTraffic();
        container().read(trafficsProvider.notifier())->clear();
        container().read(totalTrafficProvider.notifier())->setState(models::Traffic{});
        if (held)
            std::rethrow_exception(held);
    }
    co_return true;
}

void SetupAction::resetCoreTraffic()
{
    auto handler = core();
    // Nobody awaits this task, so errors are logged here. The handler is a parameter rather than a
    // capture because the coroutine outlives the temporary lambda, whose captures would be gone
    // after the first suspension.
    [](std::shared_ptr<core::CoreHandlerInterface> h) -> QCoro::Task<void> {
        try {
            co_await h->resetTraffic();
        } catch (...) {
            runtime::logWarning(QStringLiteral("resetTraffic error: ") + runtime::errorText(std::current_exception()));
        }
    }(handler);
}

QCoro::Task<void> SetupAction::startCoreRunning(std::shared_ptr<RunRequest> request)
{
    std::exception_ptr failure;
    try {
        // The queue may reach the step after the action is gone.
        co_await m_scope.guard(m_runQueue.run([this, scope = m_scope.ref(), request]() -> QCoro::Task<void> {
            if (scope.isGone())
                return runtime::completedTask();
            return listenerStep(request);
        }));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A superseded request's unanswered call no longer matters to anyone.
    if (!isCurrent(request) && setup_errors::unanswered(failure))
        co_return;
    std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::listenerStep(std::shared_ptr<RunRequest> request)
{
    // Checked when the step's turn comes, not when it was queued: if a stop follows a start that
    // is still waiting, the start returns here without calling the core. Suspension holds back
    // starts only; a stop still goes through.
    if (!isCurrent(request) || (request->running && suspended()))
        co_return;
    if (safeMode())
        co_return;
    std::exception_ptr failure;
    try {
        co_await m_scope.guard(setListening(request->running));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Only a start that still counts, in system proxy mode, may move to another port; other
    // failures go to the caller.
    if (setup_errors::code(failure) == QStringLiteral("mixed_start_failed") && request->running && isCurrent(request)
        && systemProxyUsed()) {
        co_await m_scope.guard(mixedPortRetry(request, failure));
        co_return;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::setListening(bool listening)
{
    // Taken before the first wait, so recovery receives the TUN generation this attempt began with
    // rather than a later one.
    const int generation = m_tunGeneration;
    const models::VpnOptions options = co_await m_scope.guard(container().read(vpnOptionsProvider.future()));
    std::exception_ptr failure;
    try {
        co_await m_scope.guard(setCoreRunning(listening));
    } catch (...) {
        failure = std::current_exception();
    }
    auto running = container().read(runningVpnOptionsProvider.notifier());
    if (failure) {
        recoverTunStartFailure(failure, generation);
        // Without an answer it is unknown whether the core listens, so no options are published as
        // running. After an answered failure the previous value stays.
        if (setup_errors::unanswered(failure))
            running->setState(std::nullopt);
        std::rethrow_exception(failure);
    }
    running->setState(listening ? std::optional<models::VpnOptions>(options) : std::nullopt);
}

QCoro::Task<void> SetupAction::setCoreRunning(bool listening)
{
    auto handler = core();
    if (listening)
        co_await handler->startListener();
    else
        co_await handler->stopListener();
}

QCoro::Task<void> SetupAction::mixedPortRetry(std::shared_ptr<RunRequest> request, std::exception_ptr coreError)
{
    const qint64 configured = container().read(patchClashConfigProvider).mixedPort;
    const int port = co_await m_scope.guard(allocateMixedProxyPort());
    if (!isCurrent(request) || suspended())
        co_return;
    // If the user enables TUN or picks another port during a wait, the replacement port must not
    // overwrite that choice; the original core error is raised instead.
    auto settingsMoved = [this, configured] {
        const PatchClashConfig now = container().read(patchClashConfigProvider);
        return now.tun.enable || now.mixedPort != configured;
    };
    if (settingsMoved())
        std::rethrow_exception(coreError);
    PatchClashConfig moved = container().read(patchClashConfigProvider);
    moved.mixedPort = port;
    // The core takes the new port before the settings store it, so a rejected update leaves the
    // stored port as it was.
    co_await m_scope.guard(updateCoreConfig(moved));
    if (settingsMoved())
        std::rethrow_exception(coreError);
    // Changes just the port on the latest settings, so other edits made during the wait survive.
    container().read(patchClashConfigProvider.notifier())->update([port](PatchClashConfig c) {
        c.mixedPort = port;
        return c;
    });
    if (isCurrent(request) && !suspended()) {
        // Called directly because this already runs inside a queued step; a second failure is
        // raised, not retried with yet another port.
        co_await m_scope.guard(setListening(true));
        // An ordinary start compares the applied inputs afterwards in start; an initial run has no
        // such check, so the apply for the changed port is scheduled here.
        if (request->initialize && isCurrent(request))
            applyProfileDebounce(true);
    }
}

QCoro::Task<int> SetupAction::allocateMixedProxyPort()
{
    QTcpServer tcp;
    // Port 0 lets the system choose a free port. The TCP socket stays open while UDP is tried on
    // the same number, as the port has to be free for both.
    if (!tcp.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free local port: " + tcp.errorString().toStdString());
    const quint16 port = tcp.serverPort();
    QUdpSocket udp;
    const bool udpFree = udp.bind(QHostAddress::LocalHost, port);
    udp.close();
    tcp.close();
    if (!udpFree)
        throw std::runtime_error("port " + std::to_string(port) + " is taken for UDP");
    co_return int(port);
}

QCoro::Task<void> SetupAction::initStatus()
{
    return runtime::endWhenDropped(initStatusScoped());
}

QCoro::Task<void> SetupAction::initStatusScoped()
{
    if (!globalState().runStatePending)
        co_return;
    if (container().read(appSettingProvider).autoRun) {
        (void)co_await m_scope.guard(run(true, true));
        co_return;
    }
    auto apply = [this] {
        ApplyOptions options;
        options.force = true;
        return applyProfile(options);
    };
    (void)co_await m_scope.guard(globalState().safeRun(apply));
}

void SetupAction::syncSuspend()
{
    util::Debouncer::instance().call(kSuspendTag, std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() -> QCoro::Task<void> {
        if (scope.isGone()) // the debouncer outlives the action
            return runtime::completedTask();
        return m_runQueue.run([this, scope]() {
            return [](SetupAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
                if (scope.isGone() || !self->container().read(isStartProvider) || self->safeMode())
                    co_return;
                // Remembered before the wait, so a TUN failure below ends only the run it belongs
                // to and not one started meanwhile.
                const auto request = self->m_currentRunRequest;
                std::exception_ptr failure;
                try {
                    // Suspending stops the listener but leaves the run state and start time alone,
                    // so the run goes on and its duration keeps counting.
                    co_await scope.guard(self->setListening(!self->suspended()));
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!failure)
                    co_return;
                if (setup_errors::code(failure) == QStringLiteral("tun_start_failed") && self->isCurrent(request))
                    self->setLocalRunState(false);
                if (setup_errors::unanswered(failure))
                    co_return;
                std::rethrow_exception(failure);
            }(this, scope);
        });
    }));
}

// ---- runtime ticker ---------------------------------------------------------------------

bool SetupAction::trafficShown()
{
    if (container().read(appVisibleProvider))
        return true;
    if (safeMode())
        return false;
    return container().read(appSettingProvider).showTrayTitle;
}

void SetupAction::syncRuntimeTicker()
{
    // Can be called repeatedly: it stops the ticker when there is no run or nobody sees the
    // figures, and leaves an active one undisturbed.
    if (!m_startTime || !trafficShown()) {
        stopRuntimeTicker();
        return;
    }
    if (m_runtimeTicker.isActive())
        return;
    refreshRuntime();
    m_runtimeTicker.startPeriodic(kTick, m_scope.bind([this] { refreshRuntime(); }));
}

void SetupAction::stopRuntimeTicker()
{
    m_runtimeTicker.cancel();
}

void SetupAction::refreshRuntime()
{
    updateRunTime();
    (void)container().read(commonActionProvider.notifier())->updateTraffic();
}

void SetupAction::updateRunTime()
{
    // Stays empty when nothing runs, which keeps a stopped proxy distinct from one started just
    // now, whose value is 0.
    std::optional<qint64> value;
    if (m_startTime)
        value = runtime::Scheduler::instance().wallClockMs() - *m_startTime;
    container().read(runTimeProvider.notifier())->setState(value);
}

} // namespace kolven::providers
