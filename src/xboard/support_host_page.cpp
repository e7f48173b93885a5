#include "xboard/support_host_page.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace kolven::xboard {

namespace {

QString htmlAttribute(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case '/':
            out += QLatin1String("&#47;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString quotedJson(const QString& text)
{
    return QString::fromStdString(nlohmann::json(text.toStdString()).dump());
}

QString replacedFirst(QString text, const QString& marker, const QString& with)
{
    const qsizetype at = text.indexOf(marker);
    if (at >= 0)
        text.replace(at, marker.size(), with);
    return text;
}

} // namespace

QString newSupportBridgeKey()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), int(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

XBoardSupportHostPage assembleSupportHostPage(const QString& clientScript, const QString& clientHtml,
                                              const QString& frameScript, const QString& bridgeKey,
                                              const QString& supportOrigin, const QString& hostOrigin)
{
    QString script = clientScript;
    script.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    script.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    script.replace(QLatin1String("</script"), QLatin1String("<\\/script"));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toBase64());
    const QString policy = QStringLiteral("default-src 'none'; script-src 'sha256-") + hash
        + QStringLiteral("'; style-src 'unsafe-inline'; frame-src ") + supportOrigin
        + QStringLiteral("; img-src data:; base-uri 'none'; form-action 'none'");
    const QString meta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + htmlAttribute(policy)
        + QStringLiteral("\"><meta name=\"kolven-support-document\" content=\"") + htmlAttribute(bridgeKey) + QStringLiteral("\">");
    QString document = replacedFirst(clientHtml, QStringLiteral("<!-- __SUPPORT_DOCUMENT_META__ -->"), meta);
    document = replacedFirst(document, QStringLiteral("__SUPPORT_SCRIPT__"), script);

    nlohmann::ordered_json options{{"supportOrigin", supportOrigin.toStdString()}, {"hostOrigin", hostOrigin.toStdString()},
        {"preserveComposerFocus", false}, {"hideChatCloseButton", false}};
    const QString frame = QStringLiteral("(") + frameScript + QStringLiteral(")(") + QString::fromStdString(options.dump())
        + QStringLiteral(");");
    return XBoardSupportHostPage{document, policy + QStringLiteral("; frame-ancestors 'none'"), frame};
}

QString supportHostScript(const QString& hostOrigin, const QString& bridgeKey, const QString& expression)
{
    return QStringLiteral("window.origin === ") + quotedJson(hostOrigin)
        + QStringLiteral(" && document.querySelector('meta[name=\"kolven-support-document\"]')?.content === ")
        + quotedJson(bridgeKey) + QStringLiteral(" ? (") + expression + QStringLiteral(") : false");
}

bool isSupportWebUrl(const QUrl& url, bool image)
{
    if (!url.isValid() || url.toString(QUrl::FullyEncoded).size() > 8192)
        return false;
    const QString scheme = url.scheme();
    if (!(scheme == QLatin1String("https") || (!image && scheme == QLatin1String("http"))))
        return false;
    return !url.host().isEmpty() && url.userInfo().isEmpty();
}

std::optional<QUrl> supportMessageUrl(const QString& text, bool image)
{
    if (text.size() > 8192)
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!isSupportWebUrl(url, image))
        return std::nullopt;
    return url;
}

QString supportDownloadName(const QString& name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString last = path.section(QLatin1Char('/'), -1);
    for (QChar& c : last)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    // "." and ".." name no file of their own.
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QStringLiteral("conversation.txt");
    return last;
}

} // namespace kolven::xboard
