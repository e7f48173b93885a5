// The WebSocket module: one Qt WebSocket behind the task channel's plain connection.
#include "xboard/web_socket_module.h"

#include <QWebSocket>

namespace {

// Forwards the signals of one QWebSocket to the callbacks in Events, each of which may be empty.
// The signals are connected in the constructor, so nothing is missed once open() runs.
class ModuleConnection final : public kolven::xboard::WebSocketConnection {
public:
    explicit ModuleConnection(Events events) : m_events(std::move(events))
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString& text) {
            if (m_events.text)
                m_events.text(text);
        });
        // The payload is dropped; the channel learns only that a binary message came.
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket, [this](const QByteArray&) {
            if (m_events.binary)
                m_events.binary();
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
            if (m_events.connected)
                m_events.connected();
        });
        QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] {
            if (m_events.disconnected)
                m_events.disconnected();
        });
    }
    ~ModuleConnection() override
    {
        // Must precede abort(), which can emit disconnected and would then call back into an owner
        // that is being destroyed.
        QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
        m_socket.abort();
    }

    void open(const QNetworkRequest& request, const QSslConfiguration& ssl) override
    {
        // Set before open(), which starts the connection with the configuration held at that
        // moment.
        m_socket.setSslConfiguration(ssl);
        m_socket.open(request);
    }
    void sendText(const QString& text) override { m_socket.sendTextMessage(text); }
    void ping() override { m_socket.ping(); }
    void abort() override { m_socket.abort(); }
    QString errorString() const override { return m_socket.errorString(); }

private:
    Events m_events;
    QWebSocket m_socket;
};

} // namespace

// C linkage keeps the symbol's name equal to KOLVEN_WEB_SOCKET_ENTRY, by which the loader looks it
// up. The caller owns the returned object and deletes it through the virtual destructor.
extern "C" Q_DECL_EXPORT kolven::xboard::WebSocketConnection* kolvenWebSocketConnection(
    kolven::xboard::WebSocketConnection::Events events)
{
    return new ModuleConnection(std::move(events));
}
