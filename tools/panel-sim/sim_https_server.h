#pragma once

#include "sim_authority.h"

#include <QByteArray>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace kolven::panelsim {

struct SimRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray& name) const
    {
        auto it = headers.find(name.toLower());
        return it == headers.end() ? QByteArray() : it->second;
    }
};

struct SimReply {
    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

// HTTPS/1.1 on loopback: one request per connection, answered by the handler and closed.
// Requests larger than 1 MiB are refused. UI thread only.
class SimHttpsServer final : public QObject {
public:
    using Handler = std::function<SimReply(const SimRequest&)>;

    SimHttpsServer(const SimAuthority& authority, Handler handler);
    // Listens on 127.0.0.1; port 0 takes any free port. False when the port is taken.
    bool listen(quint16 port);
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

private:
    void accept();

    QSslServer m_server;
    Handler m_handler;
};

} // namespace kolven::panelsim
