/*
 * Declares one notifier and one provider for each section of the settings. Every section is a
 * value notifier of its own type, so a reader can watch one section without being notified by the
 * others. The distinct classes matter even where nothing is added, since each provider is typed by
 * its notifier class. SettingsSaver's subscription to the document is what keeps the sections
 * alive as long as it listens.
 */
#pragma once

#include "models/app_setting_props.h"
#include "models/dav_props.h"
#include "models/hot_key_action.h"
#include "models/network_props.h"
#include "models/theme_props.h"
#include "models/window_props.h"
#include "platform/reactive/providers.h"
#include "providers/settings_section.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::providers {

class AppSetting final : public SettingsSection<models::AppSettingProps> { };
class WindowSetting final : public SettingsSection<models::WindowProps> { };
class VpnSetting final : public SettingsSection<models::VpnProps> { };
class NetworkSetting final : public SettingsSection<models::NetworkProps> { };
class ThemeSetting final : public SettingsSection<models::ThemeProps> { };
// Empty means that no profile is selected. The id may also name a profile that no longer exists;
// SetupAction then falls back to the first one.
class CurrentProfileId final : public SettingsSection<std::optional<qint64>> { };
class DavSetting final : public SettingsSection<std::optional<models::DAVProps>> { };
class HotKeyActions final : public SettingsSection<std::vector<models::HotKeyAction>> { };
class ProxiesStyleSetting final : public SettingsSection<models::ProxiesStyleProps> { };
class ExcludeSSIDs final : public SettingsSection<QStringList> { };

inline const reactive::NotifierProvider<AppSetting> appSettingProvider{"appSettingProvider"};
// Asks for keepAlive explicitly, while the other sections take the default lifetime of
// NotifierProvider.
inline const reactive::NotifierProvider<WindowSetting> windowSettingProvider{"windowSettingProvider",
                                                                             reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<VpnSetting> vpnSettingProvider{"vpnSettingProvider"};
inline const reactive::NotifierProvider<NetworkSetting> networkSettingProvider{"networkSettingProvider"};
inline const reactive::NotifierProvider<ThemeSetting> themeSettingProvider{"themeSettingProvider"};
inline const reactive::NotifierProvider<CurrentProfileId> currentProfileIdProvider{"currentProfileIdProvider"};
inline const reactive::NotifierProvider<DavSetting> davSettingProvider{"davSettingProvider"};
inline const reactive::NotifierProvider<HotKeyActions> hotKeyActionsProvider{"hotKeyActionsProvider"};
inline const reactive::NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider{"proxiesStyleSettingProvider"};
inline const reactive::NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider{"excludeSSIDsProvider"};

} // namespace kolven::providers
