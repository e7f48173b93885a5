/*
 * Connects the subscription sync to the application's state container. Methods that need
 * application state read the provider at the moment of the call and forward to the handler or
 * notifier found there, so a handler replaced in between is picked up. The class holds nothing but
 * the container reference, and results come from the providers rather than from a cache.
 */
#include "xboard/xboard_profile_host.h"

#include "core/core_handler_interface.h"
#include "database/profile_notifiers.h"
#include "providers/action.h"
#include "providers/core_action.h"
#include "providers/core_status.h"
#include "providers/profile_action.h"
#include "providers/proxies_action.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "util/snowflake.h"

namespace kolven::xboard {

bool ContainerXBoardProfileHost::coreConnected() const
{
    return m_container.read(providers::coreStatusProvider) == core::CoreStatus::connected;
}

QCoro::Task<void> ContainerXBoardProfileHost::startCore()
{
    auto action = m_container.read(providers::coreActionProvider.notifier());
    co_await action->startCore();
}

QCoro::Task<std::optional<QString>> ContainerXBoardProfileHost::validateConfig(QString path)
{
    auto handler = m_container.read(providers::coreHandlerProvider);
    co_return co_await handler->validateConfig(std::move(path));
}

std::optional<models::Profile> ContainerXBoardProfileHost::profile(std::int64_t id) const
{
    // Searches the current list by id. The caller gets a copy, so changes to it reach the list
    // only through putProfile.
    for (const auto& p : m_container.read(database::profilesProvider))
        if (p.id == id)
            return p;
    return std::nullopt;
}

QCoro::Task<void> ContainerXBoardProfileHost::putProfile(models::Profile profile)
{
    m_container.read(database::profilesProvider.notifier())->put(profile);
    // Makes the function a coroutine, which is how it comes to return a Task; nothing is awaited,
    // so it finishes within the call.
    co_return;
}

QCoro::Task<void> ContainerXBoardProfileHost::deleteRecord(std::int64_t id)
{
    // Goes to the profile list's own notifier, whereas deleteProfile goes through the profiles
    // action.
    auto profiles = m_container.read(database::profilesProvider.notifier());
    co_await profiles->del(id);
}

QCoro::Task<void> ContainerXBoardProfileHost::deleteProfile(std::int64_t id)
{
    auto action = m_container.read(providers::profilesActionProvider.notifier());
    co_await action->deleteProfile(id);
}

std::optional<std::int64_t> ContainerXBoardProfileHost::currentProfileId() const
{
    return m_container.read(providers::currentProfileIdProvider);
}

void ContainerXBoardProfileHost::setCurrentProfileId(std::optional<std::int64_t> id)
{
    m_container.read(providers::currentProfileIdProvider.notifier())->setState(id);
}

QCoro::Task<bool> ContainerXBoardProfileHost::applyProfile()
{
    auto action = m_container.read(providers::setupActionProvider.notifier());
    providers::ApplyOptions options;
    options.force = true;
    co_return co_await action->applyProfile(std::move(options));
}

QCoro::Task<bool> ContainerXBoardProfileHost::updateGroups()
{
    auto action = m_container.read(providers::proxiesActionProvider.notifier());
    co_await action->updateGroups();
    // Read after the awaited update, since an earlier read could give the groups from before it. A
    // missing list and an empty one both answer false.
    const models::GroupList groups = m_container.read(providers::groupsProvider);
    co_return groups && !groups->empty();
}

QCoro::Task<void> ContainerXBoardProfileHost::setRunning(bool running)
{
    // The answer of the action's setRunning is dropped, so the caller hears of a failure only if
    // it is thrown.
    auto action = m_container.read(providers::setupActionProvider.notifier());
    (void)co_await action->setRunning(running);
}

QCoro::Task<void> ContainerXBoardProfileHost::clearInactiveRuntimeConfig()
{
    auto action = m_container.read(providers::setupActionProvider.notifier());
    co_await action->clearInactiveRuntimeConfig();
}

QCoro::Task<QString> ContainerXBoardProfileHost::profilePath(std::int64_t id)
{
    // A temporary profile with nothing but the id set is enough to ask for the path, so the id
    // need not be in the profile list yet, as with a fresh newId().
    models::Profile probe;
    probe.id = id;
    co_return probe.filePath(providers::profilesDirPath());
}

std::int64_t ContainerXBoardProfileHost::newId()
{
    return util::snowflake().id();
}

XBoardClientRequest containerXBoardClientRequest(reactive::ProviderContainer& container)
{
    // The lambda copies this pointer, so it does not depend on the function's parameter after the
    // return. The container itself must outlive the returned function.
    reactive::ProviderContainer* c = &container;
    return [c](Json request) -> QCoro::Task<Json> {
        // The capture lives in the lambda object and not in the coroutine frame, so c is used only
        // before the first suspension. The request is a by-value parameter and stays with the
        // frame.
        auto handler = c->read(providers::coreHandlerProvider);
        // The exception is stored in the task and reaches the caller when the task is awaited.
        if (!handler)
            throw std::runtime_error("The proxy core is not available");
        co_return co_await handler->clientRequest(std::move(request));
    };
}

} // namespace kolven::xboard
