#pragma once

#include "platform/reactive/providers.h"
#include "providers/action.h"

namespace kolven::providers {

// The debounced save of the settings document. UI thread only.
class StoreAction final : public Action {
public:
    static inline const QString kTag = QStringLiteral("FunctionTag.savePreferences");

    // Writes the document as it is when the 600 ms quiet period ends.
    void savePreferencesDebounce();
};

inline const reactive::NotifierProvider<StoreAction> storeActionProvider{"storeActionProvider",
                                                                         reactive::Lifetime::keepAlive};

} // namespace kolven::providers
