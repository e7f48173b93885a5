#pragma once

#include "manager/attach_actions.h"
#include "platform/reactive/provider_container.h"

#include <memory>

namespace kolven::manager {

// The start sequence's actions: the core start, the run state and network changes go to the
// actions layer; the steps whose actions are not built yet (tray, profile and resource updates,
// adding a profile from a link) stand here as the one place to replace: they do nothing.
// The tray, launch at login, closing and the orderly exit go to the system actions. UI thread only.
class InterimActions final : public AttachActions {
public:
    explicit InterimActions(reactive::ProviderContainer& container);

    // AttachActions
    void updateTray() override;
    QCoro::Task<void> autoUpdateProfiles() override { co_return; }
    void updateAutoLaunch(bool enabled) override;
    QCoro::Task<void> startCore() override;
    QCoro::Task<void> initStatus() override;
    QCoro::Task<void> resourcesAutoUpdate() override { co_return; }
    QCoro::Task<void> mitmModulesAutoUpdate() override { co_return; }
    void refreshLocationPermission() override;
    QCoro::Task<void> handleExit(bool savePreferences) override;
    void handleClose() override;
    void updateLocalIp() override { }
    QCoro::Task<void> reportNetworkChange() override;
    QCoro::Task<void> addProfileFromLink(QString url) override;


private:
    reactive::ProviderContainer& m_container;
};

// The actions the start sequence uses for this container.
[[nodiscard]] std::shared_ptr<InterimActions> makeStartupActions(reactive::ProviderContainer& container);

} // namespace kolven::manager
