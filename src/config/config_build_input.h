#pragma once

#include "config/config_build.h"
#include "models/build_inputs.h"
#include "models/patch_clash_config.h"

namespace kolven::config {

// The build's settings from the stored core settings.
[[nodiscard]] BuildSettings buildSettingsFrom(const models::PatchClashConfig& settings);
// The build's input from the data model's record.
[[nodiscard]] MakeRealProfileState makeRealProfileStateFrom(const models::MakeRealProfileState& state);
[[nodiscard]] QCoro::Task<RealProfile> makeRealProfileTask(models::MakeRealProfileState state);

} // namespace kolven::config
