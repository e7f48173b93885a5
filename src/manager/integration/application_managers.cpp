/*
 * Connects the desktop library with the application's actions in both directions. The window and
 * status-bar managers call a DesktopActions adapter, which looks up the matching notifier in the
 * container at each call. The system actions reach the window, the tray and the core through
 * callbacks stored in the SystemServices singleton. buildApplicationManagers installs those
 * callbacks first and then gives the stack builder two factories for the managers. The factories
 * and the tray callback share one adapter per process, and all of them refer to the container
 * without owning it, so it must outlive them.
 */
#include "manager/integration/application_managers.h"

#include "core/core_service.h"
#include "manager/desktop/app_tray.h"
#include "manager/desktop/desktop_actions.h"
#include "manager/desktop/desktop_state.h"
#include "manager/desktop/tray_manager.h"
#include "manager/desktop/window.h"
#include "manager/desktop/window_manager.h"
#include "manager/integration/auto_launch.h"
#include "manager/integration/system_action.h"
#include "manager/integration/terminate_signals.h"
#include "providers/common_action.h"
#include "providers/proxies_action.h"
#include "providers/runtime_state.h"
#include "providers/setup_action.h"
#include "providers/store_action.h"

namespace kolven::manager::integration {

using namespace kolven::providers;

namespace {

// What the window and status-bar managers call, through the application's actions.
class IntegrationDesktopActions final : public manager::desktop::DesktopActions {
public:
    explicit IntegrationDesktopActions(reactive::ProviderContainer& container)
        : m_container(container)
    {
    }

    QCoro::Task<void> handleClose() override
    {
        // Takes the default argument, unlike the Ctrl+W shortcut in the hot key manager, which
        // passes false. The call returns before co_return, so the task is already complete when
        // the caller gets it.
        system()->handleClose();
        co_return;
    }
    QCoro::Task<void> handleExit() override
    {
        // The shared pointer lives in the coroutine frame, so the action stays alive until
        // handleExit() has finished, even if the container lets go of it meanwhile.
        auto action = system();
        co_await action->handleExit();
    }
    // The presence of an exit coordinator is the only sign of an exit under way; no flag is kept
    // here that could disagree with it.
    [[nodiscard]] bool exitStarted() const override { return system()->exitCoordinator() != nullptr; }
    QCoro::Task<void> updateTray() override
    {
        auto action = system();
        co_await action->updateTray();
    }
    void savePreferencesDebounce() override { m_container.read(storeActionProvider.notifier())->savePreferencesDebounce(); }
    // The task is dropped, so the caller neither waits for the host nor sees a failure.
    void updateAutoLaunchStatus(bool enabled) override { (void)AutoLaunch::instance().updateStatus(enabled); }
    void toggleRunning() override { m_container.read(commonActionProvider.notifier())->toggleRunning(); }
    void updateSpeedStatistics() override { m_container.read(commonActionProvider.notifier())->updateSpeedStatistics(); }
    void updateMonochromeTrayIcon() override { m_container.read(commonActionProvider.notifier())->updateMonochromeTrayIcon(); }
    void changeMode(models::Mode mode) override { m_container.read(setupActionProvider.notifier())->changeMode(mode); }
    void delayTestGroups(std::vector<models::Group> groups) override
    {
        (void)m_container.read(proxiesActionProvider.notifier())->delayTestGroups(std::move(groups));
    }
    void updateTun() override { system()->updateTun(); }
    void updateSystemProxy() override { system()->updateSystemProxy(); }
    void updateAutoLaunch() override { system()->updateAutoLaunch(); }
    void copyProxyEnv() override { system()->copyProxyEnv(); }
    void changeProxy(QString groupName, QString proxyName) override
    {
        (void)m_container.read(proxiesActionProvider.notifier())->changeProxy(std::move(groupName), std::move(proxyName));
    }
    void openProxiesPage(QString) override
    {
        // The argument is ignored: whatever is passed, the proxies page is selected. That happens
        // before show() is called, so the window is not first asked to appear with the former
        // page.
        m_container.read(currentPageLabelProvider.notifier())->setState(l10n::PageLabel::proxies);
        (void)manager::desktop::Window::instance().show();
    }

private:
    // Looked up at each call instead of being cached, so the adapter uses the notifier the
    // container holds at that moment.
    [[nodiscard]] std::shared_ptr<SystemAction> system() const { return m_container.read(systemActionProvider.notifier()); }
    reactive::ProviderContainer& m_container;
};

// Binds the container of the first call; a later call gets the same object whatever it passes. The
// object is never deleted, so the references kept by the manager factories hold until the process
// ends.
IntegrationDesktopActions& desktopActionsFor(reactive::ProviderContainer& container)
{
    // One per process, as the container is.
    static IntegrationDesktopActions* actions = new IntegrationDesktopActions(container);
    return *actions;
}

} // namespace

// Gives the caller an adapter of its own, apart from the shared one of desktopActionsFor(). An
// adapter has no state but its container reference, so two of them on the same container act
// alike.
std::unique_ptr<manager::desktop::DesktopActions> makeDesktopActions(reactive::ProviderContainer& container)
{
    return std::make_unique<IntegrationDesktopActions>(container);
}

void installDesktopSystemServices(reactive::ProviderContainer& container)
{
    SystemServices& s = SystemServices::instance();
    s.hasWindow = true;
    // The window callbacks capture nothing and ask for Window::instance() only when they run, so
    // installing them does not touch the window.
    s.hideWindow = [](bool forExit) { return manager::desktop::Window::instance().hide(forExit); };
    s.closeWindow = [] { return manager::desktop::Window::instance().close(); };
    s.toggleWindow = [] { return manager::desktop::Window::instance().toggle(); };
    s.captureNormalGeometry = [](models::WindowProps current) {
        return manager::desktop::Window::instance().captureNormalGeometry(std::move(current));
    };
    reactive::ProviderContainer* c = &container;
    s.updateTray = [c]() -> QCoro::Task<void> {
        const auto& traffics = c->read(trafficsProvider);
        // The newest sample is the last one: with three samples it is index 2. An empty history
        // must be caught first, as size() - 1 would wrap around. The value is copied, so it does
        // not depend on the history while the tray update is suspended.
        const models::Traffic newest = traffics.empty() ? models::Traffic{} : traffics[traffics.size() - 1];
        co_await manager::desktop::AppTray::instance().update(*c, desktopActionsFor(*c), newest, c->read(manager::desktop::trayStateProvider));
    };
    s.shutdownTray = []() -> QCoro::Task<void> {
        manager::desktop::AppTray::instance().shutdown();
        co_return;
    };
    s.closeCore = []() -> QCoro::Task<void> { (void)co_await core::CoreService::instance().close(); };
}

QWidget* buildApplicationManagers(reactive::ProviderContainer& container, QWidget* content,
                                  std::function<void(const std::vector<ConnectivityKind>&)> onConnectivityChanged,
                                  std::function<void(const QStringList&)> precacheIcons)
{
    // Comes before the managers are built, because the actions they call go through these
    // services.
    installDesktopSystemServices(container);
    IntegrationDesktopActions& actions = desktopActionsFor(container);
    ManagerStackSlots extras;
    extras.precacheIcons = std::move(precacheIcons);
    // Both captured references name objects that live beyond this function, so the factory may
    // also run after it has returned.
    extras.windowManager = [&container, &actions](QObject* owner, TerminateSignals& terminate) -> QObject* {
        return new manager::desktop::WindowManager(container, actions, &terminate, owner);
    };
    extras.trayManager = [&container, &actions](QObject* owner) -> QObject* {
        return new manager::desktop::TrayManager(container, actions, owner);
    };
    return buildManagerStack(container, content, std::move(onConnectivityChanged), TerminateSignals::instance(), std::move(extras));
}

} // namespace kolven::manager::integration
