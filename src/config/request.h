#pragma once

#include "platform/runtime/error.h"

#include "config/http_client.h"
#include "l10n/user_facing_error.h"
#include "models/profile.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kolven::config {

// An update package's download: the largest body taken when the server declares no length, and
// how long the transfer may stay silent.
inline constexpr qint64 kMaxReleaseBytes = 1024LL * 1024 * 1024;
inline constexpr qint64 kReleaseStallTimeoutMs = 20'000;

// An update package that did not pass its checks.
class ReleaseNotVerifiedException final : public runtime::Error {
public:
    explicit ReleaseNotVerifiedException(QString fileName)
        : runtime::Error(QStringLiteral("release_not_verified"), ("ReleaseNotVerifiedException: " + fileName))
        , m_fileName(std::move(fileName))
    {
    }
    [[nodiscard]] const QString& fileName() const { return m_fileName; }
    [[nodiscard]] QString toString() const { return QStringLiteral("ReleaseNotVerifiedException: ") + m_fileName; }

private:
    QString m_fileName;
};

using models::DecompressTooLargeError;

inline const QString kBrowserUserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36");
inline constexpr qint64 kDownloadTimeoutMs = 20'000;

struct DownloadTarget {
    HttpHeaders headers;
    QUrl url; // without user info
};
// The address to fetch and the "authorization" header its user info stands for.
[[nodiscard]] DownloadTarget downloadTarget(const QString& url);

// The file name of a "content-disposition" value, or none: the data model's one reader.
using models::getFileNameForDisposition;

// The body inflated when it starts like a gzip or zlib stream, else the input; a broken stream
// also gives the input. Inflated data past maxBytes throws DecompressTooLargeError.
[[nodiscard]] QByteArray decompressUnlabeled(const QByteArray& data, qint64 maxBytes = kMaxResponseBytes);

// The update package is the one the panel described: its SHA-256 (hexadecimal, any case) must
// match; without a digest it is refused.
void verifyReleaseDigest(const QString& filePath, const QString& fileName, const std::optional<QString>& sha256);

// A failed request as the user-facing messages classify it; none for other errors.
[[nodiscard]] std::optional<l10n::NetworkFailure> classifyNetworkFailure(const std::exception_ptr& error);
[[nodiscard]] std::optional<QString> networkErrorMessage(const std::exception_ptr& error,
                                                         const l10n::AppLocalizations& l10n);

// The process-wide request layer with its clients.
class Request {
public:
    static Request& instance();

    // Answers the proxy choice for a URL from the application state ("DIRECT" or
    // "PROXY [cred@]localhost:port"); installed by start-up once the state exists.
    using StateProxyChoice = std::function<QString(const QUrl&)>;
    void setStateProxyChoice(StateProxyChoice choice);
    // The application's user agent, read once per download.
    void setUserAgentProvider(std::function<QString()> provider);
    // The process-wide certificate rule of the plain and download clients.
    void setAcceptBadCertificates(bool accept);
    // The same rule decided per failed verification from the certificate and the server; once
    // set it wins over the flag above.
    using BadCertificateRule = std::function<bool(const QSslCertificate& certificate, const QString& host, int port)>;
    void setBadCertificateRule(BadCertificateRule rule);
    // Authorities the downloads trust for one address beyond the process's (the panel's own for
    // its origin); none when unset.
    using OriginTrust = std::function<QList<QSslCertificate>(const QUrl& url)>;
    void setOriginTrust(OriginTrust trust);

    [[nodiscard]] QCoro::Task<HttpResponse> getFileResponseForUrl(QString url);
    // The response with its body as UTF-8 text in textBody.
    struct TextResponse {
        HttpResponse response;
        QString text;
    };
    [[nodiscard]] QCoro::Task<TextResponse> getTextResponseForUrl(QString url);

    // The update package saved as directory/fileName: an https address, at most five redirects
    // (https only), the package's leading bytes and length checked, and its SHA-256 matching
    // the panel's digest; nothing is left in the directory on failure.
    using ReleaseProgress = std::function<void(qint64 received, qint64 total)>;
    [[nodiscard]] QCoro::Task<QString> downloadPanelRelease(std::shared_ptr<CancelToken> cancel, QString directory,
                                                            QString fileName, ReleaseProgress progress,
                                                            QString address, std::optional<QString> sha256);

    HttpClient& plainClient() { return *m_plain; }
    HttpClient& clashClient() { return *m_clash; }
    HttpClient& releaseClient() { return *m_release; }

    // The proxy choice the state-aware clients use.
    [[nodiscard]] QString proxyChoiceFor(const QUrl& url) const;

    Request();

private:
    QCoro::Task<HttpResponse> download(QString url, const char* logPrefix);

    StateProxyChoice m_stateChoice;
    std::function<QString()> m_userAgent;
    bool m_acceptBadCertificates = false;
    BadCertificateRule m_badCertificateRule;
    OriginTrust m_originTrust;
    std::unique_ptr<HttpClient> m_plain;
    std::unique_ptr<HttpClient> m_clash;
    std::unique_ptr<HttpClient> m_release;
};

} // namespace kolven::config
