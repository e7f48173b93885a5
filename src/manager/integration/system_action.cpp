/*
 * Carries out the application-wide actions: saving preferences, closing or exiting, toggling proxy
 * settings, copying the proxy line and refreshing the local address. Platform work goes through
 * the function slots of the SystemServices singleton, and an empty slot means the step is skipped.
 * Toggles only change provider state and leave the effect to whatever listens to it. An exit goes
 * through one SystemExitCoordinator, which receives prepareExit as its preparation together with
 * callbacks that close the window, close the core and end the process.
 */
#include "manager/integration/system_action.h"

#include "manager/integration/proxy_commands.h"
#include "manager/integration/system_dns.h"
#include "manager/integration/system_proxy.h"
#include "platform/prefs/preferences.h"
#include "platform/runtime/task.h"
#include "providers/config_state.h"
#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"
#include "util/shared_helpers.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

namespace kolven::manager::integration {

using namespace kolven::providers;

namespace {

// Runs the tasks at the same time and waits for all; the first failure is raised afterwards.
QCoro::Task<void> awaitAllOf(std::vector<QCoro::Task<void>> tasks)
{
    // Every task is shared before the first wait, and each is awaited even after one has failed,
    // so no work is still running when the error is raised. With two failures, the one earlier in
    // the list wins, whichever happened first.
    std::vector<core::Signal> running;
    running.reserve(tasks.size());
    for (auto& t : tasks)
        running.push_back(core::shareVoid(std::move(t)));
    std::exception_ptr first;
    for (const core::Signal& s : running) {
        try {
            co_await s.future();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Runs work and logs its failure instead of raising it.
QCoro::Task<void> swallowing(std::function<QCoro::Task<void>()> work, QString label, bool errorLevel)
{
    // The work is a by-value parameter and so lives in the coroutine frame; a lambda's captures
    // stay valid until it has finished. An empty function counts as success.
    try {
        if (work)
            co_await work();
    } catch (...) {
        const QString line = label + runtime::errorText(std::current_exception());
        errorLevel ? runtime::logError(line) : runtime::logWarning(line);
    }
}

QCoro::Task<void> optionalStep(std::function<QCoro::Task<void>()> work)
{
    if (work)
        co_await work();
}

} // namespace

// Fills in just the slots that need no window, tray or core. The others stay empty until set
// elsewhere, so callers test a slot before using it.
SystemServices& SystemServices::instance()
{
    static SystemServices services = [] {
        SystemServices s;
        s.saveConfig = [](prefs::Json document) { return prefs::Preferences::instance().saveConfig(std::move(document)); };
        s.setClipboardText = [](const QString& text) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
        // _exit skips static destructors and exit handlers and does not flush stdio, so buffered
        // output is flushed first.
        s.exitProcess = [](int code) {
            std::fflush(nullptr);
            ::_exit(code);
        };
        return s;
    }();
    return services;
}

QCoro::Task<void> SystemAction::savePreferences()
{
    SystemServices& services = SystemServices::instance();
    reactive::ProviderContainer* c = &container();
    // The geometry is captured before the configuration is serialised, so the saved document
    // includes it. A failed capture is logged and the save goes on with the stored geometry; a
    // failed save reaches the caller.
    if (services.hasWindow && services.captureNormalGeometry) {
        try {
            const models::WindowProps current = c->read(windowSettingProvider);
            const std::optional<models::WindowProps> next = co_await services.captureNormalGeometry(current);
            // No value means there is nothing new to record, and the stored window settings stay
            // as they are.
            if (next)
                c->read(windowSettingProvider.notifier())->setState(*next);
        } catch (...) {
            runtime::logWarning(QStringLiteral("Window geometry capture failed: ") + runtime::errorText(std::current_exception()));
        }
    }
    if (services.saveConfig)
        (void)co_await services.saveConfig(c->read(configProvider).toJson());
}

// Lets closing and exiting continue when the disk write fails: the error is logged and the task
// completes normally.
QCoro::Task<void> SystemAction::savePreferencesSafely()
{
    try {
        co_await savePreferences();
    } catch (...) {
        runtime::logError(QStringLiteral("Preferences save failed: ") + runtime::errorText(std::current_exception()));
    }
}

void SystemAction::handleClose(bool mayExit)
{
    const bool minimize = container().read(appSettingProvider).minimizeOnExit;
    // Exits only if minimizeOnExit is off and mayExit is true; the other three combinations save
    // and hide. The coroutine lambda takes the action as a parameter because parameters are copied
    // into its frame, while captures would die with the temporary lambda at the first suspension.
    if (minimize || !mayExit) {
        (void)[](SystemAction* self) -> QCoro::Task<void> {
            co_await self->savePreferencesSafely();
            SystemServices& services = SystemServices::instance();
            if (services.hasWindow && services.hideWindow) {
                try {
                    co_await services.hideWindow(false);
                } catch (...) {
                    runtime::logWarning(QStringLiteral("Window hide failed: ") + runtime::errorText(std::current_exception()));
                }
            }
        }(this);
        return;
    }
    (void)handleExit();
}

QCoro::Task<void> SystemAction::handleExit(bool savePreferences)
{
    // The coordinator is created on the first request and kept, so repeated quits, say from the
    // tray and a signal, meet in the same object. The callbacks capture the services by reference,
    // which is fine for a static that lives as long as the process.
    if (!m_coordinator) {
        SystemServices& services = SystemServices::instance();
        m_coordinator = std::make_shared<SystemExitCoordinator>(
            SystemExitCoordinator::kTimeout,
            [&services]() -> QCoro::Task<void> {
                if (services.hasWindow && services.closeWindow)
                    co_await services.closeWindow();
            },
            [&services]() -> QCoro::Task<void> {
                if (services.closeCore)
                    co_await services.closeCore();
                runtime::logInfo(QStringLiteral("exit"));
            },
            [&services]() -> QCoro::Task<void> {
                // The process is ended here only when there is a window; without one this step
                // does nothing and the host decides when to stop.
                if (services.hasWindow && services.exitProcess)
                    services.exitProcess(0);
                co_return;
            });
    }
    // The local copy keeps the coordinator alive across the wait, whatever happens to the member.
    const std::shared_ptr<SystemExitCoordinator> coordinator = m_coordinator;
    co_await coordinator->exit([this, savePreferences]() { return prepareExit(savePreferences); });
}

// QCoro tasks start when called, so each part is already under way when it is pushed and the order
// here is not a sequence. Failures to hide the window, save or shut down the tray are logged and
// go no further, while those of DNS, proxy or live support are raised after all parts have ended.
QCoro::Task<void> SystemAction::prepareExit(bool savePreferences)
{
    SystemServices& services = SystemServices::instance();
    std::vector<QCoro::Task<void>> parts;
    parts.push_back(swallowing(
        [&services]() -> QCoro::Task<void> {
            if (services.hasWindow && services.hideWindow)
                co_await services.hideWindow(true);
        },
        QStringLiteral("Window hide failed: "), false));

    std::vector<QCoro::Task<void>> cleanUp;
    if (savePreferences)
        cleanUp.push_back(savePreferencesSafely());
    cleanUp.push_back(swallowing(services.shutdownTray, QStringLiteral("Tray shutdown failed: "), true));
    parts.push_back(awaitAllOf(std::move(cleanUp)));

    // Either coordinator may be absent, and an empty list completes at once. DNS and proxy are
    // restored side by side, so a failure in one does not stop the wait for the other.
    std::vector<QCoro::Task<void>> network;
    if (SystemDnsCoordinator* dns = SystemDnsCoordinator::instance())
        network.push_back(dns->shutdown());
    if (SystemProxyQueue* proxy = SystemProxyQueue::instance())
        network.push_back(proxy->close());
    parts.push_back(awaitAllOf(std::move(network)));

    parts.push_back(optionalStep(services.shutdownLiveSupport));
    co_await awaitAllOf(std::move(parts));
}

QCoro::Task<void> SystemAction::updateTray()
{
    SystemServices& services = SystemServices::instance();
    if (services.updateTray)
        co_await services.updateTray();
}

void SystemAction::updateTun()
{
    container().read(patchClashConfigProvider.notifier())->update([](models::PatchClashConfig config) {
        config.tun.enable = !config.tun.enable;
        return config;
    });
}

void SystemAction::updateSystemProxy()
{
    // Under unified control this switch is not changed on its own, so the request is ignored and
    // the setting keeps its value.
    if (container().read(unifiedProxyControlProvider))
        return;
    container().read(networkSettingProvider.notifier())->update([](models::NetworkProps props) {
        props.systemProxy = !props.systemProxy;
        return props;
    });
}

void SystemAction::updateAutoLaunch()
{
    container().read(appSettingProvider.notifier())->update([](models::AppSettingProps props) {
        props.autoLaunch = !props.autoLaunch;
        return props;
    });
}

void SystemAction::copyProxyEnv()
{
    // The configured port is copied whether or not the proxy is running. Narrowing to int loses
    // nothing for valid ports, which end at 65535.
    const qint64 port = container().read(patchClashConfigProvider).mixedPort;
    SystemServices& services = SystemServices::instance();
    if (services.setClipboardText)
        services.setClipboardText(proxyEnvCommand(static_cast<int>(port)));
}

QCoro::Task<void> SystemAction::updateLocalIp()
{
    reactive::ProviderContainer* c = &container();
    // Clears the old address first, so listeners do not show a stale one during the 300 ms pause.
    // The action may be disposed of meanwhile, so mounted() is checked before the new address is
    // written.
    c->read(localIpProvider.notifier())->setState(std::nullopt);
    co_await runtime::delay(runtime::Millis(300));
    if (!mounted())
        co_return;
    c->read(localIpProvider.notifier())->setState(util::getLocalIpAddress());
}

void SystemAction::updateVisible()
{
    SystemServices& services = SystemServices::instance();
    // Starts the toggle without waiting for it, so the caller learns nothing of its outcome.
    if (services.hasWindow && services.toggleWindow)
        (void)services.toggleWindow();
}

} // namespace kolven::manager::integration
