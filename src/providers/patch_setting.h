#pragma once

#include "models/patch_clash_config.h"
#include "platform/reactive/providers.h"
#include "providers/settings_section.h"

#include <QString>

namespace kolven::providers {

// The application-wide core settings.
class PatchSetting final : public SettingsSection<models::PatchClashConfig> { };

inline const reactive::NotifierProvider<PatchSetting> patchClashConfigProvider{"patchClashConfigProvider"};

struct PackageInfo;

// The user agent of the application's own downloads: the global user agent of the core
// settings when it is not blank, else the package's default.
[[nodiscard]] QString userAgentFor(const std::optional<QString>& globalUa, const PackageInfo& package);
// Points the global state's user agent at patchClashConfigProvider of its container.
void installUserAgentSource();

} // namespace kolven::providers
