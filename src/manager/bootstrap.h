#pragma once

#include "manager/attach_actions.h"
#include "manager/instance_channel.h"
#include "manager/single_instance_lock.h"
#include "manager/system.h"
#include "models/config.h"
#include "platform/reactive/provider_container.h"
#include "manager/desktop/color_schemes.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kolven::manager {

class CoreContainer;
class StartupActions;

// The start of the application: claims the data directory, migrates the stored settings,
// builds the one state container and loads the profiles and the messages (init), then comes
// alive after the first frame (attach). Process-wide; UI thread only.
class Bootstrap final {
public:
    [[nodiscard]] static Bootstrap& instance();

    // Runs the colour lookup and then the data set-up; yields the container, which is also
    // stored in the global state.
    [[nodiscard]] QCoro::Task<reactive::ProviderContainer*> init(int osVersion);
    // Runs the first-frame steps once per process.
    [[nodiscard]] QCoro::Task<void> attach();

    [[nodiscard]] const BootDecision& decision() const { return m_decision; }
    [[nodiscard]] AttachActions& actions() const;

    // The deep links of this launch; a later launch hands them to the owner of the directory.
    QStringList launchLinks;
    // Ends the process; the default flushes and exits at once without running destructors.
    std::function<void(int code)> exitProcess;
    // The accent colour channel's answers; failures are logged and the default used.
    std::function<QCoro::Task<std::optional<std::uint32_t>>()> accentColor;
    std::function<QCoro::Task<std::optional<std::vector<std::uint32_t>>>()> corePalette;
    // A confirm/cancel question; the shell installs its dialog.
    std::function<QCoro::Task<bool>(QString title, QString text)> confirm;
    // The one-time explanation before the administrator prompt of TUN mode; true to go on. Set
    // before init: the container takes it when it is made. Without it only an explanation
    // confirmed on an earlier run counts.
    std::function<QCoro::Task<bool>()> explainTun;
    // The bindings of the layers above (the panel client, the update's shell) the container is
    // made with; set before init.
    std::function<std::vector<reactive::Override>()> appOverrides;

    [[nodiscard]] InstanceChannel* instanceChannel() const { return m_channel.get(); }

    Bootstrap();
    ~Bootstrap();

private:
    QCoro::Task<manager::desktop::DynamicColors> initDynamicColor();
    QCoro::Task<reactive::ProviderContainer*> initData(int osVersion, manager::desktop::DynamicColors colors);
    QCoro::Task<void> claimDataDirectory();
    QCoro::Task<void> initApp();
    QCoro::Task<bool> handleFailedPreference();
    void wireLowerLayers(const QString& home);

    BootDecision m_decision;
    std::unique_ptr<InstanceChannel> m_channel;
    std::shared_ptr<StartupActions> m_actions;
    std::unique_ptr<CoreContainer> m_coreContainer;
};

// Makes the data folder the user's alone and removes stale temporary files; failures are logged.
QCoro::Task<void> securePrivateData(QString home);

// Deletes the directory of downloaded application updates; file-system failures are logged.
[[nodiscard]] QCoro::Task<void> clearUpdateDownloads();

} // namespace kolven::manager
