// A core that cannot be started reports the operating system's own reason and code.
#include "core/core_process_launcher.h"

#include "platform/runtime/task.h"
#include "support/case_names.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kolven;
using namespace kolven::core;

namespace {

// A core file that exists but may not be run, beside a name that does not exist.
class CoreLaunchErrorFiles : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so no test works on a half-made
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is a valid script, which leaves the missing execute permission as the only
        // reason for the start to fail.
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        // Sets the exact permissions whatever the umask gave. With no execute bit for anyone, even
        // root is refused.
        QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Must stay before the path below, which is built from it; members are initialised in the
    // order of their declaration.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("KOLVENCore"));
};

struct StartFailure {
    const char* name;
    const char* file;
    int code;
    const char* reason;
    friend void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }
};

// The first base supplies the files, the second the table row; a parameterised test that needs its
// own fixture takes both.
class CoreLaunchStartFailure : public CoreLaunchErrorFiles, public ::testing::WithParamInterface<StartFailure> { };

} // namespace

TEST_P(CoreLaunchStartFailure, CarriesTheCodeOfTheFailingCall)
{
    const StartFailure& c = GetParam();
    DirectCoreLauncher launcher(dir.filePath(QString::fromLatin1(c.file)));
    try {
        // The task's exception comes out of blockOn here. If the start succeeds, the next line
        // records the failure.
        runtime::blockOn(launcher.start(QStringLiteral("/tmp/x.sock"), QStringLiteral("0123456789abcdef")));
        ADD_FAILURE() << "the start must fail";
    } catch (const ProcessStartError& e) {
        EXPECT_EQ(e.osError(), c.code) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.reason))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(CoreLaunchError, CoreLaunchStartFailure,
                         ::testing::Values(StartFailure{"not executable", "KOLVENCore", EACCES, "Permission denied"},
                                           StartFailure{"missing", "none", ENOENT, "No such file"}),
                         kolven::case_tables::CaseName());

TEST_F(CoreLaunchErrorFiles, TheCodeIsReadFromTheStartMessage)
{
    // This file exists, so the code must come from the text of the message. In the next check the
    // text says nothing useful, and the missing file itself decides.
    EXPECT_EQ(startErrorCode(plain, QStringLiteral("execve: Exec format error")), ENOEXEC);
    EXPECT_EQ(startErrorCode(dir.filePath(QStringLiteral("gone")), QStringLiteral("unexpected")), ENOENT);
}
