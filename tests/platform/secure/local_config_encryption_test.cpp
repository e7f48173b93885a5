/*
 * Tests sealing local configuration with AES-GCM under a key fetched from the host, from single
 * bytes up to whole files. The fixture's fake host answers the key request and counts how often it
 * was asked, so the tests can tell a cached key from a fresh request. Work returned as tasks is
 * run to its end with blockOn before its result is compared. File tests write into a temporary
 * directory and read the raw bytes back. The last test watches the process's own page table to see
 * the crypto library's code leave memory and stay once TLS may need it.
 */
#include "platform/engine/fake_host.h"
#include "platform/runtime/task.h"
#include "platform/secure/aes_gcm.h"
#include "platform/secure/crypto_functions.h"
#include "platform/secure/local_config_encryption.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "support/case_names.h"

#include <gtest/gtest.h>

namespace kolven::secure {
namespace {

using runtime::blockOn;

const QString kChannel = QStringLiteral("com.zuvazaze.marvok/config-key");
const QString kMethod = QStringLiteral("getOrCreate");

// A file that cannot be opened reads as empty, so callers compare with non-empty content to tell
// the two apart.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content. The bytes are flushed when the file object goes, before the code
// under test reads the path. A failed assertion leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Whether the page holding the address is mapped into this process now.
bool mapped(const void* address)
{
    const int fd = ::open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return false;
    std::uint64_t entry = 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // The page map holds one 64-bit entry per page, in address order. With 4096-byte pages,
    // address 0x5000 lies in page 5, whose entry starts at byte 40.
    const bool read = ::pread(fd, &entry, sizeof entry, off_t((at / page) * sizeof entry)) == sizeof entry;
    ::close(fd);
    // Bit 63 says the page is present in memory. A page never touched reads as absent even inside
    // a loaded library, so a test must read from it first.
    return read && (entry >> 63) != 0;
}

bool turnsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met in the last turn before the two-second deadline still
    // counts.
    return done();
}

// Turns the outcome into text: the message of the expected type E, or a marker for another
// exception or none, so a failed comparison shows what happened instead.
template<typename E>
QString messageOf(auto&& fn)
{
    try {
        fn();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("wrong error: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
}

class LocalConfigEncryptionTest : public ::testing::Test {
protected:
    void SetUp() override { host.onMethod(kChannel, kMethod, engine::Value(key)); }
    int keyRequests() const { return host.callCount(kChannel, kMethod); }

    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    engine::FakeHost host;
    // Keeps the key once it is loaded, so tests of a failing key build an instance of their own.
    LocalConfigEncryption enc{LocalConfigEncryption::channelKeyLoader()};
    QTemporaryDir dir;
};

TEST_F(LocalConfigEncryptionTest, SealOpenRoundTripsWithFreshNonces)
{
    QByteArray empty = blockOn(enc.seal({}));
    // The overhead is 42 bytes: 13 of magic, 1 of version, 12 of nonce and 16 of tag. Empty input
    // therefore still gives a full header and tag.
    EXPECT_EQ(empty.size(), LocalConfigEncryption::overhead());
    EXPECT_EQ(empty.left(14), QByteArray("KOLVEN-CONFIG\x01"));
    EXPECT_EQ(blockOn(enc.open(empty)), QByteArray());

    const QByteArray yaml = "mixed-port: 7890\nproxies: []\n";
    QByteArray a = blockOn(enc.seal(yaml));
    QByteArray b = blockOn(enc.seal(yaml));
    EXPECT_EQ(a.size(), yaml.size() + 42);
    EXPECT_NE(a, b);
    EXPECT_EQ(blockOn(enc.open(a)), yaml);
    EXPECT_EQ(blockOn(enc.open(b)), yaml);
    // Three seals and three opens shared one key request.
    EXPECT_EQ(keyRequests(), 1);
}

TEST_F(LocalConfigEncryptionTest, SimultaneousFirstCallsShareOneKeyRequest)
{
    // Both calls are made before either is waited for, so the second finds the first request under
    // way rather than a cached key.
    auto first = enc.key();
    auto second = enc.key();
    EXPECT_EQ(blockOn(std::move(first)), key);
    EXPECT_EQ(blockOn(std::move(second)), key);
    EXPECT_EQ(blockOn(enc.key()), key);
    EXPECT_EQ(keyRequests(), 1);
    EXPECT_EQ(enc.cachedKey(), key);
}

TEST_F(LocalConfigEncryptionTest, EveryChangedByteIsRefused)
{
    const QByteArray plain = "secret: value";
    const QByteArray sealed = blockOn(enc.seal(plain));
    // The 13-byte text seals to 55 bytes: 0 to 12 are magic, 13 is the version, and a change
    // anywhere from 14 to 54 must fail authentication.
    for (int i = 0; i < sealed.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray bad = sealed;
        bad[i] = char(bad[i] ^ 0x01);
        if (i < LocalConfigEncryption::kMagicLength) {
            // Without the magic the data is not sealed data at all: handed back untouched.
            EXPECT_EQ(blockOn(enc.open(bad)), bad);
        } else if (i == LocalConfigEncryption::kMagicLength) {
            EXPECT_EQ(messageOf<FormatError>([&] { (void)blockOn(enc.open(bad)); }), QStringLiteral("Invalid encrypted local configuration"));
        } else {
            EXPECT_THROW((void)blockOn(enc.open(bad)), AuthenticationError);
        }
    }
    QByteArray version2 = sealed;
    version2[13] = 2;
    EXPECT_THROW((void)blockOn(enc.open(version2)), FormatError);
    EXPECT_THROW((void)LocalConfigEncryption::openWithKey(sealed, QByteArray(32, 'x')), AuthenticationError);
    // One byte short of the overhead, so it is refused for its form, before authentication
    // matters.
    EXPECT_THROW((void)blockOn(enc.open(sealed.left(41))), FormatError);
}

TEST_F(LocalConfigEncryptionTest, PlainDataOpensUnchangedWithoutAskingForTheKey)
{
    const QByteArray yaml = "port: 7890\n# KOLVEN-CONFIG appears later, not at the start\n";
    EXPECT_EQ(blockOn(enc.open(yaml)), yaml);
    EXPECT_EQ(blockOn(enc.open({})), QByteArray());
    EXPECT_EQ(keyRequests(), 0);

    // The magic alone marks data as sealed, so these 13 bytes fail to open, while one letter fewer
    // counts as plain data.
    const QByteArray magicOnly = "KOLVEN-CONFIG";
    EXPECT_TRUE(LocalConfigEncryption::isEncrypted(magicOnly));
    EXPECT_FALSE(LocalConfigEncryption::isEncrypted("KOLVEN-CONFI"));
    EXPECT_EQ(messageOf<FormatError>([&] { (void)blockOn(enc.open(magicOnly)); }), QStringLiteral("Invalid encrypted local configuration"));
}

struct KeyFailure {
    const char* name;
    engine::MethodOutcome answer;
    // The prefix names the exception type, so the right message from the wrong type fails too.
    QString expected;
    friend void PrintTo(const KeyFailure& c, std::ostream* os) { *os << c.name; }
};

class LocalConfigKeyFailure : public LocalConfigEncryptionTest, public ::testing::WithParamInterface<KeyFailure> { };

TEST_P(LocalConfigKeyFailure, IsReportedAndNotCached)
{
    const KeyFailure& c = GetParam();
    engine::FakeHost failing;
    failing.onMethod(kChannel, kMethod, [&](const engine::Value&) { return c.answer; });
    LocalConfigEncryption fresh(LocalConfigEncryption::channelKeyLoader());
    // Stays empty when nothing is thrown, which matches no expected text.
    QString got;
    try {
        (void)blockOn(fresh.seal("x"));
    } catch (const StateError& e) {
        got = QStringLiteral("state: ") + e.message();
    } catch (const FormatError& e) {
        got = QStringLiteral("format: ") + e.message();
    } catch (const engine::ChannelException& e) {
        got = QStringLiteral("channel: ") + e.code() + QLatin1Char(' ') + QString::number(e.details().toInt());
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(fresh.cachedKey());
    EXPECT_ANY_THROW((void)blockOn(fresh.key()));
    EXPECT_EQ(failing.callCount(kChannel, kMethod), 2); // asked again after the failure
}

// The 31-byte key is one short of the 32 required; a string instead of bytes gets the same error.
INSTANTIATE_TEST_SUITE_P(LocalConfigEncryptionTest, LocalConfigKeyFailure, ::testing::ValuesIn(std::vector<KeyFailure>{
    {"null answer", engine::MethodOutcome::success(engine::Value()), QStringLiteral("state: Local configuration key unavailable")},
    {"short key", engine::MethodOutcome::success(engine::Value(QByteArray(31, 'k'))), QStringLiteral("format: Invalid local key")},
    {"not bytes", engine::MethodOutcome::success(engine::Value("key")), QStringLiteral("format: Invalid local key")},
    {"host error", engine::MethodOutcome::failure(QStringLiteral("config_key_unavailable"), {}, engine::Value(5)),
        QStringLiteral("channel: config_key_unavailable 5")},
}), kolven::case_tables::CaseName());

TEST_F(LocalConfigEncryptionTest, WriteYamlSealsTheFileAndDetectsIt)
{
    const QString path = dir.filePath(QStringLiteral("sub/config.yaml"));
    // Neither the file nor its directory exists yet: the check answers false instead of throwing,
    // and writeYaml has to create the directory.
    EXPECT_FALSE(blockOn(LocalConfigEncryption::hasEncryptedFile(path)));
    blockOn(enc.writeYaml(path, QStringLiteral("name: ✓\n")));
    EXPECT_TRUE(blockOn(LocalConfigEncryption::hasEncryptedFile(path)));
    EXPECT_EQ(QString::fromUtf8(blockOn(enc.open(readFile(path)))), QStringLiteral("name: ✓\n"));
    // The temporary file, named after the target and the process id, must not be left behind.
    EXPECT_FALSE(QFile::exists(path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp")));

    // This check is stricter than isEncrypted, which accepts the magic alone. The version 2 case
    // has 54 bytes, more than the overhead, so only its version rules it out.
    const std::pair<const char*, QByteArray> headers[] = {
        {"magic only", "KOLVEN-CONFIG"},
        {"version 2", QByteArray("KOLVEN-CONFIG\x02", 14) + QByteArray(40, 'x')},
        {"plain", "plain: yaml\n"},
    };
    for (const auto& [name, bytes] : headers) {
        SCOPED_TRACE(name);
        writeFile(dir.filePath(QStringLiteral("h")), bytes);
        EXPECT_FALSE(blockOn(LocalConfigEncryption::hasEncryptedFile(dir.filePath(QStringLiteral("h")))));
    }
}

TEST_F(LocalConfigEncryptionTest, WriteYamlWithoutKeyWritesNothing)
{
    engine::FakeHost noKey;
    noKey.onMethod(kChannel, kMethod, engine::Value());
    LocalConfigEncryption fresh(LocalConfigEncryption::channelKeyLoader());
    const QString path = dir.filePath(QStringLiteral("config.yaml"));
    writeFile(path, "old: 1\n");
    // The key has to be obtained before the target is touched, or a failure would cost the user
    // the old content.
    EXPECT_THROW(blockOn(fresh.writeYaml(path, QStringLiteral("new: 2\n"))), StateError);
    EXPECT_EQ(readFile(path), QByteArray("old: 1\n"));
}

TEST_F(LocalConfigEncryptionTest, MigrationSealsOnlyTheBytesThatWereRead)
{
    const QString path = dir.filePath(QStringLiteral("profile.yaml"));
    const QByteArray plain = "proxies: []\n";

    writeFile(path, plain);
    blockOn(enc.migratePlaintext(path, plain));
    QByteArray sealed = readFile(path);
    EXPECT_TRUE(LocalConfigEncryption::isEncrypted(sealed));
    EXPECT_EQ(blockOn(enc.open(sealed)), plain);

    blockOn(enc.migratePlaintext(path, sealed)); // already sealed: untouched
    EXPECT_EQ(readFile(path), sealed);

    // Stands for a write between reading the profile and migrating it. The file no longer equals
    // the bytes passed in, so the newer content must survive.
    writeFile(path, "changed meanwhile\n");
    blockOn(enc.migratePlaintext(path, plain));
    EXPECT_EQ(readFile(path), QByteArray("changed meanwhile\n"));
}

// One process: once a network client may use the library it is never handed back again.
TEST_F(LocalConfigEncryptionTest, TheCryptoLibrarysCodeGoesBackAfterSealingUntilTheNetworkUsesIt)
{
    const QByteArray yaml = "mixed-port: 7890\n";
    // Qt Network's code goes with it (the application links it; this test loads it).
    void* network = ::dlopen("libQt6Network.so.6", RTLD_NOW);
    ASSERT_NE(network, nullptr) << ::dlerror();
    // Volatile makes the bare reads below really happen; each brings the page into memory so that
    // mapped can see it.
    const auto* networkCode = static_cast<const volatile char*>(::dlsym(network, "_ZN12QHostAddressC1Ev"));
    ASSERT_NE(networkCode, nullptr);
    (void)networkCode[0];
    QByteArray sealed = blockOn(enc.seal(yaml));
    // Kept only as an address to look up, since the page behind it is expected to go.
    const void* code = reinterpret_cast<const void*>(cryptoFunctions().EVP_EncryptUpdate);
    // The code is handed back in a later turn of the event loop, not inside seal, hence the wait.
    EXPECT_TRUE(turnsUntil([&] { return !mapped(code); })) << "the code that sealed is still mapped";
    EXPECT_FALSE(mapped(const_cast<const char*>(networkCode)));
    // Read in again as it is called: it still seals and opens.
    EXPECT_EQ(blockOn(enc.open(sealed)), yaml);
    sealed = blockOn(enc.seal(yaml));
    EXPECT_EQ(blockOn(enc.open(sealed)), yaml);

    // Holds for the rest of the process, so the checks that code is handed back have to come
    // first.
    keepCryptoForTls();
    sealed = blockOn(enc.seal(yaml));
    EXPECT_TRUE(mapped(code));
    // Turns of the event loop in which a pending hand-back would get its chance to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(mapped(code)) << "handed back while TLS may use it";
    (void)networkCode[0];
    EXPECT_TRUE(mapped(const_cast<const char*>(networkCode)));
    EXPECT_EQ(blockOn(enc.open(sealed)), yaml);
}

} // namespace
} // namespace kolven::secure
