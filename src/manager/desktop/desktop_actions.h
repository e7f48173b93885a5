#pragma once

#include "models/group.h"
#include "models/patch_clash_config.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <vector>

namespace kolven::manager::desktop {

// What the window manager, the tray manager and the status-bar menu call of the application's
// actions, named after the action each stands for. The manager stack fills it in; every
// operation does nothing by default. UI thread only.
class DesktopActions {
public:
    virtual ~DesktopActions() = default;

    // SystemAction.handleClose: hide or exit as the close setting says.
    virtual QCoro::Task<void> handleClose() { co_return; }
    // SystemAction.handleExit with its defaults.
    virtual QCoro::Task<void> handleExit() { co_return; }
    // Whether SystemAction holds an exit coordinator: an exit has started.
    [[nodiscard]] virtual bool exitStarted() const { return false; }
    // SystemAction.updateTray: rebuilds the status-bar item (through AppTray::update).
    virtual QCoro::Task<void> updateTray() { co_return; }
    // StoreAction.savePreferencesDebounce
    virtual void savePreferencesDebounce() { }
    // AutoLaunch.updateStatus, when the launch-at-login component exists.
    virtual void updateAutoLaunchStatus(bool) { }

    // The status-bar menu's entries.
    virtual void toggleRunning() { }
    virtual void updateSpeedStatistics() { }
    virtual void updateMonochromeTrayIcon() { }
    virtual void changeMode(models::Mode) { }
    virtual void delayTestGroups(std::vector<models::Group>) { }
    virtual void updateTun() { }
    virtual void updateSystemProxy() { }
    virtual void updateAutoLaunch() { }
    virtual void copyProxyEnv() { }
    virtual void changeProxy(QString /*groupName*/, QString /*proxyName*/) { }
    // Shows the window on the proxies page with the group chosen: the "more" entry of a
    // submenu that lists only part of a large group.
    virtual void openProxiesPage(QString /*groupName*/) { }
};

} // namespace kolven::manager::desktop
