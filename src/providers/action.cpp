/*
 * Supplies what the action providers build on: a lifecycle control that forwards to the core
 * service, the stored TUN confirmation, and the paths below the core's home directory. The path
 * functions build on one another, from actionDataDir through profilesDirPath to the provider
 * directories.
 */
#include "providers/action.h"

#include "core/core_service.h"
#include "platform/prefs/preferences.h"
#include "platform/runtime/atomic_file.h"

#include <QDir>

namespace kolven::providers {

namespace {

class ServiceCoreLifecycle final : public CoreLifecycleControl {
public:
    explicit ServiceCoreLifecycle(std::shared_ptr<core::CoreHandlerInterface> handler, core::CoreService& service)
        : m_handler(std::move(handler)), m_service(service)
    {
    }
    QCoro::Task<core::CoreLifecycleResult> start() override { return m_service.start(); }
    QCoro::Task<core::CoreLifecycleResult> restart() override { return m_service.restart(); }

private:
    std::shared_ptr<core::CoreHandlerInterface> m_handler; // keeps the service alive
    core::CoreService& m_service;
};

} // namespace

std::shared_ptr<CoreLifecycleControl> serviceLifecycle(reactive::Ref& ref)
{
    auto handler = ref.read(coreHandlerProvider);
    auto* service = dynamic_cast<core::CoreService*>(handler.get());
    // Null when the provider is overridden with a handler that is not a CoreService;
    // coreLifecycleProvider then needs its own override.
    if (!service)
        throw reactive::StateError("coreLifecycleProvider needs the core service or an override");
    return std::make_shared<ServiceCoreLifecycle>(handler, *service);
}

TunExplanation storedTunExplanation()
{
    // The preference is read at each call, not when the provider is built, so a later confirmation
    // counts.
    return []() -> QCoro::Task<bool> { co_return co_await prefs::Preferences::instance().hasConfirmedTunAuthorization(); };
}

QString actionDataDir()
{
    return core::CorePaths::homeDirPath();
}

QString runtimeConfigPath()
{
    return QDir(actionDataDir()).filePath(QStringLiteral("config.yaml"));
}

QString profilesDirPath()
{
    return QDir(actionDataDir()).filePath(QStringLiteral("profiles"));
}

void ensureProviderDirs(qint64 profileId)
{
    // For profile 7 this is profiles/providers/7, which then gets proxies and rules.
    const QString root = QDir(profilesDirPath()).filePath(QStringLiteral("providers/") + QString::number(profileId));
    for (const char* kind : {"proxies", "rules"}) {
        const QString dir = QDir(root).filePath(QString::fromLatin1(kind));
        runtime::makePrivateDirs(dir);
    }
}

} // namespace kolven::providers
