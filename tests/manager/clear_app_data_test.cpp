// Clearing the data from the error screen empties the data directory but keeps the held lock.
#include "manager/clear_app_data.h"

#include "platform/runtime/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kolven;

// Fills a temporary directory and checks what clearDataDirectory leaves of it. On success only the
// lock file remains; when the directory cannot be read, the call throws and the file inside
// survives.
TEST(ClearAppDataTest, RemovesEverythingButTheLock)
{
    QTemporaryDir tmp;
    const QString home = tmp.path();
    for (const char* file : {"database.sqlite", "shared_preferences.json", "Marvok.lock", "config.yaml", ".hidden"}) {
        QFile f(home + QLatin1Char('/') + QString::fromUtf8(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Nested directories, so removing only the top level's files is not enough.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/profiles/providers/1/rules")));
    manager::clearDataDirectory(home);
    // The Hidden filter matters: without it a leftover .hidden would not be listed and the test
    // would pass wrongly.
    EXPECT_EQ(QDir(home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{QStringLiteral("Marvok.lock")});
}

TEST(ClearAppDataTest, AnUnreadableDirectoryFailsAndKeepsItsFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir tmp;
    QFile f(tmp.filePath(QStringLiteral("database.sqlite")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0);
    EXPECT_THROW(manager::clearDataDirectory(tmp.path()), runtime::FileSystemException);
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0700);
    // Checked after the permissions are back, since a file cannot be looked up in a directory
    // without search permission.
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("database.sqlite"))));
}
