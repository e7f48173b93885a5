/*
 * Fetches a public file through the panel's HTTP client, one request per loop turn, until an
 * answer is not a redirect. secureUri() checks each address before it is requested, including
 * those taken from a Location header. The chunks, byte total, timer and stall flag are made anew
 * each turn and shared with the callbacks, so nothing of a redirect's body reaches the result. The
 * body is joined, given to the caller's check and returned only after the request has ended.
 */
#include "xboard/public_download.h"

#include "xboard/xboard_config.h"
#include "xboard/xboard_errors.h"

#include "platform/runtime/scheduler.h"
#include "util/utf8_text.h"

namespace kolven::xboard {

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QString XBoardDownload::text() const
{
    if (auto out = util::strictUtf8(bytes))
        return *std::move(out);
    throw FormatError(QStringLiteral("Invalid UTF-8 in download"));
}

QCoro::Task<XBoardDownload> downloadXBoardPublic(std::shared_ptr<XBoardHttpClient> client, QString address,
                                                 XBoardDownloadOptions options)
{
    QString current = address;
    const bool validated = static_cast<bool>(options.validateBody);
    // Five requests mean at most four redirects followed: a redirect in the fifth answer ends the
    // loop and throws.
    for (int round = 0; round < 5; ++round) {
        const QUrl url = XBoardConfig::secureUri(current);
        XBoardHttpRequest request;
        request.url = url;
        request.headers = options.headers;
        request.maxBytes = options.maxBytes;
        // Without a body check a status such as 304 is accepted and returned too; with one, only
        // 2xx and the redirects handled below pass.
        request.acceptStatus = [validated](int status) {
            return isRedirect(status) || (status >= 200 && status <= (validated ? 299 : 399));
        };
        // The body streams into chunks; a redirect's body is drained and dropped.
        auto chunks = std::make_shared<QList<QByteArray>>();
        auto total = std::make_shared<qint64>(0);
        auto timer = std::make_shared<runtime::Timer>();
        auto stalled = std::make_shared<bool>(false);
        auto cancel = std::make_shared<CancelToken>();
        const int outerTie = options.cancel ? options.cancel->tie([cancel] { cancel->cancel(); }) : 0;
        const Millis inactivity = options.inactivity;
        const auto arm = [timer, stalled, cancel, inactivity] {
            timer->start(inactivity, [stalled, cancel] {
                *stalled = true;
                cancel->cancel();
            });
        };
        const qint64 limit = options.maxBytes;
        request.onChunk = [chunks, total, limit, arm](const QByteArray& chunk) {
            arm();
            // Tested before the chunk is stored, so the kept bytes stay within the limit: a body
            // of exactly maxBytes passes, one byte more throws.
            if (*total + chunk.size() > limit)
                throw FormatError(QStringLiteral("Download too large"));
            *total += chunk.size();
            chunks->push_back(chunk);
        };
        arm();
        XBoardHttpResponse response;
        std::exception_ptr failure;
        try {
            response = co_await client->send(std::move(request), cancel);
        } catch (...) {
            // Held back so that the timer and the tie to the caller's token are cleared on failure
            // as well as on success.
            failure = std::current_exception();
        }
        timer->cancel();
        if (options.cancel)
            options.cancel->untie(outerTie);
        if (failure) {
            // A stall ends the request through the same token as a caller's cancel; the flag tells
            // them apart, so only a stall is reported as a timeout.
            if (*stalled)
                throw XBoardHttpError(HttpErrorKind::receiveTimeout, QStringLiteral("Download stalled"), url);
            std::rethrow_exception(failure);
        }
        if (isRedirect(response.status)) {
            const auto locations = response.headerValues("location");
            if (locations.size() > 1)
                throw FormatError(QStringLiteral("Ambiguous redirect location"));
            if (locations.empty())
                throw FormatError(QStringLiteral("Missing redirect location"));
            current = url.resolved(QUrl::fromEncoded(locations.front().trimmed())).toString(QUrl::FullyEncoded);
            continue;
        }
        QByteArray bytes;
        bytes.reserve(*total);
        for (const QByteArray& chunk : *chunks)
            bytes += chunk;
        if (options.validateBody)
            co_await options.validateBody(bytes);
        co_return XBoardDownload{url, response.status, response.headers, std::move(bytes)};
    }
    throw FormatError(QStringLiteral("Too many redirects"));
}

} // namespace kolven::xboard
