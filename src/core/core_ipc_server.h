#pragma once

#include "platform/velkar/ipc_server.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kolven::core {

// The part of the native socket server that the transport uses; tests put a fake in its place.
class CoreIpcServer : public QObject {
    Q_OBJECT
public:
    ~CoreIpcServer() override = default;
    virtual void send(const QByteArray& bytes) = 0;
    virtual QCoro::Task<void> close() = 0;
    // Names the process id of the core that may connect.
    virtual void allowPeerPid(std::int64_t pid) = 0;

signals:
    // The server's events, in order, and the end of their stream.
    void received(const kolven::velkar::IpcEvent& event);
    void ended();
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
