#include "xboard/support_session.h"

#include "xboard/api.h"
#include "xboard/controller.h"
#include "xboard/support_inbox.h"
#include "xboard/xboard_errors.h"
#include "util/format.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace kolven::xboard {

namespace support_session_detail {


bool isControlCharacter(char32_t c)
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f);
}

QString jsonText(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

[[noreturn]] void failWith(XBoardFailure failure)
{
    throw XBoardException(failure);
}

// The built-in support map of a panel without "liveSupport": the deployment names no desk,
// so support stays unavailable until the panel's document names one.
Json builtInSupportMap()
{
    return Json{{"baseURL", ""}, {"inboxID", ""}, {"timezone", "Asia/Shanghai"}};
}

} // namespace support_session_detail

using namespace support_session_detail;

// ---- tokens and scope ------------------------------------------------------------------------

XBoardSupportTokens::XBoardSupportTokens(QString visitor, QString session, bool isSigned)
    : visitorToken(std::move(visitor))
    , sessionToken(std::move(session))
    , isSigned(isSigned)
{
    for (const QString* token : {&visitorToken, &sessionToken})
        if (!token->isEmpty() && !isSupportToken(*token))
            failWith(XBoardFailure::response);
}

Json XBoardSupportTokens::toJson() const
{
    Json out{{"visitorToken", visitorToken.toStdString()}, {"sessionToken", sessionToken.toStdString()}};
    if (isSigned)
        out["signed"] = true;
    return out;
}

QString XBoardSupportScope::key() const
{
    const Json parts = Json::array({session->panel.toStdString(), session->email.toStdString(),
        session->authorization.toStdString(), baseUrl.toStdString(), inboxId.toStdString()});
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(parts.dump()), QCryptographicHash::Sha256).toHex());
}

bool XBoardSupportScope::owns(const XBoardSession* other) const
{
    return other && session && other->panel == session->panel && other->email == session->email
        && other->authorization == session->authorization;
}

// ---- texts of the contact profile -------------------------------------------------------------

// The desk reads these figures: kibibytes and up, two decimals and "." whatever the interface
// language ("12.50 MB").
constexpr util::ByteForm kSupportTraffic{
    .first = util::kByteUnitKB, .last = util::kByteUnitEB, .decimals = 2, .trimZeros = false};

QString supportPlanName(const std::optional<QString>& name)
{
    if (!name)
        return QStringLiteral("--");
    QString spaced;
    for (const char32_t c : name->toUcs4())
        spaced += isControlCharacter(c) ? QStringLiteral(" ") : QString::fromUcs4(&c, 1);
    spaced = spaced.trimmed();
    QString out;
    qsizetype bytes = 0;
    for (const char32_t c : spaced.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        bytes += one.toUtf8().size();
        if (bytes > 256)
            break;
        out += one;
    }
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("--") : out;
}

// ---- the session ------------------------------------------------------------------------------

XBoardSupportSettings XBoardSupportSession::settingsOf(const XBoardConfig& config)
{
    const Json given = config.extension("liveSupport");
    const Json map = config.extensions.contains("liveSupport") ? given : builtInSupportMap();
    if (!map.is_object())
        return {};
    XBoardSupportSettings out;
    const Json supportApi = config.extension("supportApi");
    out.baseUrl = !supportApi.is_null() ? supportApi : map.value("baseURL", Json());
    out.enabled = map.contains("enabled") ? map["enabled"] : Json(true);
    out.inboxId = map.value("inboxID", Json());
    out.timezone = map.contains("timezone") ? map["timezone"] : Json("Asia/Shanghai");
    return out;
}

std::shared_ptr<XBoardSupportSession> XBoardSupportSession::create(std::shared_ptr<XBoardController> controller, bool guest)
{
    std::shared_ptr<XBoardSupportSession> session(new XBoardSupportSession(std::move(controller), guest));
    std::weak_ptr<XBoardSupportSession> weak = session;
    QObject::connect(session->m_controller.get(), &XBoardController::changed, session.get(), [weak] {
        if (auto self = weak.lock(); self && !self->m_disposed && !self->isCurrent())
            self->m_stale = true;
    });
    return session;
}

XBoardSupportSession::XBoardSupportSession(std::shared_ptr<XBoardController> controller, bool guest)
    : m_controller(std::move(controller))
    , m_account(m_controller->session())
    , m_config(m_controller->config())
    , m_settings(settingsOf(m_config))
    , m_guest(guest)
{
}

XBoardSupportSession::~XBoardSupportSession() = default;

void XBoardSupportSession::dispose()
{
    QObject::disconnect(m_controller.get(), nullptr, this, nullptr);
    m_disposed = true;
    m_scope.reset();
    ++m_loadCounter;
}

bool XBoardSupportSession::isCurrent() const
{
    if (m_disposed || m_stale || m_controller->disposed())
        return false;
    if (settingsOf(m_controller->config()) != m_settings)
        return false;
    const auto& now = m_controller->session();
    if (m_guest)
        return !m_account && !now && m_controller->config() == m_config;
    if (!m_account || !now)
        return false;
    if (now->panel != m_account->panel || now->email != m_account->email || now->authorization != m_account->authorization)
        return false;
    return m_controller->config().identity() == m_account->panel;
}

void XBoardSupportSession::checkCurrent(std::optional<int> counter) const
{
    if (!isCurrent() || (counter && *counter != m_loadCounter))
        failWith(XBoardFailure::unauthorized);
}

XBoardSupportSession::Endpoint XBoardSupportSession::readEndpoint() const
{
    if (!m_settings.isEnabled())
        failWith(XBoardFailure::response);
    if (!m_settings.baseUrl.is_string() || !isSupportDeskAddress(jsonText(m_settings.baseUrl)))
        failWith(XBoardFailure::response);
    const QUrl base(jsonText(m_settings.baseUrl));
    QUrl host;
    try {
        host = m_controller->config().endpoint(QString());
        host.setPath(QStringLiteral("/kolven-support/"));
        host = XBoardConfig::secureUri(host.toString(QUrl::FullyEncoded));
    } catch (const FormatError&) {
        failWith(XBoardFailure::response);
    }
    if (supportOrigin(base) == supportOrigin(host))
        failWith(XBoardFailure::response);
    static const QRegularExpression zone(QStringLiteral("^[A-Za-z0-9_+/-]{1,100}$"));
    if (!m_settings.timezone.is_string() || !zone.match(jsonText(m_settings.timezone)).hasMatch())
        failWith(XBoardFailure::response);
    if (!m_settings.inboxId.is_string() || jsonText(m_settings.inboxId).size() != 36
        || !isSupportIdentifier(jsonText(m_settings.inboxId)))
        failWith(XBoardFailure::response);
    return Endpoint{supportOrigin(base), host.toString(QUrl::FullyEncoded), jsonText(m_settings.inboxId), jsonText(m_settings.timezone)};
}

QCoro::Task<XBoardSupportSession::ScopeRead> XBoardSupportSession::readScope(int counter)
{
    auto self = shared_from_this();
    checkCurrent(counter);
    if (!m_account)
        failWith(XBoardFailure::unauthorized);
    const Endpoint endpoint = readEndpoint();
    const QString email = m_account->email.trimmed();
    static const QRegularExpression shape(QStringLiteral("^[^\\s@<>]+@[^\\s@<>]+\\.[^\\s@<>]+$"));
    bool control = false;
    for (const char32_t c : email.toUcs4())
        control = control || isControlCharacter(c);
    if (email.toUtf8().size() > 254 || control || !shape.match(email).hasMatch())
        failWith(XBoardFailure::response);
    XBoardSupportScope scope{m_account, endpoint.baseUrl, endpoint.inboxId};
    std::optional<XBoardSupportTokens> tokens = co_await m_controller->store().readSupportTokens(scope);
    self->checkCurrent(counter);
    co_return ScopeRead{email, endpoint.hostUri, std::move(scope), endpoint.timezone, std::move(tokens)};
}

QCoro::Task<bool> XBoardSupportSession::usesSignedIdentity(XBoardSupportScope scope, int counter)
{
    auto self = shared_from_this();
    const std::optional<Json> answer = co_await m_controller->requestSupportSync(false);
    self->checkCurrent(counter);
    if (!answer || !answer->contains("identityEnabled") || (*answer)["identityEnabled"] == Json(false))
        co_return false;
    const Json& config = *answer;
    if (config["identityEnabled"] != Json(true))
        failWith(XBoardFailure::response);
    const Json base = config.value("baseURL", Json());
    if (!base.is_string() || !isSupportDeskAddress(jsonText(base)) || supportOrigin(QUrl(jsonText(base))) != scope.baseUrl)
        failWith(XBoardFailure::response);
    const Json inbox = config.value("inboxID", Json());
    if (!inbox.is_string() || jsonText(inbox).compare(scope.inboxId, Qt::CaseInsensitive) != 0)
        failWith(XBoardFailure::response);
    co_return true;
}

QCoro::Task<XBoardSupportPayload> XBoardSupportSession::load()
{
    auto payload = co_await loadPayload(false);
    co_return std::move(*payload);
}

QCoro::Task<std::optional<XBoardSupportPayload>> XBoardSupportSession::restore()
{
    return loadPayload(true);
}

QCoro::Task<std::optional<XBoardSupportPayload>> XBoardSupportSession::loadPayload(bool restoring)
{
    auto self = shared_from_this();
    try {
        const int counter = ++m_loadCounter;
        m_scope.reset();
        if (m_guest) {
            checkCurrent();
            if (restoring)
                co_return std::nullopt;
            const Endpoint endpoint = readEndpoint();
            XBoardSupportPayload payload;
            payload.baseUrl = endpoint.baseUrl;
            payload.hostUri = endpoint.hostUri;
            payload.inboxId = endpoint.inboxId;
            payload.timezone = endpoint.timezone;
            co_return payload;
        }
        ScopeRead read = co_await readScope(counter);
        const bool isSigned = co_await self->usesSignedIdentity(read.scope, counter);
        self->m_signed = isSigned;
        XBoardSupportPayload payload;
        payload.baseUrl = read.scope.baseUrl;
        payload.hostUri = read.hostUri;
        payload.inboxId = read.scope.inboxId;
        payload.timezone = read.timezone;
        payload.tokens = read.tokens;
        if (isSigned) {
            self->m_scope = read.scope;
            payload.isSigned = true;
            co_return payload;
        }
        if (restoring && !(read.tokens && !read.tokens->sessionToken.isEmpty()))
            co_return std::nullopt;
        std::optional<XBoardSubscription> subscription = m_controller->subscription();
        if (!subscription && m_account->subscription)
            subscription = m_account->subscription->data;
        if (!subscription) {
            const Json answer = co_await m_controller->request(QStringLiteral("user/getSubscribe"), std::nullopt, std::nullopt, true);
            subscription = XBoardSubscription::fromJson(xboardMap(answer.value("data", Json())));
        }
        self->checkCurrent(counter);
        if (subscription->upload < 0 || subscription->download < 0 || subscription->transferEnable < 0)
            failWith(XBoardFailure::response);
        QString expires = QStringLiteral("--");
        if (subscription->expiresAtMs)
            expires = QDateTime::fromMSecsSinceEpoch(*subscription->expiresAtMs, Qt::UTC).toString(Qt::ISODateWithMs);
        self->m_scope = read.scope;
        payload.profile = Json{{"email", read.email.toStdString()},
            {"contact_custom_attributes",
                Json{{"xboard_used_traffic", util::bytesShow(double(subscription->upload + subscription->download), kSupportTraffic).spaced().toStdString()},
                    {"xboard_total_traffic", util::bytesShow(double(subscription->transferEnable), kSupportTraffic).spaced().toStdString()},
                    {"xboard_expires_at", expires.toStdString()},
                    {"xboard_plan", supportPlanName(subscription->planName).toStdString()}}}};
        co_return payload;
    } catch (const XBoardException&) {
        throw;
    } catch (...) {
        failWith(XBoardFailure::response);
    }
}

QCoro::Task<QString> XBoardSupportSession::issueIdentity()
{
    auto self = shared_from_this();
    const int counter = m_loadCounter;
    checkCurrent(counter);
    if (!m_signed || !m_scope)
        failWith(XBoardFailure::response);
    const std::optional<Json> answer = co_await m_controller->requestSupportSync(true);
    self->checkCurrent(counter);
    static const QRegularExpression jwt(QStringLiteral("^[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+$"));
    const Json token = answer ? answer->value("jwt", Json()) : Json();
    if (!token.is_string() || jsonText(token).size() > 4096 || !jwt.match(jsonText(token)).hasMatch())
        failWith(XBoardFailure::response);
    co_return jsonText(token);
}

QCoro::Task<void> XBoardSupportSession::saveTokens(XBoardSupportTokens tokens)
{
    auto self = shared_from_this();
    checkCurrent();
    if (!m_scope)
        failWith(XBoardFailure::storage);
    if (tokens.isSigned != m_signed || (tokens.isSigned && !tokens.sessionToken.isEmpty()))
        failWith(XBoardFailure::response);
    co_await m_controller->store().writeSupportTokens(*m_scope, tokens);
    self->checkCurrent();
}

QCoro::Task<std::optional<XBoardSupportInboxData>> XBoardSupportSession::readInbox(std::optional<bool> knownSigned)
{
    auto self = shared_from_this();
    if (m_guest) {
        checkCurrent();
        co_return std::nullopt;
    }
    if (m_settings.enabled == Json(false))
        co_return std::nullopt;
    const int counter = ++m_loadCounter;
    ScopeRead read = co_await readScope(counter);
    const XBoardSupportTokens tokens = read.tokens.value_or(XBoardSupportTokens(QString(), QString()));
    const bool isSigned = knownSigned ? *knownSigned : co_await self->usesSignedIdentity(read.scope, counter);
    self->m_signed = isSigned;
    QString token;
    if (!isSigned)
        token = !tokens.sessionToken.isEmpty() ? tokens.sessionToken : tokens.visitorToken;
    self->m_scope = read.scope;
    co_return XBoardSupportInboxData{read.scope.baseUrl, read.scope.inboxId, isSigned, token, tokens};
}

QCoro::Task<void> XBoardSupportSession::saveInboxToken(QString used, XBoardSupportTokens read, std::function<bool()> stillCurrent)
{
    auto self = shared_from_this();
    const int counter = m_loadCounter;
    checkCurrent(counter);
    if (!m_scope || m_signed)
        failWith(XBoardFailure::storage);
    if (used.isEmpty() || used != read.visitorToken)
        failWith(XBoardFailure::response);
    const XBoardSupportScope scope = *m_scope;
    const std::optional<XBoardSupportTokens> stored = co_await m_controller->store().readSupportTokens(scope);
    self->checkCurrent(counter);
    const XBoardSupportTokens now = stored.value_or(XBoardSupportTokens(QString(), QString()));
    if (stillCurrent && stillCurrent() && now.visitorToken == read.visitorToken && now.sessionToken == read.sessionToken) {
        co_await m_controller->store().writeSupportTokens(scope, XBoardSupportTokens(read.visitorToken, used));
        self->checkCurrent(counter);
    }
}

} // namespace kolven::xboard
