/*
 * Forwards start-up, exit and update calls to notifiers looked up in the container at the moment
 * of the call, so no notifier is cached in this object. Auto-launch is the exception and goes to
 * its own process-wide instance. Some methods hand back or await a task, so their caller can
 * follow the work to its end; others discard the result and return at once. The container is held
 * by reference and must outlive this object and its unfinished tasks.
 */
#include "manager/startup_actions.h"

#include "manager/integration/auto_launch.h"
#include "manager/integration/system_action.h"
#include "providers/core_action.h"
#include "providers/ip_quality_state.h"
#include "providers/mitm_module_action.h"
#include "providers/profile_action.h"
#include "providers/resource_action.h"
#include "providers/route_tracker.h"
#include "providers/setup_action.h"
#include "platform/runtime/common_print.h"
#include "util/string_extension.h"

namespace kolven::manager {

using namespace kolven::providers;

StartupActions::StartupActions(reactive::ProviderContainer& container)
    : m_container(container)
{
}

std::shared_ptr<StartupActions> makeStartupActions(reactive::ProviderContainer& container)
{
    return std::make_shared<StartupActions>(container);
}

QCoro::Task<void> StartupActions::startCore()
{
    // Not a coroutine itself: the notifier's task is passed on as it is, and an exception thrown
    // before that task exists reaches the caller directly, not through co_await.
    return m_container.read(coreActionProvider.notifier())->startCore();
}

QCoro::Task<void> StartupActions::initStatus()
{
    return m_container.read(setupActionProvider.notifier())->initStatus();
}

QCoro::Task<void> StartupActions::autoUpdateProfiles()
{
    // The local lives in the coroutine frame, so what read() returned is kept until the awaited
    // update has finished.
    auto action = m_container.read(profilesActionProvider.notifier());
    co_await action->autoUpdateProfiles();
}

QCoro::Task<void> StartupActions::resourcesAutoUpdate()
{
    auto action = m_container.read(resourcesActionProvider.notifier());
    co_await action->autoUpdate();
}

QCoro::Task<void> StartupActions::mitmModulesAutoUpdate()
{
    auto action = m_container.read(mitmModulesActionProvider.notifier());
    co_await action->autoUpdate();
}

// The result is discarded, so the caller learns neither when the refresh ends nor whether it
// failed.
void StartupActions::refreshLocationPermission()
{
    (void)m_container.read(locationPermissionsProvider.notifier())->refresh();
}

QCoro::Task<void> StartupActions::reportNetworkChange()
{
    return m_container.read(coreActionProvider.notifier())->reportNetworkChange();
}

void StartupActions::bumpHostEpoch()
{
    m_container.read(routeTrackerProvider.notifier())->bumpHostEpoch();
}

QCoro::Task<void> StartupActions::handleExit(bool savePreferences)
{
    auto system = m_container.read(manager::integration::systemActionProvider.notifier());
    co_await system->handleExit(savePreferences);
}

void StartupActions::handleClose()
{
    m_container.read(manager::integration::systemActionProvider.notifier())->handleClose();
}

void StartupActions::updateTray()
{
    (void)m_container.read(manager::integration::systemActionProvider.notifier())->updateTray();
}

void StartupActions::updateLocalIp()
{
    (void)m_container.read(manager::integration::systemActionProvider.notifier())->updateLocalIp();
}

// Does not use the container, and drops the result: a caller cannot tell from here whether the
// setting took effect.
void StartupActions::updateAutoLaunch(bool enabled)
{
    (void)manager::integration::AutoLaunch::instance().updateStatus(enabled);
}

// The address is taken by value so that the coroutine frame owns it while suspended; a reference
// could outlive the caller's string. The log line has to come before the last call, which moves
// the string away.
QCoro::Task<void> StartupActions::addProfileFromLink(QString url)
{
    // The address's path and query may hold the subscription's token.
    runtime::logInfo(QStringLiteral("addProfileFromLink: ") + util::hostForLog(url));
    auto action = m_container.read(profilesActionProvider.notifier());
    co_await action->addProfileFromLink(std::move(url));
}

} // namespace kolven::manager
