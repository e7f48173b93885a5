/*
 * Runs the file helpers against real temporary directories and judges them by what is then on
 * disk: content, permission bits and stray temporary files. The atomic writer is driven through
 * process-wide hooks, one that can make a chosen step fail and one that hears of each pause
 * between rename attempts, so a test that sets them has to clear them again. The mode tests send
 * the atomic and the direct writer through one parameterized body under a fixed umask. The rest
 * covers private file creation, the walk that tightens a data folder, and copy, delete and age
 * detection.
 */
#include "platform/runtime/atomic_file.h"
#include "support/case_names.h"

#include "platform/runtime/task.h"
#include "support/private_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kolven::runtime;

namespace {
// A file that can't be opened yields a marker instead of an empty array, so a comparison tells a
// missing file from an empty one.
QByteArray readFile(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Clears the hooks on every way out of a test, a failed ASSERT or an exception included. The hooks
// are global and hold references to a test's locals, so left in place they would reach into the
// next test.
struct HooksReset {
    ~HooksReset() { setAtomicWriteHooksForTesting({}); }
};

// Looks in the given folder alone, not below it. QDir::Hidden is needed because a temporary file
// whose name starts with a dot would otherwise go unseen.
QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}
} // namespace

TEST(AtomicWrite, CreatesParentsAndUsesTheNamedTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a/b/config.yaml"));
    // With pid 1234 the name has to end in "config.yaml.1234.tmp"; the stale file cleanup tested
    // below relies on the pid in that place.
    EXPECT_TRUE(atomicTempPath(target).endsWith(QStringLiteral("config.yaml.%1.tmp").arg(getpid())));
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
    const QByteArray fresh(100000, 'n');
    for (auto step : {AtomicWriteStep::createDir, AtomicWriteStep::open, AtomicWriteStep::write,
                      AtomicWriteStep::flush, AtomicWriteStep::rename}) {
        int waits = 0;
        // The step is captured by value and the counter by reference. Each round installs new
        // hooks before it writes, so the counter of a finished round is not used again.
        setAtomicWriteHooksForTesting({[step](AtomicWriteStep s) { return s == step; }, [&](int) { ++waits; }});
        EXPECT_THROW(writeAtomically(target, fresh), FileSystemException) << int(step);
        EXPECT_EQ(readFile(target), "old content") << int(step);
        EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << int(step);
        // The rename fails every time here, and a pause lies only between two attempts: ten
        // attempts give nine pauses, with none after the last.
        if (step == AtomicWriteStep::rename)
            EXPECT_EQ(waits, 9); // ten attempts
    }
    // The same write passes once the hooks are gone, so the failures above came from the hooks and
    // left nothing behind that blocks a later write.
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
    // The step is compared first, so other steps don't count. Renames 1 and 2 give 1 < 3 and 2 < 3
    // and fail; the third gives 3 < 3, which is false, and goes through.
    setAtomicWriteHooksForTesting({[&](AtomicWriteStep s) { return s == AtomicWriteStep::rename && ++renames < 3; },
                                   [](int) {}});
    writeAtomically(target, "done");
    EXPECT_EQ(readFile(target), "done");
    EXPECT_EQ(renames, 3);
}

TEST(AtomicWrite, ConcurrentWritesOfOneFileNeverTear)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("race.bin"));
    std::vector<QFuture<void>> jobs;
    // Each job fills the file with its own letter, 'a' to 'p'. All jobs share one pid, so the pid
    // in the temporary name can't keep them apart.
    for (int i = 0; i < 16; ++i)
        jobs.push_back(QtConcurrent::run([target, i] { writeAtomically(target, QByteArray(200000, char('a' + i))); }));
    // Waiting also rethrows what a job threw, so a failed write can't pass unnoticed.
    for (auto& j : jobs)
        j.waitForFinished();
    const QByteArray got = readFile(target);
    // The size is asserted first because at(0) below needs a byte to read.
    ASSERT_EQ(got.size(), 200000);
    // One writer's content is a single letter throughout, so a mix of two writers would make this
    // count smaller than the size.
    EXPECT_EQ(got.count(got.at(0)), got.size());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// Uses lstat, so a link reports its own mode and not its target's. A path that can't be read gives
// 07777, which no test here expects, so a missing file fails the comparison.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

// The application's own files are the user's alone whatever the umask; an existing file keeps
// its mode only where that is stricter; a file saved at the user's request follows the umask.
namespace {

struct FileWriter {
    const char* name;
    std::function<void(const QString&, const QByteArray&, FileAccess)> write;
    friend void PrintTo(const FileWriter& c, std::ostream* os) { *os << c.name; }
};

} // namespace

// The umask belongs to the whole process, so it is pinned for each test and put back afterwards.
// With 022 a file asked for as 0666 becomes 0644 and a folder asked for as 0777 becomes 0755.
class FileModesOf : public ::testing::TestWithParam<FileWriter> {
protected:
    void SetUp() override { previousUmask = ::umask(022); }
    void TearDown() override { ::umask(previousUmask); }
    mode_t previousUmask = 0;
};

TEST_P(FileModesOf, OwnFilesArePrivateAndExportsFollowTheUmask)
{
    const FileWriter& c = GetParam();
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("a/b/fresh"));
    c.write(fresh, "one", FileAccess::owner);
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a"))), mode_t(0700));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a/b"))), mode_t(0700));

    const QString open = dir.filePath(QStringLiteral("open"));
    c.write(open, "one", FileAccess::umask);
    EXPECT_EQ(modeOf(open), mode_t(0644));
    // The file exists with 0644 by now; writing it as the owner's has to drop the read bits of
    // group and others, not just keep the mode it finds.
    c.write(open, "two", FileAccess::owner); // an older build's world-readable file
    EXPECT_EQ(modeOf(open), mode_t(0600));

    const QString strict = dir.filePath(QStringLiteral("strict"));
    c.write(strict, "one", FileAccess::owner);
    ::chmod(QFile::encodeName(strict).constData(), 0400);
    // Compared as std::string, since == on two char pointers would compare addresses. The atomic
    // writer can replace a 0400 file because a rename needs write permission on the folder, not on
    // the file.
    if (c.name == std::string("atomic")) { // a direct write may not open a read-only file
        c.write(strict, "two", FileAccess::owner);
        EXPECT_EQ(modeOf(strict), mode_t(0400));
        EXPECT_EQ(readFile(strict), "two");
    }

    const QString exported = dir.filePath(QStringLiteral("export/x.har"));
    c.write(exported, "{}", FileAccess::umask);
    EXPECT_EQ(modeOf(exported), mode_t(0644));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("export"))), mode_t(0755));
    EXPECT_EQ(leftovers(dir.path()), QStringList());
}

// Lambdas bring both writers to one signature. The name "atomic" also selects the read-only branch
// in the test body, so renaming that row would silently skip it.
INSTANTIATE_TEST_SUITE_P(
    FileModes, FileModesOf,
    ::testing::Values(
        FileWriter{"atomic", [](const QString& p, const QByteArray& b, FileAccess a) { writeAtomically(p, b, a); }},
        FileWriter{"direct", [](const QString& p, const QByteArray& b, FileAccess a) { safeWriteAsBytes(p, b, a); }}),
    kolven::case_tables::CaseName());

TEST(FileModes, APrivateFileIsMadeInOneStepAndNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/check.tmp"));
    createPrivateFile(path);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("sub"))), mode_t(0700));
    EXPECT_THROW(createPrivateFile(path), FileSystemException);
}

// A data folder an older build left open is closed at start, and temporary files of writes whose
// process died are removed; what a live process is writing, links and their targets stay.
TEST(FileModes, APrivateTreeIsTightenedAndLosesStaleTemporaryFiles)
{
    QTemporaryDir outside;
    const QString linkedFile = outside.filePath(QStringLiteral("elsewhere"));
    // This file is reached only through a link inside the tree. Its mode is then set to 0644
    // whatever the umask, so a walk that followed the link would show.
    safeWriteAsBytes(linkedFile, "x", FileAccess::umask);
    ::chmod(QFile::encodeName(linkedFile).constData(), 0644);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    const QByteArray r = QFile::encodeName(root);
    ASSERT_EQ(::mkdir(r.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((r + "/profiles").constData(), 0755), 0);
    const QString profile = root + QStringLiteral("/profiles/1.yaml");
    const QString script = root + QStringLiteral("/run.sh");
    safeWriteAsBytes(profile, "proxies: []\n", FileAccess::umask);
    safeWriteAsBytes(script, "#!/bin/sh\n", FileAccess::umask);
    ::chmod(QFile::encodeName(profile).constData(), 0666);
    ::chmod(QFile::encodeName(script).constData(), 0755);

    // A pid no process has: the largest the kernel can hand out, plus one.
    const QString stale = root + QStringLiteral("/config.yaml.4194305.tmp");
    // The test's own pid is certain to be alive, so this file counts as a write in progress.
    const QString live = root + QStringLiteral("/config.yaml.%1.tmp").arg(::getpid());
    // Ends in .tmp, but "v2" is no pid, so the cleanup must not take it for one of its own.
    const QString lookalike = root + QStringLiteral("/notes.v2.tmp");
    for (const QString& p : {stale, live, lookalike})
        safeWriteAsBytes(p, "partial");
    ASSERT_EQ(::symlink(QFile::encodeName(linkedFile).constData(), (r + "/link").constData()), 0);

    const PrivateTreeReport report = securePrivateTree(root);
    EXPECT_EQ(modeOf(root), mode_t(0700));
    EXPECT_EQ(modeOf(root + QStringLiteral("/profiles")), mode_t(0700));
    EXPECT_EQ(modeOf(profile), mode_t(0600));
    // Only the bits of group and others go: 0755 becomes 0700 and the script stays executable for
    // its owner.
    EXPECT_EQ(modeOf(script), mode_t(0700));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(lookalike));
    EXPECT_EQ(modeOf(linkedFile), mode_t(0644));
    EXPECT_EQ(report.staleRemoved, 1);
    // The four are the root, the profiles folder, 1.yaml and run.sh.
    EXPECT_EQ(report.tightened, 4);
    // Only what the walk leaves as it is stays outside 0700 folders and 0600 files: the link,
    // and the old script's owner bits.
    EXPECT_EQ(kolven::testing::entriesNotPrivate(root), (QStringList{"link 777", "run.sh 700"}));

    EXPECT_THROW(securePrivateTree(dir.filePath(QStringLiteral("missing"))), FileSystemException);
}

TEST(FileHelpers, CopyDeleteAndAgeDetection)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nope"));
    const QString target = dir.filePath(QStringLiteral("out/copy"));
    EXPECT_THROW(safeCopy(missing, target), FileSystemException);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(missing));

    const QString src = dir.filePath(QStringLiteral("src"));
    safeWriteAsBytes(src, "payload");
    safeCopy(src, target);
    EXPECT_EQ(readFile(target), "payload");

    safeDelete(missing); // nothing there: fine
    // The folder still holds the copy made above, so this removes a folder with content.
    safeDeletePath(dir.filePath(QStringLiteral("out")));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("out"))).exists());

    const QString empty = dir.filePath(QStringLiteral("empty"));
    safeWriteAsBytes(empty, "");
    EXPECT_FALSE(isAgeEncrypted(empty));
    const QString age = dir.filePath(QStringLiteral("age"));
    safeWriteAsBytes(age, "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n");
    EXPECT_TRUE(isAgeEncrypted(age));
    // A file that can't be read is an error, not a "no": an answer of false would pass it off as
    // plain text.
    EXPECT_THROW((void)isAgeEncrypted(missing), FileSystemException);
}
