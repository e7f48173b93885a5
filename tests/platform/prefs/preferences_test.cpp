/*
 * Runs the preference store against a real file and checks what survives a new instance, damaged
 * content and a failed write. A case either stores values through Preferences and reads them back,
 * or plants raw bytes first and then opens the store on them. The calls are asynchronous, so
 * blockOn turns them into plain results, and log lines are caught by a ScopedLogCapture that must
 * exist before the getters run.
 */
#include "platform/prefs/preferences.h"

#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/task.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kolven::prefs;
using kolven::runtime::blockOn;
using kolven::runtime::ScopedLogCapture;

namespace {

// gtest makes a new fixture object for each test, so each one starts in its own empty directory
// and the file is absent until a test writes it.
struct PreferencesTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QString::fromLatin1(Preferences::kFileName)); }
    // The assertion returns from this helper only, not from the calling test. The file closes as f
    // goes out of scope, so the bytes are on disk before a store opens it.
    void writeRaw(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, the same as an empty file.
    QByteArray readRaw() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int warnings(const ScopedLogCapture& log, const QString& start) const
    {
        int n = 0;
        for (const auto& l : log.lines())
            if (l.level == kolven::runtime::LogLevel::warning && l.text.contains(start))
                ++n;
        return n;
    }
};

} // namespace

TEST_F(PreferencesTest, FreshInstallationReadsAbsentValues)
{
    Preferences prefs(path());
    EXPECT_TRUE(blockOn(prefs.isInit()));
    // Zero is the answer for a version that was never stored, while the optional getters answer
    // nullopt.
    EXPECT_EQ(blockOn(prefs.getVersion()), 0);
    EXPECT_EQ(blockOn(prefs.getUpgradeVersion()), 0);
    EXPECT_EQ(blockOn(prefs.getConfigMap()), std::nullopt);
    EXPECT_EQ(blockOn(prefs.getAppliedConfigMd5()), std::nullopt);
    EXPECT_FALSE(blockOn(prefs.hasConfirmedTunAuthorization()));
    EXPECT_FALSE(QFile::exists(path())); // reading creates nothing
}

TEST_F(PreferencesTest, ValuesPersistAcrossInstancesWithoutTemporaryFiles)
{
    {
        Preferences prefs(path());
        EXPECT_TRUE(blockOn(prefs.saveConfig(Json{{"currentProfileId", 3}})));
        blockOn(prefs.setVersion());
        blockOn(prefs.setUpgradeVersion());
        blockOn(prefs.confirmTunAuthorization());
        blockOn(prefs.saveSystemDnsRecord({"Wi-Fi", {"1.1.1.1", "8.8.8.8"}}));
    }
    // The first instance is already destroyed, so these values can only come from the file.
    Preferences again(path());
    EXPECT_EQ(blockOn(again.getConfigMap()), (Json{{"currentProfileId", 3}}));
    EXPECT_EQ(blockOn(again.getVersion()), 1);
    EXPECT_EQ(blockOn(again.getUpgradeVersion()), 4);
    EXPECT_TRUE(blockOn(again.hasConfirmedTunAuthorization()));
    EXPECT_EQ(blockOn(again.getSystemDnsRecord()), (SystemDnsRecord{"Wi-Fi", {"1.1.1.1", "8.8.8.8"}}));
    // The document is stored as text under "config".
    EXPECT_TRUE(Json::parse(readRaw().toStdString())["config"].is_string());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(Preferences::kFileName)});

    blockOn(again.clearSystemDnsRecord());
    EXPECT_EQ(blockOn(again.getSystemDnsRecord()), std::nullopt);
    blockOn(again.clearPreferences());
    // A new instance shows that the version is gone from the file and not just from memory.
    EXPECT_EQ(blockOn(Preferences(path()).getVersion()), 0);
}

namespace {

// stored is the whole document with a single key, so the getters for the other keys find nothing.
struct DamagedValue {
    const char* name;
    Json stored;
    bool warns;
    friend void PrintTo(const DamagedValue& c, std::ostream* os) { *os << c.name; }
};

} // namespace

struct PreferencesDamagedValue : PreferencesTest, ::testing::WithParamInterface<DamagedValue> { };

TEST_P(PreferencesDamagedValue, GivesNoneAndWarnsOnce)
{
    const DamagedValue& c = GetParam();
    writeRaw(QByteArray::fromStdString(c.stored.dump()));
    Preferences prefs(path());
    ScopedLogCapture log;
    EXPECT_EQ(blockOn(prefs.getConfigMap()), std::nullopt);
    EXPECT_EQ(blockOn(prefs.getClashConfigMap()), std::nullopt);
    EXPECT_EQ(blockOn(prefs.getSystemDnsRecord()), std::nullopt);
    // Adding up all three getters also catches a warning from one whose key is merely absent: that
    // would make 2 instead of 1.
    const int n = warnings(log, "getConfigMap error ") + warnings(log, "getClashConfigMap error ")
        + warnings(log, "getSystemDnsRecord error ");
    EXPECT_EQ(n, c.warns ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(PreferencesTest, PreferencesDamagedValue, ::testing::ValuesIn(std::vector<DamagedValue>{
    {"config list", Json{{"config", "[1,2]"}}, true},
    {"config not json", Json{{"config", "{oops"}}, true},
    {"config not text", Json{{"config", 5}}, true},
    {"clash_config list", Json{{"clash_config", "[]"}}, true},
    {"dns record empty service", Json{{"system_dns_record", R"({"service":"","servers":[]})"}}, false},
    {"dns record not json", Json{{"system_dns_record", "nope"}}, true},
}), kolven::case_tables::CaseName());

// A version of the wrong type does not fall back to 0 as an absent one does.
TEST_F(PreferencesTest, WrongTypeOfVersionReachesTheCaller)
{
    writeRaw(R"({"version":"one"})");
    Preferences prefs(path());
    EXPECT_THROW(blockOn(prefs.getVersion()), PreferencesException);
}

namespace {

struct Unreadable {
    const char* name;
    QByteArray content;
    friend void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }
};

struct PreferencesUnreadable : PreferencesTest, ::testing::WithParamInterface<Unreadable> { };

} // namespace

TEST_P(PreferencesUnreadable, StoreIsUnavailableForGood)
{
    const QByteArray& content = GetParam().content;
    writeRaw(content);
    Preferences prefs(path());
    EXPECT_FALSE(blockOn(prefs.isInit()));
    EXPECT_FALSE(blockOn(prefs.saveConfig(Json::object())));
    EXPECT_EQ(blockOn(prefs.getVersion()), 0);
    // On an unavailable store this neither throws nor writes, unlike the failed write in the test
    // below.
    blockOn(prefs.setVersion());
    blockOn(prefs.confirmTunAuthorization());
    EXPECT_FALSE(blockOn(prefs.hasConfirmedTunAuthorization()));
    EXPECT_EQ(readRaw(), content); // the damaged file is left for the user to delete
}

// The second row is valid JSON, yet the store needs an object at the root.
INSTANTIATE_TEST_SUITE_P(PreferencesTest, PreferencesUnreadable,
                         ::testing::Values(Unreadable{"not JSON", QByteArray("not json at all")},
                                           Unreadable{"JSON but no object", QByteArray("[1]")}),
                         kolven::case_tables::CaseName());

TEST_F(PreferencesTest, FailedWriteKeepsThePreviousValueAndLeavesNoTemporaryFile)
{
    Preferences prefs(path());
    ASSERT_TRUE(blockOn(prefs.saveConfig(Json{{"a", 1}})));
    // The hooks are set by a free function, not on prefs, so they must be reset before the test
    // ends or they would reach later writes.
    kolven::runtime::setAtomicWriteHooksForTesting({[](kolven::runtime::AtomicWriteStep s) {
        return s == kolven::runtime::AtomicWriteStep::flush;
    }, [](int) {}});
    EXPECT_FALSE(blockOn(prefs.saveConfig(Json{{"a", 2}})));
    // A failed write shows as false from saveConfig but as an exception from setVersion.
    EXPECT_THROW(blockOn(prefs.setVersion()), std::exception);
    kolven::runtime::setAtomicWriteHooksForTesting({});
    // The first check covers the value held by the living instance, the second the one in the
    // file.
    EXPECT_EQ(blockOn(prefs.getConfigMap()), (Json{{"a", 1}}));
    EXPECT_EQ(blockOn(Preferences(path()).getConfigMap()), (Json{{"a", 1}}));
    EXPECT_FALSE(QFile::exists(kolven::runtime::atomicTempPath(path())));
}
