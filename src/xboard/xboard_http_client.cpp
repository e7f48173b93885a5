/*
 * Sends panel requests through a Qt network manager and turns each outcome into a response or an
 * exception. send() starts the reply, and its signal handlers collect the body or note in a local
 * variable why the request was stopped. Time-outs, cancellation, the size cap and close() all end
 * a request by aborting its reply, which wakes the waiting coroutine; the matching exception is
 * thrown there, after the wait. Once close() has run, the client cannot be used again.
 */
#include "xboard/xboard_http_client.h"

#include "xboard/xboard_errors.h"

#include "platform/runtime/scheduler.h"
#include "platform/secure/crypto_library.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <qcoro/qcoronetworkreply.h>

namespace kolven::xboard {


// The base is initialised before the members, so message is handed to it before being moved from.
XBoardHttpError::XBoardHttpError(HttpErrorKind kind, QString message, QUrl url, std::optional<int> status,
                                 QByteArray body, HttpHeaders headers)
    : runtime::Error(QStringLiteral("xboard_http"), message)
    , m_kind(kind)
    , m_message(std::move(message))
    , m_url(std::move(url))
    , m_status(status)
    , m_body(std::move(body))
    , m_headers(std::move(headers))
{
}

std::vector<QByteArray> XBoardHttpResponse::headerValues(const QByteArray& name) const
{
    std::vector<QByteArray> out;
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            out.push_back(value);
    return out;
}

XBoardHttpClient::XBoardHttpClient(Options options)
    : m_options(std::move(options)), m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Set explicitly, because otherwise the manager would follow the application-wide proxy.
    // ensureProxy replaces it when a proxy is configured.
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

XBoardHttpClient::~XBoardHttpClient()
{
    close();
}

// Runs with each request until it succeeds once. The flag is set last, so an invalid proxy text
// fails every request instead of letting the second one go out directly.
void XBoardHttpClient::ensureProxy()
{
    if (m_proxyChecked)
        return;
    const QString text = m_options.httpProxy.trimmed();
    if (!text.isEmpty()) {
        const QUrl proxy(text, QUrl::StrictMode);
        if (!proxy.isValid() || proxy.scheme() != QLatin1String("http") || proxy.host().isEmpty()
            || !proxy.userInfo().isEmpty())
            throw FormatError(QStringLiteral("Invalid HTTP CONNECT proxy"));
        // A proxy address without a port gets port 80.
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80))));
    }
    m_proxyChecked = true;
}

void XBoardHttpClient::close()
{
    // Set before the aborts, so that a send() woken by one of them already sees the client as
    // closed.
    m_closed = true;
    // Iterates over a copy, because abort() emits finished and the send() it wakes may erase its
    // reply from the shared set.
    const auto replies = *m_inFlight;
    for (QNetworkReply* reply : replies)
        reply->abort();
}

QCoro::Task<XBoardHttpResponse> XBoardHttpClient::send(XBoardHttpRequest request, std::shared_ptr<CancelToken> cancel)
{
    const QUrl url = request.url;
    if (m_closed || (cancel && cancel->isCancelled()))
        throw XBoardHttpError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);
    // The crypto library is ours to load before Qt's TLS backend does (see
    // keepCryptoForTls); a client made at start loads it with its first request.
    secure::keepCryptoForTls();
    ensureProxy();

    QNetworkRequest net(url);
    net.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    net.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    net.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    // Applied after the client's User-Agent, so a request that brings its own header of that name
    // replaces it.
    for (const auto& [name, value] : request.headers)
        net.setRawHeader(name, value);
    // The panel trusts the system roots and its own PEM only, never the core's root bundle that
    // the application's downloads add.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!m_options.trustedCaPem.trimmed().isEmpty())
        ssl.addCaCertificates(QSslCertificate::fromData(m_options.trustedCaPem, QSsl::Pem));
    net.setSslConfiguration(ssl);

    std::unique_ptr<QNetworkReply> reply(request.body
            ? m_manager->sendCustomRequest(net, request.method, *request.body)
            : m_manager->sendCustomRequest(net, request.method));
    QNetworkReply* raw = reply.get();
    auto inFlight = m_inFlight;
    inFlight->insert(raw);

    std::optional<HttpErrorKind> stopped;
    std::exception_ptr sinkError;
    bool tooLarge = false;
    QByteArray body;
    QPointer<QNetworkReply> guard(raw);
    // Qt stops reading from the socket while this buffer is full, so the readyRead handler has to
    // keep draining it.
    raw->setReadBufferSize(config::kReadBufferBytes);
    qint64 received = 0;
    runtime::Timer timer;
    const Millis receive = request.receiveTimeout.value_or(m_options.receiveTimeout);
    // The first reason wins: a time-out after a cancel changes nothing. The reason is stored
    // before abort(), which can wake the coroutine at once.
    const auto stop = [guard, &stopped](HttpErrorKind kind) {
        if (!stopped)
            stopped = kind;
        if (guard)
            guard->abort();
    };
    // The signals connected below start this again, so it limits silence and not total time: with
    // 20 seconds, chunks arriving 15 seconds apart keep a long transfer going.
    const auto armReceive = [&timer, receive, stop] { timer.start(receive, [stop] { stop(HttpErrorKind::receiveTimeout); }); };
    // For https the first timer spans connecting and sending, 8000 + 15000 = 23000 ms by default,
    // until one of the signals below switches to the receive limit. Plain http has no encrypted
    // signal and starts with the receive limit.
    if (url.scheme() == QLatin1String("https"))
        timer.start(request.connectTimeout.value_or(m_options.connectTimeout) + m_options.sendTimeout,
            [stop] { stop(HttpErrorKind::connectionTimeout); });
    else
        armReceive();
    QObject::connect(raw, &QNetworkReply::encrypted, raw, armReceive);
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, armReceive);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, armReceive);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&, raw] {
        armReceive();
        if (stopped)
            return;
        // Checked before reading, so a body over the cap is never held whole.
        if (!request.onChunk && body.size() + raw->bytesAvailable() > request.maxBytes) {
            tooLarge = true;
            stop(HttpErrorKind::tooLarge);
            return;
        }
        const QByteArray chunk = raw->readAll();
        // Counted apart from body, which stays empty for a streamed answer, because the cut-short
        // check needs the number of bytes in both cases.
        received += chunk.size();
        if (request.onChunk) {
            try {
                request.onChunk(chunk);
            } catch (...) {
                // An exception must not travel through Qt's signal delivery, so it is kept here
                // and rethrown after the wait.
                sinkError = std::current_exception();
                stop(HttpErrorKind::refused);
            }
            return;
        }
        // A body of exactly maxBytes passes and one byte more fails. Streamed answers have
        // returned above, so maxBytes does not limit them.
        if (body.size() + chunk.size() > request.maxBytes) {
            tooLarge = true;
            stop(HttpErrorKind::tooLarge);
            return;
        }
        body += chunk;
    });
    const int tieId = cancel ? cancel->tie([stop] { stop(HttpErrorKind::cancel); }) : 0;
    // The -1 sets no limit on the wait itself; the timer ends a stalled request.
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    timer.cancel();
    if (cancel)
        cancel->untie(tieId);
    inFlight->erase(raw);
    // Bytes left unread at the end go through the same handler, so the cap and the sink apply to
    // them too. This has to happen before the handlers are disconnected.
    if (!stopped && raw->bytesAvailable() > 0)
        emit raw->readyRead();
    QObject::disconnect(raw, nullptr, nullptr, nullptr); // the handlers refer to this frame
    // close() aborts without giving a reason, so it is added here; otherwise the abort would be
    // reported as a network failure.
    if (m_closed && !stopped)
        stopped = HttpErrorKind::cancel;

    // Comes before the switch, because a sink error also sets a stop reason, which would end in
    // the default case as a cancellation.
    if (sinkError)
        std::rethrow_exception(sinkError);
    if (stopped) {
        switch (*stopped) {
        case HttpErrorKind::tooLarge:
            // Leaves as FormatError, so a handler for XBoardHttpError alone does not catch it.
            throw FormatError(QStringLiteral("Response too large"));
        case HttpErrorKind::receiveTimeout:
            throw XBoardHttpError(*stopped, QStringLiteral("Receive timeout"), url, std::nullopt);
        case HttpErrorKind::connectionTimeout:
            throw XBoardHttpError(*stopped, QStringLiteral("Connection timeout"), url, std::nullopt);
        default:
            throw XBoardHttpError(HttpErrorKind::cancel, QStringLiteral("Request cancelled"), url);
        }
    }
    (void)tooLarge;

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no answer head arrived, and Qt's error decides the kind. A 404 has a status
    // and goes on to the acceptance test.
    if (!statusAttr.isValid()) {
        config::TransportError transport = config::TransportError::none;
        const HttpErrorKind kind = config::httpErrorKindOf(raw->error(), transport);
        throw XBoardHttpError(kind, config::errorTextWithoutAddress(*raw), url);
    }
    // A connection lost after the head leaves a status but not the whole body.
    if (config::responseCutShort(*raw, received))
        throw XBoardHttpError(HttpErrorKind::connectionError, QStringLiteral("Response cut short: ") + config::errorTextWithoutAddress(*raw), url);
    XBoardHttpResponse response;
    response.status = statusAttr.toInt();
    response.url = url;
    for (const auto& pair : raw->rawHeaderPairs())
        response.headers.emplace_back(pair.first.toLower(), pair.second);
    response.body = std::move(body);
    // acceptStatus replaces the usual range entirely: one that accepts only 304 refuses 200. As
    // redirects are not followed, a 302 is a bad response unless accepted here.
    const bool accepted = request.acceptStatus ? request.acceptStatus(response.status)
                                               : response.status >= 200 && response.status <= 299;
    if (!accepted)
        throw XBoardHttpError(HttpErrorKind::badResponse, QStringLiteral("Bad response status %1").arg(response.status), url,
            response.status, response.body, response.headers);
    co_return response;
}

} // namespace kolven::xboard
