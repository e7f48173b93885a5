#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace kolven::config {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// What went wrong with a request, as callers classify it.
enum class HttpErrorKind {
    connectionTimeout, sendTimeout, receiveTimeout, badCertificate, cancel, badResponse, connectionError,
    tooLarge, badRedirect, refused, unknown
};
[[nodiscard]] QString httpErrorKindName(HttpErrorKind kind);

// The transport failure under a connection error, when there was one.
enum class TransportError { none, tls, timeout, hostLookup, socket, protocol };

// The one mapping of a network failure without an HTTP answer to a kind, with the transport
// failure under it; every HTTP client of the application classifies through it.
[[nodiscard]] HttpErrorKind httpErrorKindOf(QNetworkReply::NetworkError error, TransportError& transport);

class HttpRequestError final : public runtime::Error {
public:
    HttpRequestError(HttpErrorKind kind, QString message, QUrl url, std::optional<int> status = std::nullopt,
                     TransportError transport = TransportError::none);
    [[nodiscard]] HttpErrorKind kind() const { return m_kind; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] std::optional<int> status() const { return m_status; }
    [[nodiscard]] TransportError transport() const { return m_transport; }
    [[nodiscard]] QString text() const override;

private:
    HttpErrorKind m_kind;
    QString m_message;
    QUrl m_url;
    std::optional<int> m_status;
    TransportError m_transport;
};

// Cancels the requests tied to it; later ties are cancelled at once.
class CancelToken {
public:
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    // Returns an id for untie.
    int tie(std::function<void()> onCancel);
    void untie(int id);

private:
    bool m_cancelled = false;
    int m_next = 0;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
};

inline constexpr qint64 kMaxResponseBytes = 64LL * 1024 * 1024;
// What the network layer may hold of a body before it is read: past it, reading from the socket
// waits, so a fast or endless sender cannot fill memory ahead of the cap.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

struct HttpRequestOptions {
    HttpHeaders headers;
    qint64 timeoutMs = 20'000; // the whole exchange, redirects included; 0: no such limit
    // When above 0, the exchange also fails once this long passes without a byte arriving, which
    // suits a large download on a slow link better than a limit on the whole exchange.
    qint64 stallTimeoutMs = 0;
    qint64 maxBytes = kMaxResponseBytes; // of a kept body, and of a streamed one
    int maxRedirects = 5;
    bool followRedirects = true;
    // Statuses that count as an answer; empty means 200-299 (and redirects while following).
    std::vector<int> acceptedStatuses;
    bool acceptAnyStatus = false;
    // Streamed body: onHead sees each answer's status and headers before its body and says
    // whether its body goes to onChunk; a false from onChunk stops the request. The body is then
    // not kept in the response; past maxBytes streamed bytes the request fails as too large.
    std::function<bool(int status, const HttpHeaders& headers)> onHead;
    std::function<bool(const QByteArray& chunk)> onChunk;
};

struct HttpResponse {
    int status = 0;
    QUrl url; // the address that answered
    HttpHeaders headers;
    QByteArray body;

    // The first value of a header, names compared case-insensitively.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;
};

// The reply's error text with its address cut to scheme and host, as it may carry a token.
[[nodiscard]] QString errorTextWithoutAddress(const QNetworkReply& reply);
// Whether a finished reply's body ended before its end: a transport failure after the head, or
// fewer bytes than an unencoded body's declared length.
[[nodiscard]] bool responseCutShort(const QNetworkReply& reply, qint64 received);

// The next address of a redirect answer; throws HttpRequestError (badRedirect) for a missing
// or unusable location and for a step from https down to http.
[[nodiscard]] QUrl resolveRedirect(const QUrl& from, const std::optional<QByteArray>& location);
// Whether a header may follow a redirect from one address to the other.
[[nodiscard]] bool sameOrigin(const QUrl& a, const QUrl& b);

// The proxy of a "DIRECT" or "PROXY [user:pass@]host:port" choice; user and password are
// percent-encoded there, so either may hold ":" or "@".
[[nodiscard]] QNetworkProxy proxyFromChoice(const QString& choice);
// The "PROXY user:pass@host:port" text of a "user:pass" credential (split at the first ":").
[[nodiscard]] QString proxyChoiceText(const std::optional<QString>& credential, const QString& hostPort);

// One HTTP client on QNetworkAccessManager. Redirects are followed by hand: an "authorization"
// header never crosses to another origin and https never steps down to http.
class HttpClient {
public:
    struct Config {
        // Asked once per request, so each request carries the agent configured at that moment.
        std::function<QString()> userAgent;
        // "DIRECT" or "PROXY [user:pass@]host:port", asked once per request.
        std::function<QString(const QUrl&)> proxyFor;
        // Whether a certificate that fails verification may still be used.
        std::function<bool()> acceptBadCertificates;
        // The same decision with the certificate and the server; wins over the one above.
        std::function<bool(const QSslCertificate& certificate, const QString& host, int port)> allowBadCertificate;
        // Authorities trusted for this one address on top of the process's, asked per request
        // and per redirect step, so a redirect elsewhere does not carry them along.
        std::function<QList<QSslCertificate>(const QUrl& url)> trustFor;
    };

    explicit HttpClient(Config config);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    [[nodiscard]] QCoro::Task<HttpResponse> get(QUrl url, HttpRequestOptions options,
                                                std::shared_ptr<CancelToken> cancel = nullptr);

    // Root certificates trusted on top of the system's (the core's certificate bundle).
    static void setRootCertificates(QList<QSslCertificate> certificates);
    // The same roots, made by load when the first request that needs them is sent.
    static void setRootCertificateSource(std::function<QList<QSslCertificate>()> load);
    // Trusts the PEM bundle at path ("core/Clash.Meta/component/ca/ca-certificates.crt" among the
    // assets); false when it holds no certificate.
    static bool loadRootCertificates(const QString& path);
    // Gives a secure request the process's trust: the system's roots and the ones above. Other
    // clients of the process (icon downloads) use it so that they trust what this one trusts.
    static void trustRootCertificates(QNetworkRequest& request);

private:
    // The network layer keeps a server's connections by address alone, with the certificates
    // they were opened with: requests that trust more go through a manager of their own, whose
    // connections are dropped when that trust changes.
    QNetworkAccessManager* trustingManager(const QList<QSslCertificate>& extra);

    Config m_config;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QNetworkAccessManager> m_trustingManager;
    QByteArray m_trustingKey;
};

} // namespace kolven::config
