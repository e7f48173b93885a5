/*
 * Builds the configuration of the current profile and hands it to the core. Direct, debounced and
 * automatic applies all pass through m_setupQueue, as does clearing the runtime configuration, so
 * these never overlap. setupTask builds and returns early when the result is what the core already
 * has; otherwise coreStep sends it and refreshes groups and providers. m_appliedInputs and the
 * global appliedMd5 and appliedCounts describe the last successful apply and must change together
 * with it. Awaits are bound to m_scope, so work stops once the action is gone.
 */
#include "providers/setup_action.h"
#include "providers/setup_errors.h"

#include "providers/dialer_loops.h"

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "l10n/app_localizations.h"
#include "models/enum_names.h"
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


QString toString(SetupTaskResult result)
{
    static constexpr models::EnumNames<SetupTaskResult, 3> names {{"completed", "failed", "handoffToCoreRestart"}};
    return models::enumText("_SetupTaskResult", names, result);
}

SetupAction::~SetupAction() = default;

ActionState SetupAction::build(reactive::Ref& ref)
{
    ref.onDispose([this] { stopRuntimeTicker(); });
    // Counts changes of the TUN settings. An apply keeps the number it started with and passes it
    // along with a failure, so a change made meanwhile shows as a different number.
    ref.listen(patchClashConfigProvider.select([](const PatchClashConfig& c) { return c.tun; }),
               [this](const models::Tun*, const models::Tun&) { ++m_tunGeneration; });
    ref.listen(appVisibleProvider, [this](const bool*, const bool&) { syncRuntimeTicker(); });
    ref.listen(appSettingProvider.select([](const models::AppSettingProps& a) { return a.showTrayTitle; }),
               [this](const bool*, const bool&) { syncRuntimeTicker(); });
    ref.listen(coreStatusProvider, [this](const core::CoreStatus* previous, const core::CoreStatus& next) {
        // Only the step from connected to disconnected is a loss. A first notice without a
        // previous value, or a disconnect from another state, is ignored.
        if (previous && *previous == core::CoreStatus::connected && next == core::CoreStatus::disconnected)
            coreLost();
    });
    return {};
}

// ---- profile apply ----------------------------------------------------------------------

runtime::Millis SetupAction::applyDebounceDelay() const
{
    // The wait follows the duration of the last apply that went as far as the core step: 500 ms
    // gives 2000, 3500 stays 3500, and 15000 gives 10000. A slow configuration is thus re-applied
    // less often during a burst of changes.
    return std::clamp(m_lastApplyDuration, runtime::Millis(2000), runtime::Millis(10'000));
}

void SetupAction::applyProfileDebounce(bool force)
{
    // The flag is kept outside the debounced call, because a later call replaces the pending one.
    // A forced request followed by an unforced one still gives a single forced apply; the flag is
    // cleared when that apply starts.
    if (force)
        m_pendingForce = true;
    util::Debouncer::instance().call(
        kApplyTag,
        std::function<QCoro::Task<void>()>([this, scope = m_scope.ref()]() -> QCoro::Task<void> {
            if (scope.isGone()) // the debouncer outlives the action
                return runtime::completedTask();
            ApplyOptions options;
            options.force = std::exchange(m_pendingForce, false);
            options.silence = true;
            // Adapts the result to the debouncer's Task<void>. The task is moved into the
            // coroutine's parameter and so lives until it has been awaited.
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

// Leaves base unset; setupTask fills it from the build. Without a current profile the selection is
// empty, but the core options are still read.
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
    // Groups are read before providers, and a failure of the first skips the second.
    try {
        auto proxies = container().read(proxiesActionProvider.notifier());
        co_await m_scope.guard(proxies->updateGroups());
        auto providers = container().read(providersProvider.notifier());
        co_await m_scope.guard(providers->syncProviders());
    } catch (...) {
        // A core that went away meanwhile is told by its own loss notice, not as a failed read.
        const std::exception_ptr failure = std::current_exception();
        // Only a core that gave no answer is tolerated and logged. Any other error goes on to the
        // caller.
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
    // The copy lives in the coroutine's frame, so the request does not depend on the caller's
    // object across the suspension.
    const models::SetupParams params = p;
    // Without a base, or with an overlay below 65536, encoding happens right here; a size of
    // exactly 65536 already goes to the worker.
    if (!params.base || params.base->overlay.size() < 64 * 1024)
        co_return params.toJson();
    auto job = [params] { return std::make_shared<core::Json>(params.toJson()); };
    std::shared_ptr<core::Json> request = co_await runtime::runInWorker(std::move(job));
    co_return std::move(*request);
}

// Keeps the state together with the result built from it, so that the inputs recorded later are
// the ones this build really used.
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
    // The selected id may point at a profile that is gone. The fallback is selected here, before
    // anything is built, so that the rest of the task works with a profile that exists.
    if (!profile)
        profile = recoverMissingProfile();
    runtime::logInfo(QStringLiteral("setup ===> ") + (profile ? profile->realLabel() : QStringLiteral("null")));
    const PatchClashConfig settings = c.read(patchClashConfigProvider);
    // Taken before the first await, so TUN changes made during the authorization or the build are
    // noticed too.
    const int generation = m_tunGeneration;
    const bool admitted = co_await m_scope.guard(requestAdmin(settings.tun.enable));
    // Ends this queue entry with nothing built. applyProfileScoped then restarts the core outside
    // the queue; awaiting the restart here would block the apply that it queues.
    if (!admitted)
        co_return SetupTaskResult::handoffToCoreRestart;

    // The clock starts after the authorization step, so time spent there does not lengthen the
    // next debounce.
    const runtime::Millis startedAt = runtime::Scheduler::instance().now();
    // Computed only now because requestAdmin may have changed the authorization that this depends
    // on.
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
    // A failed build with a profile stops before the applied records are touched: the core still
    // runs the previous configuration and the records still describe it. Without a profile the
    // task goes on with an empty text.
    if (!built && profile)
        co_return SetupTaskResult::failed;

    models::SetupParams params = currentParams();
    if (built)
        params.base = built->result.base;
    std::optional<AppliedInputs> inputs;
    if (built) {
        models::SetupParams applied = currentParams();
        // The chosen proxies are left out of the comparison, so selecting another proxy does not
        // make the inputs count as changed. inputsAppliedScoped clears them in the same way.
        applied.selectedMap.clear();
        inputs = AppliedInputs{built->state, effective, network, applied};
    }
    const QString yaml = built ? built->result.yaml : QString();
    const QString digest = built ? built->result.md5 : QString();

    // Skipping the core needs an unforced request, an equal digest and an encrypted file still in
    // place. The file is looked up only when the first conditions hold, and an unset appliedMd5
    // equals no digest.
    const bool unchanged = built && !options.force && globalState().appliedMd5 == digest
        && co_await m_scope.guard(secure::LocalConfigEncryption::hasEncryptedFile(runtimeConfigPath()));
    if (unchanged) {
        // Different inputs can build the same configuration. Recording the new ones lets
        // inputsApplied recognise them next time.
        m_appliedInputs = inputs;
        const auto& counts = built->result.counts;
        globalState().appliedCounts = AppliedCounts{int(counts.groups), int(counts.proxies), int(counts.rules)};
        // The hook has to run on this path too, since coreStep, which otherwise passes it to the
        // core, is not reached.
        if (options.preloadInvoke)
            co_await m_scope.guard(options.preloadInvoke());
        co_return SetupTaskResult::completed;
    }

    // From here until coreStep succeeds it is unknown what the core holds. Dropping the records
    // first means that after a failure the next apply cannot be skipped as unchanged.
    m_appliedInputs.reset();
    globalState().appliedMd5.reset();
    globalState().appliedCounts.reset();
    // loadingRun's own result is discarded, so the step reports through these two. They are shared
    // because the step's coroutine and this one both hold them.
    auto remembered = std::make_shared<std::exception_ptr>();
    auto failed = std::make_shared<bool>(false);
    std::optional<config::ProfileBuildResult> result;
    if (built)
        result = built->result;
    LoadingRunOptions loading;
    loading.silence = true;
    // A silent apply carries no loading tag.
    const std::optional<LoadingTag> tag = options.silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    auto step = [this, profile, params, yaml, inputs, result, options, generation, remembered, failed]() {
        return coreStep(profile, params, yaml, inputs, result, options, generation, remembered, failed);
    };
    (void)co_await m_scope.guard(globalState().loadingRun(step, tag, loading));

    // Failed attempts are measured as well, while the unchanged path above leaves the previous
    // duration as it was.
    m_lastApplyDuration = runtime::Scheduler::instance().now() - startedAt;
    // Set only for a request with preloadInvoke. The failure leaves this task as an exception
    // instead of the failed result.
    if (*remembered)
        std::rethrow_exception(*remembered);
    // Without a build the result is failed even when the core step went well.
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
        // Without a base the text itself is written to the runtime file; with one, the request
        // carries the base and no file is written here.
        if (!params.base)
            co_await m_scope.guard(secure::localConfigEncryption().writeYaml(runtimeConfigPath(), yaml));
        if (profile) {
            // Missing directories only cause a warning, and the setup is still tried.
            try {
                ensureProviderDirs(profile->id);
            } catch (...) {
                runtime::logWarning(QStringLiteral("provider directories unavailable: ") + setup_errors::shortError(std::current_exception()));
            }
        }
        auto handler = core();
        core::CoreController controller(*handler);
        // The failure is carried out of the handler in a variable, because co_await is not allowed
        // inside a catch block and the refresh below needs it.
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
            // A combined error is judged by its setup part alone. If that part is null, no message
            // is found and the original error is rethrown.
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
                // Only a configuration that the core rejected has a message meant for the user.
                // Every other failure keeps its original type.
                if (e.code() == QStringLiteral("config_rejected"))
                    message = e.message();
            } catch (...) {
                // Not a rejected configuration: no message of its own, so it is rethrown below.
            }
            if (!message)
                std::rethrow_exception(setupFailure);
            // After a rejection the counts are set to their defaults, not left unset, and the
            // lists are refreshed under safeRun before the core's message is thrown. appliedMd5
            // stays unset, so the same configuration is tried again next time.
            globalState().appliedCounts = AppliedCounts{};
            SafeRunOptions quiet;
            auto refresh = [this] { return postApplyRefresh(); };
            (void)co_await m_scope.guard(globalState().safeRun(refresh, quiet));
            throw util::MessageException(*message);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures of the write, the request and the core all meet here, including the message thrown
    // for a rejection.
    if (failure) {
        recoverTunStartFailure(failure, generation);
        *failed = true;
        // A caller that passed preloadInvoke gets the exception itself through setupTask; the
        // others only see the failed flag.
        if (options.preloadInvoke)
            *remembered = failure;
        std::rethrow_exception(failure);
    }
    // Recorded only after the core has accepted the setup, so a digest that is set belongs to an
    // apply that succeeded.
    globalState().appliedMd5 = result ? result->md5 : QString();
    globalState().appliedCounts = result ? AppliedCounts{int(result->counts.groups), int(result->counts.proxies),
                                                         int(result->counts.rules)}
                                         : AppliedCounts{};
    m_appliedInputs = inputs;
    // Runs after the records are set and outside the try. A failed refresh therefore leaves the
    // apply recorded and the failed flag false.
    co_await m_scope.guard(postApplyRefresh());
}

void SetupAction::autoApplyProfile()
{
    // Waits for the frame, then applies only if the inputs differ from those of the last apply.
    // The request is neither forced nor silent, since the options are the defaults unless set.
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
    // Without a record there is nothing to compare, so the setup state is not read at all.
    if (!m_appliedInputs)
        co_return false;
    const std::optional<qint64> id = container().read(currentProfileIdProvider);
    std::optional<models::SetupState> state;
    try {
        state = co_await m_scope.guard(readSetupState(id));
    } catch (...) {
        co_return false; // no state to compare: the inputs count as not applied
    }
    // An apply or a clear may have dropped the record during the await, and reading the empty
    // optional below would be undefined.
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
    // Custom profiles and those with another extend type are left alone when the global rules
    // change.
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
            // Checked when the queue reaches the task, not when it was requested: a profile
            // selected in the meantime keeps its configuration. Any id that is set counts, even 0.
            if (scope.isGone() || self->container().read(currentProfileIdProvider))
                co_return;
            std::exception_ptr failure;
            try {
                // A connected core is asked to clear its configuration; otherwise the file is
                // deleted here. A file that does not exist is no failure, one that cannot be
                // deleted is.
                if (self->container().read(coreStatusProvider) == core::CoreStatus::connected)
                    co_await scope.guard(self->core()->clearRuntimeConfig());
                else if (QFile::exists(runtimeConfigPath()) && !QFile::remove(runtimeConfigPath()))
                    throw runtime::FileSystemException(QStringLiteral("Cannot delete file"), runtimeConfigPath());
            } catch (...) {
                failure = std::current_exception();
            }
            // The records go even when clearing failed, because the old configuration can no
            // longer be assumed in place. The failure is rethrown only afterwards.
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
    // No id means that nothing was selected, which is respected, and an empty list offers no
    // substitute. With id 7 and profiles 3 and 5, profile 3 becomes the current one.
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
    // Only the authorized state counts as permission; every other state is passed on as false.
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
        // Uses the stored patch settings directly, without the effectivePatchConfig step that
        // setupTask takes.
        config::ProfileBuildResult result
            = co_await m_scope.guard(getProfile(container().read(patchClashConfigProvider), state));
        // Without a base the build already holds the final text. With one, the core produces the
        // text from it.
        if (!result.base)
            co_return result.yaml;
        auto handler = core();
        co_return co_await m_scope.guard(core::CoreController(*handler).buildProfile(result.base->toJson()));
    } catch (...) {
        // The error is shown in a banner and the caller gets an empty string, not an exception.
        globalState().services().showErrorBanner(runtime::errorText(std::current_exception()));
    }
    co_return QString();
}

} // namespace kolven::providers
