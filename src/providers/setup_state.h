#pragma once

#include "database/app_database.h"
#include "models/build_inputs.h"
#include "models/patch_clash_config.h"
#include "models/profile_overrides.h"
#include "platform/reactive/providers.h"

#include <optional>

namespace kolven::providers {

// The database the build inputs are read from; tests point it at their own.
inline const reactive::Provider<database::AppDatabase*> appDatabaseProvider{
    "appDatabaseProvider", [](reactive::Ref&) { return &database::AppDatabase::instance(); },
    reactive::Lifetime::keepAlive};

// The overrides a build of a file or URL profile takes: the application-wide DNS (only the keys
// such a profile may override) and TUN overrides; the profile's own overrides are not used.
[[nodiscard]] models::ProfileOverrides appWideOverrides(const models::PatchClashConfig& config);

[[nodiscard]] QCoro::Task<models::SetupState> setupState(reactive::Ref& ref, std::optional<qint64> profileId);

// Everything one configuration build of the profile needs; the setup action compares it with the
// inputs of the last apply. A failed database read fails the future.
inline const reactive::FutureFamily<models::SetupState, std::optional<qint64>> setupStateProvider{"setupStateProvider",
                                                                                               setupState};

} // namespace kolven::providers
