/*
 * Checks the atomic file writes and the small file helpers against real files in a temporary
 * directory. Most tests write a target, then read it back and look for leftover temporary files,
 * so both the content and the cleanup are verified. Failures and busy targets are simulated
 * through hooks that are shared by the whole process, which is why tests that set them also
 * restore them on exit.
 */
#include "util/atomic_file.h"

#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

using namespace kolven::util;

namespace {
// Absent or unreadable files yield a marker text, so a lost file can't be mistaken for an empty
// one.
QByteArray readFile(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Restores the hooks in the destructor, so a failed ASSERT or a thrown exception can't leave
// injected failures active for later tests.
struct HooksReset {
    ~HooksReset() { setAtomicWriteHooksForTesting({}); }
};

// Looks in the given directory only, not below it. The Hidden flag makes temporary names that
// start with a dot count as well.
QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}
} // namespace

TEST(AtomicWrite, CreatesParentsAndUsesTheNamedTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a/b/config.yaml"));
    EXPECT_TRUE(atomicTempPath(target).endsWith(QStringLiteral("config.yaml.%1.tmp").arg(getpid())));
    // blockOn waits for the asynchronous write to end; reading earlier could find no file yet.
    kolven::runtime::blockOn(writeAsStringAtomically(target, QStringLiteral("mixed-port: 7890\n")));
    EXPECT_EQ(readFile(target), "mixed-port: 7890\n");
    EXPECT_TRUE(leftovers(dir.filePath(QStringLiteral("a/b"))).isEmpty());
}

// A failure at any step leaves the old content whole and no temporary file.
TEST(AtomicWrite, FailureAtEveryStepKeepsTheOldContent)
{
    HooksReset reset;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("f.txt"));
    writeAtomically(target, "old content");
    // Far longer than the old content, so a partly replaced file would show in the comparison.
    const QByteArray fresh(100000, 'n');
    for (auto step : {AtomicWriteStep::createDir, AtomicWriteStep::open, AtomicWriteStep::write,
                      AtomicWriteStep::flush, AtomicWriteStep::rename}) {
        int waits = 0;
        // The first hook makes a step fail by returning true, the second counts the waits between
        // rename attempts.
        setAtomicWriteHooksForTesting({[step](AtomicWriteStep s) { return s == step; }, [&](int) { ++waits; }});
        EXPECT_THROW(writeAtomically(target, fresh), FileSystemException) << int(step);
        EXPECT_EQ(readFile(target), "old content") << int(step);
        EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << int(step);
        // Rename is the step that is retried: with every attempt failing, ten attempts have nine
        // waits between them.
        if (step == AtomicWriteStep::rename)
            EXPECT_EQ(waits, 9); // ten attempts
    }
    // With the hooks cleared the same write succeeds, so the earlier failures left nothing behind
    // that blocks it.
    setAtomicWriteHooksForTesting({});
    writeAtomically(target, fresh);
    EXPECT_EQ(readFile(target), fresh);
}

TEST(AtomicWrite, RenameRetriesUntilTheTargetIsFree)
{
    HooksReset reset;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("held.txt"));
    int renames = 0;
    // The && counts rename steps only. Attempts 1 and 2 give 1 < 3 and 2 < 3 and fail; attempt 3
    // gives 3 < 3, which is false, and goes through.
    setAtomicWriteHooksForTesting({[&](AtomicWriteStep s) { return s == AtomicWriteStep::rename && ++renames < 3; },
                                   [](int) {}});
    writeAtomically(target, "done");
    EXPECT_EQ(readFile(target), "done");
    EXPECT_EQ(renames, 3);
}

// All writers run in one process, so the process id in the temporary name doesn't tell them apart.
// Each writes a single repeated letter, and any of them may win.
TEST(AtomicWrite, ConcurrentWritesOfOneFileNeverTear)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("race.bin"));
    std::vector<QFuture<void>> jobs;
    for (int i = 0; i < 16; ++i)
        jobs.push_back(QtConcurrent::run([target, i] { writeAtomically(target, QByteArray(200000, char('a' + i))); }));
    for (auto& j : jobs)
        j.waitForFinished();
    const QByteArray got = readFile(target);
    ASSERT_EQ(got.size(), 200000);
    // If every byte equals the first one, the file came whole from one writer.
    EXPECT_EQ(got.count(got.at(0)), got.size());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(AtomicWrite, KeepsTheTargetsPermissions)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("secret"));
    writeAtomically(target, "one");
    // The second write must carry this 0600 mode over to the file that replaces the target,
    // whatever mode a new file would get by default.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    writeAtomically(target, "two");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileHelpers, CopyDeleteAndAgeDetection)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nope"));
    const QString target = dir.filePath(QStringLiteral("out/copy"));
    // A failed copy must create neither the target nor an empty source.
    EXPECT_THROW(safeCopy(missing, target), FileSystemException);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(missing));

    const QString src = dir.filePath(QStringLiteral("src"));
    safeWriteAsBytes(src, "payload");
    safeCopy(src, target);
    EXPECT_EQ(readFile(target), "payload");

    safeDelete(missing); // nothing there: fine
    safeDeletePath(dir.filePath(QStringLiteral("out")));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("out"))).exists());

    // An empty file has no header to read and counts as not encrypted, whereas a missing file
    // throws below, so callers can tell the two apart.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    safeWriteAsBytes(empty, "");
    EXPECT_FALSE(isAgeEncrypted(empty));
    const QString age = dir.filePath(QStringLiteral("age"));
    safeWriteAsBytes(age, "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n");
    EXPECT_TRUE(isAgeEncrypted(age));
    EXPECT_THROW((void)isAgeEncrypted(missing), FileSystemException);
}
