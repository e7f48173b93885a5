// The data directory's lock and the channel a later launch forwards its links over.
#include "manager/instance_channel.h"
#include "manager/single_instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kolven::manager;

// Tells the three outcomes apart: held, held by somebody else, and failed. Mixing up the last two
// would make a launch believe in another instance that does not exist.
TEST(SingleInstanceLockTest, OnlyAHeldLockMeansAnotherInstance)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/data/Marvok.lock");
    SingleInstanceLock first;
    EXPECT_EQ(first.acquireAt(path).outcome, LockOutcome::held) << "a missing data directory is created";
    // Taken after the first lock is in place, so a later change can only come from the second
    // attempt.
    const QDateTime stamp = QFileInfo(path).lastModified();

    // Locks belong to the open file, so a second handle in this process meets the first.
    SingleInstanceLock second;
    EXPECT_EQ(second.acquireAt(path).outcome, LockOutcome::heldElsewhere);
    EXPECT_FALSE(second.isHeld());
    // The lock file carries no content; its state lives in the lock alone. The unchanged time
    // below also rules out a write or truncation by the handle that lost.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp) << "the losing copy leaves the file alone";

    // A data directory that cannot be a directory is a failure, not another instance.
    QFile blocker(tmp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstanceLock third;
    EXPECT_EQ(third.acquireAt(tmp.path() + QStringLiteral("/file/Marvok.lock")).outcome, LockOutcome::failed);

}

TEST(SingleInstanceLockTest, AReadOnlyDataDirectoryIsAFailureNotAnotherInstance)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir tmp;
    const QString locked = tmp.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    SingleInstanceLock lock;
    // Mode 0500 lets the owner list and enter the directory but not create files in it, so the
    // lock file cannot be made even though its directory exists.
    const LockResult readOnly = lock.acquireAt(locked + QStringLiteral("/Marvok.lock"));
    EXPECT_EQ(readOnly.outcome, LockOutcome::failed);
    EXPECT_FALSE(readOnly.error.isEmpty());
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

// Runs the whole path inside one process: derive the socket path, listen on it, forward a link as
// a later launch would, and receive it through the owner's signals.
TEST(InstanceChannelTest, ALaterLaunchForwardsItsLinksThenActivate)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // Points the socket path at the temporary directory. The variable belongs to the whole
    // process, so it is removed again at the end to keep it from other tests.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto socket = instanceSocketPath(QStringLiteral("/home/u/data"));
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->startsWith(runtime.path() + QStringLiteral("/KOLVEN/")));
    EXPECT_NE(*socket, *instanceSocketPath(QStringLiteral("/home/u/other"))) << "one channel per data directory";
    // Qt's permission flags use one hexadecimal digit per class, with group and others in the two
    // lowest. The mask 0x0077 therefore covers all rights of everybody but the owner.
    EXPECT_EQ(QFileInfo(runtime.path() + QStringLiteral("/KOLVEN")).permissions() & 0x0077, 0);

    // A socket file left behind by an ended owner does not stop the next one.
    QFile stale(*socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceChannel owner;
    ASSERT_TRUE(owner.listen(*socket));
    // Both spies are attached before anything is sent, as a spy records only signals emitted after
    // its creation.
    QSignalSpy links(&owner, &InstanceChannel::linkReceived);
    QSignalSpy activations(&owner, &InstanceChannel::activateRequested);

    ASSERT_TRUE(InstanceChannel::forward(*socket, {QStringLiteral("clash://install-config?url=https%3A%2F%2Fa.example%2Fs")}));
    // Waiting runs the event loop, for at most two seconds, so the owner can read what was sent.
    // Activate comes after the links, so once it has arrived the number of links is final.
    ASSERT_TRUE(activations.wait(2000));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().first().toString(), QStringLiteral("clash://install-config?url=https%3A%2F%2Fa.example%2Fs"));
    EXPECT_EQ(activations.size(), 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

// The runtime directory itself is private with 0700 and only the KOLVEN directory inside is 0755,
// so the refusal must come from checking the inner one. An existing directory that is too open is
// reported as an error rather than used.
TEST(InstanceChannelTest, ARuntimeDirectoryOpenToOthersIsRefused)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    ASSERT_TRUE(QDir().mkpath(runtime.path() + QStringLiteral("/KOLVEN")));
    ::chmod(QFile::encodeName(runtime.path() + QStringLiteral("/KOLVEN")).constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QString error;
    EXPECT_FALSE(privateRuntimeDir(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("open to other users"))) << error.toStdString();
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(InstanceChannelTest, DeepLinksAreTheArgumentsWithASchemeAndNoOption)
{
    // An option, a bare word and a plain path are all dropped; the path shows that slashes alone
    // do not make a link.
    EXPECT_EQ(deepLinksInArguments({QStringLiteral("--verbose"), QStringLiteral("kolven://install-config?url=x"),
                                    QStringLiteral("plainword"), QStringLiteral("/tmp/file")}),
              QStringList{QStringLiteral("kolven://install-config?url=x")});
}
