// A core that cannot be started reports the operating system's own reason and code.
#include "core/core_process_launcher.h"

#include "platform/runtime/task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kolven;
using namespace kolven::core;

TEST(CoreLaunchError, TheStartFailureCarriesTheCodeOfTheFailingCall)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("KOLVENCore"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const struct {
        const char* name;
        QString path;
        int code;
        const char* reason;
    } cases[] = {
        {"not executable", plain, EACCES, "Permission denied"},
        {"missing", dir.filePath(QStringLiteral("none")), ENOENT, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectCoreLauncher launcher(c.path);
        try {
            runtime::blockOn(launcher.start(QStringLiteral("/tmp/x.sock"), QStringLiteral("0123456789abcdef")));
            ADD_FAILURE() << "the start must fail";
        } catch (const ProcessStartError& e) {
            EXPECT_EQ(e.osError(), c.code) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.reason))) << e.what();
        }
    }
    EXPECT_EQ(startErrorCode(plain, QStringLiteral("execve: Exec format error")), ENOEXEC);
    EXPECT_EQ(startErrorCode(dir.filePath(QStringLiteral("gone")), QStringLiteral("unexpected")), ENOENT);
}
