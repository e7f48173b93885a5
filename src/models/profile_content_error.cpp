#include "models/profile_content_error.h"

#include <QRegularExpression>

namespace kolven::models {

ProfileContentError::ProfileContentError(Reason reason, const QString& detail, std::optional<int> line)
    : util::MessageException(detail)
    , m_reason(reason)
    , m_line(line)
{
}

ProfileContentError ProfileContentError::fromCheck(const QString& detail)
{
    // A YAML reader names the line it stopped at ("... at line 4", "yaml: line 4: ...").
    static const QRegularExpression linePattern(QStringLiteral("\\bline (\\d+)\\b"));
    const QRegularExpressionMatch match = linePattern.match(detail);
    if (match.hasMatch())
        return ProfileContentError(Reason::syntax, detail, match.captured(1).toInt());
    if (detail.trimmed() == QLatin1String("configuration has no proxies"))
        return ProfileContentError(Reason::noProxies, detail);
    return ProfileContentError(Reason::notConfiguration, detail);
}

std::optional<ProfileContentError> ProfileContentError::precheck(const QByteArray& bytes)
{
    QByteArray head = bytes.left(512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed().toLower();
    if (head.isEmpty() && bytes.trimmed().isEmpty())
        return ProfileContentError(Reason::empty, QStringLiteral("the profile is empty"));
    // A sign-in or error page served with 200 instead of the subscription.
    // An XHTML page opens with its XML declaration.
    bool page = head.startsWith('<') && head.contains("<html");
    for (const char* tag : {"<!doctype html", "<html", "<head", "<body"})
        page = page || head.startsWith(tag);
    if (page)
        return ProfileContentError(Reason::webPage, QStringLiteral("the server sent a web page"));
    return std::nullopt;
}

} // namespace kolven::models
