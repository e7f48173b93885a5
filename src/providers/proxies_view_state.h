#pragma once

#include "models/profile.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"

#include <QString>

namespace kolven::providers {

// The profile's stored choice of every group; empty without a profile.
[[nodiscard]] models::SelectedMap selectedMapOfProfile(const std::optional<models::Profile>& profile);
// The same for the current profile.
[[nodiscard]] models::SelectedMap selectedMapOf(reactive::Ref& ref);

inline const reactive::Provider<models::SelectedMap> selectedMapProvider{"selectedMapProvider", selectedMapOf};

// What a proxy or group name resolves to through the nested selections. Reads the full groups,
// hidden ones included, so a hidden group still resolves the choices of others.
[[nodiscard]] models::SelectedProxyState realSelectedProxyStateOf(reactive::Ref& ref, const QString& name);

inline const reactive::ProviderFamily<models::SelectedProxyState, QString> realSelectedProxyStateProvider{
    "realSelectedProxyStateProvider", realSelectedProxyStateOf};

} // namespace kolven::providers
