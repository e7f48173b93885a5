#pragma once

#include "core/core_handler_interface.h"
#include "core/core_rpc_client.h"
#include "core/desktop_core_lifecycle.h"

#include <memory>
#include <optional>

namespace kolven::core {

// The single object through which the application reaches its proxy core: owns the lifecycle and
// the RPC client, and reports a lost core as a crash event. UI thread only.
class CoreService final : public CoreHandlerInterface {
public:
    // The process-wide service, built on first use over the real launcher and socket.
    [[nodiscard]] static CoreService& instance();

    CoreService(LauncherResolver resolver, DesktopCoreLifecycle::TransportFactory factory, DesktopCoreTimeouts timeouts = {});
    ~CoreService() override;

    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    QCoro::Task<CoreLifecycleResult> close();

    QCoro::Task<Json> callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds> timeout) override;
    QCoro::Task<Json> callCoreOwned(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout) override;

    [[nodiscard]] DesktopCoreLifecycle& lifecycle() { return *m_lifecycle; }
    [[nodiscard]] CoreRpcClient& rpc() { return *m_rpc; }

private:
    QCoro::Task<CoreLifecycleResult> doClose();

    std::unique_ptr<DesktopCoreLifecycle> m_lifecycle;
    std::unique_ptr<CoreRpcClient> m_rpc;
    std::optional<Completer<CoreLifecycleResult>> m_closeFuture;
};

} // namespace kolven::core
