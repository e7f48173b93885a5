/*
 * Joins a lifecycle, which starts, restarts and closes the core, to an RPC client that talks over
 * the lifecycle's transport binding. Starting and restarting go straight to the lifecycle, calls
 * go straight to the client, and a failed session is turned into a crash event for the event
 * manager. Closing takes both down, the lifecycle first and the client second, and happens once
 * however many callers ask.
 */
#include "core/core_service.h"

#include "core/core_event_manager.h"
#include "core/core_paths.h"
#include "core/helper_service.h"

namespace kolven::core {

CoreService& CoreService::instance()
{
    // The pointer is never deleted, so the service is still there while other statics are
    // destroyed at exit.
    static CoreService* service = [] {
        const QString path = unixSocketPath();
        auto launcher = std::make_shared<DirectCoreLauncher>(CorePaths::corePath());
        // Made once with the service, as on platforms that use it; nothing here calls it.
        (void)HelperClient::instance();
        return new CoreService(helperLauncherResolver(launcher), [path] { return std::make_shared<IpcCoreTransport>(path); });
    }();
    return *service;
}

CoreService::CoreService(LauncherResolver resolver, DesktopCoreLifecycle::TransportFactory factory, DesktopCoreTimeouts timeouts)
    : m_lifecycle(std::make_unique<DesktopCoreLifecycle>(std::move(resolver), std::move(factory), timeouts)),
      m_rpc(std::make_unique<CoreRpcClient>(m_lifecycle->binding()))
{
    // Heard while the lifecycle stands; a closed lifecycle announces nothing more.
    QObject::connect(m_lifecycle.get(), &DesktopCoreLifecycle::sessionFailed, m_lifecycle.get(), [](const DesktopCoreFailure& f) {
        // A clean disconnect carries no cause.
        const QString text = f.cause ? runtime::errorText(f.cause) : QString::fromUtf8("core done");
        CoreEventManager::instance().sendEvent(CoreEvent{CoreEventType::crash, Json(text.toStdString())});
    });
}

// Members are destroyed in reverse order, so the client goes before the lifecycle whose binding it
// refers to.
CoreService::~CoreService() = default;

QCoro::Task<CoreLifecycleResult> CoreService::start()
{
    return m_lifecycle->start();
}

QCoro::Task<CoreLifecycleResult> CoreService::restart()
{
    return m_lifecycle->restart();
}

QCoro::Task<CoreLifecycleResult> CoreService::close()
{
    // The first caller starts the shutdown; later or overlapping callers await the same shared
    // future and get its outcome.
    if (!m_closeFuture)
        m_closeFuture = share(doClose());
    auto f = *m_closeFuture;
    co_return co_await f.future();
}

QCoro::Task<CoreLifecycleResult> CoreService::doClose()
{
    std::optional<CoreLifecycleResult> result;
    std::exception_ptr error;
    try {
        result = co_await m_lifecycle->close();
    } catch (...) {
        error = std::current_exception();
    }
    // Reached even when the lifecycle failed to close, so calls still pending are failed before
    // that error is rethrown.
    co_await m_rpc->close();
    if (error)
        std::rethrow_exception(error);
    co_return *result;
}

QCoro::Task<Json> CoreService::callCore(CoreMethod method, const Json& args, std::optional<std::chrono::milliseconds> timeout)
{
    // invoke takes its own copy before it first waits.
    Json result = co_await m_rpc->invoke(args, method, timeout);
    co_return result;
}

QCoro::Task<Json> CoreService::callCoreOwned(CoreMethod method, Json args, std::optional<std::chrono::milliseconds> timeout)
{
    // Moving args on spares the copy of the tree that callCore makes.
    Json result = co_await m_rpc->invoke(std::move(args), method, timeout);
    co_return result;
}

} // namespace kolven::core
