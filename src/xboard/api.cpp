/*
 * Offers typed calls to the panel over one shared transport and reports failed ones as
 * XBoardException kinds. The account calls build a body, send it through request or dataRequest,
 * and pick their result out of the checked answer. request tests the envelope and maps HTTP
 * errors; dataRequest also insists on an object under "data". requestSupportSync goes to the
 * transport itself, as it needs another path prefix and reads one 404 as an answer. xboardMap and
 * inspectXBoardSubscription stand apart and send nothing.
 */
#include "xboard/api.h"

#include "xboard/xboard_errors.h"

#include "util/yaml_loader.h"

namespace kolven::xboard {

namespace {

// The two texts differ only in 登陆 and 登录; either one on a signed-in 403 marks a lost sign-in.
const QString kNotSignedIn1 = QStringLiteral("未登录或登陆已过期");
const QString kNotSignedIn2 = QStringLiteral("未登录或登录已过期");

// A short panel message without links, fit to show the user.
std::optional<QString> panelMessage(const XBoardTransport& transport, const QByteArray& body)
{
    try {
        const Json value = transport.decode(QString::fromUtf8(body));
        if (value.is_object() && value.contains("message") && value["message"].is_string()) {
            const QString message = QString::fromStdString(value["message"].get<std::string>());
            // A text of 241 UTF-16 units, or one with a link, is dropped whole, not shortened, and
            // the failure then goes out without a message.
            if (message.size() <= 240 && !message.contains(QLatin1String("://")))
                return message;
        }
    } catch (...) {
        // A body that is no JSON carries no message of the panel's.
    }
    return std::nullopt;
}

// The order of the tests decides the kind. A 500 shows it: a signed-in POST becomes uncertain,
// while a signed-in GET of "user/getSubscribe" falls through to response.
XBoardException mapHttpFailure(const XBoardTransport& transport, const XBoardHttpError& error, const QString& path,
                               bool hasBody, bool authorized)
{
    const std::optional<int> status = error.status();
    const std::optional<QString> message = status ? panelMessage(transport, error.body()) : std::nullopt;
    if (status == 401)
        return XBoardException(authorized ? XBoardFailure::unauthorized : XBoardFailure::credentials);
    // A signed-in 403 means a lost sign-in only with one of the two known texts; with another
    // text, or none, it ends as response below.
    if (status == 403 && authorized && message
        && (message->trimmed() == kNotSignedIn1 || message->trimmed() == kNotSignedIn2))
        return XBoardException(XBoardFailure::unauthorized);
    if (!authorized && (status == 400 || status == 403 || status == 422))
        return XBoardException(XBoardFailure::credentials, message);
    // With no status or a 5xx the panel may already have carried out the write, so the caller must
    // not take it as undone. "user/invite/save" counts as a write even without a body.
    if ((hasBody || path == QLatin1String("user/invite/save")) && authorized && (!status || *status >= 500))
        return XBoardException(XBoardFailure::uncertain, message);
    if (!status)
        return XBoardException(XBoardFailure::network, message);
    return XBoardException(XBoardFailure::response, message);
}

} // namespace

Json xboardMap(const Json& value)
{
    if (!value.is_object())
        throw XBoardException(XBoardFailure::response);
    return value;
}

XBoardSubscriptionInspection inspectXBoardSubscription(const QByteArray& document)
{
    const util::Plain root = util::loadPlainYaml(document);
    if (!root.isMap())
        throw FormatError(QStringLiteral("Expected Clash YAML"));
    XBoardSubscriptionInspection out;
    const util::Plain& proxies = root[QStringLiteral("proxies")];
    out.nodes = proxies.isList() ? int(proxies.asList().size()) : 0;
    const util::Plain& providers = root[QStringLiteral("proxy-providers")];
    // A document that lists only providers passes with nodes at 0, since its nodes come from those
    // providers.
    if (out.nodes == 0 && !(providers.isMap() && providers.asMap().size() > 0))
        throw FormatError(QStringLiteral("Subscription contains no nodes"));
    const util::Plain& groups = root[QStringLiteral("proxy-groups")];
    // Groups without a text name are skipped; the rest keep document order, repeated names
    // included.
    if (groups.isList())
        for (const util::Plain& group : groups.asList())
            if (group.isMap() && group[QStringLiteral("name")].isString())
                out.groups << group[QStringLiteral("name")].asString();
    return out;
}

XBoardHttpApi::XBoardHttpApi(XBoardConfig config, std::shared_ptr<XBoardHttpClient> client)
    : m_transport(XBoardTransport::create(std::move(config), std::move(client)))
{
}

QCoro::Task<Json> XBoardHttpApi::request(QString path, std::optional<Json> body, XBoardCall call)
{
    // The coroutine's own pointer keeps the transport alive across the wait, and the failure
    // mapping below uses it too.
    auto transport = m_transport;
    const bool hasBody = body.has_value();
    XBoardTransport::RequestOptions options;
    options.method = hasBody ? "POST" : "GET";
    options.data = std::move(body);
    options.query = call.query;
    options.authorization = call.authorization;
    options.replaySafe = call.replaySafe;
    std::exception_ptr failure;
    try {
        const Json value = co_await transport->request(path, std::move(options));
        // Only a literal false under "status" refuses the answer; a missing status passes.
        // {"data": null} passes too, so callers must check the type of "data" themselves.
        if (!value.is_object() || !value.contains("data") || value.value("status", Json()) == Json(false))
            throw XBoardException(XBoardFailure::response);
        co_return value;
    } catch (const XBoardHttpError& e) {
        failure = std::make_exception_ptr(mapHttpFailure(*transport, e, path, hasBody, call.authorization.has_value()));
    } catch (const FormatError&) {
        failure = std::make_exception_ptr(XBoardException(XBoardFailure::response));
    } catch (const util::YamlLoadError&) {
        failure = std::make_exception_ptr(XBoardException(XBoardFailure::response));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<Json> XBoardHttpApi::dataRequest(QString path, std::optional<QString> authorization, std::optional<Json> data)
{
    XBoardCall call;
    call.authorization = std::move(authorization);
    call.replaySafe = !data.has_value();
    const Json answer = co_await request(std::move(path), std::move(data), call);
    // request has made sure that "data" exists, which this lookup on a const value needs. It lets
    // null, true or a list through, and they stop here.
    if (!answer["data"].is_object())
        throw XBoardException(XBoardFailure::response);
    co_return answer["data"];
}

QCoro::Task<XBoardSubscription> XBoardHttpApi::subscription(QString authorization)
{
    const Json data = co_await dataRequest(QStringLiteral("user/getSubscribe"), std::move(authorization));
    co_return XBoardSubscription::fromStatusResponse(data);
}

QCoro::Task<std::optional<Json>> XBoardHttpApi::requestSupportSync(std::optional<QString> authorization)
{
    auto transport = m_transport;
    const bool identity = authorization.has_value();
    XBoardTransport::RequestOptions options;
    options.apiPrefix = QStringLiteral("/api/v1");
    options.authorization = std::move(authorization);
    options.replaySafe = true;
    std::exception_ptr failure;
    try {
        const Json answer = co_await transport->request(
            identity ? QStringLiteral("support-sync-lite/identity") : QStringLiteral("support-sync-lite/config"), std::move(options));
        if (!answer.is_object() || !answer.value("data", Json()).is_object())
            throw XBoardException(XBoardFailure::response);
        co_return answer["data"];
    } catch (const XBoardHttpError& e) {
        if (!identity && e.status() == 404)
            co_return std::nullopt;
        // A 401 becomes response here, not unauthorized, so a refusal by this service does not
        // read as a lost sign-in.
        failure = std::make_exception_ptr(XBoardException(e.status() ? XBoardFailure::response : XBoardFailure::network));
    } catch (const XBoardException&) {
        throw;
    } catch (const FormatError&) {
        failure = std::make_exception_ptr(XBoardException(XBoardFailure::response));
    } catch (const util::YamlLoadError&) {
        failure = std::make_exception_ptr(XBoardException(XBoardFailure::response));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<XBoardAuthSettings> XBoardHttpApi::authSettings()
{
    const Json data = co_await dataRequest(QStringLiteral("guest/comm/config"), std::nullopt);
    co_return XBoardAuthSettings::fromJson(data);
}

QCoro::Task<void> XBoardHttpApi::sendEmailCode(QString email)
{
    const Json answer = co_await request(QStringLiteral("passport/comm/sendEmailVerify"), Json{{"email", email.trimmed().toStdString()}});
    // The answer must hold the boolean true; 1 or "true" is refused. The default call leaves
    // replaySafe off, so the request is not marked as fit to repeat.
    if (answer["data"] != Json(true))
        throw XBoardException(XBoardFailure::response);
}

QCoro::Task<void> XBoardHttpApi::resetPassword(QString email, QString emailCode, QString password)
{
    // The password goes out exactly as given, since spaces may belong to it; email and code are
    // trimmed.
    const Json body{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()},
        {"email_code", emailCode.trimmed().toStdString()}};
    const Json answer = co_await request(QStringLiteral("passport/auth/forget"), body);
    if (answer["data"] != Json(true))
        throw XBoardException(XBoardFailure::response);
}

QCoro::Task<QString> XBoardHttpApi::registerAccount(QString email, QString emailCode, QString inviteCode, QString password)
{
    Json body{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()}};
    // A blank code is left out of the body altogether instead of being sent as empty text.
    if (!emailCode.trimmed().isEmpty())
        body["email_code"] = emailCode.trimmed().toStdString();
    if (!inviteCode.trimmed().isEmpty())
        body["invite_code"] = inviteCode.trimmed().toStdString();
    const Json data = co_await dataRequest(QStringLiteral("passport/auth/register"), std::nullopt, body);
    co_return xboardAuthorizationOf(data);
}

QCoro::Task<QString> XBoardHttpApi::login(QString email, QString password)
{
    auto transport = m_transport;
    // The server must be chosen before the POST, which is not replay-safe and goes to the active
    // one. The code after this wait still uses this object, so it must outlive the wait.
    co_await transport->prepare(true);
    const Json body{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()}};
    const Json data = co_await dataRequest(QStringLiteral("passport/auth/login"), std::nullopt, body);
    co_return xboardAuthorizationOf(data);
}

} // namespace kolven::xboard
