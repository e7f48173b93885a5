/*
 * Forwards the start sequence's steps to notifiers looked up in the container at each call, so no
 * notifier is cached here. Steps with a task to follow hand it to the caller; tray,
 * launch-at-login and location refresh drop the result of their call.
 */
#include "manager/interim_actions.h"

#include "core/core_service.h"
#include "manager/integration/auto_launch.h"
#include "manager/integration/system_action.h"
#include "providers/core_action.h"
#include "providers/ip_quality_state.h"
#include "providers/setup_action.h"
#include "util/common_print.h"
#include "util/string_extension.h"

#include <QCoreApplication>

namespace kolven::manager {

using namespace kolven::providers;

// Only a reference is kept: the container must outlive this object, including any shared pointer
// to it from makeStartupActions().
InterimActions::InterimActions(reactive::ProviderContainer& container)
    : m_container(container)
{
}

std::shared_ptr<InterimActions> makeStartupActions(reactive::ProviderContainer& container)
{
    return std::make_shared<InterimActions>(container);
}

QCoro::Task<void> InterimActions::startCore()
{
    // Not a coroutine itself: the notifier's own task is passed on, and the caller has to await it
    // to learn when the start is done.
    return m_container.read(coreActionProvider.notifier())->startCore();
}

QCoro::Task<void> InterimActions::initStatus()
{
    return m_container.read(setupActionProvider.notifier())->initStatus();
}

void InterimActions::refreshLocationPermission()
{
    (void)m_container.read(locationPermissionsProvider.notifier())->refresh();
}

QCoro::Task<void> InterimActions::reportNetworkChange()
{
    return m_container.read(coreActionProvider.notifier())->reportNetworkChange();
}

QCoro::Task<void> InterimActions::handleExit(bool savePreferences)
{
    // Held in the coroutine frame until the awaited exit has finished.
    auto system = m_container.read(integration::systemActionProvider.notifier());
    co_await system->handleExit(savePreferences);
}

void InterimActions::handleClose()
{
    m_container.read(integration::systemActionProvider.notifier())->handleClose();
}

void InterimActions::updateTray()
{
    (void)m_container.read(integration::systemActionProvider.notifier())->updateTray();
}

void InterimActions::updateAutoLaunch(bool enabled)
{
    (void)integration::AutoLaunch::instance().updateStatus(enabled);
}

QCoro::Task<void> InterimActions::addProfileFromLink(QString url)
{
    // The address's path and query may hold the subscription's token.
    util::logInfo(QStringLiteral("addProfileFromLink: ") + util::hostForLog(url));
    // Makes the function a coroutine, so callers get a task they can await although no step
    // follows the log line.
    co_return;
}

} // namespace kolven::manager
