#include "providers/core_config_state.h"

#include <utility>

namespace kolven::providers {

models::CoreOptions coreOptions(reactive::Ref& ref)
{
    const QString testUrl =
        ref.watch(patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.testUrl; }));
    const auto [checkCertificate, delayTestTimeout] =
        ref.watch(appSettingProvider.select([](const models::AppSettingProps& a) {
            return std::pair<bool, qint64>(a.checkCertificate, a.delayTestTimeout);
        }));
    // The MITM feature is off in this build: the capture flag stays false.
    return models::CoreOptions{testUrl, !checkCertificate, delayTestTimeout, false};
}

models::UpdateParams updateParams(reactive::Ref& ref)
{
    const QStringList credentials = ref.watch(
        networkSettingProvider.select([](const models::NetworkProps& n) { return n.authentication.credentials(); }));
    const models::CoreOptions options = ref.watch(coreOptionsProvider);
    return ref.watch(patchClashConfigProvider.select([credentials, options](const models::PatchClashConfig& c) {
        return models::toUpdateParams(c, credentials, options);
    }));
}

SetupPatch setupPatch(reactive::Ref& ref)
{
    SetupPatch patch;
    patch.appendSystemDns =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.appendSystemDns; }));
    patch.bypassPrivateRoute =
        ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.bypassPrivateRoute; }));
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
    return ref.watch(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
}

} // namespace kolven::providers
