/*
 * Fetches files and text over HTTP, downloads update packages with strict checks, and sorts
 * network errors into kinds that can be shown to the user. The shared Request owns the HTTP
 * clients and the hooks they consult; ordinary downloads go through m_clash, update packages
 * through m_release, which ignores the settings that accept bad certificates. A package is written
 * to a temporary folder, checked by leading bytes, length and SHA-256, and only then moved into
 * place. classifyNetworkFailure takes errors of these clients as well as those the core reports.
 */
#include "config/request.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"
#include "util/string_extension.h"
#include "core/core_errors.h"
#include "models/format_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kolven::config {

// Moves credentials out of the address into a Basic authorization header. For "user:p%40ss@host"
// the header carries the Base64 form of "user:p@ss" and the URL keeps only the host. An address
// without credentials passes with no header added.
DownloadTarget downloadTarget(const QString& text)
{
    const std::optional<QUrl> web = util::webUri(text);
    QUrl url = web ? *web : QUrl(text);
    DownloadTarget target;
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (userInfo.isEmpty()) {
        target.url = url;
        return target;
    }
    // The user info is taken percent-encoded and decoded here, because the header needs the plain
    // bytes of name and password.
    QStringList pieces;
    for (const QString& piece : userInfo.split(QLatin1Char(':')))
        pieces << QUrl::fromPercentEncoding(piece.toUtf8());
    target.headers.emplace_back("authorization", "Basic " + pieces.join(QLatin1Char(':')).toUtf8().toBase64());
    url.setUserInfo(QString());
    target.url = url;
    return target;
}

QByteArray decompressUnlabeled(const QByteArray& data, qint64 maxBytes)
{
    return models::decompressUnlabeled(data, maxBytes);
}

// A missing digest counts as a wrong one: it becomes an empty text, fails the length check and
// throws, so the check cannot be skipped by leaving the digest out. An unreadable file ends in the
// same exception.
void verifyReleaseDigest(const QString& filePath, const QString& fileName, const std::optional<QString>& sha256)
{
    // Lower case because toHex writes lower-case digits and the comparison below is exact. A
    // SHA-256 has 32 bytes, hence 64 hex digits.
    const QString expected = sha256.value_or(QString()).trimmed().toLower();
    if (expected.size() != 64)
        throw ReleaseNotVerifiedException(fileName);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw ReleaseNotVerifiedException(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw ReleaseNotVerifiedException(fileName);
    if (QString::fromLatin1(hash.result().toHex()) != expected)
        throw ReleaseNotVerifiedException(fileName);
}

// Rethrows the stored exception to learn its type. No value means that the error is not a known
// network failure, which networkErrorMessage passes on as no message.
std::optional<l10n::NetworkFailure> classifyNetworkFailure(const std::exception_ptr& error)
{
    using Kind = l10n::NetworkFailure::Kind;
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError& e) {
        switch (e.kind()) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
            return l10n::NetworkFailure{Kind::timeout, 0, {}};
        case HttpErrorKind::badCertificate:
            return l10n::NetworkFailure{Kind::tls, 0, {}};
        case HttpErrorKind::cancel:
            return l10n::NetworkFailure{Kind::cancelled, 0, {}};
        case HttpErrorKind::badResponse:
            if (e.status())
                return l10n::NetworkFailure{Kind::httpStatus, *e.status(), {}};
            return l10n::NetworkFailure{Kind::other, 0, {}};
        // These kinds say little about the cause, so the transport error decides first. Without
        // one, connectionError still counts as a connection failure and the rest as other, both
        // with the error's own text since nothing more exact is known.
        case HttpErrorKind::connectionError:
        case HttpErrorKind::unknown:
        case HttpErrorKind::tooLarge:
        case HttpErrorKind::badRedirect:
        case HttpErrorKind::refused:
            switch (e.transport()) {
            case TransportError::tls:
                return l10n::NetworkFailure{Kind::tls, 0, {}};
            case TransportError::timeout:
                return l10n::NetworkFailure{Kind::timeout, 0, {}};
            case TransportError::hostLookup:
                return l10n::NetworkFailure{Kind::hostLookup, 0, {}};
            case TransportError::socket:
            case TransportError::protocol:
                return l10n::NetworkFailure{Kind::connection, 0, {}};
            case TransportError::none:
                break;
            }
            if (e.kind() == HttpErrorKind::connectionError)
                return l10n::NetworkFailure{Kind::connection, 0, e.message().trimmed()};
            return l10n::NetworkFailure{Kind::other, 0, e.message().trimmed()};
        }
    } catch (const core::CoreMethodException& e) {
        const core::Json& details = e.details();
        QString reason;
        std::optional<int> status;
        if (details.is_object()) {
            if (auto it = details.find("reason"); it != details.end() && it->is_string())
                reason = QString::fromStdString(it->get<std::string>());
            if (auto it = details.find("statusCode"); it != details.end() && it->is_number_integer())
                status = it->get<int>();
        }
        // Without a statusCode in the details, the first word of the message is tried: "404 Not
        // Found" gives 404, while "Get failed" gives no status.
        if (!status) {
            bool ok = false;
            const int word = e.message().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toInt(&ok);
            if (ok)
                status = word;
        }
        if (e.code() == QLatin1String("request_bad_response") && status)
            return l10n::NetworkFailure{Kind::httpStatus, *status, {}};
        // Other core errors are not about a request. A bad response without a status does go on,
        // and is sorted by its reason.
        if (e.code() != QLatin1String("request_bad_response") && e.code() != QLatin1String("request_error"))
            return std::nullopt;
        Kind kind = Kind::other;
        if (reason == QLatin1String("timeout"))
            kind = Kind::timeout;
        else if (reason == QLatin1String("dns"))
            kind = Kind::hostLookup;
        else if (reason == QLatin1String("tls"))
            kind = Kind::tls;
        else if (reason == QLatin1String("connection"))
            kind = Kind::connection;
        return l10n::NetworkFailure{kind, 0, e.message()};
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> networkErrorMessage(const std::exception_ptr& error, const l10n::AppLocalizations& l10n)
{
    const auto failure = classifyNetworkFailure(error);
    if (!failure)
        return std::nullopt;
    return l10n::networkFailureMessage(*failure, l10n);
}

Request& Request::instance()
{
    static Request request;
    return request;
}

// The callbacks capture this and read the members when they are called, so hooks set after
// construction take effect without new clients. It also means that the object must stay at its
// address, which instance() ensures.
Request::Request()
{
    auto choice = [this](const QUrl& url) { return proxyChoiceFor(url); };
    auto processRule = [this] { return m_acceptBadCertificates; };
    // A rule that has been set decides alone; the general switch counts only without one.
    auto certificateRule = [this](const QSslCertificate& certificate, const QString& host, int port) {
        return m_badCertificateRule ? m_badCertificateRule(certificate, host, port) : m_acceptBadCertificates;
    };
    m_plain = std::make_unique<HttpClient>(HttpClient::Config{[] { return kBrowserUserAgent; }, choice, processRule, certificateRule, {}});
    auto originTrust = [this](const QUrl& url) { return m_originTrust ? m_originTrust(url) : QList<QSslCertificate>{}; };
    m_clash = std::make_unique<HttpClient>(HttpClient::Config{
        [this] { return m_userAgent ? m_userAgent() : QString(); }, choice, processRule, certificateRule, originTrust});
    // The fixed false and the empty rule keep setAcceptBadCertificates and setBadCertificateRule
    // away from update packages. The proxy choice is still shared with the other clients.
    m_release = std::make_unique<HttpClient>(
        HttpClient::Config{[] { return kBrowserUserAgent; }, choice, [] { return false; }, {}, {}});
}

void Request::setStateProxyChoice(StateProxyChoice choice) { m_stateChoice = std::move(choice); }
void Request::setUserAgentProvider(std::function<QString()> provider) { m_userAgent = std::move(provider); }
void Request::setAcceptBadCertificates(bool accept) { m_acceptBadCertificates = accept; }
void Request::setBadCertificateRule(BadCertificateRule rule) { m_badCertificateRule = std::move(rule); }
void Request::setOriginTrust(OriginTrust trust) { m_originTrust = std::move(trust); }

// Connects directly until a choice has been set.
QString Request::proxyChoiceFor(const QUrl& url) const
{
    if (!m_stateChoice)
        return QStringLiteral("DIRECT");
    return m_stateChoice(url);
}

// Shared by both fetch methods: logs a failure under the caller's prefix and passes it on. The
// prefix is kept as a bare pointer across the await, so it must outlive the task; the callers give
// string literals.
QCoro::Task<HttpResponse> Request::download(QString url, const char* logPrefix)
{
    try {
        const DownloadTarget target = downloadTarget(url);
        HttpRequestOptions options;
        options.headers = target.headers;
        options.timeoutMs = kDownloadTimeoutMs;
        auto cancel = std::make_shared<CancelToken>();
        auto task = m_clash->get(target.url, std::move(options), cancel);
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        runtime::logWarning(QString::fromLatin1(logPrefix) + runtime::errorText(e));
        throw;
    }
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url)
{
    auto task = download(std::move(url), "getFileResponseForUrl error ");
    co_return co_await std::move(task);
}

QCoro::Task<Request::TextResponse> Request::getTextResponseForUrl(QString url)
{
    auto task = download(std::move(url), "getTextResponseForUrl error ");
    HttpResponse response = co_await std::move(task);
    TextResponse out;
    // Decoded before the response is moved away on the next line. The raw body stays in the
    // response beside the text.
    out.text = QString::fromUtf8(response.body);
    out.response = std::move(response);
    co_return out;
}

namespace {

// Applied to the first address and again to each redirect, so no hop can drop to plain HTTP or
// bring credentials along.
bool secureUri(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty() && !url.hasFragment();
}

// The bytes a package of each kind starts with. They are two to four bytes long, so the caller
// collects four and compares only the start.
QByteArray leadFor(const QString& extension)
{
    if (extension == QLatin1String("exe"))
        return QByteArray("MZ");
    if (extension == QLatin1String("apk"))
        return QByteArray("PK\x03\x04", 4);
    // Split in two because E is a hex digit: in one literal it would be read as part of the
    // escape.
    if (extension == QLatin1String("AppImage"))
        return QByteArray("\x7f" "ELF");
    if (extension == QLatin1String("deb"))
        return QByteArray("!<ar");
    if (extension == QLatin1String("rpm"))
        return QByteArray("\xed\xab\xee\xdb", 4);
    if (extension == QLatin1String("tar.gz"))
        return QByteArray("\x1f\x8b", 2);
    // Only pkg is left here, as the name pattern in downloadPanelRelease admits no other
    // extension.
    return QByteArray("xar!");
}

} // namespace

// Follows redirects itself, one request per turn of the loop, and returns the path of the finished
// file. A failure at any point throws, and the file being written is removed.
QCoro::Task<QString> Request::downloadPanelRelease(std::shared_ptr<CancelToken> cancel, QString directory,
                                                   QString fileName, ReleaseProgress progress, QString address,
                                                   std::optional<QString> sha256)
{
    // Admits no path separator and no leading dot, so the file cannot land outside the directory.
    // \z is used because $ would also match before a closing line break.
    static const QRegularExpression kName(QStringLiteral("^[a-zA-Z0-9][a-zA-Z0-9._-]*\\.(exe|apk|pkg|AppImage|deb|rpm|tar\\.gz)\\z"));
    const auto match = kName.match(fileName);
    if (!match.hasMatch())
        throw core::InvalidArgument(fileName, QStringLiteral("Invalid update package name"));
    const QByteArray lead = leadFor(match.captured(1));
    QUrl url(address);
    if (!secureUri(url))
        throw models::FormatError(QStringLiteral("HTTPS address required"));
    if (!cancel)
        cancel = std::make_shared<CancelToken>();

    const QString target = QDir(directory).filePath(fileName);
    // Made inside the target directory so that the final rename stays on one file system. The
    // folder is deleted with the object, also when an exception leaves the method.
    QTemporaryDir temp(QDir(directory).filePath(QStringLiteral("downloading-XXXXXX")));
    if (!temp.isValid())
        throw std::runtime_error("could not make a download folder");
    const QString partPath = temp.filePath(fileName);

    // Attempts 0 to 5 each send a request, so five redirects are followed and a sixth ends in the
    // exception.
    for (int attempt = 0;; ++attempt) {
        if (attempt >= 6)
            throw models::FormatError(QStringLiteral("Invalid update download redirect"));
        if (cancel->isCancelled())
            throw HttpRequestError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);

        // Declared anew for each attempt, so nothing from a redirect counts towards the next
        // response. The callbacks hold references to these variables, which is sound because the
        // request is awaited within the same turn.
        QFile part(partPath);
        qint64 expected = -1;
        qint64 received = 0;
        QByteArray head;
        std::exception_ptr failure;
        bool body = false;
        HttpRequestOptions options;
        // Asks for the package as it is, so that the declared length, the leading bytes and the
        // digest apply to the bytes received.
        options.headers = {{"accept-encoding", "identity"}};
        // A large package on a slow link may take long: the limit is on silence, not on the whole
        // transfer. Without a declared length the body is capped; with one, by that length.
        options.timeoutMs = 0;
        options.stallTimeoutMs = kReleaseStallTimeoutMs;
        options.maxBytes = kMaxReleaseBytes;
        // Redirects must come back here, where secureUri checks the new address before anything is
        // sent to it.
        options.followRedirects = false;
        options.acceptedStatuses = {200, 301, 302, 303, 307, 308};
        options.onHead = [&](int status, const HttpHeaders& headers) {
            if (status != 200)
                return false;
            HttpResponse view;
            view.headers = headers;
            if (view.header("content-range")) {
                failure = std::make_exception_ptr(ReleaseNotVerifiedException(fileName));
                return true; // the first chunk stops it
            }
            // With another encoding the declared length would count encoded bytes, so it is
            // ignored. A missing or unreadable length leaves -1, which means unknown.
            const auto encoding = view.header("content-encoding");
            if (!encoding || encoding->trimmed().toLower() == "identity") {
                bool ok = false;
                const qint64 length = view.header("content-length").value_or(QByteArray()).trimmed().toLongLong(&ok);
                expected = ok ? length : -1;
            }
            if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                failure = std::make_exception_ptr(std::runtime_error(part.errorString().toStdString()));
                return true;
            }
            body = true;
            return true;
        };
        options.onChunk = [&](const QByteArray& chunk) {
            if (failure)
                return false;
            // The start may be spread over several chunks: with chunks of 3 and 5 bytes, head
            // takes 3, then 1, and is compared once it holds 4.
            if (head.size() < 4) {
                head += chunk.left(4 - head.size());
                if (head.size() >= 4 && !head.startsWith(lead)) {
                    failure = std::make_exception_ptr(ReleaseNotVerifiedException(fileName));
                    return false;
                }
            }
            received += chunk.size();
            // Too much data stops the transfer at once; too little can be seen only at the end and
            // is checked after the request.
            if (expected >= 0 && received > expected) {
                failure = std::make_exception_ptr(ReleaseNotVerifiedException(fileName));
                return false;
            }
            if (part.write(chunk) != chunk.size()) {
                failure = std::make_exception_ptr(std::runtime_error(part.errorString().toStdString()));
                return false;
            }
            if (progress)
                progress(received, expected);
            return true;
        };
        // Each attempt has its own token, and the tie passes the caller's cancel on to it. It is
        // untied on both ways out, so that finished attempts do not stay attached to the caller's
        // token.
        auto requestToken = std::make_shared<CancelToken>();
        const int tie = cancel->tie([requestToken] { requestToken->cancel(); });
        HttpResponse response;
        try {
            auto task = m_release->get(url, std::move(options), requestToken);
            response = co_await std::move(task);
        } catch (...) {
            cancel->untie(tie);
            requestToken->cancel();
            part.close();
            QFile::remove(partPath);
            // The reason noted by a callback goes first; the client's own exception would only
            // tell that the transfer was broken off.
            if (failure)
                std::rethrow_exception(failure);
            throw;
        }
        cancel->untie(tie);
        requestToken->cancel();
        if (response.status != 200) {
            try {
                // The current address is given along, as a Location may be relative.
                url = resolveRedirect(url, response.header("location"));
            } catch (const HttpRequestError&) {
                throw models::FormatError(QStringLiteral("Invalid update download redirect"));
            }
            if (!secureUri(url))
                throw models::FormatError(QStringLiteral("Invalid update download redirect"));
            continue;
        }
        // Closing writes out what is still buffered; the digest is read from the file through a
        // second handle and needs the whole of it.
        part.close();
        try {
            // Still needed after a request that went through: a failure noted in onHead with an
            // empty body meets no chunk that would stop it.
            if (failure)
                std::rethrow_exception(failure);
            // A body under four bytes never had its start compared, so it is refused here.
            if (!body || head.size() < 4 || (expected >= 0 && received != expected))
                throw ReleaseNotVerifiedException(fileName);
            if (cancel->isCancelled())
                throw HttpRequestError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);
            // Only the package the panel described is accepted.
            verifyReleaseDigest(partPath, fileName, sha256);
            // QFile::rename does not replace an existing file. The old package is removed only
            // once the new one has passed its checks.
            QFile::remove(target);
            if (!QFile::rename(partPath, target))
                throw std::runtime_error("could not place the update package");
        } catch (...) {
            QFile::remove(partPath);
            throw;
        }
        co_return target;
    }
}

} // namespace kolven::config
