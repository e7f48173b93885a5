#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::xboard::testing {

// A certificate authority made with OpenSSL for this test run, and a loopback server
// certificate it signed (127.0.0.1 and localhost).
struct TestAuthority {
    QByteArray caPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;

    // Made once per process; `index` picks an independent authority.
    static const TestAuthority& get(int index = 0);
};

struct LoggedRequest {
    QByteArray method;
    QString path;
    QString query;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray& name) const
    {
        auto it = headers.find(name.toLower());
        return it == headers.end() ? QByteArray() : it->second;
    }
};

struct Reply {
    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    bool hold = false; // never answer; the connection stays open until the client gives up

    static Reply json(const QByteArray& text, int status = 200) { return Reply{status, text, {{"Content-Type", "application/json"}}}; }
};

// A small HTTPS panel on loopback: answers each path from its fixture replies (or a handler),
// and logs every request with its headers.
class StandInPanel final : public QObject {
public:
    explicit StandInPanel(const TestAuthority& authority = TestAuthority::get());
    ~StandInPanel() override;

    // "https://127.0.0.1:<port>"
    [[nodiscard]] QString origin() const;
    void on(const QString& path, Reply reply) { m_replies[path] = std::move(reply); }
    void handle(std::function<std::optional<Reply>(const LoggedRequest&)> handler) { m_handler = std::move(handler); }

    [[nodiscard]] const std::vector<LoggedRequest>& log() const { return m_log; }
    [[nodiscard]] int count(const QString& path) const;
    // Connections closed by the client while their answer was held.
    [[nodiscard]] int abandoned() const { return m_abandoned; }
    // Requests whose answer is held and whose client still waits.
    [[nodiscard]] int heldCount() const;
    // Answers every held request that is still open.
    void answerHeld(const Reply& reply);

private:
    void accept();

    QSslServer m_server;
    std::map<QString, Reply> m_replies;
    std::function<std::optional<Reply>(const LoggedRequest&)> m_handler;
    std::vector<LoggedRequest> m_log;
    int m_abandoned = 0;
    std::vector<QPointer<QTcpSocket>> m_held;
};

} // namespace kolven::xboard::testing
