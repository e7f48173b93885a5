#pragma once

#include "xboard/completion.h"
#include "xboard/support_tokens.h"
#include "xboard/xboard_preferences.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::secure {
class LocalConfigEncryption;
}

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// The panel's credentials as sealed files, one per key, under "xboard-credentials" in the
// data directory. A file without the sealed header is never taken as a credential.
class MacOSXBoardCredentials final {
public:
    static constexpr const char* kSessionKey = "marvok.xboard.session.v1";
    static constexpr const char* kSupportTokensKey = "marvok.xboard.support-tokens.v1";
    static constexpr const char* kRememberedLoginKey = "marvok.xboard.remembered-login.v1";

    MacOSXBoardCredentials(std::function<QCoro::Task<QString>()> dataDirectory, secure::LocalConfigEncryption& encryption);

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key);
    [[nodiscard]] QCoro::Task<void> write(QString key, QString value);
    // A missing file is removed already; a file that stays fails with runtime::Error
    // "credential_not_removed".
    [[nodiscard]] QCoro::Task<void> remove(QString key);
    // The session text, or none when the stored file is unsealed or does not open, so that a
    // damaged session can be overwritten.
    [[nodiscard]] QCoro::Task<std::optional<QString>> readForReplacement();

private:
    [[nodiscard]] QCoro::Task<QString> fileOf(QString key);

    std::function<QCoro::Task<QString>()> m_dataDirectory;
    secure::LocalConfigEncryption& m_encryption;
};

// The e-mail and password kept for one panel's API base address.
struct XBoardRememberedLogin {
    QString email;
    QString password;
    bool operator==(const XBoardRememberedLogin&) const = default;
};

struct XBoardReminderDismissals {
    bool traffic = false;
    std::optional<qint64> expiry;
    bool operator==(const XBoardReminderDismissals&) const = default;
};

// The identity fields of a stored session that decide whether support tokens survive a write.
struct XBoardStoredSession {
    QString panel;
    QString email;
    QString authorization;
    // None when the text is not a session object.
    [[nodiscard]] static std::optional<XBoardStoredSession> decode(const QString& text);
};

// The one door to the panel's secrets: every credential operation runs after the previous one
// has finished, in call order. The store must outlive the operations it queued. UI thread only.
class SecureXBoardStore final {
public:
    SecureXBoardStore(XBoardPreferences& preferences, std::shared_ptr<MacOSXBoardCredentials> credentials);

    [[nodiscard]] QCoro::Task<std::optional<QString>> readSession();
    [[nodiscard]] QCoro::Task<void> writeSession(QString session);
    [[nodiscard]] QCoro::Task<void> deleteSession();

    [[nodiscard]] QCoro::Task<std::optional<QString>> readCredential(QString key);
    // The chat tokens stored for a scope; XBoardException(unauthorized) unless the stored
    // session is the scope's, (storage) for an unreadable entry or a failing store.
    [[nodiscard]] QCoro::Task<std::optional<XBoardSupportTokens>> readSupportTokens(XBoardSupportScope scope);
    // Empty unsigned tokens remove the scope's entry, and the last entry the credential.
    [[nodiscard]] QCoro::Task<void> writeSupportTokens(XBoardSupportScope scope, XBoardSupportTokens tokens);
    [[nodiscard]] QCoro::Task<void> writeCredential(QString key, QString value);

    // The record when it is usable for `panel` (same address, e-mail and password not empty).
    [[nodiscard]] QCoro::Task<std::optional<XBoardRememberedLogin>> readRememberedLogin(QString panel);
    [[nodiscard]] QCoro::Task<void> writeRememberedLogin(QString panel, QString email, QString password);
    [[nodiscard]] QCoro::Task<void> deleteRememberedLogin();

    [[nodiscard]] XBoardPreferences& preferences() const { return m_preferences; }

    [[nodiscard]] std::optional<XBoardReminderDismissals> readReminderDismissals(const QString& panel, const QString& email) const;
    // None removes the record; XBoardException(storage) when the store did not take the change.
    void writeReminderDismissals(const QString& panel, const QString& email, const std::optional<XBoardReminderDismissals>& value);
    [[nodiscard]] static QString reminderKey(const QString& panel, const QString& email);

private:
    // Runs a void credential operation after the ones queued before it.
    template<typename F>
    QCoro::Task<void> enqueue(F operation);

    XBoardPreferences& m_preferences;
    std::shared_ptr<MacOSXBoardCredentials> m_credentials;
    SerialQueue m_queue;
};

} // namespace kolven::xboard
