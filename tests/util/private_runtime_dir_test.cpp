// Sockets live in a folder no other account can make, reach or fill.
#include "util/private_runtime_dir.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kolven::util;

namespace {

// Uses lstat, so a link answers with its own mode and not its target's. A failed call gives 07777,
// which cannot equal the 0700 the tests expect, so a missing folder fails the check.
mode_t folderMode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

// Remembers both variables as it is built and puts them back when it goes, so a test must declare
// it before its first qputenv. A null value means the variable was unset, and it is then unset
// again rather than left empty.
struct RuntimeEnvironment {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    ~RuntimeEnvironment()
    {
        runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
        cache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cache);
    }
};

} // namespace

TEST(PrivateRuntimeDirectory, TheRuntimeFolderOrElseTheUsersOwnCache)
{
    const RuntimeEnvironment restore;
    QTemporaryDir runtime, cache;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // Set before both cases, so that the fallback lands in a temporary folder and not in the real
    // cache of whoever runs the test.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(privateRuntimeDirectory(QStringLiteral("kolven")), runtime.path() + QStringLiteral("/kolven"));
    EXPECT_EQ(folderMode(runtime.path() + QStringLiteral("/kolven")), mode_t(0700));

    // Unset, or open to others: the shared temporary folder is never used, where another account
    // could make the folder first and block the start.
    for (const char* state : {"unset", "open"}) {
        SCOPED_TRACE(state);
        if (std::string(state) == "unset") {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            ::chmod(QFile::encodeName(runtime.path()).constData(), 0777);
            // The kolven folder made above is still in there with mode 0700, yet the open parent
            // alone sends the call to the cache. This pass also meets the kolven-run folder of the
            // first one and has to accept it.
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        }
        QString error;
        const auto dir = privateRuntimeDirectory(QStringLiteral("kolven"), &error);
        ASSERT_TRUE(dir) << error.toStdString();
        EXPECT_EQ(*dir, cache.path() + QStringLiteral("/kolven-run"));
        EXPECT_EQ(folderMode(*dir), mode_t(0700));
    }
}

namespace {

// The name serves both as the folder asked for and as the case label; why is a fragment looked for
// in the error text.
struct RefusedFolder {
    const char* name;
    const char* why;
    friend void PrintTo(const RefusedFolder& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class PrivateRuntimeDirectoryRefused : public ::testing::TestWithParam<RefusedFolder> { };

// A folder open to others, a file or a link where the folder should be.
TEST_P(PrivateRuntimeDirectoryRefused, WithItsReason)
{
    const RefusedFolder& c = GetParam();
    const RuntimeEnvironment restore;
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The runtime folder itself stays at 0700, so the refusal comes from the entry inside it.
    // mkdir is subject to the umask, hence the separate chmod.
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("open")));
    ::chmod(QFile::encodeName(runtime.path() + QStringLiteral("/open")).constData(), 0777);
    QFile file(runtime.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The target is a directory, so a check that followed the link would not give the expected
    // "not a directory".
    ASSERT_EQ(::symlink("/tmp", QFile::encodeName(runtime.path() + QStringLiteral("/link")).constData()), 0);
    QString error;
    EXPECT_FALSE(privateRuntimeDirectory(QString::fromUtf8(c.name), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << error.toStdString();
    EXPECT_FALSE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(PrivateRuntimeDirectory, PrivateRuntimeDirectoryRefused,
                         ::testing::Values(RefusedFolder{"open", "open to other users"}, RefusedFolder{"file", ""},
                                           RefusedFolder{"link", "not a directory"}),
                         kolven::case_tables::CaseName());
