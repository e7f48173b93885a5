#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace kolven::common::testing {

// A whole HTTP/1.1 answer that closes the connection.
inline QByteArray answer(int status, const QByteArray& body, const QByteArray& extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Answers each request head read from the socket with the whole answer the handler returns, then
// closes; an empty answer leaves the client waiting.
inline void answerRequests(QTcpSocket* socket, std::function<QByteArray(const QByteArray& head)> handler)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, handler = std::move(handler)] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        buffer->remove(0, end + 4);
        const QByteArray reply = handler(head);
        if (!reply.isEmpty()) {
            socket->write(reply);
            socket->disconnectFromHost();
        }
    });
}

} // namespace kolven::common::testing
