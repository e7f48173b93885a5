#include "xboard/support_inbox.h"

#include "xboard/xboard_errors.h"

#include "models/enum_names.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/task.h"
#include "util/json_depth.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace kolven::xboard {

namespace support_inbox_detail {

constexpr qint64 kInlineDecodeBytes = 65536;
constexpr int kMaxConversations = 200;
constexpr int kMaxCandidates = 3;
constexpr int kCleanLimit = 65536;
constexpr int kNameLimit = 512;
constexpr int kPreviewNameGraphemes = 80;
constexpr int kPreviewTextGraphemes = 5;

QString failureCode(XBoardSupportInboxFailure failure)
{
    static constexpr models::EnumNames<XBoardSupportInboxFailure, 4> codes {
        {"support_inbox_cancelled", "support_inbox_expired", "support_inbox_network", "support_inbox_response"}};
    return codes.text(failure);
}

[[noreturn]] void fail(XBoardSupportInboxFailure failure)
{
    throw XBoardSupportInboxException(failure);
}

Json parseAnswer(const QByteArray& body)
{
    const std::string_view text(body.constData(), std::size_t(body.size()));
    const util::JsonTextScan scan = util::scanJsonText(text);
    if (scan.tooDeep || scan.nulByte)
        fail(XBoardSupportInboxFailure::response);
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        fail(XBoardSupportInboxFailure::response);
    return value;
}

// The answer's "data" when it is {"status": "success", "data": …}.
Json successData(const QByteArray& body)
{
    Json answer = parseAnswer(body);
    if (!answer.is_object() || answer.value("status", Json()) != Json("success") || !answer.contains("data"))
        fail(XBoardSupportInboxFailure::response);
    return std::move(answer["data"]);
}

QString textOf(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Text of at most `limit` characters with its white-space runs folded to one space; anything
// else is the empty text.
QString cleaned(const Json& value, int limit)
{
    if (!value.is_string())
        return {};
    const QString text = textOf(value);
    if (text.size() > limit)
        return {};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).replace(space, QStringLiteral(" ")).trimmed();
}

Json field(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

struct Candidate {
    QDateTime createdAt;
    qint64 id = 0;
    Json preview;
};

std::optional<Candidate> messagePreview(const Json& message, const QString& conversation, const QString& origin)
{
    const Json conversationField = field(message, "conversation_uuid");
    if (!conversationField.is_null() && !(conversationField.is_string() && textOf(conversationField) == conversation))
        return std::nullopt;
    const Json author = field(message, "author");
    if (!author.is_object())
        return std::nullopt;
    const Json type = field(author, "type");
    if (type != Json("agent") && type != Json("ai_assistant"))
        return std::nullopt;
    const Json created = field(message, "created_at");
    if (!created.is_string() || textOf(created).size() > 64)
        return std::nullopt;
    QDateTime createdAt = QDateTime::fromString(textOf(created), Qt::ISODateWithMs);
    if (!createdAt.isValid())
        return std::nullopt;

    QString text = cleaned(field(message, "text_content"), kCleanLimit);
    if (text.isEmpty()) {
        const QString content = cleaned(field(message, "content"), kCleanLimit);
        const Json contentType = field(message, "content_type");
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        if ((contentType.is_null() || contentType == Json("text")) && !content.contains(tag))
            text = content;
    }
    bool hasAttachment = false;
    const Json attachments = field(message, "attachments");
    if (attachments.is_array())
        for (const Json& attachment : attachments)
            hasAttachment = hasAttachment || (attachment.is_object() && !attachment.empty());
    if (text.isEmpty() && !hasAttachment)
        return std::nullopt;

    QStringList names;
    for (const char* key : {"first_name", "last_name"}) {
        const QString part = cleaned(field(author, key), kNameLimit);
        if (!part.isEmpty())
            names << part;
    }
    Json avatar;
    const Json avatarField = field(author, "avatar_url");
    if (avatarField.is_string() && !textOf(avatarField).isEmpty() && textOf(avatarField).size() <= 4096) {
        const QUrl given(textOf(avatarField), QUrl::StrictMode);
        if (given.isValid()) {
            const QUrl resolved = QUrl(origin).resolved(given);
            if (resolved.scheme() == QLatin1String("https") && !resolved.host().isEmpty() && resolved.userInfo().isEmpty())
                avatar = resolved.toString(QUrl::FullyEncoded).toStdString();
        }
    }
    const Json id = field(message, "id");
    const Json uuid = field(message, "uuid");

    Json preview = Json::object();
    preview["conversation"] = conversation.toStdString();
    if (uuid.is_string() && isSupportIdentifier(textOf(uuid)))
        preview["key"] = uuid;
    preview["name"] = leadingGraphemes(names.join(QLatin1Char(' ')), kPreviewNameGraphemes).toStdString();
    preview["avatar"] = avatar;
    preview["text"] = leadingGraphemes(text, kPreviewTextGraphemes).toStdString();
    preview["truncated"] = graphemeCount(text) > kPreviewTextGraphemes;
    if (text.isEmpty() && hasAttachment)
        preview["attachment"] = true;
    return Candidate{std::move(createdAt), id.is_number_integer() ? id.get<qint64>() : 0, std::move(preview)};
}

Json conversationsDecoder(const QByteArray& body, const QString& origin)
{
    const XBoardSupportInboxFetch fetched = decodeSupportConversations(body, origin);
    Json out = Json::object();
    out["preview"] = fetched.preview ? *fetched.preview : Json();
    out["unread"] = fetched.unread;
    return out;
}

Json identityDecoder(const QByteArray& body, const QString&)
{
    return decodeSupportIdentity(body).toStdString();
}

Json verifyDecoder(const QByteArray& body, const QString&)
{
    const Json data = successData(body);
    if (!data.is_object() || field(data, "is_visitor") != Json(true))
        fail(XBoardSupportInboxFailure::response);
    return Json();
}

Json dismissDecoder(const QByteArray& body, const QString&)
{
    if (successData(body) != Json(true))
        fail(XBoardSupportInboxFailure::response);
    return Json();
}

} // namespace support_inbox_detail

using namespace support_inbox_detail;

XBoardSupportInboxException::XBoardSupportInboxException(XBoardSupportInboxFailure failure)
    : runtime::Error(failureCode(failure), failureCode(failure))
    , m_failure(failure)
{
}

bool isSupportIdentifier(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

bool isSupportDeskAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty()
        && !url.hasQuery() && !url.hasFragment() && (url.path().isEmpty() || url.path() == QLatin1String("/"));
}

QString supportOrigin(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

bool isSupportToken(const QString& text)
{
    if (text.isEmpty() || text.size() > 4096)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

QString leadingGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return text.isEmpty() ? 0 : count;
}

XBoardSupportInboxFetch decodeSupportConversations(const QByteArray& body, const QString& origin)
{
    const Json data = successData(body);
    if (!data.is_null() && !(data.is_array() && data.size() <= kMaxConversations))
        fail(XBoardSupportInboxFailure::response);
    XBoardSupportInboxFetch out;
    std::optional<Candidate> newest;
    if (data.is_null())
        return out;
    for (const Json& entry : data) {
        if (!entry.is_object())
            continue;
        const Json notificationCount = field(entry, "notification_unread_message_count");
        const Json count = notificationCount.is_null() ? field(entry, "unread_message_count") : notificationCount;
        if (!count.is_number_integer() || count.get<qint64>() <= 0)
            continue;
        out.unread = true;
        const Json uuid = field(entry, "uuid");
        if (!uuid.is_string() || !isSupportIdentifier(textOf(uuid)))
            continue;
        std::vector<Json> candidates;
        const Json unreadMessages = field(entry, "unread_messages");
        if (unreadMessages.is_array() && !unreadMessages.empty()) {
            for (std::size_t i = 0; i < unreadMessages.size() && i < std::size_t(kMaxCandidates); ++i)
                candidates.push_back(unreadMessages[i]);
        } else if (notificationCount.is_null()) {
            candidates.push_back(field(entry, "last_message"));
        }
        for (const Json& candidate : candidates) {
            if (!candidate.is_object())
                continue;
            auto preview = messagePreview(candidate, textOf(uuid), origin);
            if (!preview)
                continue;
            if (!newest || preview->createdAt > newest->createdAt
                || (preview->createdAt == newest->createdAt && preview->id > newest->id))
                newest = std::move(preview);
        }
    }
    if (newest)
        out.preview = std::move(newest->preview);
    return out;
}

QString decodeSupportIdentity(const QByteArray& body)
{
    const Json data = successData(body);
    if (!data.is_object() || field(data, "identity_provider") != Json("support-sync"))
        fail(XBoardSupportInboxFailure::response);
    const Json token = field(data, "session_token");
    if (!token.is_string() || !isSupportToken(textOf(token)))
        fail(XBoardSupportInboxFailure::response);
    const Json user = field(data, "user");
    if (!user.is_object() || !field(user, "user_id").is_number_integer() || field(user, "user_id").get<qint64>() <= 0
        || field(user, "is_visitor") != Json(false))
        fail(XBoardSupportInboxFailure::response);
    return textOf(token);
}

XBoardSupportInbox::XBoardSupportInbox(XBoardHttpClient::Options options)
    : m_client(std::make_shared<XBoardHttpClient>(std::move(options)))
{
}

XBoardSupportInbox::~XBoardSupportInbox() = default;

XBoardHttpClient::Options XBoardSupportInbox::defaultOptions()
{
    XBoardHttpClient::Options options;
    options.connectTimeout = Millis(8000);
    options.sendTimeout = Millis(8000);
    options.receiveTimeout = Millis(8000);
    return options;
}

void XBoardSupportInbox::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Cancelling runs the requests' own clean-up, which edits the set.
    const auto tokens = m_inFlight;
    for (const auto& token : tokens)
        token->cancel();
    m_client->close();
}

QCoro::Task<void> XBoardSupportInbox::verifyVisitor(QString base, QString inboxId, QString token,
                                                    std::shared_ptr<CancelToken> cancel)
{
    co_await request(std::move(base), std::move(inboxId), std::move(token), std::move(cancel),
        QStringLiteral("/api/v1/widget/chat/auth/me"), verifyDecoder, std::nullopt, false);
}

QCoro::Task<QString> XBoardSupportInbox::exchangeIdentity(QString base, QString inboxId, QString token,
                                                          std::shared_ptr<CancelToken> cancel)
{
    const Json value = co_await request(std::move(base), std::move(inboxId), std::move(token), std::move(cancel),
        QStringLiteral("/api/v1/widget/chat/auth/exchange"), identityDecoder, std::nullopt, true);
    co_return textOf(value);
}

QCoro::Task<XBoardSupportInboxFetch> XBoardSupportInbox::fetch(QString base, QString inboxId, QString token,
                                                               std::shared_ptr<CancelToken> cancel)
{
    const Json value = co_await request(std::move(base), std::move(inboxId), std::move(token), std::move(cancel),
        QStringLiteral("/api/v1/widget/chat/conversations"), conversationsDecoder, std::nullopt, false);
    XBoardSupportInboxFetch out;
    if (!value["preview"].is_null())
        out.preview = value["preview"];
    out.unread = value["unread"].get<bool>();
    co_return out;
}

QCoro::Task<void> XBoardSupportInbox::dismissReplyPreview(QString base, QString inboxId, QString token,
                                                          std::shared_ptr<CancelToken> cancel, QString conversation,
                                                          QString message)
{
    if (!isSupportIdentifier(conversation) || !isSupportIdentifier(message))
        fail(XBoardSupportInboxFailure::response);
    Json payload{{"message_uuid", message.toStdString()}};
    co_await request(std::move(base), std::move(inboxId), std::move(token), std::move(cancel),
        QStringLiteral("/api/v1/widget/chat/conversations/") + conversation + QStringLiteral("/dismiss-reply-preview"),
        dismissDecoder, std::move(payload), false);
}

QCoro::Task<Json> XBoardSupportInbox::request(QString base, QString inboxId, QString token,
                                              std::shared_ptr<CancelToken> cancel, QString path, Decoder decoder,
                                              std::optional<Json> payload, bool signedExchange)
{
    if (m_closed || (cancel && cancel->isCancelled()))
        fail(XBoardSupportInboxFailure::cancelled);
    if (!isSupportDeskAddress(base) || !isSupportIdentifier(inboxId) || !isSupportToken(token))
        fail(XBoardSupportInboxFailure::response);

    // The request runs on after its caller's frame; it keeps the inbox, and the inbox's state
    // tells it whether it was closed meanwhile.
    auto self = shared_from_this();
    auto own = std::make_shared<CancelToken>();
    m_inFlight.insert(own);
    std::weak_ptr<CancelToken> weakOwn = own;
    const int tieId = cancel ? cancel->tie([weakOwn] {
        if (auto token = weakOwn.lock(); token && !token->isCancelled())
            token->cancel();
    })
                             : 0;
    auto timedOut = std::make_shared<bool>(false);
    runtime::Timer timer;
    timer.start(kRequestLimit, [timedOut, weakOwn] {
        *timedOut = true;
        if (auto token = weakOwn.lock())
            token->cancel();
    });
    if (signedExchange)
        payload = Json{{"jwt", token.toStdString()}};

    const auto finish = [&] {
        timer.cancel();
        if (cancel)
            cancel->untie(tieId);
        self->m_inFlight.erase(own);
        if (!own->isCancelled())
            own->cancel();
    };
    const auto interrupted = [&] {
        if (self->m_closed || own->isCancelled())
            fail(*timedOut ? XBoardSupportInboxFailure::network : XBoardSupportInboxFailure::cancelled);
    };

    std::exception_ptr failure;
    try {
        QUrl url(base);
        url.setPath(path);
        XBoardHttpRequest http;
        http.method = payload ? "POST" : "GET";
        http.url = url;
        http.headers.emplace_back("Accept", "application/json");
        if (payload) {
            http.headers.emplace_back("Content-Type", "application/json");
            http.body = QByteArray::fromStdString(payload->dump());
        }
        if (!signedExchange)
            http.headers.emplace_back("Authorization", "Bearer " + token.toUtf8());
        http.headers.emplace_back("X-Libredesk-Inbox-ID", inboxId.toUtf8());
        http.maxBytes = kMaxBodyBytes;
        http.acceptStatus = [](int) { return true; };
        const XBoardHttpResponse response = co_await self->m_client->send(std::move(http), own);
        if (response.status != 200 || response.body.isEmpty()) {
            if (response.status == 401 || response.status == 410)
                fail(XBoardSupportInboxFailure::expired);
            if (response.status == 429 || response.status >= 500)
                fail(XBoardSupportInboxFailure::network);
            fail(XBoardSupportInboxFailure::response);
        }
        for (const QByteArray& length : response.headerValues("content-length"))
            if (length.trimmed().toLongLong() > kMaxBodyBytes)
                fail(XBoardSupportInboxFailure::response);
        interrupted();
        const QString origin = supportOrigin(url);
        Json value;
        if (response.body.size() <= kInlineDecodeBytes) {
            value = decoder(response.body, origin);
        } else {
            const QByteArray body = response.body;
            value = co_await runtime::runInWorker([decoder, body, origin] { return decoder(body, origin); });
        }
        interrupted();
        finish();
        co_return value;
    } catch (const XBoardSupportInboxException&) {
        failure = std::current_exception();
    } catch (const XBoardHttpError& e) {
        const bool clientError = *timedOut || (!self->m_closed && e.kind() != HttpErrorKind::cancel);
        failure = std::make_exception_ptr(XBoardSupportInboxException(
            clientError ? XBoardSupportInboxFailure::network : XBoardSupportInboxFailure::cancelled));
    } catch (...) {
        failure = std::make_exception_ptr(XBoardSupportInboxException(XBoardSupportInboxFailure::response));
    }
    finish();
    std::rethrow_exception(failure);
}

} // namespace kolven::xboard
