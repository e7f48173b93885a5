#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kolven::velkar {

enum class IpcEventKind { connected, message, disconnected, failed };

// What a frame preparer made of one frame on the I/O thread; the server only carries it.
struct IpcPrepared {
    virtual ~IpcPrepared() = default;
};

// One happening on the core socket, delivered on the UI thread.
struct IpcEvent {
    IpcEventKind kind = IpcEventKind::connected;
    std::optional<std::uint32_t> peerId;
    QByteArray data;
    std::optional<QString> error;
    // A message's frame as the preparer left it, when one is set and took it.
    std::shared_ptr<IpcPrepared> prepared;
    bool operator==(const IpcEvent&) const = default;
};

// Runs on the I/O thread for every received frame; null leaves the frame to the UI thread.
using IpcFramePreparer = std::function<std::shared_ptr<IpcPrepared>(const QByteArray& frame)>;

// Failure raised by the server's operations, carrying the server's text.
class IpcError final : public runtime::Error {
public:
    explicit IpcError(const QString& text) : runtime::Error(QStringLiteral("ipc"), text) { }
};

// Unix-domain socket server for the proxy core. It accepts one peer at a time, delimits frames
// (see ipc_framing.h) and checks the peer's credentials: its uid must be ours and its pid one
// that allowPeerPid() named; a peer whose pid is not named yet waits briefly, because the core
// may connect before its launcher has reported the pid. The thread that bound the server (the UI
// thread) reads the peer itself, so an awaited answer costs no thread hop; accepting, writing what
// did not fit at once and the frame preparer run on a private I/O thread, which also reads when
// the UI thread leaves input waiting. Events reach the UI thread in the order they happened.
class IpcServer final : public QObject {
    Q_OBJECT
public:
    struct Impl;

    ~IpcServer() override;

    // Listens on path. A stale socket file there is removed only when it is ours and dead.
    static QCoro::Task<std::shared_ptr<IpcServer>> bind(const QString& path);

    // Sends one whole message to the current peer; an unsent rest stays queued in a shared copy
    // of payload, so the caller never pays for a copy of a large one. Thread: UI. Throws IpcError.
    void send(const QByteArray& payload);
    // Stops listening, drops the peer and removes the socket file. Never fails.
    QCoro::Task<void> close();

    // Thread-safe. Lets a peer with this process id connect.
    void allowPeerPid(std::int64_t pid);
    // How long a peer whose pid is not (yet) allowed is held before it is refused.
    void setPeerWaitMs(int ms);
    // Receives one line per refused peer (on the UI thread).
    void setDiagnostics(std::function<void(const QString&)> sink);
    // Thread-safe. Decoding that would otherwise run on the UI thread; it must be pure.
    void setFramePreparer(IpcFramePreparer preparer);

    // At most this many events are handed out per turn of the event loop.
    static constexpr int kEventsPerTurn = 64;

    [[nodiscard]] QString path() const;
    [[nodiscard]] bool isClosed() const;

signals:
    // The events, in order, on the UI thread. A slot may end this server; the rest then hear
    // nothing more.
    void received(const kolven::velkar::IpcEvent& event);
    // The server stopped without close().
    void streamEnded();

private:
    IpcServer();
    void deliver();
    std::unique_ptr<Impl> d;
};

} // namespace kolven::velkar
