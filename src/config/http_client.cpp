/*
 * Performs HTTP GET requests over Qt's network access manager, under limits on size, time and
 * redirects, and either returns the body or streams it to the caller's callbacks. Each pass of the
 * request loop is one hop: it sets up trust and proxy for that address, sends, waits, and then
 * returns, throws or follows a redirect. Signal handlers and timers never throw; they set a flag
 * and abort the reply, and the code after the wait turns the flag into an exception. Root
 * certificates are shared by the whole process behind a mutex, while each client owns its
 * managers.
 */
#include "config/http_client.h"

#include "models/enum_names.h"
#include "util/string_extension.h"

#include "util/message_exception.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/task.h"
#include "platform/secure/crypto_library.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QCryptographicHash>
#include <QSslConfiguration>

#include <qcoro/qcoronetworkreply.h>

namespace kolven::config {

namespace {

// Bodies past this many bytes are joined from their pieces on a worker.
constexpr qint64 kJoinOnWorkerBytes = 4 * 1024 * 1024;

// The second argument is the sum of the piece sizes, reserved up front so that appending does not
// reallocate. No pieces give an empty body.
QByteArray joinPieces(std::vector<QByteArray> pieces, qint64 held)
{
    QByteArray body;
    body.reserve(held);
    for (const QByteArray& piece : pieces)
        body += piece;
    return body;
}

// Guards both the certificate list and its pending source, which have to change together.
QMutex g_rootMutex;
QList<QSslCertificate> g_rootCertificates;
// Parsing the bundle loads the TLS backend and costs the start most of its time; it runs on the
// first request that needs the roots.
std::function<QList<QSslCertificate>()> g_rootSource;

// The first caller runs the source with the lock held, so others wait and then see the filled
// list. The source must not call back into a function that takes this mutex, as it is not
// recursive and would deadlock.
QList<QSslCertificate> rootCertificates()
{
    QMutexLocker lock(&g_rootMutex);
    // The exchange empties the source before it is called, so it runs once and later requests use
    // the stored list.
    if (g_rootSource)
        g_rootCertificates = std::exchange(g_rootSource, {})();
    return g_rootCertificates;
}

// Other 3xx codes, such as 304, are not followed and are judged like any ordinary status.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// What the reply has buffered, to be kept until the body is whole: in a block of its own size, as
// the network layer hands on blocks with as much again unused behind the data, and kept as they
// came the pieces of a body took about twice the body.
QByteArray readToKeep(QNetworkReply& reply)
{
    QByteArray piece = reply.readAll();
    piece.squeeze();
    return piece;
}

} // namespace

QNetworkProxy proxyFromChoice(const QString& choice)
{
    const QString trimmed = choice.trimmed();
    if (!trimmed.startsWith(QStringLiteral("PROXY "), Qt::CaseInsensitive))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // The scheme is added only so that QUrl can split user, password, host and port. The prefix
    // with its space is 6 characters; a missing port becomes 80.
    const QUrl target(QStringLiteral("http://") + trimmed.mid(6).trimmed());
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, target.host(), quint16(target.port(80)));
    // Decoding undoes the percent-encoding applied by proxyChoiceText.
    if (!target.userName().isEmpty()) {
        proxy.setUser(target.userName(QUrl::FullyDecoded));
        proxy.setPassword(target.password(QUrl::FullyDecoded));
    }
    return proxy;
}

// Writes the form proxyFromChoice reads. User and password are encoded separately, so that "@" or
// ":" inside them cannot be taken for a separator: the credential "u:a:b@c" becomes "u:a%3Ab%40c@"
// before the host.
QString proxyChoiceText(const std::optional<QString>& credential, const QString& hostPort)
{
    if (!credential)
        return QStringLiteral("PROXY ") + hostPort;
    // The first colon ends the user name and later ones belong to the password; without a colon
    // the whole text is the user name.
    const qsizetype colon = credential->indexOf(QLatin1Char(':'));
    const QString user = colon < 0 ? *credential : credential->left(colon);
    QString userInfo = QString::fromLatin1(QUrl::toPercentEncoding(user));
    if (colon >= 0)
        userInfo += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(credential->mid(colon + 1)));
    return QStringLiteral("PROXY ") + userInfo + QLatin1Char('@') + hostPort;
}

// Qt's error text can contain the full request address, so that is replaced by the form meant for
// logs.
QString errorTextWithoutAddress(const QNetworkReply& reply)
{
    QString text = reply.errorString();
    const QString address = reply.url().toString();
    // Replacing an empty string would insert the new text between all characters.
    if (!address.isEmpty())
        text.replace(address, util::hostForLog(address));
    return text;
}

// Meant for a reply that already has a status. It looks first for a transport error and then
// compares the bytes received with the announced length.
bool responseCutShort(const QNetworkReply& reply, qint64 received)
{
    const QNetworkReply::NetworkError error = reply.error();
    // With a status, the content and protocol codes below 399 only restate it (400 is
    // ProtocolInvalidOperationError); a lost connection or a broken transfer encoding is not.
    const bool transportFailure = (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        || error == QNetworkReply::ProtocolFailure;
    // A cancelled reply was aborted on this side, which says nothing about the server's transfer.
    if (transportFailure && error != QNetworkReply::OperationCanceledError)
        return true;
    // Content-Length counts encoded bytes while Qt may hand on decoded ones: a gzip body announced
    // as 300 bytes can arrive as 1000, so the two cannot be compared.
    const QByteArray encoding = reply.rawHeader("content-encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    bool ok = false;
    // Without a length header the conversion fails and the reply counts as complete. With 1000
    // announced and 600 received it is cut short; a HEAD reply announces a length but has no body.
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && received < length && reply.operation() != QNetworkAccessManager::HeadOperation;
}

// Gives the broad kind as the result and the finer cause through the reference. Cancellation and
// the default case leave the reference untouched, so the caller's starting value stands there.
HttpErrorKind httpErrorKindOf(QNetworkReply::NetworkError error, TransportError& transport)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        transport = TransportError::timeout;
        return HttpErrorKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        transport = TransportError::tls;
        return HttpErrorKind::badCertificate;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        transport = TransportError::hostLookup;
        return HttpErrorKind::connectionError;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolUnknownError:
        transport = TransportError::protocol;
        return HttpErrorKind::connectionError;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownProxyError:
        transport = TransportError::socket;
        return HttpErrorKind::connectionError;
    case QNetworkReply::ProxyTimeoutError:
        transport = TransportError::timeout;
        return HttpErrorKind::connectionTimeout;
    case QNetworkReply::OperationCanceledError:
        // Aborted by its owner (a cancel or a close), never a network failure.
        return HttpErrorKind::cancel;
    default:
        return HttpErrorKind::unknown;
    }
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// Gives the absolute address of the next hop or throws badRedirect, naming the address that sent
// the redirect.
QUrl resolveRedirect(const QUrl& from, const std::optional<QByteArray>& location)
{
    if (!location || location->trimmed().isEmpty())
        throw HttpRequestError(HttpErrorKind::badRedirect, QStringLiteral("Redirect without a location"), from);
    const QUrl next = from.resolved(QUrl::fromEncoded(location->trimmed()));
    if (!next.isValid() || next.host().isEmpty()
        || (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")))
        throw HttpRequestError(HttpErrorKind::badRedirect, QStringLiteral("Invalid redirect location"), from);
    // A request begun over https must not continue unencrypted; going from http to https is
    // allowed.
    if (from.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
        throw HttpRequestError(HttpErrorKind::badRedirect, QStringLiteral("Refused redirect from https to http"), from);
    return next;
}

// The base class is initialised before the members, so it reads the message before that is moved
// away.
HttpRequestError::HttpRequestError(HttpErrorKind kind, QString message, QUrl url, std::optional<int> status,
                                   TransportError transport)
    : runtime::Error(QStringLiteral("http_request"), message)
    , m_kind(kind)
    , m_message(std::move(message))
    , m_url(std::move(url))
    , m_status(status)
    , m_transport(transport)
{
}

// Leaves out the message and the address; a 404 shows as "HttpRequestError(badResponse, HTTP
// 404)".
QString HttpRequestError::text() const
{
    // Log lines show a failed request as "HttpRequestError(<kind>[, HTTP <status>])".
    QString text = QStringLiteral("HttpRequestError(") + httpErrorKindName(m_kind);
    if (m_status)
        text += QStringLiteral(", HTTP ") + QString::number(*m_status);
    return text + QLatin1Char(')');
}

QString httpErrorKindName(HttpErrorKind kind)
{
    // Names are matched to kinds by position alone, so they must keep the order of the
    // enumerators, and the count must grow with them.
    static constexpr models::EnumNames<HttpErrorKind, 11> names {{"connectionTimeout", "sendTimeout", "receiveTimeout",
        "badCertificate", "cancel", "badResponse", "connectionError", "tooLarge", "badRedirect", "refused", "unknown"}};
    return names.text(kind);
}

// Runs the tied functions once; a second call does nothing.
void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    // Set before the listeners run, so that a function tied by one of them is called at once
    // instead of being stored and forgotten.
    m_cancelled = true;
    // The list is taken out first because a listener may tie or untie, which would change the
    // vector during the loop.
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (auto& [id, fn] : listeners)
        fn();
}

// On a token already cancelled the function runs before this returns and is not stored. The id
// then matches no entry, and untying it has no effect.
int CancelToken::tie(std::function<void()> onCancel)
{
    const int id = ++m_next;
    if (m_cancelled)
        onCancel();
    else
        m_listeners.emplace_back(id, std::move(onCancel));
    return id;
}

void CancelToken::untie(int id)
{
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

// Names compare without case, and the first of several equal headers wins. A header that is
// present but empty gives an empty value, not nullopt.
std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Redirects are left to get, so that proxy, trust and the authorization header are decided anew
// for each hop.
HttpClient::HttpClient(Config config)
    : m_config(std::move(config)), m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

// A pending source is dropped too, as otherwise the next https request would run it and overwrite
// this list.
void HttpClient::setRootCertificates(QList<QSslCertificate> certificates)
{
    QMutexLocker lock(&g_rootMutex);
    g_rootSource = {};
    g_rootCertificates = std::move(certificates);
}

// Plain http returns early and so does not trigger the costly loading of the roots. Elsewhere the
// roots are added to a copy of Qt's default configuration, beside the authorities already in it.
void HttpClient::trustRootCertificates(QNetworkRequest& request)
{
    if (request.url().scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (const QList<QSslCertificate> roots = rootCertificates(); !roots.isEmpty())
        ssl.addCaCertificates(roots);
    request.setSslConfiguration(ssl);
}

// Only stores the loader and empties the list; the loader runs on the thread of the first request
// that asks for the roots.
void HttpClient::setRootCertificateSource(std::function<QList<QSslCertificate>()> load)
{
    QMutexLocker lock(&g_rootMutex);
    g_rootSource = std::move(load);
    g_rootCertificates.clear();
}

bool HttpClient::loadRootCertificates(const QString& path)
{
    // Reading certificates starts Qt's TLS backend, which must find the crypto library ours.
    secure::keepCryptoForTls();
    QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    // A path that yields no certificates leaves the present roots and any pending source as they
    // were.
    if (certificates.isEmpty())
        return false;
    setRootCertificates(std::move(certificates));
    return true;
}

// Requests with extra authorities use a manager of their own, so a connection accepted under that
// wider trust is not reused for requests without it.
QNetworkAccessManager* HttpClient::trustingManager(const QList<QSslCertificate>& extra)
{
    // The key is a hash over the certificate digests in list order, so the same certificates in
    // another order count as a change.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QSslCertificate& certificate : extra)
        hash.addData(certificate.digest(QCryptographicHash::Sha256));
    const QByteArray key = hash.result();
    if (!m_trustingManager) {
        m_trustingManager = std::make_unique<QNetworkAccessManager>();
        m_trustingManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    } else if (key != m_trustingKey) {
        // Kept connections were verified against the previous set, so they are closed and the next
        // request makes a new handshake.
        m_trustingManager->clearConnectionCache();
    }
    m_trustingKey = key;
    return m_trustingManager.get();
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpRequestOptions options, std::shared_ptr<CancelToken> cancel)
{
    // The crypto library is ours to load before Qt's TLS backend does (see
    // keepCryptoForTls); a client made at start loads it with its first request.
    secure::keepCryptoForTls();
    auto& scheduler = runtime::Scheduler::instance();
    // Fixed once before the loop, so all hops share one time limit and a chain of redirects cannot
    // extend it.
    const auto deadline = scheduler.now() + runtime::Millis(options.timeoutMs);
    // A copy, because a redirect to another origin removes an entry from it.
    HttpHeaders headers = options.headers;
    for (int attempt = 0;; ++attempt) {
        // Repeated on each hop, so a cancelled token stops a redirect chain before another request
        // is sent.
        if (cancel && cancel->isCancelled())
            throw HttpRequestError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_config.userAgent)
            request.setHeader(QNetworkRequest::UserAgentHeader, m_config.userAgent());
        // Set after the user agent, so a User-Agent among the caller's headers replaces the
        // configured one.
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        trustRootCertificates(request);
        QNetworkAccessManager* manager = m_manager.get();
        if (m_config.trustFor && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            if (const QList<QSslCertificate> extra = m_config.trustFor(url); !extra.isEmpty()) {
                QSslConfiguration ssl = request.sslConfiguration();
                ssl.addCaCertificates(extra);
                request.setSslConfiguration(ssl);
                manager = trustingManager(extra);
            }
        // The proxy belongs to the manager and applies to requests sent afterwards. Nothing is
        // awaited between this and the send, so another request on this client cannot change it in
        // between.
        manager->setProxy(proxyFromChoice(m_config.proxyFor ? m_config.proxyFor(url) : QStringLiteral("DIRECT")));

        // Owned by this pass of the loop, so the reply is deleted on a redirect, a return or an
        // exception alike.
        std::unique_ptr<QNetworkReply> reply(manager->get(request));
        QNetworkReply* raw = reply.get();
        bool timedOut = false;
        bool cancelled = false;
        bool tooLarge = false;
        // Pieces as they arrive, joined once at the end: growing one buffer copies it again and
        // again, which near the cap takes twice its size.
        std::vector<QByteArray> pieces;
        qint64 held = 0;
        // Asks the per-certificate callback if there is one, else the general one; with neither,
        // the errors stand and the handshake fails. An accepted answer covers just the errors
        // reported in this signal.
        QObject::connect(raw, &QNetworkReply::sslErrors, raw, [this, raw, url](const QList<QSslError>& errors) {
            bool allow = false;
            if (m_config.allowBadCertificate) {
                const QSslCertificate certificate = errors.isEmpty() ? QSslCertificate() : errors.first().certificate();
                allow = m_config.allowBadCertificate(certificate, url.host(), url.port(url.scheme() == QLatin1String("http") ? 80 : 443));
            } else if (m_config.acceptBadCertificates) {
                allow = m_config.acceptBadCertificates();
            }
            if (allow)
                raw->ignoreSslErrors(errors);
        });
        // While streaming, the body goes to the callback and is counted in streamed; the piece
        // list and its total stay empty.
        bool streaming = false;
        bool refused = false;
        qint64 streamed = 0;
        // Limits what Qt buffers ahead of the handler, so the size check acts before a large body
        // piles up in memory.
        raw->setReadBufferSize(kReadBufferBytes);
        // Timers and the cancel listener go through this pointer, which turns null if the reply is
        // destroyed.
        QPointer<QNetworkReply> guard(raw);
        // The stall timer restarts with every arrival; the whole-exchange one runs from the start.
        runtime::Timer stallTimer;
        // Each call starts the waiting time over; a limit of zero or less means no stall timer.
        auto armStall = [&stallTimer, &options, guard, &timedOut] {
            if (options.stallTimeoutMs > 0)
                stallTimer.start(runtime::Millis(options.stallTimeoutMs), [guard, &timedOut] {
                    timedOut = true;
                    if (guard)
                        guard->abort();
                });
        };
        QObject::connect(raw, &QNetworkReply::readyRead, raw,
                         [raw, &pieces, &held, &tooLarge, &options, &streaming, &refused, &streamed, &armStall] {
            armStall();
            if (tooLarge || refused)
                return;
            // Checked before reading, so a body over the cap is never held whole.
            if ((streaming ? streamed : held) + raw->bytesAvailable() > options.maxBytes) {
                // Set before the abort, which can emit signals at once; handlers entered that way
                // see the flag and return. With a cap of 1000, 900 held and 200 waiting gives 1100
                // and ends here, while exactly 1000 passes.
                tooLarge = true;
                pieces.clear();
                raw->abort();
                return;
            }
            if (streaming) {
                const QByteArray chunk = raw->readAll();
                streamed += chunk.size();
                // The receiver can end the transfer by answering false, which is later reported as
                // refused.
                if (!options.onChunk(chunk)) {
                    refused = true;
                    raw->abort();
                }
                return;
            }
            pieces.push_back(readToKeep(*raw));
            held += pieces.back().size();
        });
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, &tooLarge, &options, &streaming, &refused] {
            // Streaming needs both callbacks. The head callback sees the head of each hop,
            // redirects and error statuses included, and chunks flow before the status is judged
            // below, so it has to look at the code before answering true.
            if (options.onHead && options.onChunk) {
                const int code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                HttpHeaders head;
                for (const auto& pair : raw->rawHeaderPairs())
                    head.emplace_back(pair.first, pair.second);
                streaming = options.onHead(code, head);
            }
            bool ok = false;
            const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            // An announced length over the cap ends the transfer without waiting for the body to
            // reach it.
            if (ok && length > options.maxBytes && !tooLarge && !refused) {
                tooLarge = true;
                raw->abort();
            }
        });
        runtime::Timer timer;
        if (options.timeoutMs > 0) {
            // A hop that starts after the deadline gets zero instead of a negative time, and so
            // times out straight away.
            const auto remaining = std::max<qint64>(0, (deadline - scheduler.now()).count());
            timer.start(runtime::Millis(remaining), [guard, &timedOut] {
                timedOut = true;
                if (guard)
                    guard->abort();
            });
        }
        armStall();
        // The listener only marks and aborts; the exception is thrown after the wait, in this
        // coroutine.
        const int tieId = cancel ? cancel->tie([guard, &cancelled] {
            cancelled = true;
            if (guard)
                guard->abort();
        })
                                 : 0;
        // The wait has no limit of its own: the timers and the token end it by aborting the reply.
        if (!raw->isFinished())
            co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
        timer.cancel();
        stallTimer.cancel();
        QObject::disconnect(raw, nullptr, nullptr, nullptr); // the handlers refer to this frame
        // The token can outlive this hop, and its listener writes to a local variable of it.
        if (cancel)
            cancel->untie(tieId);
        // Bytes can remain that no handler has read. They pass the same cap and then go to the
        // callback or the piece list.
        const qint64 left = raw->bytesAvailable();
        if (!tooLarge && !refused && (streaming ? streamed : held) + left > options.maxBytes) {
            tooLarge = true;
            pieces.clear();
        }
        if (streaming && !tooLarge && !refused && left > 0 && !options.onChunk(raw->readAll()))
            refused = true;
        if (!tooLarge && !streaming && left > 0) {
            pieces.push_back(readToKeep(*raw));
            held += pieces.back().size();
        }
        // The flags are tested before Qt's error, because an abort from this side looks like a
        // plain cancellation there and would hide the real reason.
        if (refused)
            throw HttpRequestError(HttpErrorKind::refused, QStringLiteral("Response refused by its receiver"), url);

        if (tooLarge)
            throw HttpRequestError(HttpErrorKind::tooLarge,
                                   QStringLiteral("Response larger than %1 bytes").arg(options.maxBytes), url);
        if (timedOut)
            throw HttpRequestError(HttpErrorKind::receiveTimeout,
                                   QStringLiteral("Receive timeout of %1 ms for %2")
                                       .arg(options.stallTimeoutMs > 0 ? options.stallTimeoutMs : options.timeoutMs)
                                       .arg(util::hostForLog(url.toString())),
                                   url, std::nullopt, TransportError::timeout);
        if (cancelled)
            throw HttpRequestError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);

        const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const std::optional<int> status = statusAttr.isValid() ? std::optional<int>(statusAttr.toInt()) : std::nullopt;
        // Without a status no HTTP answer arrived, so the failure is one of transport. With one,
        // Qt's own error for a code such as 404 is passed over and the status decides.
        if (!status) {
            TransportError transport = TransportError::none;
            const HttpErrorKind kind = httpErrorKindOf(raw->error(), transport);
            throw HttpRequestError(kind, errorTextWithoutAddress(*raw), url, std::nullopt, transport);
        }
        // A connection lost after the head leaves a status but not the whole body.
        if (responseCutShort(*raw, streaming ? streamed : held)) {
            // Starts as socket because a body that is merely too short may carry no Qt error; the
            // mapping then leaves the value alone, while a timeout, for example, overwrites it.
            TransportError transport = TransportError::socket;
            (void)httpErrorKindOf(raw->error(), transport);
            throw HttpRequestError(HttpErrorKind::connectionError,
                                   QStringLiteral("Response cut short: %1").arg(errorTextWithoutAddress(*raw)), url, status, transport);
        }

        HttpResponse response;
        response.status = *status;
        // The address of the last hop, which after redirects differs from the one first asked for.
        response.url = url;
        for (const auto& pair : raw->rawHeaderPairs())
            response.headers.emplace_back(pair.first, pair.second);

        // Accepting any status comes first, and redirects are then returned unfollowed. Next comes
        // the explicit list, where a redirect must be listed to be followed: with only 200 listed,
        // a 302 throws. With no list, 2xx passes, as does a redirect when following is on.
        const bool accepted = options.acceptAnyStatus ? true : options.acceptedStatuses.empty()
            ? (*status >= 200 && *status <= 299) || (options.followRedirects && isRedirect(*status))
            : std::find(options.acceptedStatuses.begin(), options.acceptedStatuses.end(), *status)
                != options.acceptedStatuses.end();
        if (!accepted)
            throw HttpRequestError(HttpErrorKind::badResponse, QStringLiteral("Bad response status %1").arg(*status), url, status);
        if (options.followRedirects && !options.acceptAnyStatus && isRedirect(*status)) {
            // The attempt number equals the redirects already followed: with a limit of 5, five
            // are followed over six requests and the sixth redirect throws.
            if (attempt >= options.maxRedirects)
                throw HttpRequestError(HttpErrorKind::badRedirect, QStringLiteral("Too many redirects"), url, status);
            const QUrl next = resolveRedirect(url, response.header("location"));
            // Credentials meant for one origin are not sent to another. The header stays removed
            // for the rest of the chain, even if that leads back to the first origin.
            if (!sameOrigin(url, next))
                std::erase_if(headers, [](const auto& h) { return h.first.compare("authorization", Qt::CaseInsensitive) == 0; });
            url = next;
            continue;
        }
        // A single piece becomes the body without a copy.
        if (pieces.size() == 1) {
            response.body = std::move(pieces.front());
        } else if (held > kJoinOnWorkerBytes) {
            // Joining a large body touches every byte of it: a worker does that, not the UI thread.
            response.body = co_await runtime::runInWorker([pieces = std::move(pieces), held]() mutable {
                return joinPieces(std::move(pieces), held);
            });
        } else {
            // Also covers a reply with no pieces, such as an empty or a streamed one, whose body
            // stays empty.
            response.body = joinPieces(std::move(pieces), held);
        }
        co_return response;
    }
}

} // namespace kolven::config
