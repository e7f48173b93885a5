// The task channel's real socket: its WebSocket comes from the module beside the test, as the
// application's comes from beside the application.
#include "xboard/task_socket.h"

#include "l10n/app_localizations.h"

#include "platform/runtime/task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

// Runs the event loop in short slices so that callbacks queued on this thread can fire while a
// test waits. The final done() also counts a condition met during the last slice.
template <typename F>
bool pumpUntil(F done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Making the socket must succeed without the module; the failure belongs to open(), which reports
// it as an exception.
TEST(TaskSocket, WithoutTheModuleAnOpenFailsAndSaysWhy)
{
    // A false result means the path can no longer be changed in this process, so the missing
    // module cannot be provoked.
    if (!setWebSocketModule(QStringLiteral("/nonexistent/kolven_web_socket.so")))
        GTEST_SKIP() << "this process already opened a socket";
    auto socket = makeXBoardWebSocket();
    // Said in the user's language, with the file it looked for.
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QString::fromLatin1(language)));
        try {
            // The message decides the test: a refused connection also throws a runtime_error, but
            // could not name the module file.
            runtime::blockOn(socket->open(QUrl(QStringLiteral("ws://127.0.0.1:9/")), {}, {}, std::chrono::seconds(1)));
            ADD_FAILURE() << "opened without the module";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      l10n::currentAppLocalizations().webSocketModuleMissing(QStringLiteral("/nonexistent/kolven_web_socket.so")));
        }
    }
    // The loop ends on English, so this pins the literal wording. The comparison above cannot,
    // since both of its sides come from the same catalogue.
    EXPECT_TRUE(l10n::currentAppLocalizations().webSocketModuleMissing({}).startsWith(QLatin1String("The WebSocket module could not be loaded: ")));
    // Sending and closing after a failed open must return quietly.
    socket->sendText(QStringLiteral("dropped"));
    socket->close();
    // Failed opens leave the path changeable, so later tests do not inherit the missing file.
    EXPECT_TRUE(setWebSocketModule({}));
}

TEST(TaskSocket, OpensSendsHearsAndSeesThePeerClose)
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QWebSocket* peer = nullptr;
    QByteArray key;
    QStringList heard;
    // The text handler is attached as the connection is accepted, before a message can be
    // delivered to it.
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        key = peer->request().rawHeader("X-Client-Key");
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString& text) { heard << text; });
    });
    auto socket = makeXBoardWebSocket();
    QStringList got;
    bool closed = false;
    socket->onText = [&](const QString& text) { got << text; };
    socket->onClosed = [&] { closed = true; };
    runtime::blockOn(socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.serverPort())),
                                  QByteArray("client-key"), {}, std::chrono::seconds(5)));
    // The client's open can finish before the server's signal has run, so peer may still be null
    // here.
    ASSERT_TRUE(pumpUntil([&] { return peer != nullptr; }));
    EXPECT_EQ(key, QByteArray("client-key"));
    socket->sendText(QStringLiteral("hello"));
    ASSERT_TRUE(pumpUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList{QStringLiteral("hello")});
    peer->sendTextMessage(QStringLiteral("task"));
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringList{QStringLiteral("task")});
    peer->close();
    EXPECT_TRUE(pumpUntil([&] { return closed; }));
}

TEST(TaskSocket, AnOpenToNoServerFails)
{
    // Listening and closing again yields a port that was just free and now has no listener.
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    auto socket = makeXBoardWebSocket();
    EXPECT_THROW(runtime::blockOn(socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)), {}, {},
                                               std::chrono::seconds(5))),
                 std::runtime_error);
}

} // namespace
} // namespace kolven::xboard
