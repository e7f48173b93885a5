/*
 * Renders a captured exchange for use elsewhere: as a HAR document, as raw HTTP text, or as a curl
 * command. Headers and bodies pass through shared helpers that decode the Base64 data and decide
 * whether a body can be written as text. Where it cannot, each format has its own fallback: HAR
 * marks the data as Base64, the raw form prints the Base64 data, and curl receives the bytes
 * through a pipe.
 */
#include "config/mitm_export.h"

#include "config/mitm_body.h"

#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace kolven::config {

namespace {

using OJson = nlohmann::ordered_json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// HTTP/2 pseudo-headers such as ":method" have no place in HTTP/1 style text, so the raw and curl
// forms leave them out; the HAR list keeps them.
bool isPseudo(const QString& name)
{
    return name.startsWith(u':');
}

// A header with several values becomes several entries of the same name, which keeps repeated
// headers apart.
OJson headerList(const models::MitmHeaders& headers)
{
    OJson list = OJson::array();
    for (const auto& [name, values] : headers)
        for (const QString& value : values)
            list.push_back(OJson{{"name", utf8(name)}, {"value", utf8(value)}});
    return list;
}

QByteArray bytesOf(const models::MitmBody& body)
{
    return QByteArray::fromBase64(body.data.toLatin1());
}

// The body as UTF-8 text when it is readable and already decoded, else its Base64 data.
std::pair<QString, bool> bodyText(const models::MitmBody& body)
{
    // Passing false keeps decoding strict even for a truncated body: one cut inside a character is
    // exported as Base64 instead of gaining replacement characters. The flag in the result is true
    // for Base64.
    if (body.encoding.isEmpty())
        if (const auto text = mitmBodyText(bytesOf(body), false))
            return {*text, false};
    return {body.data, true};
}

std::optional<QUrl> parsedUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// Nothing is special inside single quotes except the quote itself, so each one closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
QString shellQuoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + inner + u'\'';
}

// Each header starts with its line feed, so the result can follow a start line directly and is
// empty without headers.
QString rawHeaders(const models::MitmHeaders& headers)
{
    QString out;
    for (const auto& [name, values] : headers) {
        if (isPseudo(name))
            continue;
        for (const QString& value : values)
            out += u'\n' + name + QLatin1String(": ") + value;
    }
    return out;
}

QString rawBody(const std::optional<models::MitmBody>& body)
{
    if (!body || body->data.isEmpty())
        return {};
    return QLatin1String("\n\n") + mitmBodyCopyText(*body);
}

} // namespace

QString mitmHar(const models::MitmExchange& ex, const std::optional<models::MitmBody>& request,
                const std::optional<models::MitmBody>& response, const QString& appVersion)
{
    // A missing first-byte time counts the whole duration as waiting, and the clamp keeps
    // "receive" from going negative. A duration of 120 with ttfb 30 gives wait 30 and receive 90;
    // ttfb 0 or 200 gives wait 120 and receive 0.
    const qint64 time = std::max<qint64>(ex.duration, 0);
    const qint64 wait = std::clamp<qint64>(ex.ttfb < 1 ? time : ex.ttfb, 0, time);

    OJson query = OJson::array();
    if (const auto url = parsedUrl(ex.url))
        for (const auto& [name, value] : QUrlQuery(*url).queryItems(QUrl::FullyDecoded))
            query.push_back(OJson{{"name", utf8(name)}, {"value", utf8(value)}});

    // In HAR a headersSize of -1 means that the size is not known.
    OJson req{{"method", utf8(ex.method)},
              {"url", utf8(ex.url)},
              {"httpVersion", utf8(ex.proto)},
              {"cookies", OJson::array()},
              {"headers", headerList(ex.requestHeader)},
              {"queryString", query},
              {"headersSize", -1},
              {"bodySize", ex.requestSize}};
    if (request && !request->data.isEmpty()) {
        const auto [text, base64] = bodyText(*request);
        OJson post{{"mimeType", utf8(mitmHeaderValue(ex.requestHeader, QStringLiteral("Content-Type")))},
                   {"text", utf8(text)}};
        // HAR defines no encoding field for request data; the leading underscore marks a custom
        // one. The response content below has a standard "encoding".
        if (base64)
            post["_encoding"] = "base64";
        req["postData"] = post;
    }

    const QString mime = mitmHeaderValue(ex.responseHeader, QStringLiteral("Content-Type"));
    // With a captured body this is the size of the stored bytes, which for a truncated body is
    // less than the full response. bodySize below keeps the recorded size.
    OJson content{{"size", response ? qint64(bytesOf(*response).size()) : ex.responseSize},
                  {"mimeType", utf8(mime.isEmpty() ? QStringLiteral("x-unknown") : mime)}};
    if (response) {
        const auto [text, base64] = bodyText(*response);
        content["text"] = utf8(text);
        if (base64)
            content["encoding"] = "base64";
        if (response->truncated)
            content["comment"] = "truncated";
    }
    OJson res{{"status", ex.status},
              {"statusText", ""},
              {"httpVersion", utf8(ex.proto)},
              {"cookies", OJson::array()},
              {"headers", headerList(ex.responseHeader)},
              {"content", content},
              {"redirectURL", utf8(mitmHeaderValue(ex.responseHeader, QStringLiteral("Location")))},
              {"headersSize", -1},
              {"bodySize", ex.responseSize}};

    // HAR requires a start time, so an exchange without a valid one is dated to the Unix epoch.
    const QDateTime start = ex.start.isValid() ? ex.start : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    OJson entry{{"startedDateTime", utf8(start.toUTC().toString(Qt::ISODateWithMs))},
                {"time", time},
                {"request", req},
                {"response", res},
                {"cache", OJson::object()},
                {"timings", OJson{{"send", 0}, {"wait", wait}, {"receive", time - wait}}}};
    if (!ex.connection.isEmpty())
        entry["connection"] = utf8(ex.connection);

    const OJson har{{"log",
                     {{"version", "1.2"},
                      {"creator", {{"name", "KOLVEN"}, {"version", utf8(appVersion)}}},
                      {"entries", OJson::array({entry})}}}};
    // The replace handler substitutes malformed UTF-8, where the default handler would throw and
    // lose the export.
    return QString::fromStdString(har.dump(2, ' ', false, OJson::error_handler_t::replace));
}

QString mitmRawRequest(const models::MitmExchange& ex, const std::optional<models::MitmBody>& request)
{
    QString target = ex.url;
    // The request line takes the path and query without scheme, host or fragment, and "/" for an
    // empty path. An address that does not parse or has no authority is written as it stands.
    if (const auto url = parsedUrl(ex.url); url && !url->authority().isEmpty()) {
        target = url->path(QUrl::FullyEncoded);
        if (target.isEmpty())
            target = QStringLiteral("/");
        if (url->hasQuery())
            target += u'?' + url->query(QUrl::FullyEncoded);
    }
    return ex.method + u' ' + target + u' ' + ex.proto + rawHeaders(ex.requestHeader) + rawBody(request);
}

QString mitmRawResponse(const models::MitmExchange& ex, const std::optional<models::MitmBody>& response)
{
    return ex.proto + u' ' + QString::number(ex.status) + rawHeaders(ex.responseHeader) + rawBody(response);
}

QString mitmCurl(const models::MitmExchange& ex, const std::optional<models::MitmBody>& request)
{
    const QByteArray bytes = request ? bytesOf(*request) : QByteArray();
    const bool hasBody = !bytes.isEmpty();
    const auto url = parsedUrl(ex.url);
    const QString authority = url ? url->authority() : QString();

    QStringList args{shellQuoted(ex.url)};
    // curl sends POST by itself when data is given and GET when none is, so -X is needed only for
    // other combinations, such as a GET with a body.
    if (ex.method == QLatin1String("HEAD"))
        args << QStringLiteral("--head");
    else if (!(hasBody ? ex.method == QLatin1String("POST") : ex.method == QLatin1String("GET")))
        args << QStringLiteral("-X ") + shellQuoted(ex.method);

    bool acceptEncoding = false;
    for (const auto& [name, values] : ex.requestHeader) {
        if (isPseudo(name))
            continue;
        const QString lower = name.toLower();
        for (const QString& value : values) {
            // curl computes the length from the data it sends; a copied value could disagree with
            // it.
            if (lower == QLatin1String("content-length"))
                continue;
            // curl derives Host from the address, so the header is repeated only when it differs.
            if (lower == QLatin1String("host") && value == authority)
                continue;
            // An empty encoding means that the stored bytes are already decoded, and this header
            // would then misdescribe them.
            if (lower == QLatin1String("content-encoding") && hasBody && request->encoding.isEmpty())
                continue;
            if (lower == QLatin1String("accept-encoding"))
                acceptEncoding = true;
            args << QStringLiteral("-H ") + shellQuoted(name + QLatin1String(": ") + value);
        }
    }
    // Makes curl decompress the reply, since the copied Accept-Encoding header invites a
    // compressed one.
    if (acceptEncoding)
        args << QStringLiteral("--compressed");

    QString prefix;
    if (hasBody) {
        // Unlike --data, --data-raw does not treat a leading "@" as a file name, so the text is
        // sent literally.
        if (const auto text = mitmBodyText(bytes, false)) {
            args << QStringLiteral("--data-raw ") + shellQuoted(*text);
        } else {
            // Bytes that are not text cannot stand in an argument, so they are decoded from Base64
            // in front of the pipe and read from standard input. The Base64 alphabet has no single
            // quote, so the quoting holds.
            args << QStringLiteral("--data-binary @-");
            prefix = QLatin1String("printf '%s' '") + QString::fromLatin1(bytes.toBase64())
                   + QLatin1String("' | base64 --decode | ");
        }
    }
    // A backslash before each line feed lets the shell read the indented lines as one command.
    return prefix + QLatin1String("curl ") + args.join(QLatin1String(" \\\n  "));
}

} // namespace kolven::config
