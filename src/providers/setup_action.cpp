#include "providers/setup_action.h"

#include "providers/dialer_loops.h"

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "providers/common_action.h"
#include "providers/config_state.h"
#include "providers/core_action.h"
#include "providers/core_config_state.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/rule_provider_action.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "providers/vpn_state.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/atomic_file.h"
#include "util/debouncer.h"
#include "util/message_exception.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <algorithm>

namespace kolven::providers {

using models::PatchClashConfig;

namespace {

QString setupShortError(const std::exception_ptr& e)
{
    return globalState().services().compactError(e);
}

std::optional<QString> setupErrorCode(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const core::CoreMethodException& x) {
        return x.code();
    } catch (...) {
        // Not a core method's failure: it carries no code to branch on.
    }
    return std::nullopt;
}

// Unanswered calls: the core did not hear or did not reply; "service_refused" counts too.
bool unansweredBySetup(const std::exception_ptr& e)
{
    return core::isUnansweredCoreError(e) || setupErrorCode(e) == QStringLiteral("service_refused");
}

} // namespace

QString toString(SetupTaskResult result)
{
    switch (result) {
    case SetupTaskResult::completed:
        return QStringLiteral("_SetupTaskResult.completed");
    case SetupTaskResult::failed:
        return QStringLiteral("_SetupTaskResult.failed");
    case SetupTaskResult::handoffToCoreRestart:
        return QStringLiteral("_SetupTaskResult.handoffToCoreRestart");
    }
    return QStringLiteral("_SetupTaskResult.failed");
}

SetupAction::~SetupAction() = default;

ActionState SetupAction::build(reactive::Ref& ref)
{
    ref.onDispose([this] { stopRuntimeTicker(); });
    ref.listen(patchClashConfigProvider.select([](const PatchClashConfig& c) { return c.tun; }),
               [this](const models::Tun*, const models::Tun&) { ++m_tunGeneration; });
    ref.listen(appVisibleProvider, [this](const bool*, const bool&) { syncRuntimeTicker(); });
    ref.listen(appSettingProvider.select([](const models::AppSettingProps& a) { return a.showTrayTitle; }),
               [this](const bool*, const bool&) { syncRuntimeTicker(); });
    ref.listen(coreStatusProvider, [this](const core::CoreStatus* previous, const core::CoreStatus& next) {
        if (previous && *previous == core::CoreStatus::connected && next == core::CoreStatus::disconnected)
            coreLost();
    });
    return {};
}

// ---- profile apply ----------------------------------------------------------------------

runtime::Millis SetupAction::applyDebounceDelay() const
{
    return std::clamp(m_lastApplyDuration, runtime::Millis(2000), runtime::Millis(10'000));
}

void SetupAction::applyProfileDebounce(bool force)
{
    if (force)
        m_pendingForce = true;
    util::Debouncer::instance().call(
        kApplyTag,
        std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() -> QCoro::Task<void> {
            if (scope.isGone()) // the debouncer outlives the action
                return []() -> QCoro::Task<void> { co_return; }();
            ApplyOptions options;
            options.force = std::exchange(m_pendingForce, false);
            options.silence = true;
            return [](QCoro::Task<bool> t) -> QCoro::Task<void> { (void)co_await std::move(t); }(applyProfile(options));
        }),
        applyDebounceDelay());
}

QCoro::Task<bool> SetupAction::applyProfile(ApplyOptions options)
{
    return runtime::valueOr(applyProfileScoped(std::move(options)), false);
}

QCoro::Task<bool> SetupAction::applyProfileScoped(ApplyOptions options)
{
    // The queue may reach the task after the action is gone.
    const SetupTaskResult result = co_await m_scope.guard(
        m_setupQueue.run([this, scope = m_scope.ref(), options]() -> QCoro::Task<SetupTaskResult> {
            if (scope.isGone())
                return []() -> QCoro::Task<SetupTaskResult> { co_return SetupTaskResult::failed; }();
            return setupTask(options);
        }));
    if (result == SetupTaskResult::handoffToCoreRestart) {
        // The queue has moved on, so the apply that the restart makes can run.
        const bool restarted = co_await m_scope.guard(restartCoreAfterAuthorization());
        co_return restarted;
    }
    co_return result != SetupTaskResult::failed;
}

models::SetupParams SetupAction::currentParams()
{
    models::SetupParams params;
    if (const auto profile = container().read(currentProfileProvider)) {
        for (const auto& [group, proxy] : profile->selectedMap)
            params.selectedMap[group] = proxy;
    }
    params.options = container().read(coreOptionsProvider);
    return params;
}

config::ProfileBuildContext SetupAction::buildContext()
{
    config::ProfileBuildContext context;
    context.dataDir = actionDataDir();
    context.profilesPath = profilesDirPath();
    context.userAgent = globalState().ua();
    context.network = container().read(networkSettingProvider);
    context.safeMode = safeMode();
    auto rules = container().read(clashProvidersActionProvider.notifier());
    context.prepareRuleProvider = [rules](models::ClashProvider provider) { return rules->prepare(std::move(provider)); };
    context.appProxiesPayload = appProxiesPayload;
    return context;
}

QCoro::Task<void> SetupAction::postApplyRefresh()
{
    try {
        auto proxies = container().read(proxiesActionProvider.notifier());
        co_await m_scope.guard(proxies->updateGroups());
        auto providers = container().read(providersProvider.notifier());
        co_await m_scope.guard(providers->syncProviders());
    } catch (...) {
        // A core that went away meanwhile is told by its own loss notice, not as a failed read.
        const std::exception_ptr failure = std::current_exception();
        if (!core::isUnansweredCoreError(failure))
            throw;
        runtime::CommonPrint::instance().log(QStringLiteral("Refresh after apply: ") + runtime::errorText(failure),
                                          core::coreFailureLogLevel(failure));
    }
}

namespace {
// The base's overlay can be megabytes of text: its re-encoding to the request runs on a worker,
// and the tree comes back in a shared pointer so the worker's future copies nothing.
QCoro::Task<core::Json> setupRequestOffUiThread(const models::SetupParams& p)
{
    const models::SetupParams params = p;
    if (!params.base || params.base->overlay.size() < 64 * 1024)
        co_return params.toJson();
    auto job = [params] { return std::make_shared<core::Json>(params.toJson()); };
    std::shared_ptr<core::Json> request = co_await runtime::runInWorker(std::move(job));
    co_return std::move(*request);
}

struct SetupBuilt {
    models::SetupState state;
    config::ProfileBuildResult result;
};
} // namespace

QCoro::Task<SetupTaskResult> SetupAction::setupTask(ApplyOptions options)
{
    // Every await below is bound to the action: once it is gone, the task ends there, touching nothing.
    auto& c = container();
    std::optional<models::Profile> profile = c.read(currentProfileProvider);
    if (!profile)
        profile = recoverMissingProfile();
    runtime::logInfo(QStringLiteral("setup ===> ") + (profile ? profile->realLabel() : QStringLiteral("null")));
    const PatchClashConfig settings = c.read(patchClashConfigProvider);
    const int generation = m_tunGeneration;
    const bool admitted = co_await m_scope.guard(requestAdmin(settings.tun.enable));
    if (!admitted)
        co_return SetupTaskResult::handoffToCoreRestart;

    const runtime::Millis startedAt = runtime::Scheduler::instance().now();
    const PatchClashConfig effective = effectivePatchConfig(settings);
    const models::NetworkProps network = c.read(networkSettingProvider);
    const std::optional<qint64> profileId = profile ? std::optional<qint64>(profile->id) : std::nullopt;

    SafeRunOptions buildRun;
    buildRun.title = QStringLiteral("build profile");
    buildRun.silence = true;
    auto build = [this, profileId, effective]() -> QCoro::Task<SetupBuilt> {
        return [](SetupAction* self, runtime::ScopeRef scope, std::optional<qint64> id,
                  PatchClashConfig effective) -> QCoro::Task<SetupBuilt> {
            models::SetupState state = co_await scope.guard(self->readSetupState(id));
            config::ProfileBuildResult result = co_await scope.guard(self->getProfile(effective, state));
            co_return SetupBuilt{std::move(state), std::move(result)};
        }(this, m_scope.ref(), profileId, effective);
    };
    std::optional<SetupBuilt> built = co_await m_scope.guard(globalState().safeRun(build, buildRun));
    if (!built && profile)
        co_return SetupTaskResult::failed;

    models::SetupParams params = currentParams();
    if (built)
        params.base = built->result.base;
    std::optional<AppliedInputs> inputs;
    if (built) {
        models::SetupParams applied = currentParams();
        applied.selectedMap.clear();
        inputs = AppliedInputs{built->state, effective, network, applied};
    }
    const QString yaml = built ? built->result.yaml : QString();
    const QString digest = built ? built->result.md5 : QString();

    const bool unchanged = built && !options.force && globalState().appliedMd5 == digest
        && co_await m_scope.guard(secure::LocalConfigEncryption::hasEncryptedFile(runtimeConfigPath()));
    if (unchanged) {
        m_appliedInputs = inputs;
        const auto& counts = built->result.counts;
        globalState().appliedCounts = AppliedCounts{int(counts.groups), int(counts.proxies), int(counts.rules)};
        if (options.preloadInvoke)
            co_await m_scope.guard(options.preloadInvoke());
        co_return SetupTaskResult::completed;
    }

    m_appliedInputs.reset();
    globalState().appliedMd5.reset();
    globalState().appliedCounts.reset();
    auto remembered = std::make_shared<std::exception_ptr>();
    auto failed = std::make_shared<bool>(false);
    std::optional<config::ProfileBuildResult> result;
    if (built)
        result = built->result;
    LoadingRunOptions loading;
    loading.silence = true;
    const std::optional<LoadingTag> tag = options.silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    auto step = [this, profile, params, yaml, inputs, result, options, generation, remembered, failed]() {
        return coreStep(profile, params, yaml, inputs, result, options, generation, remembered, failed);
    };
    (void)co_await m_scope.guard(globalState().loadingRun(step, tag, loading));

    m_lastApplyDuration = runtime::Scheduler::instance().now() - startedAt;
    if (*remembered)
        std::rethrow_exception(*remembered);
    co_return (!*failed && built) ? SetupTaskResult::completed : SetupTaskResult::failed;
}

QCoro::Task<void> SetupAction::coreStep(std::optional<models::Profile> profile, models::SetupParams params, QString yaml,
                                        std::optional<AppliedInputs> inputs,
                                        std::optional<config::ProfileBuildResult> result, ApplyOptions options,
                                        int generation, std::shared_ptr<std::exception_ptr> remembered,
                                        std::shared_ptr<bool> failed)
{
    std::exception_ptr failure;
    try {
        if (!params.base)
            co_await m_scope.guard(secure::localConfigEncryption().writeYaml(runtimeConfigPath(), yaml));
        if (profile) {
            try {
                ensureProviderDirs(profile->id);
            } catch (...) {
                runtime::logWarning(QStringLiteral("provider directories unavailable: ") + setupShortError(std::current_exception()));
            }
        }
        auto handler = core();
        core::CoreController controller(*handler);
        std::exception_ptr setupFailure;
        try {
            core::Json request = co_await m_scope.guard(setupRequestOffUiThread(params));
            if (options.preloadInvoke)
                co_await m_scope.guard(controller.setupConfig(std::move(request), options.preloadInvoke));
            else
                co_await m_scope.guard(controller.setupConfig(std::move(request)));
        } catch (...) {
            setupFailure = std::current_exception();
        }
        if (setupFailure) {
            std::optional<QString> message;
            std::exception_ptr ownFailure = setupFailure;
            try {
                std::rethrow_exception(setupFailure);
            } catch (const core::CombinedSetupError& e) {
                ownFailure = e.setup;
            } catch (...) {
                // A single failure: it is its own setup failure.
            }
            try {
                if (ownFailure)
                    std::rethrow_exception(ownFailure);
            } catch (const core::CoreMethodException& e) {
                if (e.code() == QStringLiteral("config_rejected"))
                    message = e.message();
            } catch (...) {
                // Not a rejected configuration: no message of its own, so it is rethrown below.
            }
            if (!message)
                std::rethrow_exception(setupFailure);
            globalState().appliedCounts = AppliedCounts{};
            SafeRunOptions quiet;
            auto refresh = [this] { return postApplyRefresh(); };
            (void)co_await m_scope.guard(globalState().safeRun(refresh, quiet));
            throw util::MessageException(*message);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recoverTunStartFailure(failure, generation);
        *failed = true;
        if (options.preloadInvoke)
            *remembered = failure;
        std::rethrow_exception(failure);
    }
    globalState().appliedMd5 = result ? result->md5 : QString();
    globalState().appliedCounts = result ? AppliedCounts{int(result->counts.groups), int(result->counts.proxies),
                                                         int(result->counts.rules)}
                                         : AppliedCounts{};
    m_appliedInputs = inputs;
    co_await m_scope.guard(postApplyRefresh());
}

void SetupAction::autoApplyProfile()
{
    util::runAfterFrame(m_scope.bind([this] {
        [](SetupAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
            const bool applied = co_await scope.guard(self->inputsAppliedScoped());
            if (!applied)
                (void)co_await scope.guard(self->applyProfileScoped({}));
        }(this, m_scope.ref());
    }));
}

QCoro::Task<bool> SetupAction::inputsApplied()
{
    return runtime::valueOr(inputsAppliedScoped(), false);
}

QCoro::Task<bool> SetupAction::inputsAppliedScoped()
{
    if (!m_appliedInputs)
        co_return false;
    const std::optional<qint64> id = container().read(currentProfileIdProvider);
    std::optional<models::SetupState> state;
    try {
        state = co_await m_scope.guard(readSetupState(id));
    } catch (...) {
        co_return false; // no state to compare: the inputs count as not applied
    }
    if (!m_appliedInputs)
        co_return false;
    models::SetupParams applied = currentParams();
    applied.selectedMap.clear();
    const AppliedInputs now{*state, effectivePatchConfig(container().read(patchClashConfigProvider)),
                            container().read(networkSettingProvider), applied};
    co_return now == *m_appliedInputs;
}

void SetupAction::applyIfGlobalRulesUsed()
{
    const auto profile = container().read(currentProfileProvider);
    if (profile && profile->type != models::ProfileType::custom && profile->extendType == models::ExtendType::standard)
        applyProfileDebounce(false);
}

QCoro::Task<void> SetupAction::clearInactiveRuntimeConfig()
{
    return runtime::endWhenDropped(clearInactiveRuntimeConfigScoped());
}

QCoro::Task<void> SetupAction::clearInactiveRuntimeConfigScoped()
{
    co_await m_scope.guard(m_setupQueue.run([this, scope = m_scope.ref()]() {
        return [](SetupAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
            if (scope.isGone() || self->container().read(currentProfileIdProvider))
                co_return;
            std::exception_ptr failure;
            try {
                if (self->container().read(coreStatusProvider) == core::CoreStatus::connected)
                    co_await scope.guard(self->core()->clearRuntimeConfig());
                else if (QFile::exists(runtimeConfigPath()) && !QFile::remove(runtimeConfigPath()))
                    throw runtime::FileSystemException(QStringLiteral("Cannot delete file"), runtimeConfigPath());
            } catch (...) {
                failure = std::current_exception();
            }
            self->m_appliedInputs.reset();
            globalState().appliedMd5.reset();
            globalState().appliedCounts.reset();
            if (failure)
                std::rethrow_exception(failure);
        }(this, scope);
    }));
}

std::optional<models::Profile> SetupAction::recoverMissingProfile()
{
    const std::optional<qint64> id = container().read(currentProfileIdProvider);
    const std::vector<models::Profile> profiles = container().read(database::profilesProvider);
    if (!id || profiles.empty() || findProfile(profiles, id))
        return std::nullopt;
    const models::Profile first = profiles.front();
    runtime::logWarning(QStringLiteral("profile %1 is missing, falling back to %2").arg(*id).arg(first.id));
    container().read(currentProfileIdProvider.notifier())->setState(first.id);
    return first;
}

// ---- configuration build ----------------------------------------------------------------

QCoro::Task<models::SetupState> SetupAction::readSetupState(std::optional<qint64> profileId)
{
    // Held while the value is on its way, so the family member is not disposed meanwhile.
    reactive::Subscription keep = container().listen(setupStateProvider(profileId), [] { });
    models::SetupState state = co_await container().read(setupStateProvider(profileId).future());
    co_return state;
}

QCoro::Task<config::ProfileBuildResult> SetupAction::getProfile(PatchClashConfig settings, models::SetupState state)
{
    auto handler = core();
    config::ProfileBuildContext context = buildContext();
    co_return co_await config::buildProfile(core::CoreController(*handler), std::move(settings), std::move(state),
                                            std::move(context));
}

PatchClashConfig SetupAction::effectivePatchConfig(const PatchClashConfig& settings)
{
    const bool authorized = container().read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
    return config::effectivePatchConfig(settings, safeMode(), authorized);
}

QCoro::Task<QString> SetupAction::getProfileWithId(qint64 profileId)
{
    return runtime::valueOr(getProfileWithIdScoped(profileId), QString());
}

QCoro::Task<QString> SetupAction::getProfileWithIdScoped(qint64 profileId)
{
    try {
        models::SetupState state = co_await m_scope.guard(readSetupState(profileId));
        config::ProfileBuildResult result
            = co_await m_scope.guard(getProfile(container().read(patchClashConfigProvider), state));
        if (!result.base)
            co_return result.yaml;
        auto handler = core();
        co_return co_await m_scope.guard(core::CoreController(*handler).buildProfile(result.base->toJson()));
    } catch (...) {
        globalState().services().showErrorBanner(runtime::errorText(std::current_exception()));
    }
    co_return QString();
}

// ---- run state --------------------------------------------------------------------------

bool SetupAction::safeMode()
{
    return container().read(safeModeProvider);
}

bool SetupAction::suspended()
{
    return container().read(suspendProvider);
}

bool SetupAction::systemProxyUsed()
{
    return container().read(unifiedProxyControlProvider) && !container().read(patchClashConfigProvider).tun.enable;
}

QCoro::Task<bool> SetupAction::setRunning(bool running, bool initialize)
{
    return runtime::valueOr(setRunningScoped(running, initialize), false);
}

QCoro::Task<bool> SetupAction::setRunningScoped(bool running, bool initialize)
{
    if (running && !initialize && !container().read(initProvider))
        co_return true;
    if (running && container().read(coreStatusProvider) == core::CoreStatus::disconnected) {
        // The core is gone: it comes back (and takes the configuration) before the proxy counts
        // as running, so no start is shown for a core that is not there.
        auto restarted = container().read(coreActionProvider.notifier());
        const bool back = co_await m_scope.guard(restarted->restartCore());
        if (!back)
            co_return false;
        if (container().read(isStartProvider))
            co_return true;
        co_return co_await m_scope.guard(run(true, false));
    }
    co_return co_await m_scope.guard(run(running, running && initialize));
}

void SetupAction::coreLost()
{
    // Nothing listens any more: the run ends here, and steps still under way for it drop out.
    if (!m_startTime)
        return;
    m_currentRunRequest.reset();
    setLocalRunState(false);
    container().read(runningVpnOptionsProvider.notifier())->setState(std::nullopt);
    container().read(trafficsProvider.notifier())->clear();
    container().read(totalTrafficProvider.notifier())->setState(models::Traffic{});
}

QCoro::Task<bool> SetupAction::run(bool running, bool initialize)
{
    auto request = std::make_shared<RunRequest>(RunRequest{running, initialize, m_startTime});
    m_currentRunRequest = request;
    setLocalRunState(running);
    if (initialize)
        globalState().runStatePending = false;
    if (running)
        co_return co_await m_scope.guard(start(request));
    co_return co_await m_scope.guard(stop(request));
}

void SetupAction::setLocalRunState(bool running)
{
    stopRuntimeTicker();
    if (running) {
        if (!m_startTime)
            m_startTime = runtime::Scheduler::instance().wallClockMs();
        updateRunTime();
        syncRuntimeTicker();
        return;
    }
    m_startTime.reset();
    util::Debouncer::instance().cancel(kApplyTag);
    m_pendingForce = false;
    updateRunTime();
}

void SetupAction::rollback(const std::shared_ptr<RunRequest>& request)
{
    if (!isCurrent(request))
        return;
    m_startTime = request->previousStartTime;
    setLocalRunState(!request->running);
}

QCoro::Task<bool> SetupAction::start(std::shared_ptr<RunRequest> request)
{
    if (!request->initialize) {
        std::exception_ptr failure;
        try {
            co_await m_scope.guard(startCoreRunning(request));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            rollback(request);
            std::rethrow_exception(failure);
        }
        const bool applied = co_await m_scope.guard(inputsAppliedScoped());
        if (isCurrent(request) && !applied)
            applyProfileDebounce(true);
        co_return true;
    }

    const bool withSystemProxy = systemProxyUsed();
    bool result = false;
    try {
        ApplyOptions options;
        options.force = true;
        if (!withSystemProxy) {
            // The core step may call it after the action is gone.
            options.preloadInvoke = [this, scope = m_scope.ref(), request]() -> QCoro::Task<void> {
                if (scope.isGone())
                    return []() -> QCoro::Task<void> { co_return; }();
                return runtime::endWhenDropped(startCoreRunning(request));
            };
        }
        result = co_await m_scope.guard(applyProfileScoped(options));
        if (result && withSystemProxy)
            co_await m_scope.guard(startCoreRunning(request));
    } catch (...) {
        result = false; // the apply has shown its own failure
    }
    if (!result && isCurrent(request)) {
        auto stopAgain = [this] { return setRunning(false); };
        (void)co_await m_scope.guard(globalState().safeRun(stopAgain));
    }
    co_return result;
}

QCoro::Task<bool> SetupAction::stop(std::shared_ptr<RunRequest> request)
{
    std::exception_ptr held;
    try {
        co_await m_scope.guard(startCoreRunning(request));
    } catch (...) {
        held = std::current_exception();
    }
    if (held && !unansweredBySetup(held)) {
        rollback(request);
        std::rethrow_exception(held);
    }
    if (isCurrent(request)) {
        resetCoreTraffic();
        container().read(trafficsProvider.notifier())->clear();
        container().read(totalTrafficProvider.notifier())->setState(models::Traffic{});
        if (held)
            std::rethrow_exception(held);
    }
    co_return true;
}

void SetupAction::resetCoreTraffic()
{
    auto handler = core();
    [](std::shared_ptr<core::CoreHandlerInterface> h) -> QCoro::Task<void> {
        try {
            co_await h->resetTraffic();
        } catch (...) {
            runtime::logWarning(QStringLiteral("resetTraffic error: ") + runtime::errorText(std::current_exception()));
        }
    }(handler);
}

QCoro::Task<void> SetupAction::startCoreRunning(std::shared_ptr<RunRequest> request)
{
    std::exception_ptr failure;
    try {
        // The queue may reach the step after the action is gone.
        co_await m_scope.guard(m_runQueue.run([this, scope = m_scope.ref(), request]() -> QCoro::Task<void> {
            if (scope.isGone())
                return []() -> QCoro::Task<void> { co_return; }();
            return listenerStep(request);
        }));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A superseded request's unanswered call no longer matters to anyone.
    if (!isCurrent(request) && unansweredBySetup(failure))
        co_return;
    std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::listenerStep(std::shared_ptr<RunRequest> request)
{
    if (!isCurrent(request) || (request->running && suspended()))
        co_return;
    if (safeMode())
        co_return;
    std::exception_ptr failure;
    try {
        co_await m_scope.guard(setListening(request->running));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (setupErrorCode(failure) == QStringLiteral("mixed_start_failed") && request->running && isCurrent(request)
        && systemProxyUsed()) {
        co_await m_scope.guard(mixedPortRetry(request, failure));
        co_return;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::setListening(bool listening)
{
    const int generation = m_tunGeneration;
    const models::VpnOptions options = co_await m_scope.guard(container().read(vpnOptionsProvider.future()));
    std::exception_ptr failure;
    try {
        co_await m_scope.guard(setCoreRunning(listening));
    } catch (...) {
        failure = std::current_exception();
    }
    auto running = container().read(runningVpnOptionsProvider.notifier());
    if (failure) {
        recoverTunStartFailure(failure, generation);
        if (unansweredBySetup(failure))
            running->setState(std::nullopt);
        std::rethrow_exception(failure);
    }
    running->setState(listening ? std::optional<models::VpnOptions>(options) : std::nullopt);
}

QCoro::Task<void> SetupAction::setCoreRunning(bool listening)
{
    auto handler = core();
    if (listening)
        co_await handler->startListener();
    else
        co_await handler->stopListener();
}

QCoro::Task<void> SetupAction::mixedPortRetry(std::shared_ptr<RunRequest> request, std::exception_ptr coreError)
{
    const qint64 configured = container().read(patchClashConfigProvider).mixedPort;
    const int port = co_await m_scope.guard(allocateMixedProxyPort());
    if (!isCurrent(request) || suspended())
        co_return;
    auto settingsMoved = [this, configured] {
        const PatchClashConfig now = container().read(patchClashConfigProvider);
        return now.tun.enable || now.mixedPort != configured;
    };
    if (settingsMoved())
        std::rethrow_exception(coreError);
    PatchClashConfig moved = container().read(patchClashConfigProvider);
    moved.mixedPort = port;
    co_await m_scope.guard(updateCoreConfig(moved));
    if (settingsMoved())
        std::rethrow_exception(coreError);
    container().read(patchClashConfigProvider.notifier())->update([port](PatchClashConfig c) {
        c.mixedPort = port;
        return c;
    });
    if (isCurrent(request) && !suspended()) {
        co_await m_scope.guard(setListening(true));
        if (request->initialize && isCurrent(request))
            applyProfileDebounce(true);
    }
}

QCoro::Task<int> SetupAction::allocateMixedProxyPort()
{
    QTcpServer tcp;
    if (!tcp.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free local port: " + tcp.errorString().toStdString());
    const quint16 port = tcp.serverPort();
    QUdpSocket udp;
    const bool udpFree = udp.bind(QHostAddress::LocalHost, port);
    udp.close();
    tcp.close();
    if (!udpFree)
        throw std::runtime_error("port " + std::to_string(port) + " is taken for UDP");
    co_return int(port);
}

QCoro::Task<void> SetupAction::initStatus()
{
    return runtime::endWhenDropped(initStatusScoped());
}

QCoro::Task<void> SetupAction::initStatusScoped()
{
    if (!globalState().runStatePending)
        co_return;
    if (container().read(appSettingProvider).autoRun) {
        (void)co_await m_scope.guard(run(true, true));
        co_return;
    }
    auto apply = [this] {
        ApplyOptions options;
        options.force = true;
        return applyProfile(options);
    };
    (void)co_await m_scope.guard(globalState().safeRun(apply));
}

void SetupAction::syncSuspend()
{
    util::Debouncer::instance().call(kSuspendTag, std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() -> QCoro::Task<void> {
        if (scope.isGone()) // the debouncer outlives the action
            return []() -> QCoro::Task<void> { co_return; }();
        return m_runQueue.run([this, scope]() {
            return [](SetupAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
                if (scope.isGone() || !self->container().read(isStartProvider) || self->safeMode())
                    co_return;
                const auto request = self->m_currentRunRequest;
                std::exception_ptr failure;
                try {
                    co_await scope.guard(self->setListening(!self->suspended()));
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!failure)
                    co_return;
                if (setupErrorCode(failure) == QStringLiteral("tun_start_failed") && self->isCurrent(request))
                    self->setLocalRunState(false);
                if (unansweredBySetup(failure))
                    co_return;
                std::rethrow_exception(failure);
            }(this, scope);
        });
    }));
}

// ---- runtime ticker ---------------------------------------------------------------------

bool SetupAction::trafficShown()
{
    if (container().read(appVisibleProvider))
        return true;
    if (safeMode())
        return false;
    return container().read(appSettingProvider).showTrayTitle;
}

void SetupAction::syncRuntimeTicker()
{
    if (!m_startTime || !trafficShown()) {
        stopRuntimeTicker();
        return;
    }
    if (m_runtimeTicker.isActive())
        return;
    refreshRuntime();
    m_runtimeTicker.startPeriodic(kTick, m_scope.bind([this] { refreshRuntime(); }));
}

void SetupAction::stopRuntimeTicker()
{
    m_runtimeTicker.cancel();
}

void SetupAction::refreshRuntime()
{
    updateRunTime();
    (void)container().read(commonActionProvider.notifier())->updateTraffic();
}

void SetupAction::updateRunTime()
{
    std::optional<qint64> value;
    if (m_startTime)
        value = runtime::Scheduler::instance().wallClockMs() - *m_startTime;
    container().read(runTimeProvider.notifier())->setState(value);
}

// ---- TUN authorisation ------------------------------------------------------------------

void SetupAction::switchTunOff()
{
    container().read(patchClashConfigProvider.notifier())->update([](PatchClashConfig c) {
        c.tun.enable = false;
        return c;
    });
}

QCoro::Task<bool> SetupAction::requestAdmin(bool enable)
{
    if (!enable || safeMode())
        co_return true;
    auto state = container().read(authorizedTunEnableProvider.notifier());
    if (state->state() != TunAuthorizationState::none)
        co_return true;
    state->setState(TunAuthorizationState::unauthorized);
    core::AuthorizeCode code = core::AuthorizeCode::error;
    QString refusal;
    try {
        code = co_await m_scope.guard(authorizeCore());
    } catch (const core::UnprotectedCoreError& e) {
        runtime::logWarning(QString::fromUtf8(e.what()));
        refusal = l10n::AppLocalizations().tunCoreNotProtected(e.path());
    } catch (...) {
        // A tool that cannot start is a failed authorisation, not a crash of the apply.
        runtime::logWarning(QStringLiteral("authorizeCore failed: ") + setupShortError(std::current_exception()));
    }
    if (!state->mounted())
        co_return true;
    switch (code) {
    case core::AuthorizeCode::none:
        state->setState(TunAuthorizationState::authorized);
        co_return true;
    case core::AuthorizeCode::success:
        state->setState(TunAuthorizationState::authorized);
        co_return false;
    case core::AuthorizeCode::error:
    case core::AuthorizeCode::cancelled:
        state->setState(TunAuthorizationState::none);
        switchTunOff();
        if (code != core::AuthorizeCode::cancelled)
            globalState().services().showErrorBanner(refusal.isEmpty() ? l10n::AppLocalizations().tunAuthorizationFailed()
                                                                       : refusal);
        co_return true;
    }
    co_return true;
}

QCoro::Task<core::AuthorizeCode> SetupAction::authorizeCore()
{
    // Asked again after the explanation, when the action may be gone.
    auto tunRequested = [this, scope = m_scope.ref()] {
        return !scope.isGone() && mounted() && container().read(patchClashConfigProvider).tun.enable;
    };
    const TunExplanation explain = container().read(tunExplanationProvider);
    core::ConfirmAuthorization confirm = [tunRequested, explain]() -> QCoro::Task<bool> {
        return [](std::function<bool()> requested, TunExplanation explain) -> QCoro::Task<bool> {
            if (!requested())
                co_return false;
            const bool explained = co_await explain();
            co_return explained && requested();
        }(tunRequested, explain);
    };
    auto authorizer = container().read(coreAuthorizerProvider);
    co_return co_await m_scope.guard(authorizer->authorizeCore(confirm));
}

QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization()
{
    auto coreAction = container().read(coreActionProvider.notifier());
    std::exception_ptr failure;
    bool result = false;
    try {
        result = co_await m_scope.guard(coreAction->restartCore());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (mounted())
            container().read(authorizedTunEnableProvider.notifier())->setState(TunAuthorizationState::none);
        std::rethrow_exception(failure);
    }
    co_return result;
}

void SetupAction::recoverTunStartFailure(const std::exception_ptr& error, int generation)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const core::CombinedSetupError& combined) {
        recoverTunStartFailure(combined.setup, generation);
        recoverTunStartFailure(combined.parallel, generation);
        return;
    } catch (...) {
        // A single failure: its code is read below.
    }
    if (setupErrorCode(error) == QStringLiteral("tun_start_failed") && container().read(unifiedProxyControlProvider)
        && m_tunGeneration == generation)
        switchTunOff();
}

// ---- runtime updates --------------------------------------------------------------------

void SetupAction::updateConfigDebounce()
{
    util::Debouncer::instance().call(kUpdateConfigTag, std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() {
        if (scope.isGone()) // the debouncer outlives the action
            return []() -> QCoro::Task<void> { co_return; }();
        return updateConfig();
    }));
}

QCoro::Task<void> SetupAction::updateConfig()
{
    return runtime::endWhenDropped(updateConfigScoped());
}

QCoro::Task<void> SetupAction::updateConfigScoped()
{
    auto work = [this]() {
        return [](SetupAction* self, runtime::ScopeRef scope) -> QCoro::Task<void> {
            const PatchClashConfig settings = self->container().read(patchClashConfigProvider);
            const int generation = self->m_tunGeneration;
            const bool admitted = co_await scope.guard(self->requestAdmin(settings.tun.enable));
            if (!admitted) {
                (void)co_await scope.guard(self->restartCoreAfterAuthorization());
                co_return;
            }
            std::exception_ptr failure;
            try {
                co_await scope.guard(self->updateCoreConfig(settings));
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure)
                co_return;
            self->recoverTunStartFailure(failure, generation);
            const auto request = self->m_currentRunRequest;
            if (setupErrorCode(failure) == QStringLiteral("mixed_start_failed") && request && request->running
                && self->systemProxyUsed()) {
                std::exception_ptr startFailure;
                try {
                    co_await scope.guard(self->startCoreRunning(request));
                } catch (...) {
                    startFailure = std::current_exception();
                }
                if (!startFailure)
                    co_return;
                if (self->isCurrent(request))
                    (void)co_await scope.guard(self->setRunningScoped(false, false));
                std::rethrow_exception(startFailure);
            }
            std::rethrow_exception(failure);
        }(this, m_scope.ref());
    };
    (void)co_await m_scope.guard(globalState().safeRun(work));
}

QCoro::Task<void> SetupAction::updateCoreConfig(PatchClashConfig settings)
{
    const PatchClashConfig effective = effectivePatchConfig(settings);
    const QStringList authentication = container().read(networkSettingProvider).authentication.credentials();
    const models::UpdateParams params = models::toUpdateParams(effective, authentication, container().read(coreOptionsProvider));
    auto handler = core();
    co_await m_scope.guard(handler->updateConfig(params.toJson()));
}

QCoro::Task<bool> SetupAction::fullSetup()
{
    return runtime::valueOr(fullSetupScoped(), false);
}

QCoro::Task<bool> SetupAction::fullSetupScoped()
{
    if (!container().read(initProvider))
        co_return true;
    container().read(proxiesActionProvider.notifier())->cancelDelayTests();
    container().read(delayDataSourceProvider.notifier())->setState(models::DelayMap{});
    ApplyOptions options;
    options.force = true;
    QCoro::Task<bool> apply = applyProfileScoped(options);
    resetRuntimeRings(container());
    try {
        co_return co_await m_scope.guard(std::move(apply));
    } catch (...) {
        runtime::logInfo(QStringLiteral("fullSetup ===> ") + setupShortError(std::current_exception()) + QStringLiteral(", "));
    }
    co_return false;
}

void SetupAction::changeMode(models::Mode mode)
{
    container().read(patchClashConfigProvider.notifier())->update([mode](PatchClashConfig c) {
        c.mode = mode;
        return c;
    });
    if (mode == models::Mode::global)
        container().read(proxiesActionProvider.notifier())->updateCurrentGroupName(QStringLiteral("GLOBAL"));
}

} // namespace kolven::providers
