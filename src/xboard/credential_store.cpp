/*
 * Keeps the panel's sign-in data in encrypted files and its dismissed reminders as JSON in the
 * preferences. SecureXBoardStore turns support tokens and remembered logins into JSON text and
 * hands the work to one queue; MacOSXBoardCredentials then maps a key to a file and seals or opens
 * its bytes. A session and the support tokens bound to it are compared and replaced within one
 * queued operation, so no other queued operation comes in between. Reminder records skip the queue
 * and are read and written synchronously.
 */
#include "xboard/credential_store.h"

#include "platform/runtime/error.h"
#include "platform/runtime/atomic_file.h"

#include "xboard/xboard_errors.h"

#include "platform/secure/aes_gcm.h"
#include "platform/secure/atomic_write.h"
#include "platform/secure/local_config_encryption.h"
#include "util/utf8_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kolven::xboard {

namespace {

// Bad UTF-8 raises the same FormatError as a file without the sealed header, so readForReplacement
// treats both as a damaged record that may be overwritten.
QString decodeUtf8(const QByteArray& bytes)
{
    if (auto out = util::strictUtf8(bytes))
        return *std::move(out);
    throw FormatError(QStringLiteral("Invalid encrypted credential"));
}

// Lower-case letters, digits, dots and dashes; checked by hand, as the start reads a credential
// before anything else needs the regular-expression engine.
bool isCredentialKey(const QString& key)
{
    // The key becomes part of a file name, so a slash must not get through:
    // "marvok.xboard.session.v1" passes, while "a/b", "Session" and an empty key fail.
    return !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
    });
}

} // namespace

MacOSXBoardCredentials::MacOSXBoardCredentials(std::function<QCoro::Task<QString>()> dataDirectory,
                                               secure::LocalConfigEncryption& encryption)
    : m_dataDirectory(std::move(dataDirectory))
    , m_encryption(encryption)
{
}

QCoro::Task<QString> MacOSXBoardCredentials::fileOf(QString key)
{
    // Checked before the directory is asked for, so a bad key fails before a credential file is
    // touched.
    if (!isCredentialKey(key))
        throw ArgumentError(QStringLiteral("Invalid credential key"));
    const QString directory = co_await m_dataDirectory();
    // With "/data" as the directory, the key "marvok.xboard.session.v1" gives
    // "/data/xboard-credentials/marvok.xboard.session.v1.enc".
    co_return directory + QStringLiteral("/xboard-credentials/") + key + QStringLiteral(".enc");
}

QCoro::Task<std::optional<QString>> MacOSXBoardCredentials::read(QString key)
{
    const QString path = co_await fileOf(key);
    QFile file(path);
    if (!file.exists())
        co_return std::nullopt;
    const QByteArray bytes = secure::readWholeFile(path);
    if (!secure::LocalConfigEncryption::isEncrypted(bytes))
        throw FormatError(QStringLiteral("Invalid encrypted credential"));
    const QByteArray plain = co_await m_encryption.open(bytes);
    co_return decodeUtf8(plain);
}

QCoro::Task<void> MacOSXBoardCredentials::write(QString key, QString value)
{
    const QByteArray sealed = co_await m_encryption.seal(value.toUtf8());
    const QString path = co_await fileOf(key);
    secure::writeFileAtomically(path, sealed); // its folder made private on the way
}

QCoro::Task<void> MacOSXBoardCredentials::remove(QString key)
{
    const QString path = co_await fileOf(key);
    // Only a missing file counts as removed: a credential left behind would sign the user in
    // again at the next start.
    QFile file(path);
    // The last test covers a file that vanished after the first check: remove() then fails, yet
    // the wanted state is reached.
    if (!file.exists() || file.remove() || !QFileInfo::exists(path))
        co_return;
    throw runtime::Error(QStringLiteral("credential_not_removed"),
                         QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString()));
}

// The encryption key is fetched before the try block, so a failure to get it reaches the caller.
// Inside the block it could pass for a damaged session, and writeSession would then overwrite one
// that is still good. Only the three listed exceptions become none.
QCoro::Task<std::optional<QString>> MacOSXBoardCredentials::readForReplacement()
{
    (void)co_await m_encryption.key();
    try {
        co_return co_await read(QString::fromLatin1(kSessionKey));
    } catch (const FormatError&) {
    } catch (const secure::FormatError&) {
    } catch (const secure::AuthenticationError&) {
    }
    co_return std::nullopt;
}

std::optional<XBoardStoredSession> XBoardStoredSession::decode(const QString& text)
{
    try {
        const Json value = Json::parse(text.toStdString());
        if (!value.is_object())
            return std::nullopt;
        for (const char* key : {"panel", "email", "authorization"})
            if (!value.contains(key) || !value[key].is_string())
                return std::nullopt;
        // profileId is required but not kept, since it plays no part in comparing owners. 7
        // passes; 7.0, "7" and a missing field make the whole text no session.
        if (!value.contains("profileId") || !value["profileId"].is_number_integer())
            return std::nullopt;
        const auto field = [&value](const char* key) { return QString::fromStdString(value[key].get<std::string>()); };
        return XBoardStoredSession{field("panel"), field("email"), field("authorization")};
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

SecureXBoardStore::SecureXBoardStore(XBoardPreferences& preferences, std::shared_ptr<MacOSXBoardCredentials> credentials)
    : m_preferences(preferences)
    , m_credentials(std::move(credentials))
{
}

template<typename F>
QCoro::Task<void> SecureXBoardStore::enqueue(F operation)
{
    // A queued operation must call the credentials object directly: if it queued another operation
    // and awaited it, each would wait for the other to end.
    return m_queue.run(std::move(operation));
}

QCoro::Task<std::optional<QString>> SecureXBoardStore::readCredential(QString key)
{
    // The queued operation returns nothing, so the value travels through a shared slot that it and
    // this coroutine both own.
    auto result = std::make_shared<std::optional<QString>>();
    auto credentials = m_credentials;
    co_await m_queue.run([credentials, key, result]() -> QCoro::Task<void> { *result = co_await credentials->read(key); });
    co_return *result;
}

namespace {

// Reads the stored session and fails unless the scope owns it.
QCoro::Task<void> checkSupportOwner(std::shared_ptr<MacOSXBoardCredentials> credentials, const XBoardSupportScope& scope)
{
    std::optional<XBoardStoredSession> stored;
    try {
        if (const auto text = co_await credentials->read(QString::fromLatin1(MacOSXBoardCredentials::kSessionKey)))
            stored = XBoardStoredSession::decode(*text);
    } catch (...) {
        stored.reset(); // an unreadable session is no owner
    }
    // All three fields must match, so a scope holding an older authorization is refused even for
    // the same panel and e-mail.
    if (!stored || !scope.session || stored->panel != scope.session->panel || stored->email != scope.session->email
        || stored->authorization != scope.session->authorization)
        throw XBoardException(XBoardFailure::unauthorized);
}

Json storedSupportMap(const std::optional<QString>& text)
{
    if (!text)
        return Json::object();
    // Parsing without exceptions yields a discarded value for bad JSON, which is no object, so
    // damaged text and a JSON array fail alike. Only an absent credential counts as an empty map;
    // otherwise a write would replace the entries of other scopes.
    Json value = Json::parse(text->toStdString(), nullptr, false);
    if (!value.is_object())
        throw XBoardException(XBoardFailure::storage);
    return value;
}

} // namespace

QCoro::Task<std::optional<XBoardSupportTokens>> SecureXBoardStore::readSupportTokens(XBoardSupportScope scope)
{
    auto credentials = m_credentials;
    auto result = std::make_shared<std::optional<XBoardSupportTokens>>();
    // The owner check and the token read share one queued operation, so no queued session change
    // can slip in between them.
    co_await m_queue.run([credentials, scope, result]() -> QCoro::Task<void> {
        try {
            co_await checkSupportOwner(credentials, scope);
            const Json map = storedSupportMap(co_await credentials->read(QString::fromLatin1(MacOSXBoardCredentials::kSupportTokensKey)));
            const auto it = map.find(scope.key().toStdString());
            if (it == map.end())
                co_return;
            const Json& entry = *it;
            // Both strings must be present, though they may be empty. "signed" is optional:
            // whatever is not the JSON value true, the string "true" included, reads as unsigned.
            if (!entry.is_object() || !entry.value("visitorToken", Json()).is_string() || !entry.value("sessionToken", Json()).is_string())
                throw XBoardException(XBoardFailure::storage);
            *result = XBoardSupportTokens(QString::fromStdString(entry["visitorToken"].get<std::string>()),
                QString::fromStdString(entry["sessionToken"].get<std::string>()), entry.value("signed", Json()) == Json(true));
        } catch (const XBoardException&) {
            throw;
        } catch (...) {
            throw XBoardException(XBoardFailure::storage);
        }
    });
    co_return *result;
}

QCoro::Task<void> SecureXBoardStore::writeSupportTokens(XBoardSupportScope scope, XBoardSupportTokens tokens)
{
    auto credentials = m_credentials;
    return enqueue([credentials, scope, tokens]() -> QCoro::Task<void> {
        try {
            co_await checkSupportOwner(credentials, scope);
            const QString key = QString::fromLatin1(MacOSXBoardCredentials::kSupportTokensKey);
            Json map = storedSupportMap(co_await credentials->read(key));
            // Signed tokens are stored even when empty() holds. Erasing a scope that has no entry
            // changes nothing.
            if (tokens.isSigned || !tokens.empty())
                map[scope.key().toStdString()] = tokens.toJson();
            else
                map.erase(scope.key().toStdString());
            if (map.empty())
                co_await credentials->remove(key);
            else
                co_await credentials->write(key, QString::fromStdString(map.dump()));
        } catch (const XBoardException&) {
            throw;
        } catch (...) {
            throw XBoardException(XBoardFailure::storage);
        }
    });
}

QCoro::Task<std::optional<QString>> SecureXBoardStore::readSession()
{
    return readCredential(QString::fromLatin1(MacOSXBoardCredentials::kSessionKey));
}

QCoro::Task<void> SecureXBoardStore::writeCredential(QString key, QString value)
{
    auto credentials = m_credentials;
    return enqueue([credentials, key, value]() { return credentials->write(key, value); });
}

QCoro::Task<void> SecureXBoardStore::writeSession(QString session)
{
    auto credentials = m_credentials;
    return enqueue([credentials, session]() -> QCoro::Task<void> {
        const auto next = XBoardStoredSession::decode(session);
        // Thrown before a file is read or removed, so bad text leaves the old session and its
        // tokens in place.
        if (!next)
            throw FormatError(QStringLiteral("Invalid panel session"));
        const auto storedText = co_await credentials->readForReplacement();
        const auto stored = storedText ? XBoardStoredSession::decode(*storedText) : std::nullopt;
        // False when no stored session can be read, so the tokens go. A new authorization for the
        // same e-mail drops them too, while a session that differs only in profileId keeps them.
        const bool sameHands = stored && stored->panel == next->panel && stored->email == next->email
            && stored->authorization == next->authorization;
        // Support chat tokens never survive a change of panel, account or authorization.
        if (!sameHands)
            co_await credentials->remove(QString::fromLatin1(MacOSXBoardCredentials::kSupportTokensKey));
        // Written last: if removing the tokens fails, the old session stays, and the new one never
        // sits beside tokens of the previous one.
        co_await credentials->write(QString::fromLatin1(MacOSXBoardCredentials::kSessionKey), session);
    });
}

QCoro::Task<void> SecureXBoardStore::deleteSession()
{
    auto credentials = m_credentials;
    return enqueue([credentials]() -> QCoro::Task<void> {
        // Tokens go first, so a failure halfway can leave a session without tokens but not tokens
        // without their session.
        co_await credentials->remove(QString::fromLatin1(MacOSXBoardCredentials::kSupportTokensKey));
        co_await credentials->remove(QString::fromLatin1(MacOSXBoardCredentials::kSessionKey));
    });
}

QCoro::Task<std::optional<XBoardRememberedLogin>> SecureXBoardStore::readRememberedLogin(QString panel)
{
    const std::optional<QString> text = co_await readCredential(QString::fromLatin1(MacOSXBoardCredentials::kRememberedLoginKey));
    if (!text)
        co_return std::nullopt;
    const Json value = Json::parse(text->toStdString()); // damaged records reach the caller
    if (!value.is_object())
        co_return std::nullopt;
    const auto field = [&value](const char* key) -> std::optional<QString> {
        if (!value.contains(key) || !value[key].is_string())
            return std::nullopt;
        return QString::fromStdString(value[key].get<std::string>());
    };
    const auto storedPanel = field("panel");
    const auto email = field("email");
    const auto password = field("password");
    // The panel is compared exactly, so even an added trailing slash makes the record unusable.
    if (!storedPanel || !email || !password || *storedPanel != panel || email->isEmpty() || password->isEmpty())
        co_return std::nullopt;
    co_return XBoardRememberedLogin{*email, *password};
}

QCoro::Task<void> SecureXBoardStore::writeRememberedLogin(QString panel, QString email, QString password)
{
    // One key serves all panels and the address is only a field, so a login saved for a second
    // panel replaces the first.
    const Json record{{"panel", panel.toStdString()}, {"email", email.toStdString()}, {"password", password.toStdString()}};
    return writeCredential(QString::fromLatin1(MacOSXBoardCredentials::kRememberedLoginKey), QString::fromStdString(record.dump()));
}

QCoro::Task<void> SecureXBoardStore::deleteRememberedLogin()
{
    auto credentials = m_credentials;
    return enqueue([credentials]() { return credentials->remove(QString::fromLatin1(MacOSXBoardCredentials::kRememberedLoginKey)); });
}

QString SecureXBoardStore::reminderKey(const QString& panel, const QString& email)
{
    const Json identity = Json::array({panel.toStdString(), email.trimmed().toLower().toStdString()});
    return QStringLiteral("xboard.reminders.dismissed.v1.")
        + QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(identity.dump()), QCryptographicHash::Sha256).toHex());
}

std::optional<XBoardReminderDismissals> SecureXBoardStore::readReminderDismissals(const QString& panel,
                                                                                  const QString& email) const
{
    const auto stored = m_preferences.getString(reminderKey(panel, email));
    if (!stored)
        return std::nullopt;
    const Json value = Json::parse(stored->toStdString()); // invalid JSON reaches the caller
    if (!value.is_object() || !value.contains("traffic") || !value["traffic"].is_boolean() || !value.contains("expiry")
        || !(value["expiry"].is_null() || value["expiry"].is_number_integer()))
        return std::nullopt;
    XBoardReminderDismissals out;
    out.traffic = value["traffic"].get<bool>();
    if (!value["expiry"].is_null())
        out.expiry = value["expiry"].get<qint64>();
    return out;
}

void SecureXBoardStore::writeReminderDismissals(const QString& panel, const QString& email,
                                                const std::optional<XBoardReminderDismissals>& value)
{
    const QString key = reminderKey(panel, email);
    bool ok = false;
    if (!value) {
        ok = m_preferences.remove(key);
    } else {
        // Without an expiry the record reads {"traffic":true,"expiry":null}. The null must be
        // written out, as readReminderDismissals refuses a record that lacks the field.
        const Json record{{"traffic", value->traffic}, {"expiry", value->expiry ? Json(*value->expiry) : Json()}};
        ok = m_preferences.setString(key, QString::fromStdString(record.dump()));
    }
    if (!ok)
        throw XBoardException(XBoardFailure::storage);
}

} // namespace kolven::xboard
