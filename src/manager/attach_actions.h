#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace kolven::manager {

// What the start sequence and the application element call of the actions, named after the
// action each stands for. The actions layer fills it; UI thread only.
class AttachActions {
public:
    virtual ~AttachActions() = default;

    // SystemAction.updateTray
    virtual void updateTray() = 0;
    // ProfilesAction.autoUpdateProfiles
    virtual QCoro::Task<void> autoUpdateProfiles() = 0;
    // AutoLaunch.updateStatus
    virtual void updateAutoLaunch(bool enabled) = 0;
    // CoreAction.startCore: never fails; the core status and the banner tell the outcome.
    virtual QCoro::Task<void> startCore() = 0;
    // SetupAction.initStatus: starts the proxy when auto-run is on, else applies the profile.
    virtual QCoro::Task<void> initStatus() = 0;
    // ResourcesAction.autoUpdate and MitmModulesAction.autoUpdate
    virtual QCoro::Task<void> resourcesAutoUpdate() = 0;
    virtual QCoro::Task<void> mitmModulesAutoUpdate() = 0;
    // LocationPermissions.refresh
    virtual void refreshLocationPermission() = 0;
    // SystemAction.handleExit
    virtual QCoro::Task<void> handleExit(bool savePreferences) = 0;
    // SystemAction.handleClose: the window's close button.
    virtual void handleClose() = 0;
    // SystemAction.updateLocalIp
    virtual void updateLocalIp() = 0;
    // RouteTracker.bumpHostEpoch: the host's network changed under the probes' results.
    virtual void bumpHostEpoch() = 0;
    // CoreAction.reportNetworkChange
    virtual QCoro::Task<void> reportNetworkChange() = 0;
    // ProfilesAction.addProfileFromLink
    virtual QCoro::Task<void> addProfileFromLink(QString url) = 0;
};

} // namespace kolven::manager
