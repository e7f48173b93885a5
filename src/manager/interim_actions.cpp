#include "manager/interim_actions.h"

#include "core/core_service.h"
#include "providers/core_action.h"
#include "providers/setup_action.h"
#include "util/common_print.h"

#include <QCoreApplication>

namespace kolven::manager {

using namespace kolven::providers;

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
    return m_container.read(coreActionProvider.notifier())->startCore();
}

QCoro::Task<void> InterimActions::initStatus()
{
    return m_container.read(setupActionProvider.notifier())->initStatus();
}

QCoro::Task<void> InterimActions::reportNetworkChange()
{
    return m_container.read(coreActionProvider.notifier())->reportNetworkChange();
}

QCoro::Task<void> InterimActions::handleExit(bool)
{
    co_await core::CoreService::instance().close();
    QCoreApplication::exit(0);
}

void InterimActions::handleClose()
{
    (void)handleExit(true);
}

QCoro::Task<void> InterimActions::addProfileFromLink(QString url)
{
    util::logInfo(QStringLiteral("addProfileFromLink: ") + url);
    co_return;
}

} // namespace kolven::manager
