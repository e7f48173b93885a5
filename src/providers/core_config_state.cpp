/*
 * Derives what the core is told from the settings and runtime providers. Core options feed the
 * update parameters, the setup patch gathers the settings that need a fresh setup, and
 * shouldPatchSystemDns combines settings with running state and authorisation. These watch their
 * sources through narrow selectors, so unrelated fields of the same section do not matter to them.
 * clashConfigOf instead reads once and asks the core for a profile's outbounds.
 */
#include "providers/core_config_state.h"

#include "config/clash_config_task.h"
#include "core/core_paths.h"
#include "providers/profile_state.h"

#include <utility>

namespace kolven::providers {

models::CoreOptions coreOptions(reactive::Ref& ref)
{
    const QString testUrl =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.testUrl; }));
    // Both fields are selected as one pair, so a change of either counts and other application
    // settings do not.
    const auto [checkCertificate, delayTestTimeout] =
        ref.watch(appSettingProvider.select([](const models::AppSettingProps& a) {
            return std::pair<bool, qint64>(a.checkCertificate, a.delayTestTimeout);
        }));
    // The MITM feature is off in this build: the capture flag stays false.
    return models::CoreOptions{testUrl, !checkCertificate, delayTestTimeout, false};
}

models::UpdateParams updateParams(reactive::Ref& ref)
{
    // Watched before the selector below, which captures credentials and options by value and
    // merges them with the core settings.
    const QStringList credentials = ref.watch(
        networkSettingProvider.select([](const models::NetworkProps& n) { return n.authentication.credentials(); }));
    const models::CoreOptions options = ref.watch(coreOptionsProvider);
    models::UpdateParams params =
        ref.watch(patchClashConfigProvider.select([credentials, options](const models::PatchClashConfig& c) {
            return models::toUpdateParams(c, credentials, options);
        }));
    // The configuration build's rule holds for runtime updates too: the controller opens only
    // behind a secret, so a settings change can never open it without one.
    if (params.secret.isEmpty())
        params.externalController = models::ExternalControllerStatus::close;
    return params;
}

SetupPatch setupPatch(reactive::Ref& ref)
{
    SetupPatch patch;
    patch.appendSystemDns =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.appendSystemDns; }));
    patch.bypassPrivateRoute =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.bypassPrivateRoute; }));
    // setupOnly drops differences that a runtime update can carry, so such a change alone leaves
    // the patch equal to the one before.
    patch.patchConfig =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.setupOnly(); }));
    return patch;
}

bool shouldPatchSystemDns(reactive::Ref& ref)
{
    // Later sources are watched only when they can still decide.
    if (!ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.autoSetSystemDns; })))
        return false;
    if (ref.watch(safeModeProvider))
        return false;
    if (!ref.watch(isStartProvider))
        return false;
    if (!ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.tun.enable; })))
        return false;
    // Reached only with the DNS setting on, safe mode off, the proxy running and TUN enabled; any
    // authorisation state but authorized still gives false.
    return ref.watch(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
}

QCoro::Task<models::ClashConfig> clashConfigOf(reactive::Ref& ref, qint64 profileId)
{
    const std::optional<models::Profile> profile = ref.read(profileProvider(profileId));
    // A custom profile is answered without a core call. An id with no profile is not stopped here
    // and goes on to the core with its path.
    if (profile && profile->type == models::ProfileType::custom)
        co_return models::ClashConfig{};
    // Everything needed from ref is fetched before the first await, so ref is not used after a
    // suspension.
    auto core = ref.read(coreHandlerProvider);
    const QString path = core::CorePaths::profilePath(QString::number(profileId));
    models::Json outbounds = co_await core->getProfileOutbounds(path);
    co_return co_await config::clashConfigTask(std::move(outbounds));
}

} // namespace kolven::providers
