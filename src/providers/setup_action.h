#pragma once

#include "config/profile_build.h"
#include "core/core_authorization.h"
#include "models/build_inputs.h"
#include "models/core_requests.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "providers/action.h"
#include "providers/serial_task_scheduler.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::providers {

// How one setup task ended.
enum class SetupTaskResult { completed, failed, handoffToCoreRestart };
// "_SetupTaskResult." + member name.
[[nodiscard]] QString toString(SetupTaskResult result);

// The inputs of the last configuration that reached the core; equal inputs need no new apply.
struct AppliedInputs {
    models::SetupState setupState;
    models::PatchClashConfig patchConfig;
    models::NetworkProps networkProps;
    models::SetupParams params;
    bool operator==(const AppliedInputs&) const = default;
};

struct ApplyOptions {
    bool force = false;
    // Runs together with "config.setup" (the listener start of a TUN start); its failure, or
    // that of the core step, then reaches the caller of applyProfile.
    std::function<QCoro::Task<void>()> preloadInvoke;
    bool silence = false;
};

// One start or stop request; requests compare by identity, so a newer one always wins.
struct RunRequest {
    bool running = false;
    bool initialize = false;
    std::optional<qint64> previousStartTime;
};

// Profile apply and core setup, the proxy's run state, TUN authorisation and runtime updates.
// A keep-alive action; its bookkeeping is private and never published. UI thread only.
class SetupAction final : public Action {
public:
    static inline const QString kApplyTag = QStringLiteral("FunctionTag.applyProfile");
    static inline const QString kUpdateConfigTag = QStringLiteral("FunctionTag.updateConfig");
    static inline const QString kSuspendTag = QStringLiteral("FunctionTag.suspend");
    static constexpr runtime::Millis kTick{1000};

    ~SetupAction() override;
    ActionState build(reactive::Ref& ref) override;

    // Profile apply.
    void applyProfileDebounce(bool force = false);
    // False only when the apply ended as failed; with preloadInvoke a core failure is raised.
    QCoro::Task<bool> applyProfile(ApplyOptions options = {});
    void autoApplyProfile();
    QCoro::Task<bool> inputsApplied();
    void applyIfGlobalRulesUsed();
    QCoro::Task<void> clearInactiveRuntimeConfig();
    std::optional<models::Profile> recoverMissingProfile();
    [[nodiscard]] runtime::Millis applyDebounceDelay() const;

    // Configuration build.
    QCoro::Task<config::ProfileBuildResult> getProfile(models::PatchClashConfig settings, models::SetupState state);
    [[nodiscard]] models::PatchClashConfig effectivePatchConfig(const models::PatchClashConfig& settings);
    QCoro::Task<QString> getProfileWithId(qint64 profileId);

    // Run state.
    QCoro::Task<bool> setRunning(bool running, bool initialize = false);
    QCoro::Task<bool> run(bool running, bool initialize);
    QCoro::Task<void> initStatus();
    void syncSuspend();
    void resetCoreTraffic();
    QCoro::Task<void> setCoreRunning(bool listening);
    static QCoro::Task<int> allocateMixedProxyPort();

    // TUN authorisation.
    QCoro::Task<bool> requestAdmin(bool enable);
    QCoro::Task<core::AuthorizeCode> authorizeCore();
    QCoro::Task<bool> restartCoreAfterAuthorization();
    void recoverTunStartFailure(const std::exception_ptr& error, int generation);

    // Runtime updates.
    void updateConfigDebounce();
    QCoro::Task<void> updateConfig();
    QCoro::Task<void> updateCoreConfig(models::PatchClashConfig settings);
    QCoro::Task<bool> fullSetup();
    void changeMode(models::Mode mode);

private:
    // The bodies of the public tasks, bound to m_scope: they never resume once the action is gone,
    // while the public task still ends for its caller, with the value it gives when nothing ran.
    QCoro::Task<bool> applyProfileScoped(ApplyOptions options);
    QCoro::Task<bool> inputsAppliedScoped();
    QCoro::Task<void> clearInactiveRuntimeConfigScoped();
    QCoro::Task<QString> getProfileWithIdScoped(qint64 profileId);
    QCoro::Task<bool> setRunningScoped(bool running, bool initialize);
    QCoro::Task<void> initStatusScoped();
    QCoro::Task<void> updateConfigScoped();
    QCoro::Task<bool> fullSetupScoped();

    QCoro::Task<SetupTaskResult> setupTask(ApplyOptions options);
    QCoro::Task<void> postApplyRefresh();
    QCoro::Task<void> coreStep(std::optional<models::Profile> profile, models::SetupParams params, QString yaml,
                               std::optional<AppliedInputs> inputs, std::optional<config::ProfileBuildResult> result,
                               ApplyOptions options, int generation, std::shared_ptr<std::exception_ptr> remembered,
                               std::shared_ptr<bool> failed);
    QCoro::Task<models::SetupState> readSetupState(std::optional<qint64> profileId);
    [[nodiscard]] models::SetupParams currentParams();
    [[nodiscard]] config::ProfileBuildContext buildContext();

    void setLocalRunState(bool running);
    // The core went away while connected: the proxy no longer runs.
    void coreLost();
    void rollback(const std::shared_ptr<RunRequest>& request);
    [[nodiscard]] bool isCurrent(const std::shared_ptr<RunRequest>& request) const
    {
        return m_currentRunRequest == request;
    }
    QCoro::Task<bool> start(std::shared_ptr<RunRequest> request);
    QCoro::Task<bool> stop(std::shared_ptr<RunRequest> request);
    QCoro::Task<void> startCoreRunning(std::shared_ptr<RunRequest> request);
    QCoro::Task<void> listenerStep(std::shared_ptr<RunRequest> request);
    QCoro::Task<void> setListening(bool listening);
    QCoro::Task<void> mixedPortRetry(std::shared_ptr<RunRequest> request, std::exception_ptr coreError);
    [[nodiscard]] bool systemProxyUsed();
    [[nodiscard]] bool suspended();
    [[nodiscard]] bool safeMode();

    void syncRuntimeTicker();
    void stopRuntimeTicker();
    void refreshRuntime();
    void updateRunTime();
    [[nodiscard]] bool trafficShown();
    void switchTunOff();

    runtime::Timer m_runtimeTicker;
    SerialTaskScheduler m_setupQueue;
    SerialTaskScheduler m_runQueue;
    std::shared_ptr<RunRequest> m_currentRunRequest;
    std::optional<qint64> m_startTime; // wall-clock milliseconds
    std::optional<AppliedInputs> m_appliedInputs;
    runtime::Millis m_lastApplyDuration{0};
    bool m_pendingForce = false;
    int m_tunGeneration = 0;
    runtime::LifetimeScope m_scope; // last: it goes first
};

inline const reactive::NotifierProvider<SetupAction> setupActionProvider{"setupActionProvider",
                                                                         reactive::Lifetime::keepAlive};

} // namespace kolven::providers
