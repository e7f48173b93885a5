// Making the core privileged for TUN: the Linux file-capability grant for real on a copy of the
// simulating core, and the macOS steps as pure functions.
#include "core/core_authorization.h"

#include "core_test_support.h"
#include "platform/runtime/task.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kolven;
using namespace kolven::core;
using runtime::blockOn;

namespace {

ConfirmAuthorization answering(bool answer, int* asked)
{
    return [answer, asked]() -> QCoro::Task<bool> {
        ++*asked;
        return [](bool a) -> QCoro::Task<bool> { co_return a; }(answer);
    };
}

QString copyOfSimCore(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("KOLVENCore"));
    QFile::remove(path);
    if (!QFile::copy(core::testing::simCorePath(), path))
        return {};
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(LinuxCoreAuthorizer, GrantsTheTunCapabilitiesOnceAndReadsThemFromTheFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setcap")).isEmpty())
        GTEST_SKIP() << "setcap is not installed (Debian package libcap2-bin)";
    if (::geteuid() != 0)
        GTEST_SKIP() << "granting without root would open the polkit prompt";
    QTemporaryDir dir;
    const QString core = copyOfSimCore(dir);
    ASSERT_FALSE(core.isEmpty());
    EXPECT_FALSE(LinuxCoreAuthorizer::hasTunCapabilities(core));

    LinuxCoreAuthorizer authorizer(core);
    int asked = 0;
    EXPECT_EQ(blockOn(authorizer.authorizeCore(answering(false, &asked))), AuthorizeCode::cancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(LinuxCoreAuthorizer::hasTunCapabilities(core)) << "nothing runs without the confirmation";

    EXPECT_EQ(blockOn(authorizer.authorizeCore(answering(true, &asked))), AuthorizeCode::success);
    EXPECT_TRUE(LinuxCoreAuthorizer::hasTunCapabilities(core));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(core).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & S_ISUID, 0u) << "the core is never made set-uid";

    EXPECT_EQ(blockOn(authorizer.authorizeCore(answering(true, &asked))), AuthorizeCode::none);
    EXPECT_EQ(asked, 2) << "an already privileged core asks nobody";

    // A replaced core file has lost its capabilities.
    ASSERT_FALSE(copyOfSimCore(dir).isEmpty());
    EXPECT_FALSE(LinuxCoreAuthorizer::hasTunCapabilities(core));
}

TEST(LinuxCoreAuthorizer, AFailedGrantIsAnErrorAndTheCommandUsesPkexecUnlessRoot)
{
    EXPECT_EQ(LinuxCoreAuthorizer::grantCommand(QStringLiteral("/opt/k/KOLVENCore"), false),
              (QStringList{QStringLiteral("pkexec"), QStringLiteral("setcap"),
                           QStringLiteral("cap_net_admin,cap_net_bind_service,cap_net_raw+ep"),
                           QStringLiteral("/opt/k/KOLVENCore")}));
    EXPECT_EQ(LinuxCoreAuthorizer::grantCommand(QStringLiteral("/c"), true).first(), QStringLiteral("setcap"));

    QTemporaryDir dir;
    const QString core = dir.filePath(QStringLiteral("KOLVENCore"));
    QFile f(core);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList ran;
    LinuxCoreAuthorizer refused(core, [&ran](const QString& program, const QStringList& args) -> QCoro::Task<System::ToolResult> {
        ran = QStringList{program} + args;
        return []() -> QCoro::Task<System::ToolResult> { co_return System::ToolResult{126, QStringLiteral("dismissed\n")}; }();
    });
    int asked = 0;
    EXPECT_EQ(blockOn(refused.authorizeCore(answering(true, &asked))), AuthorizeCode::error);
    EXPECT_EQ(ran.last(), core);

    // A grant that exits 0 but leaves no capabilities (a file system without them) is no success.
    LinuxCoreAuthorizer silent(core, [](const QString&, const QStringList&) -> QCoro::Task<System::ToolResult> {
        return []() -> QCoro::Task<System::ToolResult> { co_return System::ToolResult{0, {}}; }();
    });
    EXPECT_EQ(blockOn(silent.authorizeCore(answering(true, &asked))), AuthorizeCode::error);
}

TEST(MacosCoreAuthorization, ReadsTheCoresOwnerAndModeAndBuildsTheElevation)
{
    const struct {
        const char* output;
        bool privileged;
    } cases[] = {
        {"root:admin -rwsr-x---", true},
        {"  root:admin -rwsr-x--T\n", true},
        {"root:admin -rwsr-xr-x", false},
        {"root:wheel -rwsr-x---", false},
        {"root:admin -rwxr-x---", false},
        {"root:admin -rwSr-x---", false},
        {"root:admin -rwsr-x--t", false},
        {"root:admin -rws", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(macos::isPrivilegedStatOutput(QString::fromLatin1(c.output)), c.privileged) << c.output;

    EXPECT_EQ(macos::statArguments(QStringLiteral("/a")), (QStringList{"-f", "%Su:%Sg %Sp", "/a"}));
    EXPECT_TRUE(macos::isAdminGroupsOutput(0, QStringLiteral("staff  everyone\tadmin\n")));
    EXPECT_FALSE(macos::isAdminGroupsOutput(0, QStringLiteral("staff administrators")));
    EXPECT_FALSE(macos::isAdminGroupsOutput(1, QStringLiteral("admin")));

    const QString path = QStringLiteral("/tmp/a'b/KOLVENCore");
    EXPECT_EQ(macos::elevationShell(path),
              QStringLiteral("chown root:admin '/tmp/a'\\''b/KOLVENCore' && chmod 4750 '/tmp/a'\\''b/KOLVENCore'"));
    EXPECT_EQ(macos::osascriptArguments(QStringLiteral("/x \"y\"")),
              (QStringList{QStringLiteral("-e"),
                           QStringLiteral("do shell script \"chown root:admin '/x \\\"y\\\"' && chmod 4750 '/x \\\"y\\\"'\" "
                                          "with administrator privileges")}));
    EXPECT_EQ(toString(AuthorizeCode::cancelled), QStringLiteral("AuthorizeCode.cancelled"));
}
