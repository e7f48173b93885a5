#pragma once

#include "models/geo_resource.h"
#include "models/icon_set.h"
#include "models/managed_resources.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

namespace kolven::providers {

// Refreshes icon sets, scripts and rule providers that come from a URL once they are older
// than the geodata update interval, while geodata auto-update is on; and the single-resource
// updates that mark a resource as updating while they run. UI thread only.
class ResourcesAction final : public Action {
public:
    // One pass, each update after the other; a second call during a pass returns at once.
    QCoro::Task<void> autoUpdate();
    QCoro::Task<void> updateRuleProvider(models::ClashProvider provider);
    QCoro::Task<void> updateScript(models::Script script);
    QCoro::Task<void> updateIconSet(models::IconSet set);

    [[nodiscard]] bool passRunning() const { return m_running; }

private:
    QCoro::Task<void> pass(qint64 intervalHours);

    bool m_running = false;
};

// Mirrors the core's geodata updates ("geoUpdate" events) into the updating keys. UI thread only.
class GeoResourceAction final : public Action {
public:
    ActionState build(reactive::Ref& ref) override;
    // Throws "Invalid geo resource" for an unknown type, changing nothing.
    void handleCoreUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error);

private:
    std::map<models::GeoResource, int> m_tokens;
};

inline const reactive::NotifierProvider<ResourcesAction> resourcesActionProvider{"resourcesActionProvider",
                                                                                 reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<GeoResourceAction> geoResourceActionProvider{"geoResourceActionProvider",
                                                                                     reactive::Lifetime::keepAlive};

} // namespace kolven::providers
