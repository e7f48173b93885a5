#pragma once

#include "core/core_authorization.h"
#include "core/core_handler_interface.h"
#include "core/core_paths.h"
#include "core/desktop_core_lifecycle.h"
#include "platform/reactive/providers.h"
#include "providers/runtime_state.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kolven::providers {

// The published state of an action: nothing. Actions group operations; nobody watches them.
struct ActionState {
    bool operator==(const ActionState&) const = default;
};

// The shape of every action object: a keep-alive notifier without state that reads the core
// facade afresh at every call and keeps no reference to it. UI thread only.
class Action : public reactive::Notifier<ActionState> {
public:
    ActionState build(reactive::Ref&) override { return {}; }

protected:
    [[nodiscard]] reactive::ProviderContainer& container() const { return ref().container(); }
    [[nodiscard]] std::shared_ptr<core::CoreHandlerInterface> core() const { return container().read(coreHandlerProvider); }
};

// Starts and restarts the core process; the core service's lifecycle unless replaced.
class CoreLifecycleControl {
public:
    virtual ~CoreLifecycleControl() = default;
    virtual QCoro::Task<core::CoreLifecycleResult> start() = 0;
    virtual QCoro::Task<core::CoreLifecycleResult> restart() = 0;
};

[[nodiscard]] std::shared_ptr<CoreLifecycleControl> serviceLifecycle(reactive::Ref& ref);

inline const reactive::Provider<std::shared_ptr<CoreLifecycleControl>> coreLifecycleProvider{
    "coreLifecycleProvider", serviceLifecycle, reactive::Lifetime::keepAlive};

// Makes the core privileged for TUN; the file-capability grant on this platform.
inline const reactive::Provider<std::shared_ptr<core::CoreAuthorizer>> coreAuthorizerProvider{
    "coreAuthorizerProvider", [](reactive::Ref&) -> std::shared_ptr<core::CoreAuthorizer> {
        return std::make_shared<core::LinuxCoreAuthorizer>(core::CorePaths::corePath());
    },
    reactive::Lifetime::keepAlive};

// The one-time explanation shown before the system's administrator prompt; true to go on. The
// shell replaces it with its dialog; until then only an explanation confirmed before counts.
using TunExplanation = std::function<QCoro::Task<bool>()>;
[[nodiscard]] TunExplanation storedTunExplanation();
inline const reactive::Provider<TunExplanation> tunExplanationProvider{
    "tunExplanationProvider", [](reactive::Ref&) { return storedTunExplanation(); }, reactive::Lifetime::keepAlive};

// Files of the data directory the actions write.
[[nodiscard]] QString actionDataDir();
[[nodiscard]] QString runtimeConfigPath();
[[nodiscard]] QString profilesDirPath();
// "proxies" and "rules" below the profile's provider directory; throws on a file-system failure.
void ensureProviderDirs(qint64 profileId);

} // namespace kolven::providers
