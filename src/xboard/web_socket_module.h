#pragma once

// What the task channel asks of a WebSocket. The socket lives in a module of its own
// ("kolven_web_socket", beside the executable), loaded when the channel first connects, so a
// start never maps the WebSocket library. This header needs Qt alone: the module links no
// library of ours.
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>

#include <functional>

namespace kolven::xboard {

// One WebSocket connection. UI thread only; the callbacks are never called after destruction.
class WebSocketConnection {
public:
    struct Events {
        std::function<void(const QString& text)> text;
        std::function<void()> binary;
        std::function<void()> connected;
        std::function<void()> disconnected;
    };

    virtual ~WebSocketConnection() = default;
    virtual void open(const QNetworkRequest& request, const QSslConfiguration& ssl) = 0;
    virtual void sendText(const QString& text) = 0;
    virtual void ping() = 0;
    virtual void abort() = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
};

} // namespace kolven::xboard

// The module's one exported symbol: a new connection that reports through `events`.
#define KOLVEN_WEB_SOCKET_ENTRY "kolvenWebSocketConnection"
using KolvenWebSocketEntry = kolven::xboard::WebSocketConnection* (*)(kolven::xboard::WebSocketConnection::Events events);
