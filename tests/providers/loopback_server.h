#pragma once

#include "config/http_test_support.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace kolven::providers::test_support {

// A loopback HTTP server for downloads: answers by path from a table (404 for others); paths
// under /slow/ are held until the test releases them, and the server counts how many it held
// at once.
class LoopbackServer {
public:
    std::map<QByteArray, QByteArray> answers;
    std::vector<QByteArray> paths;
    int heldNow = 0;
    int heldMost = 0;

    LoopbackServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                config::testing::answerRequests(socket, [this, socket](const QByteArray& head) -> QByteArray {
                    const QByteArray path = head.split(' ').value(1);
                    paths.push_back(path);
                    if (path.startsWith("/slow/")) {
                        m_held.push_back({socket, path});
                        heldMost = std::max(heldMost, ++heldNow);
                        return {};
                    }
                    auto it = answers.find(path);
                    return it == answers.end() ? config::testing::answer(404, "missing") : it->second;
                });
            }
        });
    }
    [[nodiscard]] QString url(const QByteArray& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + QString::fromLatin1(path);
    }
    // Answers the oldest held request with reply; false when none is held.
    bool release(const QByteArray& reply)
    {
        if (m_held.empty())
            return false;
        QTcpSocket* socket = m_held.front().first;
        m_held.erase(m_held.begin());
        --heldNow;
        socket->write(reply);
        socket->disconnectFromHost();
        return true;
    }
    [[nodiscard]] QByteArray oldestHeldPath() const { return m_held.empty() ? QByteArray() : m_held.front().second; }

private:
    QTcpServer m_server;
    std::vector<std::pair<QTcpSocket*, QByteArray>> m_held;
};

} // namespace kolven::providers::test_support
