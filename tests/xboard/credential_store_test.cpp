/*
 * Checks how credentials are kept: each key has its own sealed file under xboard-credentials,
 * while reminder dismissals go to the preferences. SecureXBoardStore sits on top of
 * MacOSXBoardCredentials, checks session text before writing it, and ties the support tokens to
 * the session they were stored with. Its writes run in the order of the calls, and a failed one
 * does not stop those behind it. The tests use real files in a temporary folder, so they can
 * damage or block them from outside.
 */
#include "xboard/credential_store.h"
#include "xboard/xboard_errors.h"

#include "platform/runtime/error.h"
#include "platform/runtime/task.h"
#include "platform/secure/aes_gcm.h"
#include "platform/secure/local_config_encryption.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;

// Answers at once, inside the call, with 32 equal bytes and no error. Two loaders with different
// fill characters stand for two different keys.
secure::KeyLoader fixedKey(char fill)
{
    return [fill](std::function<void(secure::KeyAnswer)> done) { done(secure::KeyAnswer{QByteArray(32, fill), nullptr}); };
}

// Panel and profile id are the same in every session, so two of them differ only by authorization
// or email. The text is also what a read is compared with.
QString session(const char* authorization, const char* email = "a@b.c")
{
    return QString::fromStdString(
        Json{{"panel", "https://p.example/api/v1"}, {"email", email}, {"authorization", authorization}, {"profileId", 7}}.dump());
}

// The order of the members matters: credentials is built from dir and encryption, and store from
// prefs and credentials, so each must be declared after what it uses.
class CredentialStore : public ::testing::Test {
protected:
    QString file(const char* key) const { return dir.path() + "/xboard-credentials/" + key + ".enc"; }
    // Takes the encryption as an argument so that a test can open the same folder under a second
    // key. The path is copied into the lambda, which then needs nothing from the fixture.
    std::shared_ptr<MacOSXBoardCredentials> credentialsWith(secure::LocalConfigEncryption& e)
    {
        const QString path = dir.path();
        return std::make_shared<MacOSXBoardCredentials>([path]() -> QCoro::Task<QString> { co_return path; }, e);
    }

    QTemporaryDir dir;
    secure::LocalConfigEncryption encryption{fixedKey('a')};
    std::shared_ptr<MacOSXBoardCredentials> credentials = credentialsWith(encryption);
    MemoryXBoardPreferences prefs;
    SecureXBoardStore store{prefs, credentials};
};

// Support tokens last as long as the authorization they were stored under: writing the same
// session again keeps them, and one with another authorization removes them. The remembered login
// is independent and outlives the deletion of the session.
TEST_F(CredentialStore, SessionsAreSealedAndTokensFollowTheirOwner)
{
    const QString tokens = QString::fromLatin1(MacOSXBoardCredentials::kSupportTokensKey);
    blockOn(store.writeSession(session("auth-1")));
    blockOn(store.writeCredential(tokens, "{\"scope\": \"t\"}"));
    QFile raw(file(MacOSXBoardCredentials::kSessionKey));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray onDisk = raw.readAll();
    EXPECT_TRUE(onDisk.startsWith("KOLVEN-CONFIG"));
    // The raw bytes are searched for the token, as a read through the store would not show whether
    // the file is sealed.
    EXPECT_FALSE(onDisk.contains("auth-1"));
    EXPECT_EQ(blockOn(store.readSession()), session("auth-1"));

    blockOn(store.writeSession(session("auth-1")));
    EXPECT_TRUE(blockOn(store.readCredential(tokens)));
    blockOn(store.writeSession(session("auth-2")));
    EXPECT_FALSE(blockOn(store.readCredential(tokens)));

    blockOn(store.writeCredential(QString::fromLatin1(MacOSXBoardCredentials::kRememberedLoginKey), "{}"));
    blockOn(store.deleteSession());
    EXPECT_FALSE(blockOn(store.readSession()));
    EXPECT_TRUE(QFile::exists(file(MacOSXBoardCredentials::kRememberedLoginKey)));
    EXPECT_THROW((void)blockOn(store.writeSession("not a session")), FormatError);
}

// A file that cannot be opened as a sealed session makes a read throw, but must not block a new
// sign-in, so writing over it has to work.
TEST_F(CredentialStore, DamagedSessionFilesAreReplacedButNeverRead)
{
    QDir().mkpath(dir.path() + "/xboard-credentials");
    QFile plain(file(MacOSXBoardCredentials::kSessionKey));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The content is a valid session and only the seal is missing, so the read fails for that
    // reason alone.
    plain.write(session("plain").toUtf8());
    plain.close();
    EXPECT_THROW((void)blockOn(store.readSession()), FormatError);
    blockOn(store.writeSession(session("auth-1")));
    EXPECT_EQ(blockOn(store.readSession()), session("auth-1"));

    // Sealed under another key: absent for replacement, a cipher failure for a read.
    secure::LocalConfigEncryption other(fixedKey('b'));
    // Works on the same folder, where the session is still sealed under the key made of 'a'.
    SecureXBoardStore otherStore(prefs, credentialsWith(other));
    EXPECT_THROW((void)blockOn(otherStore.readSession()), secure::AuthenticationError);
    blockOn(otherStore.writeSession(session("auth-3")));
    EXPECT_EQ(blockOn(otherStore.readSession()), session("auth-3"));

    EXPECT_THROW((void)blockOn(credentials->read("Bad/Key")), ArgumentError);
}

// All three writes are called before the first is awaited. The second fails with its own error and
// the third still runs after it, so the session that remains is auth-2.
TEST_F(CredentialStore, QueuedWritesKeepCallOrderAndSurviveFailures)
{
    auto first = store.writeSession(session("auth-1"));
    auto broken = store.writeSession("{}");
    auto second = store.writeSession(session("auth-2"));
    blockOn(std::move(first));
    EXPECT_THROW(blockOn(std::move(broken)), FormatError);
    blockOn(std::move(second));
    EXPECT_EQ(blockOn(store.readSession()), session("auth-2"));
}

// The key becomes part of a file name, so anything that could lead out of the folder is refused.
// Two dots alone are allowed: without a slash they only give the ordinary name "...enc".
TEST_F(CredentialStore, KeysAreLowerCaseLettersDigitsDotsAndDashes)
{
    for (const char* key : {"marvok.xboard.session.v1", "a-b.9", ".."}) {
        EXPECT_NO_THROW(blockOn(credentials->write(QString::fromUtf8(key), "v"))) << key;
        EXPECT_EQ(blockOn(credentials->read(QString::fromUtf8(key))), QStringLiteral("v")) << key;
    }
    // "a\n" is listed because a pattern ending in $ can match before a final line break. The last
    // entry is a lower-case letter outside ASCII.
    for (const char* key : {"", "Session", "a/b", "../a", "a b", "a\n", "\xc3\xa4"})
        EXPECT_THROW(blockOn(credentials->write(QString::fromUtf8(key), "v")), ArgumentError) << key;
    // This is where "../a" would have ended up, one level above the credentials folder.
    EXPECT_FALSE(QFile::exists(dir.path() + "/a.enc"));
}

// Dismissals are kept per panel and account, with spaces around the address and its letter case
// ignored. A record without the expiry field counts as no record, while an explicit null is a
// valid "not dismissed" value.
TEST_F(CredentialStore, ReminderDismissals)
{
    const QString panel = "https://p.example/api/v1";
    EXPECT_EQ(SecureXBoardStore::reminderKey(panel, " A@B.c "), SecureXBoardStore::reminderKey(panel, "a@b.c"));
    EXPECT_NE(SecureXBoardStore::reminderKey(panel, "a@b.c"), SecureXBoardStore::reminderKey("https://q.example", "a@b.c"));
    EXPECT_EQ(store.readReminderDismissals(panel, "a@b.c"), std::nullopt);
    store.writeReminderDismissals(panel, "a@b.c", XBoardReminderDismissals{true, 1700000000000});
    EXPECT_EQ(store.readReminderDismissals(panel, "A@b.c"), (XBoardReminderDismissals{true, 1700000000000}));
    const QString key = SecureXBoardStore::reminderKey(panel, "a@b.c");
    prefs.setString(key, R"({"traffic": true})");
    EXPECT_EQ(store.readReminderDismissals(panel, "a@b.c"), std::nullopt);
    prefs.setString(key, R"({"traffic": true, "expiry": null})");
    EXPECT_EQ(store.readReminderDismissals(panel, "a@b.c"), (XBoardReminderDismissals{true, std::nullopt}));
    store.writeReminderDismissals(panel, "a@b.c", std::nullopt);
    // Writing nullopt removes the entry instead of storing an empty one.
    EXPECT_FALSE(prefs.getString(key));
    prefs.failWrites = true;
    EXPECT_THROW(store.writeReminderDismissals(panel, "a@b.c", XBoardReminderDismissals{}), XBoardException);
}

// Removing a credential that is not there succeeds, but one that stays on disk must raise an
// error, or a sign-out would pass for complete with the session still stored.
TEST_F(CredentialStore, ACredentialThatCannotBeRemovedFailsItsDeletion)
{
    const QString key = QString::fromLatin1(MacOSXBoardCredentials::kSessionKey);
    blockOn(credentials->remove(key)); // nothing there: removed already
    blockOn(store.writeSession(session("auth-1")));
    blockOn(store.deleteSession());
    EXPECT_FALSE(QFile::exists(file(MacOSXBoardCredentials::kSessionKey)));

    // A non-empty folder in the file's place cannot be removed, not even by root.
    QDir().mkpath(file(MacOSXBoardCredentials::kSessionKey));
    QFile inside(file(MacOSXBoardCredentials::kSessionKey) + "/held");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    try {
        blockOn(credentials->remove(key));
        // Reached only if remove() returned normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "a session file that stays was counted as removed";
    } catch (const runtime::Error& e) {
        EXPECT_EQ(e.code(), QStringLiteral("credential_not_removed"));
    }
    EXPECT_THROW(blockOn(store.deleteSession()), runtime::Error);
    blockOn(store.deleteRememberedLogin()); // the queue goes on after a failure
}

} // namespace
} // namespace kolven::xboard
