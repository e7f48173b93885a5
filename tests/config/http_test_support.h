/*
 * Serves canned HTTP replies to client tests, including over TLS on the loopback address.
 * TlsLoopbackServer passes each accepted socket to answerRequests, which collects a request head,
 * gets the reply from the handler and closes the connection. The certificate is created on first
 * use and shared for the rest of the process. All of this is driven by Qt signals, so an event
 * loop has to run for a request to be answered.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace kolven::config::testing {

// A whole HTTP/1.1 answer that closes the connection.
inline QByteArray answer(int status, const QByteArray& body, const QByteArray& extra = {})
{
    // extra must be complete header lines, each ending in \r\n, because the blank line that ends
    // the head follows it directly.
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Answers each request head read from the socket with the whole answer the handler returns, then
// closes; an empty answer leaves the client waiting.
inline void answerRequests(QTcpSocket* socket, std::function<QByteArray(const QByteArray& head)> handler)
{
    // A head may arrive in several pieces, so the bytes are kept between readyRead signals. The
    // buffer is shared because this function returns before data arrives.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, handler = std::move(handler)] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        // Drops the head and its four-byte terminator, and keeps whatever was received after them.
        buffer->remove(0, end + 4);
        const QByteArray reply = handler(head);
        if (!reply.isEmpty()) {
            socket->write(reply);
            // Qt sends the pending bytes before it closes, so the reply is not cut off.
            socket->disconnectFromHost();
        }
    });
}

// A self-signed certificate for 127.0.0.1, made once per run with the openssl tool.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

inline const LoopbackCertificate& loopbackCertificate()
{
    static const LoopbackCertificate made = [] {
        QTemporaryDir dir;
        QProcess openssl;
        // The address is also given as a subjectAltName, because clients check an IP address
        // against that entry. -nodes leaves the key without a passphrase, so it can be loaded
        // directly.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        openssl.waitForFinished(30'000);
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        LoopbackCertificate out;
        // If the tool is missing or fails, the files cannot be opened and the certificate and key
        // stay null.
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            out.certificate = QSslCertificate(cert.readAll());
            out.key = QSslKey(key.readAll(), QSsl::Ec);
        }
        return out;
    }();
    return made;
}

// An https server on the loopback address answering each request path with the handler; the
// client must trust loopbackCertificate().
class TlsLoopbackServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& path)>;
    explicit TlsLoopbackServer(Handler handler)
        : m_handler(std::move(handler))
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(loopbackCertificate().certificate);
        config.setPrivateKey(loopbackCertificate().key);
        m_server.setSslConfiguration(config);
        // No port is given, so the system picks a free one and url reads it back. A constructor
        // cannot return the result, so callers check listening().
        m_listening = m_server.listen(QHostAddress::LocalHost);
        // QSslServer queues a socket once its handshake is done, so the handler sees decrypted
        // requests.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                answerRequests(socket, [this](const QByteArray& head) {
                    // "GET /a HTTP/1.1" splits into three parts and gives /a; a head without a
                    // space gives an empty path.
                    const QByteArray path = head.split(' ').value(1);
                    paths.push_back(path);
                    return m_handler(path);
                });
        });
    }
    [[nodiscard]] bool listening() const { return m_listening; }
    [[nodiscard]] QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    std::vector<QByteArray> paths;

private:
    // Declared before m_server and so destroyed after it, because the server's sockets have
    // callbacks that use the handler.
    Handler m_handler;
    QSslServer m_server;
    bool m_listening = false;
};

} // namespace kolven::config::testing
