#pragma once

#include "models/core_event.h"
#include "models/core_results.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::manager {

// What the core container calls beyond the state: the actions and the shell's banner. The
// actions layer implements it; each member names the action it stands for.
class CoreManagerActions {
public:
    virtual ~CoreManagerActions() = default;

    // SetupAction
    virtual QCoro::Task<bool> fullSetup() = 0;
    virtual void updateConfigDebounce() = 0;
    virtual void applyProfileDebounce(bool force) = 0;
    virtual void applyIfGlobalRulesUsed() = 0;
    // MitmModulesAction.autoUpdate
    virtual void mitmAutoUpdate() = 0;
    // ProxiesAction
    virtual void setDelay(const models::Delay& delay) = 0;
    virtual void updateGroupsDebounce() = 0;
    // GeoResourceAction.handleCoreUpdate
    virtual void handleGeoCoreUpdate(const QString& type, bool updating, bool skipped,
                                     const std::optional<QString>& error) = 0;
    // RouteTracker.applySnapshot
    virtual void applyRouteSnapshot(const models::RouteSnapshot& snapshot) = 0;

    // The shell: the error banner, and whether the application's lifecycle state is resumed.
    virtual void showErrorBanner(const QString& text) = 0;
    [[nodiscard]] virtual bool isForeground() const = 0;
};

} // namespace kolven::manager
