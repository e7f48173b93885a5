/*
 * Joins the settings sections into one models::Config, splits such a document back into overrides,
 * and sets up the saver that writes it. The overrides seed the sections, joinConfig then watches
 * them, and the saver follows the joined result. Both lists must name the same sections, or a
 * setting is saved without being restored, or the reverse.
 */
#include "providers/config_state.h"

namespace kolven::providers {

models::Config joinConfig(reactive::Ref& ref)
{
    // A section left out here would keep its models::Config default in the joined document,
    // whatever its provider holds.
    models::Config c;
    c.appSettingProps = ref.watch(appSettingProvider);
    c.windowProps = ref.watch(windowSettingProvider);
    c.vpnProps = ref.watch(vpnSettingProvider);
    c.networkProps = ref.watch(networkSettingProvider);
    c.themeProps = ref.watch(themeSettingProvider);
    c.currentProfileId = ref.watch(currentProfileIdProvider);
    c.davProps = ref.watch(davSettingProvider);
    c.hotKeyActions = ref.watch(hotKeyActionsProvider);
    c.proxiesStyleProps = ref.watch(proxiesStyleSettingProvider);
    c.patchClashConfig = ref.watch(patchClashConfigProvider);
    c.excludeSSIDs = ref.watch(excludeSSIDsProvider);
    return c;
}

std::vector<reactive::Override> buildConfigOverrides(const models::Config& config)
{
    return {
        appSettingProvider.overrideWithValue(config.appSettingProps),
        windowSettingProvider.overrideWithValue(config.windowProps),
        vpnSettingProvider.overrideWithValue(config.vpnProps),
        networkSettingProvider.overrideWithValue(config.networkProps),
        themeSettingProvider.overrideWithValue(config.themeProps),
        currentProfileIdProvider.overrideWithValue(config.currentProfileId),
        davSettingProvider.overrideWithValue(config.davProps),
        hotKeyActionsProvider.overrideWithValue(config.hotKeyActions),
        proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps),
        patchClashConfigProvider.overrideWithValue(config.patchClashConfig),
        excludeSSIDsProvider.overrideWithValue(config.excludeSSIDs),
    };
}

std::unique_ptr<SettingsSaver> makeConfigSaver(reactive::ProviderContainer& c, prefs::Preferences& prefs)
{
    // The caller owns the saver and has to hold it for as long as changes are to be saved.
    return SettingsSaver::watching(c, configProvider, [](const models::Config& config) { return config.toJson(); },
                                   prefs);
}

} // namespace kolven::providers
