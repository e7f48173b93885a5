/*
 * Answers HTTPS requests on loopback by collecting a connection's bytes until one whole request is
 * present, then passing it to the handler. The constructor installs the certificate and key, and
 * accept gives each socket its own buffer, shared with the readyRead callback. That callback
 * parses from the start of the buffer on each arrival and returns early while data is missing. The
 * handler runs inside the callback, so a slow one holds up the other connections, and writeReply
 * then closes the socket.
 */
#include "sim_https_server.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

#include <memory>

namespace kolven::panelsim {

namespace {

// Applied both to the whole buffer, headers included, and to the declared Content-Length.
constexpr qsizetype kMaxRequest = 1 << 20;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Content-Length and Connection are written here, so a handler should not put them in
// reply.headers.
void writeReply(QTcpSocket* socket, const SimReply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status)
        + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    socket->write(out + "\r\n" + reply.body);
    // Closing waits until the queued bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

} // namespace

SimHttpsServer::SimHttpsServer(const SimAuthority& authority, Handler handler)
    : m_handler(std::move(handler))
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(authority.serverCertPem, QSsl::Pem));
    // The algorithm must match the key in the PEM; SimAuthority generates P-256 keys, hence Ec.
    ssl.setPrivateKey(QSslKey(authority.serverKeyPem, QSsl::Ec, QSsl::Pem));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
}

bool SimHttpsServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void SimHttpsServer::accept()
{
    // Loops until none is left, since several connections may be waiting when the signal arrives.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        // The server would otherwise keep the socket as its child until its own destruction.
        // Deleting it also drops the callback and its buffer.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > kMaxRequest) {
                buffer->clear();
                writeReply(socket, SimReply{413, R"({"message":"request too large"})", {{"Content-Type", "application/json"}}});
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at '\n' leaves a '\r' on the lines, which the trimmed calls remove.
            // value() yields an empty array for a missing part, so a malformed request line gives
            // an empty method or path instead of an out-of-range access.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            SimRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            // The request line holds just path and query; a placeholder host makes it a full URL
            // for QUrl. "/a/b?x=1" gives path "/a/b" and query x=1.
            const QUrl target(QStringLiteral("https://sim") + QString::fromLatin1(first.value(1)));
            request.path = target.path();
            request.query = QUrlQuery(target);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                // Names are lowered to match SimRequest::header; when a header repeats, the last
                // value wins.
                request.headers[name] = value;
                // Text that is not a number converts to 0, so the request counts as having no
                // body.
                if (name == "content-length")
                    length = value.toLongLong();
            }
            if (length < 0 || length > kMaxRequest) {
                buffer->clear();
                writeReply(socket, SimReply{413, R"({"message":"request too large"})", {{"Content-Type", "application/json"}}});
                return;
            }
            // The 4 is the blank-line separator: with end at 100 and length 50, 154 bytes must
            // have arrived.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            writeReply(socket, m_handler(request));
        });
    }
}

} // namespace kolven::panelsim
