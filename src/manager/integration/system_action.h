#pragma once

#include "manager/integration/system_exit_coordinator.h"
#include "models/window_props.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::manager::integration {

// The process-wide objects the system actions drive, installed by the start sequence. Every
// entry may be empty (the object is absent) and each step skips an absent one.
struct SystemServices {
    // The window service.
    bool hasWindow = false;
    std::function<QCoro::Task<void>(bool forExit)> hideWindow;
    std::function<QCoro::Task<void>()> closeWindow;
    std::function<QCoro::Task<void>()> toggleWindow;
    // New window properties with the normal geometry of the window, or none when unchanged.
    std::function<QCoro::Task<std::optional<models::WindowProps>>(models::WindowProps current)> captureNormalGeometry;
    // The status-bar menu.
    std::function<QCoro::Task<void>()> updateTray;
    std::function<QCoro::Task<void>()> shutdownTray;
    // The core service's close; runs once, later calls share it.
    std::function<QCoro::Task<void>()> closeCore;
    // Every live-support connection of the panel.
    std::function<QCoro::Task<void>()> shutdownLiveSupport;
    // Writes the settings document; the default is the preference store's "config".
    std::function<QCoro::Task<bool>(prefs::Json document)> saveConfig;
    std::function<void(const QString&)> setClipboardText;
    // Ends the process with the code; never returns in production.
    std::function<void(int code)> exitProcess;

    [[nodiscard]] static SystemServices& instance();
};

// What the application does with the operating system and its window: closing the window,
// the orderly exit, saving the preferences and the switches of the status-bar menu and the
// hot keys. UI thread only.
class SystemAction final : public providers::Action {
public:
    // May this close end the application: false only hides the window.
    void handleClose(bool mayExit = true);
    // Every call returns the outcome of the first.
    QCoro::Task<void> handleExit(bool savePreferences = true);
    QCoro::Task<void> savePreferences();
    QCoro::Task<void> updateTray();
    void updateTun();
    void updateSystemProxy();
    void updateAutoLaunch();
    void copyProxyEnv();
    QCoro::Task<void> updateLocalIp();
    void updateVisible();

    [[nodiscard]] SystemExitCoordinator* exitCoordinator() const { return m_coordinator.get(); }

private:
    QCoro::Task<void> savePreferencesSafely();
    QCoro::Task<void> prepareExit(bool savePreferences);

    std::shared_ptr<SystemExitCoordinator> m_coordinator;
};

inline const reactive::NotifierProvider<SystemAction> systemActionProvider{"systemActionProvider",
                                                                           reactive::Lifetime::keepAlive};

} // namespace kolven::manager::integration
