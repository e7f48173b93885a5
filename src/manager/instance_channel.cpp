/*
 * Lets a later launch hand its links to the instance that already runs, over a local socket named
 * after the data directory. Both sides get the path from instanceSocketPath; the owner calls
 * listen and turns incoming lines into signals, while the later launch calls the blocking forward.
 * The protocol is plain text with one message per line: "link " and an address, or "activate".
 */
#include "manager/instance_channel.h"

#include "platform/runtime/common_print.h"
#include "util/private_runtime_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::manager {

std::optional<QString> privateRuntimeDir(QString* error)
{
    return util::privateRuntimeDirectory(QStringLiteral("KOLVEN"), error);
}

std::optional<QString> instanceSocketPath(const QString& dataDir, QString* error)
{
    const std::optional<QString> dir = privateRuntimeDir(error);
    if (!dir)
        return std::nullopt;
    // Cleaning the path first makes "/data/x/" and "/data/x" give the same name. Sixteen hex
    // digits keep the name short however long the directory is, which matters because socket paths
    // have a small length limit.
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(dataDir).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return *dir + QStringLiteral("/instance-") + QString::fromLatin1(digest) + QStringLiteral(".sock");
}

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent)
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString& socketPath)
{
    m_server = std::make_unique<QLocalServer>();
    // Has to be set before listen, since it decides the access rights the socket is created with.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        runtime::logWarning(QStringLiteral("instance channel listen failed: ") + m_server->errorString());
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

bool InstanceChannel::isListening() const
{
    return m_server && m_server->isListening();
}

void InstanceChannel::acceptConnections()
{
    // One newConnection signal may stand for several waiting connections, so the queue is drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only whole lines are taken; a partial one stays buffered until more data arrives.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxLineBytes + 1).trimmed();
                if (line == "activate")
                    emit activateRequested();
                else if (line.startsWith("link "))
                    emit linkReceived(QString::fromUtf8(line.mid(5)));
            }
            // A line that never ends within the bound is not a launch speaking.
            if (socket->bytesAvailable() > kMaxLineBytes)
                socket->abort();
        });
    }
}

bool InstanceChannel::forward(const QString& socketPath, const QStringList& links, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The owner starts listening right after it took the lock; a launch racing it retries.
    while (true) {
        socket.connectToServer(socketPath);
        // The remaining time is kept at 1 or more because a negative timeout would make Qt wait
        // without limit.
        if (socket.waitForConnected(std::max<qint64>(1, timeoutMs - clock.elapsed())))
            break;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    QByteArray payload;
    for (const QString& link : links) {
        const QByteArray bytes = link.toUtf8();
        // A newline inside a link would split it into two messages, so such a link is left out, as
        // is an overlong one; the rest are still sent.
        if (bytes.contains('\n') || bytes.size() > kMaxLineBytes)
            continue;
        payload += "link " + bytes + '\n';
    }
    // Sent last and also when there are no links, so a plain second launch still reaches the
    // running instance.
    payload += "activate\n";
    socket.write(payload);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(std::max<qint64>(1, timeoutMs - clock.elapsed())))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(500);
    return true;
}

QStringList deepLinksInArguments(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1 && !argument.startsWith(QLatin1Char('-')))
            links.push_back(argument);
    }
    return links;
}

} // namespace kolven::manager
