#pragma once

#include "models/icon_set.h"
#include "models/managed_resources.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::providers {

// User scripts: storing one, and refreshing one from its URL. A change to the current
// profile's script re-applies the configuration. UI thread only.
class ScriptsAction final : public Action {
public:
    // Downloads the script's URL into its file, under its updating key.
    QCoro::Task<void> updateScript(models::Script script);
    // Stores the row; the callers write the script's text first.
    void putScript(const models::Script& script);

private:
    void applyIfInUse(qint64 scriptId);
};

// Icon sets: refreshing one from its URL. UI thread only.
class IconSetsAction final : public Action {
public:
    // The set that was stored, or, when it was deleted or re-pointed during the download, the
    // one that stays.
    QCoro::Task<models::IconSet> sync(models::IconSet set);

private:
    QCoro::Task<std::optional<models::IconSet>> stored(qint64 id);
};

inline const reactive::NotifierProvider<ScriptsAction> scriptsActionProvider{"scriptsActionProvider",
                                                                             reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<IconSetsAction> iconSetsActionProvider{"iconSetsActionProvider",
                                                                               reactive::Lifetime::keepAlive};

} // namespace kolven::providers
