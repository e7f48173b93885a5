/*
 * Obtains permission for TUN before the core is told to use it, and withdraws the setting when
 * permission or start fails. The steps share authorizedTunEnableProvider: requestAdmin moves it
 * from none to unauthorized while asking, then to authorized or back to none. Its result tells the
 * caller whether to carry on or to call restartCoreAfterAuthorization first.
 * recoverTunStartFailure handles the later case, where the core was reached but could not start
 * TUN. Refusal and failed start both end in switchTunOff, which changes the stored setting only.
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

// ---- TUN authorisation ------------------------------------------------------------------

void SetupAction::switchTunOff()
{
    container().read(patchClashConfigProvider.notifier())->update([](PatchClashConfig c) {
        c.tun.enable = false;
        return c;
    });
}

// True means carry on, not that TUN is authorised: it is also returned after a refusal, once TUN
// has been switched off. False is returned only when the core needs a restart to gain its new
// rights.
QCoro::Task<bool> SetupAction::requestAdmin(bool enable)
{
    if (!enable || safeMode())
        co_return true;
    auto state = container().read(authorizedTunEnableProvider.notifier());
    // Covers both an authorisation already granted and one still being asked for, so a second call
    // never opens a second prompt.
    if (state->state() != TunAuthorizationState::none)
        co_return true;
    // Set before the wait, because calls arriving during it rely on this value.
    state->setState(TunAuthorizationState::unauthorized);
    // Starting from error lets an exception take the same path as a returned error.
    core::AuthorizeCode code = core::AuthorizeCode::error;
    QString refusal;
    try {
        code = co_await m_scope.guard(authorizeCore());
    } catch (const core::UnprotectedCoreError& e) {
        runtime::logWarning(QString::fromUtf8(e.what()));
        // Kept for the banner below, where it replaces the general failure text.
        refusal = l10n::AppLocalizations().tunCoreNotProtected(e.path());
    } catch (...) {
        // A tool that cannot start is a failed authorisation, not a crash of the apply.
        runtime::logWarning(QStringLiteral("authorizeCore failed: ") + setup_errors::shortError(std::current_exception()));
    }
    // The notifier may have been disposed of during the wait, and its state must not be written
    // then.
    if (!state->mounted())
        co_return true;
    switch (code) {
    case core::AuthorizeCode::none:
        state->setState(TunAuthorizationState::authorized);
        co_return true;
    // Rights were granted just now, so the running core does not have them yet. With the code
    // none, by contrast, the caller can go on without a restart.
    case core::AuthorizeCode::success:
        state->setState(TunAuthorizationState::authorized);
        co_return false;
    case core::AuthorizeCode::error:
    case core::AuthorizeCode::cancelled:
        // Back to none, so that the next attempt to enable TUN asks again. A cancelled prompt
        // switches TUN off silently; an error also shows a banner.
        state->setState(TunAuthorizationState::none);
        switchTunOff();
        if (code != core::AuthorizeCode::cancelled)
            globalState().services().showErrorBanner(refusal.isEmpty() ? l10n::AppLocalizations().tunAuthorizationFailed()
                                                                       : refusal);
        co_return true;
    }
    co_return true;
}

QCoro::Task<core::AuthorizeCode> SetupAction::authorizeCore()
{
    // Asked again after the explanation, when the action may be gone.
    auto tunRequested = [this, scope = m_scope.ref()] {
        // The scope is tested first, since mounted() and container() need a living action.
        return !scope.isGone() && mounted() && container().read(patchClashConfigProvider).tun.enable;
    };
    const TunExplanation explain = container().read(tunExplanationProvider);
    core::ConfirmAuthorization confirm = [tunRequested, explain]() -> QCoro::Task<bool> {
        // The values are passed as parameters so that they live in the coroutine frame and outlast
        // the confirm object.
        return [](std::function<bool()> requested, TunExplanation explain) -> QCoro::Task<bool> {
            if (!requested())
                co_return false;
            const bool explained = co_await explain();
            // The setting is checked on both sides of the explanation. If the user accepts it but
            // TUN was turned off while it was open, explained is true, requested() is false, and
            // authorisation is not confirmed.
            co_return explained && requested();
        }(tunRequested, explain);
    };
    auto authorizer = container().read(coreAuthorizerProvider);
    co_return co_await m_scope.guard(authorizer->authorizeCore(confirm));
}

QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization()
{
    auto coreAction = container().read(coreActionProvider.notifier());
    std::exception_ptr failure;
    bool result = false;
    try {
        result = co_await m_scope.guard(coreAction->restartCore());
    } catch (...) {
        failure = std::current_exception();
    }
    // A restart that throws resets the authorisation, so the next attempt goes through
    // requestAdmin in full. A restart that merely returns false leaves it as it is.
    if (failure) {
        if (mounted())
            container().read(authorizedTunEnableProvider.notifier())->setState(TunAuthorizationState::none);
        std::rethrow_exception(failure);
    }
    co_return result;
}

void SetupAction::recoverTunStartFailure(const std::exception_ptr& error, int generation)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const core::CombinedSetupError& combined) {
        // A combined error carries two exceptions, either of which may be the TUN failure, so each
        // is examined in turn. An empty one returns at once.
        recoverTunStartFailure(combined.setup, generation);
        recoverTunStartFailure(combined.parallel, generation);
        return;
    } catch (...) {
        // A single failure: its code is read below.
    }
    // The generation guards a newer choice: if the update began at 3 and m_tunGeneration is now 4,
    // the old failure leaves TUN on. Without unified proxy control the setting is not touched
    // either.
    if (setup_errors::code(error) == QStringLiteral("tun_start_failed") && container().read(unifiedProxyControlProvider)
        && m_tunGeneration == generation)
        switchTunOff();
}

} // namespace kolven::providers
