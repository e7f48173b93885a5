#pragma once

#include "platform/runtime/error.h"

#include "config/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QNetworkAccessManager;
class QNetworkReply;

namespace kolven::xboard {

using config::CancelToken;
using config::HttpErrorKind;
using config::HttpHeaders;
using Millis = std::chrono::milliseconds;

// A failed panel request; an error status carries the answer's status, headers and body.
class XBoardHttpError final : public runtime::Error {
public:
    XBoardHttpError(HttpErrorKind kind, QString message, QUrl url, std::optional<int> status = std::nullopt,
                    QByteArray body = {}, HttpHeaders headers = {});
    [[nodiscard]] HttpErrorKind kind() const { return m_kind; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] std::optional<int> status() const { return m_status; }
    [[nodiscard]] bool hasResponse() const { return m_status.has_value(); }
    [[nodiscard]] const QByteArray& body() const { return m_body; }
    [[nodiscard]] const HttpHeaders& headers() const { return m_headers; }

private:
    HttpErrorKind m_kind;
    QString m_message;
    QUrl m_url;
    std::optional<int> m_status;
    QByteArray m_body;
    HttpHeaders m_headers;
};

struct XBoardHttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // Overrides of the client's receive time-out (inactivity while waiting for the answer).
    std::optional<Millis> receiveTimeout;
    qint64 maxBytes = 16LL * 1024 * 1024;
    // Statuses that count as an answer; none means 200 to 299.
    std::function<bool(int status)> acceptStatus;
    // Streamed body: each chunk goes here instead of into the response; an exception thrown
    // here stops the request and reaches the caller.
    std::function<void(const QByteArray& chunk)> onChunk;
    // Overrides of the client's connection time-out.
    std::optional<Millis> connectTimeout;
    // The race's probe: an answer only counts when it looks like a panel answer.
    bool probe = false;
    // A download: redirects come back to the caller and the body is checked on each route.
    std::function<QCoro::Task<void>(QByteArray body)> validateDownload;
};

struct XBoardHttpResponse {
    int status = 0;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;

    // All values of a header, names compared case-insensitively.
    [[nodiscard]] std::vector<QByteArray> headerValues(const QByteArray& name) const;
};

// The panel's HTTP client: its own certificate trust (system roots plus the configured PEM
// bundle, no override), an optional HTTP CONNECT proxy, the panel User-Agent, fixed time-outs,
// and redirects never followed. UI thread only.
class XBoardHttpClient {
public:
    struct Options {
        QString userAgent = QStringLiteral("KOLVEN");
        QByteArray trustedCaPem;
        QString httpProxy;
        Millis connectTimeout{8000};
        Millis sendTimeout{15000};
        Millis receiveTimeout{20000};
    };

    explicit XBoardHttpClient(Options options);
    virtual ~XBoardHttpClient();
    XBoardHttpClient(const XBoardHttpClient&) = delete;
    XBoardHttpClient& operator=(const XBoardHttpClient&) = delete;

    // Fails with XBoardHttpError: cancel, connection errors, time-outs, bad certificates, and
    // badResponse (with the answer) for a status that is not accepted.
    [[nodiscard]] virtual QCoro::Task<XBoardHttpResponse> send(XBoardHttpRequest request,
                                                               std::shared_ptr<CancelToken> cancel = nullptr);
    // Aborts every request in flight; later requests fail as cancelled.
    virtual void close();
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] const Options& options() const { return m_options; }

private:
    void ensureProxy();

    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::shared_ptr<std::set<QNetworkReply*>> m_inFlight = std::make_shared<std::set<QNetworkReply*>>();
    bool m_proxyChecked = false;
    bool m_closed = false;
};

} // namespace kolven::xboard
