/*
 * Runs ConfigKey::getOrCreate on temporary support directories and checks both the key it returns
 * and what it leaves on disk: file names, modes and contents. Sandbox gives a test a location with
 * nothing in it yet, and small helpers turn file modes, directory listings and thrown errors into
 * values that can be compared. Contention is tried twice, once with real helper processes and once
 * through a hook that plants a rival key at the critical moment. The last tests reach the same
 * store through a channel registry, as a caller of the channel would.
 */
#include "config_key_store.h"

#include "platform/engine/channel_registry.h"
#include "platform/engine/method_channel.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::host {
namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. A path that cannot be
// examined gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The mode is set after the file is closed because creation is subject to the umask. A failed
// ASSERT leaves only this helper, which is why it returns void; the calling test goes on with its
// failure recorded.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Gives 0 when a key was returned, so an expected code must be nonzero. Exceptions of other types
// pass through and fail the test.
int errorOf(const ConfigKey::Location& location)
{
    try {
        (void)ConfigKey::getOrCreate(location);
    } catch (const ConfigKeyError& e) {
        return e.code();
    }
    return 0;
}

QStringList entries(const QString& dir)
{
    // Hidden and System entries are included so that a leftover dot file or a dangling link would
    // show up too. A directory that does not exist lists as empty.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

// A fresh account: a temporary support directory.
struct Sandbox {
    QString keyDir() const { return location.keyDirectory(); }
    QString keyFile() const { return keyDir() + QStringLiteral("/config-key.v1"); }

    // Must stay declared before location, whose initializer calls root.filePath; members are
    // initialized in declaration order.
    QTemporaryDir root;
    ConfigKey::Location location{root.filePath(QStringLiteral("Application Support"))};
};

class ConfigKeyTest : public ::testing::Test, protected Sandbox { };

TEST_F(ConfigKeyTest, CreatesOnceThenReadsTheSameKey)
{
    QByteArray first = ConfigKey::getOrCreate(location);
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(keyDir(), location.supportDirectory + QStringLiteral("/com.zuvazaze.marvok.kolven-keys"));
    EXPECT_EQ(modeOf(keyDir()), mode_t(0700));
    EXPECT_EQ(modeOf(keyFile()), mode_t(0600));
    EXPECT_EQ(entries(keyDir()), QStringList{QStringLiteral("config-key.v1")}); // no pending file left

    // The inode would change if the second call replaced the file, and the modification time if it
    // rewrote the file in place. Together they show that the call only read.
    struct stat before {};
    ::stat(QFile::encodeName(keyFile()).constData(), &before);
    EXPECT_EQ(ConfigKey::getOrCreate(location), first);
    struct stat after {};
    ::stat(QFile::encodeName(keyFile()).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // A second support directory gets a different key, so the value is neither fixed nor shared
    // within the process.
    ConfigKey::Location elsewhere{root.filePath(QStringLiteral("other"))};
    EXPECT_NE(ConfigKey::getOrCreate(elsewhere), first);
}

TEST_F(ConfigKeyTest, LooseModesAreTightened)
{
    QDir().mkpath(keyDir());
    ::chmod(QFile::encodeName(keyDir()).constData(), 0755);
    // A recognizable stored key shows that loose modes are repaired around the existing key and do
    // not cause a new one to be made.
    const QByteArray stored(32, '\x07');
    writeFile(keyFile(), stored, 0644);
    EXPECT_EQ(ConfigKey::getOrCreate(location), stored);
    EXPECT_EQ(modeOf(keyFile()), mode_t(0600));
    EXPECT_EQ(modeOf(keyDir()), mode_t(0700));
}

TEST_F(ConfigKeyTest, DamagedOrRedirectedStoresFailAndAreLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(Sandbox&)> arrange;
        int expected;
    };
    // Each arrangement breaks one thing and leaves the rest usable, so the expected code belongs
    // to that fault. The lengths 31 and 33 sit on either side of the valid 32.
    const Case cases[] = {
        {"31 bytes", [](Sandbox& t) { QDir().mkpath(t.keyDir()); writeFile(t.keyFile(), QByteArray(31, 'k'), 0600); }, EIO},
        {"33 bytes", [](Sandbox& t) { QDir().mkpath(t.keyDir()); writeFile(t.keyFile(), QByteArray(33, 'k'), 0600); }, EIO},
        {"key file is a directory", [](Sandbox& t) { QDir().mkpath(t.keyFile()); }, EPERM},
        {"key file is a symbolic link",
            [](Sandbox& t) {
                QDir().mkpath(t.keyDir());
                // The link's target is a well-formed key with the right mode, so ELOOP can come
                // only from the link itself.
                writeFile(t.root.filePath(QStringLiteral("elsewhere")), QByteArray(32, 'k'), 0600);
                QFile::link(t.root.filePath(QStringLiteral("elsewhere")), t.keyFile());
            },
            ELOOP},
        {"key directory is a symbolic link",
            [](Sandbox& t) {
                QDir().mkpath(t.root.filePath(QStringLiteral("target")));
                QDir().mkpath(t.location.supportDirectory);
                QFile::link(t.root.filePath(QStringLiteral("target")), t.keyDir());
            },
            ELOOP},
        {"key directory is a file",
            [](Sandbox& t) {
                QDir().mkpath(t.location.supportDirectory);
                writeFile(t.keyDir(), "x", 0700);
            },
            EPERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox t;
        c.arrange(t);
        // Reading follows links, so for a linked key file this holds the target's bytes. A
        // directory exists but cannot be opened as a file, which gives an empty array, the same as
        // a missing file.
        const QByteArray before = QFile(t.keyFile()).exists() ? [&] { QFile f(t.keyFile()); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();
        EXPECT_EQ(errorOf(t.location), c.expected);
        EXPECT_EQ(errorOf(t.location), c.expected); // not replaced: keeps failing
        QFile after(t.keyFile());
        if (after.open(QIODevice::ReadOnly))
            EXPECT_EQ(after.readAll(), before);
        // Matters for the linked key directory, where it shows that no key was written through the
        // link. In the other cases the folder was never made and lists as empty.
        EXPECT_TRUE(entries(t.root.filePath(QStringLiteral("target"))).isEmpty());
    }

    ConfigKey::Location noBundle{location.supportDirectory, QString()};
    EXPECT_EQ(errorOf(noBundle), EINVAL);
}

TEST_F(ConfigKeyTest, ProcessesRacingOnAFreshAccountAgreeOnOneKey)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir fresh;
        const QString support = fresh.filePath(QStringLiteral("support"));
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 3; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(KOLVEN_KEY_RACE_HELPER), {support});
            ASSERT_TRUE(p->waitForStarted());
            children.push_back(std::move(p));
        }
        // Each child blocks on its first input line, so the signal is held back until all three
        // have started. Their calls can then overlap instead of being spread out by process
        // start-up.
        for (auto& p : children)
            p->write("go\n");
        QSet<QByteArray> keys;
        for (auto& p : children) {
            p->closeWriteChannel();
            ASSERT_TRUE(p->waitForFinished(10000));
            keys.insert(p->readAllStandardOutput().trimmed());
        }
        // A set folds equal outputs into one. A single failing child would add its "error <code>"
        // text as a second member; if all failed alike, the length check below catches it, since a
        // 32-byte key prints as 64 hex digits.
        ASSERT_EQ(keys.size(), 1);
        const QByteArray key = *keys.begin();
        EXPECT_EQ(key.size(), 64) << key.constData();
        ConfigKey::Location loc{support};
        EXPECT_EQ(ConfigKey::getOrCreate(loc).toHex(), key);
        EXPECT_EQ(entries(loc.keyDirectory()), QStringList{QStringLiteral("config-key.v1")});
    }
}

TEST_F(ConfigKeyTest, LosingTheLinkRaceReturnsTheWinnersKey)
{
    const QByteArray winner(32, '\x5a');
    ConfigKey::Location racing = location;
    // The hook runs inside getOrCreate and writes the rival's file directly, so the key directory
    // must already exist by then. The call has to give up its own key, return the rival's and
    // remove its pending file.
    racing.beforeLink = [this, winner] { writeFile(keyFile(), winner, 0600); };
    EXPECT_EQ(ConfigKey::getOrCreate(racing), winner);
    EXPECT_EQ(entries(keyDir()), QStringList{QStringLiteral("config-key.v1")});
}

TEST_F(ConfigKeyTest, ChannelServesTheKeyAndItsErrors)
{
    engine::ChannelRegistry registry;
    ConfigKey::registerOn(registry, location);
    engine::MethodChannel channel(QString::fromLatin1(ConfigKey::kChannel), &registry);

    // Two requests at once run one after the other on the serial worker: one key.
    auto first = channel.invokeMethod(QStringLiteral("getOrCreate"));
    auto second = channel.invokeMethod(QStringLiteral("getOrCreate"));
    engine::Value key = runtime::blockOn(std::move(first));
    ASSERT_TRUE(key.isBytes());
    EXPECT_EQ(runtime::blockOn(std::move(second)), key);
    EXPECT_EQ(key.toBytes(), ConfigKey::getOrCreate(location));

    EXPECT_THROW((void)runtime::blockOn(channel.invokeMethod(QStringLiteral("rotate"))), engine::ChannelNotImplemented);

    // Damaging the file after two successful requests shows that a later request reads the disk
    // again and does not answer from a remembered key.
    writeFile(keyFile(), QByteArray(31, 'k'), 0600);
    try {
        (void)runtime::blockOn(channel.invokeMethod(QStringLiteral("getOrCreate")));
        // Without this line a request that succeeded would skip the handler and the test would
        // pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const engine::ChannelException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("config_key_unavailable"));
        EXPECT_EQ(e.message(), QStringLiteral("Could not access the macOS configuration key"));
        EXPECT_EQ(e.details(), engine::Value(EIO));
    }
}

TEST_F(ConfigKeyTest, SealedFilesUseTheStoredKey)
{
    engine::ChannelRegistry registry;
    ConfigKey::registerOn(registry, location);
    // The registry is a local object, so the previous instance is put back at the end, before this
    // one is destroyed.
    engine::ChannelRegistry* previous = engine::ChannelRegistry::setInstance(&registry);
    secure::LocalConfigEncryption enc(secure::LocalConfigEncryption::channelKeyLoader());
    QByteArray sealed = runtime::blockOn(enc.seal("port: 7890\n"));
    // Opening with a key fetched directly from the store proves that sealing used that same key;
    // another key would not open the content.
    EXPECT_EQ(secure::LocalConfigEncryption::openWithKey(sealed, ConfigKey::getOrCreate(location)), QByteArray("port: 7890\n"));
    engine::ChannelRegistry::setInstance(previous);
}

} // namespace
} // namespace kolven::host
