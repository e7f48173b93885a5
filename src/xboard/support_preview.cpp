#include "xboard/support_preview.h"

#include "xboard/support_inbox.h"

#include <QRegularExpression>
#include <QUrl>

namespace kolven::xboard {

namespace {

std::optional<QString> boundedText(const Json& message, const char* key, qsizetype min, qsizetype max)
{
    const auto it = message.find(key);
    if (it == message.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (text.size() < min || text.size() > max)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<XBoardSupportPreview> XBoardSupportPreview::fromMessage(const Json& message)
{
    if (!message.is_object())
        return std::nullopt;
    const auto name = message.find("name");
    const auto text = message.find("text");
    if (name == message.end() || !name->is_string() || text == message.end() || !text->is_string())
        return std::nullopt;
    XBoardSupportPreview out;
    out.name = leadingGraphemes(QString::fromStdString(name->get<std::string>()), 80).trimmed();
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QString normalised = QString::fromStdString(text->get<std::string>()).replace(space, QStringLiteral(" ")).trimmed();
    out.text = leadingGraphemes(normalised, 5);
    out.truncated = message.value("truncated", Json()) == Json(true) || graphemeCount(normalised) > 5;
    out.attachment = message.value("attachment", Json()) == Json(true);
    if (const auto avatar = boundedText(message, "avatar", 1, 4096)) {
        const QUrl url(*avatar, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty())
            out.avatar = url.toString(QUrl::FullyEncoded);
    }
    out.conversation = boundedText(message, "conversation", 0, 128);
    out.key = boundedText(message, "key", 1, 256);
    return out;
}

bool XBoardSupportPreview::sameContent(const XBoardSupportPreview& other) const
{
    return name == other.name && avatar == other.avatar && text == other.text && attachment == other.attachment
        && truncated == other.truncated;
}

bool XBoardSupportPreview::sameMessage(const XBoardSupportPreview& other) const
{
    if (conversation != other.conversation)
        return false;
    if (key && other.key)
        return *key == *other.key;
    return sameContent(other);
}

bool XBoardSupportPreviewState::isDismissed(const XBoardSupportPreview& preview) const
{
    for (const XBoardSupportPreview& d : dismissed)
        if (preview.sameMessage(d))
            return true;
    return false;
}

void XBoardSupportPreviewState::rememberDismissed(const XBoardSupportPreview& preview)
{
    dismissed.push_back(preview);
    while (dismissed.size() > kMaxDismissed)
        dismissed.pop_front();
}

bool XBoardSupportPreviewState::update(const std::optional<XBoardSupportPreview>& preview, std::optional<bool> unreadHint)
{
    const bool wasUnread = unread;
    if (preview && isDismissed(*preview)) {
        if (!shown)
            unread = false;
        return unread != wasUnread;
    }
    if (unreadHint)
        unread = *unreadHint;
    else if (preview && !dismissed.empty())
        unread = true;
    if (preview && shown && preview->sameMessage(*shown) && preview->sameContent(*shown))
        return unread != wasUnread;
    const bool cardChanged = shown != preview;
    shown = preview;
    return cardChanged || unread != wasUnread;
}

} // namespace kolven::xboard
