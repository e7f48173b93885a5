#pragma once

#include "core/broadcast.h"
#include "platform/velkar/ipc_server.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kolven::core {

// The part of the native socket server that the transport uses; tests put a fake in its place.
class CoreIpcServer {
public:
    virtual ~CoreIpcServer() = default;
    // Listens to the server's events; onDone runs when the stream ends.
    virtual Subscription listen(std::function<void(const velkar::IpcEvent&)> onEvent, std::function<void()> onDone) = 0;
    virtual void send(const QByteArray& bytes) = 0;
    virtual QCoro::Task<void> close() = 0;
    // Names the process id of the core that may connect.
    virtual void allowPeerPid(std::int64_t pid) = 0;
};

using IpcBindFn = std::function<QCoro::Task<std::shared_ptr<CoreIpcServer>>(const QString& path)>;

// Binds the real server of the native support library.
[[nodiscard]] IpcBindFn nativeIpcBind();

// The process-wide socket path: "MarvokSocket_<n>.sock" with a random n below 10000, inside a
// private 0700 directory of the current user ($XDG_RUNTIME_DIR, else /tmp). Computed once.
[[nodiscard]] QString unixSocketPath();
// Makes (or checks) the private directory for the socket; throws StateError when it is unsafe.
[[nodiscard]] QString privateSocketDir();

} // namespace kolven::core
