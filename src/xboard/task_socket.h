#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace kolven::xboard {

// One WebSocket connection of the remote task channel, reduced to what the channel uses, so
// that tests can stand in for it. UI thread only.
class XBoardTaskSocket {
public:
    virtual ~XBoardTaskSocket() = default;

    // Opens the connection; fails with std::runtime_error when it cannot.
    [[nodiscard]] virtual QCoro::Task<void> open(QUrl url, QByteArray clientKey, QByteArray trustedCaPem,
        std::chrono::milliseconds connectTimeout) = 0;
    virtual void sendText(const QString& text) = 0;
    // Protocol-level pings keep idle connections alive through middle boxes.
    virtual void setPingInterval(std::chrono::milliseconds interval) = 0;
    virtual void close() = 0;

    std::function<void(const QString&)> onText;
    std::function<void()> onBinary;
    std::function<void()> onClosed;
};

using XBoardTaskSocketFactory = std::function<std::shared_ptr<XBoardTaskSocket>()>;

// The real socket: TLS with the system roots plus the configured PEM bundle. Its WebSocket comes
// from the module beside the executable, loaded at the first open; without it, open fails with
// "The WebSocket module could not be loaded: ..." in the user's language, naming the missing file
// or giving the loader's reason.
[[nodiscard]] std::shared_ptr<XBoardTaskSocket> makeXBoardWebSocket();

// Reads the WebSocket module from `path` instead of beside the executable; false once one is loaded.
bool setWebSocketModule(QString path);

} // namespace kolven::xboard
