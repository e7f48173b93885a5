#pragma once

#include "manager/attach_actions.h"
#include "platform/reactive/provider_container.h"

#include <memory>

namespace kolven::manager {

// The start sequence's and the application element's calls, each reaching the action it is
// named after in this container. UI thread only.
class StartupActions final : public AttachActions {
public:
    explicit StartupActions(reactive::ProviderContainer& container);

    // AttachActions
    void updateTray() override;
    QCoro::Task<void> autoUpdateProfiles() override;
    void updateAutoLaunch(bool enabled) override;
    QCoro::Task<void> startCore() override;
    QCoro::Task<void> initStatus() override;
    QCoro::Task<void> resourcesAutoUpdate() override;
    QCoro::Task<void> mitmModulesAutoUpdate() override;
    void refreshLocationPermission() override;
    QCoro::Task<void> handleExit(bool savePreferences) override;
    void handleClose() override;
    void updateLocalIp() override;
    void bumpHostEpoch() override;
    QCoro::Task<void> reportNetworkChange() override;
    QCoro::Task<void> addProfileFromLink(QString url) override;

private:
    reactive::ProviderContainer& m_container;
};

// The actions the start sequence uses for this container.
[[nodiscard]] std::shared_ptr<StartupActions> makeStartupActions(reactive::ProviderContainer& container);

} // namespace kolven::manager
