/*
 * Sends changed settings to the core and rebuilds the full configuration on demand. A debounced
 * request ends in updateConfig, which first settles TUN authorisation, then passes the settings on
 * and, if that fails, tries to recover before the error goes further. fullSetup takes the heavier
 * path: it clears delay results and forces a new apply of the profile, reducing the outcome to a
 * bool. changeMode only edits stored state and sends nothing to the core itself. The waits run
 * under the action's scope, so work that outlives the action must not touch its members.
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

// ---- runtime updates --------------------------------------------------------------------

void SetupAction::updateConfigDebounce()
{
    // The scope reference is captured beside this because this may already dangle when the call
    // fires. The check therefore has to come before any member is used.
    util::Debouncer::instance().call(kUpdateConfigTag, std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() {
        if (scope.isGone()) // the debouncer outlives the action
            return runtime::completedTask();
        return updateConfig();
    }));
}

QCoro::Task<void> SetupAction::updateConfig()
{
    return runtime::endWhenDropped(updateConfigScoped());
}

QCoro::Task<void> SetupAction::updateConfigScoped()
{
    auto work = [this]() {
        // The inner lambda captures nothing and takes self and scope as parameters. Parameters are
        // copied into the coroutine frame, whereas captures live in the lambda object and could be
        // destroyed while the coroutine is suspended.
        return [](SetupAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
            const PatchClashConfig settings = self->container().read(patchClashConfigProvider);
            // Read before the first wait, so that recovery can tell whether m_tunGeneration has
            // moved on while this update was under way.
            const int generation = self->m_tunGeneration;
            const bool admitted = co_await scope.guard(self->requestAdmin(settings.tun.enable));
            // False means that authorisation was granted just now. The core is restarted and these
            // settings are not sent by this call.
            if (!admitted) {
                (void)co_await scope.guard(self->restartCoreAfterAuthorization());
                co_return;
            }
            // The exception is stored because co_await is not allowed inside a catch handler, and
            // the recovery below has to wait.
            std::exception_ptr failure;
            try {
                co_await scope.guard(self->updateCoreConfig(settings));
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure)
                co_return;
            self->recoverTunStartFailure(failure, generation);
            const auto request = self->m_currentRunRequest;
            // A mixed_start_failed error gets one more chance if a run is wanted and the system
            // proxy is in use: the core is started again for the same request. If that works, the
            // first error is dropped.
            if (setup_errors::code(failure) == QStringLiteral("mixed_start_failed") && request && request->running
                && self->systemProxyUsed()) {
                std::exception_ptr startFailure;
                try {
                    co_await scope.guard(self->startCoreRunning(request));
                } catch (...) {
                    startFailure = std::current_exception();
                }
                if (!startFailure)
                    co_return;
                // Running is switched off only while this request is still the current one;
                // otherwise a newer request would be stopped by an old failure. The error of the
                // second start then replaces the first.
                if (self->isCurrent(request))
                    (void)co_await scope.guard(self->setRunningScoped(false, false));
                std::rethrow_exception(startFailure);
            }
            std::rethrow_exception(failure);
        }(this, m_scope.ref());
    };
    (void)co_await m_scope.guard(globalState().safeRun(work));
}

QCoro::Task<void> SetupAction::updateCoreConfig(PatchClashConfig settings)
{
    // The patch settings are the caller's copy, taken before authorisation, while the credentials
    // and core options are read at this moment.
    const PatchClashConfig effective = effectivePatchConfig(settings);
    const QStringList authentication = container().read(networkSettingProvider).authentication.credentials();
    const models::UpdateParams params = models::toUpdateParams(effective, authentication, container().read(coreOptionsProvider));
    auto handler = core();
    co_await m_scope.guard(handler->updateConfig(params.toJson()));
}

QCoro::Task<bool> SetupAction::fullSetup()
{
    return runtime::valueOr(fullSetupScoped(), false);
}

QCoro::Task<bool> SetupAction::fullSetupScoped()
{
    // Before initialisation there is nothing to apply, and the early return counts as success.
    if (!container().read(initProvider))
        co_return true;
    // Tests are cancelled before the map is emptied; in the reverse order a running test could
    // still put an old result into the new map.
    container().read(proxiesActionProvider.notifier())->cancelDelayTests();
    container().read(delayDataSourceProvider.notifier())->setState(models::DelayMap{});
    ApplyOptions options;
    options.force = true;
    // A QCoro task starts at once, so the apply runs up to its first suspension before the rings
    // are reset. An exception thrown in that stretch is kept in the task and surfaces at the
    // co_await inside the try block.
    QCoro::Task<bool> apply = applyProfileScoped(options);
    resetRuntimeRings(container());
    try {
        co_return co_await m_scope.guard(std::move(apply));
    } catch (...) {
        // The cause ends up in the log only; the caller learns no more than false.
        runtime::logInfo(QStringLiteral("fullSetup ===> ") + setup_errors::shortError(std::current_exception()) + QStringLiteral(", "));
    }
    co_return false;
}

void SetupAction::changeMode(models::Mode mode)
{
    container().read(patchClashConfigProvider.notifier())->update([mode](PatchClashConfig c) {
        c.mode = mode;
        return c;
    });
    // Only global mode changes the selected group. Leaving it for another mode keeps the name
    // GLOBAL until something else sets it.
    if (mode == models::Mode::global)
        container().read(proxiesActionProvider.notifier())->updateCurrentGroupName(QStringLiteral("GLOBAL"));
}

} // namespace kolven::providers
