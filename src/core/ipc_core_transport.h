#pragma once

#include "core/completer.h"
#include "core/core_ipc_server.h"
#include "core/desktop_transport_event.h"
#include "core/transport_streams.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kolven::core {

// Settles `result` with the next connection on `events`, or fails it when the transport fails or its
// events close (with closedMessage). Listens while `listener` lives.
void settleOnConnection(TransportStreams& events, Completer<TransportConnected> result, const QString& closedMessage,
    const QObject& listener);

// One use of one native server: binds the socket, turns server events into transport events and
// frames, numbers the core's connections and fails for good on a server error. UI thread only.
class IpcCoreTransport final : public TransportStreams, public std::enable_shared_from_this<IpcCoreTransport> {
public:
    explicit IpcCoreTransport(QString socketPath, IpcBindFn bind = nativeIpcBind());
    ~IpcCoreTransport() override;
    IpcCoreTransport(const IpcCoreTransport&) = delete;
    IpcCoreTransport& operator=(const IpcCoreTransport&) = delete;

    [[nodiscard]] DesktopTransportState state() const { return m_state; }
    [[nodiscard]] const QString& socketPath() const { return m_path; }

    QCoro::Task<void> open();
    void send(const QByteArray& bytes);
    QCoro::Task<TransportConnected> waitUntilConnected(runtime::Millis timeout);
    QCoro::Task<void> close();
    // Lets the launched core's process in through the peer check.
    void allowPeerPid(std::int64_t pid);

private:
    QCoro::Task<void> doOpen();
    QCoro::Task<void> doClose();
    void handleEvent(const velkar::IpcEvent& e);
    void connectStep(std::optional<std::uint32_t> peerId);
    void disconnectStep(const std::optional<QString>& error);
    void fail(std::exception_ptr error, QString stackTrace);

    QString m_path;
    IpcBindFn m_bind;
    std::shared_ptr<CoreIpcServer> m_server;
    std::optional<Completer<Unit>> m_openFuture;
    std::optional<Completer<Unit>> m_closeFuture;
    DesktopTransportState m_state = DesktopTransportState::idle;
    std::optional<TransportConnected> m_connection;
    std::optional<TransportFailed> m_failure;
    std::int64_t m_generation = 0;
    std::vector<std::int64_t> m_allowedPids;
};

// Holds the current transport behind streams of its own that outlive any one transport, so the
// RPC client and the lifecycle never notice a replacement. UI thread only.
class DesktopCoreTransportBinding final : public TransportStreams {
public:
    explicit DesktopCoreTransportBinding(std::shared_ptr<IpcCoreTransport> first);
    ~DesktopCoreTransportBinding() override;
    [[nodiscard]] DesktopTransportState state() const { return m_current->state(); }
    [[nodiscard]] const std::shared_ptr<IpcCoreTransport>& current() const { return m_current; }

    QCoro::Task<void> open() { return m_current->open(); }
    void send(const QByteArray& bytes) { m_current->send(bytes); }
    QCoro::Task<TransportConnected> waitUntilConnected(runtime::Millis timeout)
    {
        return m_current->waitUntilConnected(timeout);
    }
    QCoro::Task<void> replace(const std::shared_ptr<IpcCoreTransport>& next);
    QCoro::Task<void> close();

private:
    void bindTo(const std::shared_ptr<IpcCoreTransport>& t);
    void unbind();
    QCoro::Task<void> doClose();

    std::shared_ptr<IpcCoreTransport> m_current;
    std::optional<Completer<Unit>> m_closeFuture;
};

} // namespace kolven::core
