#pragma once

#include "models/config.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/providers.h"
#include "providers/patch_setting.h"
#include "providers/settings_saver.h"
#include "providers/settings_state.h"

#include <memory>
#include <vector>

namespace kolven::providers {

// The settings document joined back from the eleven sections, nothing added or normalised.
[[nodiscard]] models::Config joinConfig(reactive::Ref& ref);

inline const reactive::Provider<models::Config> configProvider{"configProvider", joinConfig};

// One override per settings section, in the seeding order, each seeding the section from the
// document read at start.
[[nodiscard]] std::vector<reactive::Override> buildConfigOverrides(const models::Config& config);

// The saver of configProvider into the preference store, for the whole run.
[[nodiscard]] std::unique_ptr<SettingsSaver> makeConfigSaver(reactive::ProviderContainer& c,
                                                             prefs::Preferences& prefs = prefs::Preferences::instance());

} // namespace kolven::providers
