#pragma once

#include "xboard/completion.h"
#include "xboard/xboard_config.h"
#include "xboard/xboard_http_client.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::xboard {

// The panel's HTTP client for a configuration: its user agent (or "KOLVEN"), its trusted
// certificates and its HTTP CONNECT proxy. The start-node choice is for the built-in proxy
// route, which this client does not carry yet.
[[nodiscard]] std::shared_ptr<XBoardHttpClient> createXBoardDio(const XBoardConfig& config,
                                                                std::function<int(int)> pickProxyStart = {});

// The configuration's panel servers in order: its own address (unless "replaceApiUrls") and then
// "apiUrls", each once.
[[nodiscard]] std::vector<QString> xboardApiServers(const XBoardConfig& config);

// The certificate authorities of "trustedCaPem" when url has the scheme, host and port of one of
// the panel servers, else none: a download from the panel's own origin (its subscription) meets
// the certificate the panel connection trusts, and no other server does.
[[nodiscard]] QList<QSslCertificate> xboardOriginTrust(const XBoardConfig& config, const QUrl& url);

// The panel servers of one configuration: a race of "guest/comm/config" picks the server that
// answers first, and replay-safe GETs fail over to the next server. UI thread only.
class XBoardTransport final : public std::enable_shared_from_this<XBoardTransport> {
public:
    static constexpr int kMaxServers = 8;

    struct RequestOptions {
        QByteArray method = "GET";
        std::optional<Json> data;
        std::optional<Json> query; // an object; values are sent as text
        std::optional<QString> apiPrefix;
        std::optional<QString> authorization;
        bool replaySafe = false;
    };

    // Throws FormatError "Too many API servers" or the address errors of an invalid server.
    [[nodiscard]] static std::shared_ptr<XBoardTransport> create(XBoardConfig config,
                                                                 std::shared_ptr<XBoardHttpClient> client = nullptr);

    [[nodiscard]] QCoro::Task<void> prepare(bool refresh = false);
    [[nodiscard]] QCoro::Task<Json> request(QString path, RequestOptions options);
    // The text without the obfuscation prefix, decoded as JSON (FormatError when it is not).
    [[nodiscard]] Json decode(const QString& text) const;
    [[nodiscard]] QString activeServer() const;
    [[nodiscard]] const std::vector<QString>& servers() const { return m_servers; }
    [[nodiscard]] const XBoardConfig& config() const { return m_config; }
    [[nodiscard]] bool isPrepared() const { return m_prepared; }
    void close();

private:
    struct Race;
    XBoardTransport(XBoardConfig config, std::shared_ptr<XBoardHttpClient> client);
    [[nodiscard]] HttpHeaders headers(const std::optional<QString>& authorization) const;
    QCoro::Task<void> race();
    static QCoro::Task<void> probe(std::shared_ptr<XBoardTransport> self, std::shared_ptr<Race> race, QString server,
                                   std::shared_ptr<CancelToken> token);

    XBoardConfig m_config;
    std::shared_ptr<XBoardHttpClient> m_client;
    std::vector<QString> m_servers;
    std::optional<QString> m_active;
    std::shared_ptr<Completion> m_pending;
    bool m_prepared = false;
    bool m_closed = false;
    std::vector<std::shared_ptr<CancelToken>> m_raceTokens;
};

} // namespace kolven::xboard
