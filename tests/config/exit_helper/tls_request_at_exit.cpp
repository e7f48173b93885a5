// Ends the application while a TLS request is still in its handshake: Qt's network thread holds a
// TLS connection through the exit handlers. Qt's TLS backend initialises the crypto library on its
// first connection, and that first initialisation decides whether the library frees its shared
// state in an exit handler; the network layer loads it first so that it does not. Exits 0 when the
// state outlived the exit handlers, 3 when it was freed before the last one, 2 when the request
// never reached the server.
#include "config/http_client.h"

#include "support/crypto_exit_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

using namespace kolven;

int main(int argc, char** argv)
{
    kolven::testing::checkCryptoStateAtExit();
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    // A server that takes the connection and never answers the client's hello.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 2;
    bool helloSeen = false;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&helloSeen] { helloSeen = true; });
    });
    // Left to the end of the process, as the application's detached network thread is.
    auto* client = new config::HttpClient(config::HttpClient::Config{
        [] { return QStringLiteral("exit-helper"); }, [](const QUrl&) { return QStringLiteral("DIRECT"); }, {}, {}, {}});
    auto* request = new QCoro::Task<config::HttpResponse>(
        client->get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())), {}));
    (void)request;
    QElapsedTimer clock;
    clock.start();
    while (!helloSeen && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!helloSeen)
        return 2;
    app.reset();
    return 0;
}
