// Making the core privileged for TUN: the Linux file-capability grant for real on a copy of the
// simulating core, and the macOS steps as pure functions.
#include "support/setup_requirement.h"
#include "core/core_authorization.h"

#include "core_test_support.h"
#include "support/case_names.h"
#include "support/test_paths.h"
#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kolven;
using namespace kolven::core;
using runtime::blockOn;

namespace {

// The counter goes up when the question is put, whatever the answer. The caller's variable is used
// through a pointer and must outlive the returned function. The answer is handed to the inner
// coroutine as a parameter, so its frame has a copy and does not depend on the lambda.
ConfirmAuthorization answering(bool answer, int* asked)
{
    return [answer, asked]() -> QCoro::Task<bool> {
        ++*asked;
        return [](bool a) -> QCoro::Task<bool> { co_return a; }(answer);
    };
}

// Uses one fixed name, so a second call on the same folder replaces the core with a new file. The
// result has no path when the copy fails.
QString copyOfSimCore(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("KOLVENCore"));
    // QFile::copy does not overwrite an existing file. On the first call there is nothing to
    // remove, and that is no error.
    QFile::remove(path);
    if (!QFile::copy(core::testing::simCorePath(), path))
        return {};
    // Adds the owner's execute bit to the permissions that came with the copy.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// A folder only root can change, for a core copy the grant accepts: inside the build tree, which
// root owns when the tests run as root, never in the shared temporary folder.
QString protectedFolder(QTemporaryDir& dir)
{
    if (!dir.isValid())
        return {};
    // The check works on a file, so an empty one stands in for the core that will be copied in
    // later.
    QFile probe(dir.filePath(QStringLiteral("probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return {};
    probe.close();
    // A reason means that somebody else could change the file; only its absence makes the folder
    // usable.
    return LinuxCoreAuthorizer::unprotectedReason(probe.fileName()) ? QString() : dir.path();
}

TEST(LinuxCoreAuthorizer, GrantsTheTunCapabilitiesOnceAndReadsThemFromTheFile)
{
    // The command is only built, not run, so the path need not exist. An empty command means that
    // the tool was not found.
    if (LinuxCoreAuthorizer::grantCommand(QStringLiteral("/c"), true).isEmpty())
        KOLVEN_SKIP_WITHOUT_SETUP("setcap is not installed (Debian package libcap2-bin)");
    if (::geteuid() != 0)
        GTEST_SKIP() << "granting without root would open the polkit prompt";
    // The X characters are replaced by random ones, so each run gets its own folder, removed again
    // at the end of the test.
    QTemporaryDir dir(QStringLiteral(KOLVEN_BINARY_DIR "/tun-XXXXXX"));
    ASSERT_FALSE(protectedFolder(dir).isEmpty()) << "the build tree is not root's alone";
    const QString core = copyOfSimCore(dir);
    ASSERT_FALSE(core.isEmpty());
    EXPECT_FALSE(LinuxCoreAuthorizer::hasTunCapabilities(core));

    // No runner is passed here, so an accepted question really runs the system's tool on the copy.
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

    // The count stays at 2: one refused question, one accepted, and none for this third call,
    // because the capabilities read from the file already suffice.
    EXPECT_EQ(blockOn(authorizer.authorizeCore(answering(true, &asked))), AuthorizeCode::none);
    EXPECT_EQ(asked, 2) << "an already privileged core asks nobody";

    // A replaced core file has lost its capabilities.
    ASSERT_FALSE(copyOfSimCore(dir).isEmpty());
    EXPECT_FALSE(LinuxCoreAuthorizer::hasTunCapabilities(core));
}

TEST(LinuxCoreAuthorizer, AFailedGrantIsAnErrorAndTheToolsAreCalledByTheirSystemPaths)
{
    const QStringList asRoot = LinuxCoreAuthorizer::grantCommand(QStringLiteral("/opt/k/KOLVENCore"), true);
    if (asRoot.isEmpty())
        KOLVEN_SKIP_WITHOUT_SETUP("setcap is not installed (Debian package libcap2-bin)");
    ASSERT_EQ(asRoot.size(), 3);
    EXPECT_TRUE(asRoot[0].startsWith(u'/') && asRoot[0].endsWith(QStringLiteral("/setcap"))) << asRoot[0].toStdString();
    // The command has three parts: the tool, the capability list and the core's path. The path
    // comes last, which a check further down relies on.
    EXPECT_EQ(asRoot.mid(1), (QStringList{QStringLiteral("cap_net_admin,cap_net_bind_service,cap_net_raw+ep"),
                                          QStringLiteral("/opt/k/KOLVENCore")}));
    const QStringList asUser = LinuxCoreAuthorizer::grantCommand(QStringLiteral("/opt/k/KOLVENCore"), false);
    if (!asUser.isEmpty()) {
        EXPECT_TRUE(asUser[0].startsWith(u'/') && asUser[0].endsWith(QStringLiteral("/pkexec"))) << asUser[0].toStdString();
        // The command for an ordinary user is the root command, unchanged, with pkexec put in
        // front.
        EXPECT_EQ(asUser.mid(1), asRoot);
    }
    // An ordinary user without pkexec has no command to run, so the checks below could not reach
    // the runner. Root goes on, since it calls setcap directly.
    if (::geteuid() != 0 && asUser.isEmpty())
        GTEST_SKIP() << "pkexec is not installed";

    // A file root alone can change; the runner stands in for the tool, so nothing is granted.
    const QString core = QFileInfo(QStringLiteral("/bin/true")).canonicalFilePath();
    ASSERT_FALSE(LinuxCoreAuthorizer::unprotectedReason(core)) << LinuxCoreAuthorizer::unprotectedReason(core)->toStdString();
    // Declared before the authorizer, whose runner writes to it by reference.
    QStringList ran;
    LinuxCoreAuthorizer refused(core, [&ran](const QString& program, const QStringList& args) -> QCoro::Task<System::ToolResult> {
        ran = QStringList{program} + args;
        return []() -> QCoro::Task<System::ToolResult> { co_return System::ToolResult{126, QStringLiteral("dismissed\n")}; }();
    });
    int asked = 0;
    // The tool's exit code 126 comes back as an error result, not as an exception.
    EXPECT_EQ(blockOn(refused.authorizeCore(answering(true, &asked))), AuthorizeCode::error);
    EXPECT_EQ(ran.last(), core);
    EXPECT_TRUE(ran.first().startsWith(u'/'));

    // A grant that exits 0 but leaves no capabilities (a file system without them) is no success.
    LinuxCoreAuthorizer silent(core, [](const QString&, const QStringList&) -> QCoro::Task<System::ToolResult> {
        return []() -> QCoro::Task<System::ToolResult> { co_return System::ToolResult{0, {}}; }();
    });
    EXPECT_EQ(blockOn(silent.authorizeCore(answering(true, &asked))), AuthorizeCode::error);
}

// A core copy another account could change (in a folder open to others, owned by another
// account, or reached through such a folder) is refused before the question, and nothing runs.
TEST(LinuxCoreAuthorizer, ACoreOthersCanChangeIsRefusedWithTheReason)
{
    QTemporaryDir shared; // inside the shared temporary folder, which every account may write
    const QString inShared = copyOfSimCore(shared);
    ASSERT_FALSE(inShared.isEmpty());
    struct Case {
        QString path;
        QString reason;
    };
    std::vector<Case> cases{{inShared, QString()}};
    QTemporaryDir own(QStringLiteral(KOLVEN_BINARY_DIR "/tun-XXXXXX"));
    // The further cases need root, who alone can give a file away and whose build folder passes
    // the check. For other users only the shared folder is tried.
    if (::geteuid() == 0 && !protectedFolder(own).isEmpty()) {
        const QString foreign = copyOfSimCore(own);
        // The folder stays protected, so the refusal can come only from the owner of the file.
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.push_back({foreign, QStringLiteral("not owned by root")});
        const QString open = own.filePath(QStringLiteral("open"));
        // The umask cuts the mode of a new folder, so the permissions are set again afterwards to
        // make it writable for everyone.
        ASSERT_TRUE(QDir().mkdir(open));
        ::chmod(QFile::encodeName(open).constData(), 0777);
        const QString below = open + QStringLiteral("/KOLVENCore");
        ASSERT_TRUE(QFile::copy(core::testing::simCorePath(), below));
        // The reason names the open folder and not the core, so the person reading it learns what
        // has to be changed.
        cases.push_back({below, QStringLiteral("writable by other accounts: ") + open});
        // The link itself lies in the protected folder. The reason must still name the open one,
        // so the check has to follow the link to its target.
        const QString link = own.filePath(QStringLiteral("link"));
        ASSERT_EQ(::symlink(QFile::encodeName(below).constData(), QFile::encodeName(link).constData()), 0);
        cases.push_back({link, QStringLiteral("writable by other accounts: ") + open});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int ran = 0;
        // This runner would report success, so a grant that got past the check would show in the
        // counter.
        LinuxCoreAuthorizer authorizer(c.path, [&ran](const QString&, const QStringList&) -> QCoro::Task<System::ToolResult> {
            ++ran;
            return []() -> QCoro::Task<System::ToolResult> { co_return System::ToolResult{0, {}}; }();
        });
        int asked = 0;
        try {
            (void)blockOn(authorizer.authorizeCore(answering(true, &asked)));
            ADD_FAILURE() << "granted";
        } catch (const UnprotectedCoreError& e) {
            // The error carries the path as it was given; for the link case that is the link, not
            // its target.
            EXPECT_EQ(e.path(), c.path);
            EXPECT_TRUE(e.reason().contains(c.reason)) << e.reason().toStdString();
        }
        // The answer would have been yes, so a count of zero shows that the refusal came before
        // the question.
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(ran, 0);
    }
}

namespace {

struct StatOutput {
    const char* name;
    const char* output;
    bool privileged;
    friend void PrintTo(const StatOutput& c, std::ostream* os) { *os << c.name; }
};

class MacosCoreStatOutput : public ::testing::TestWithParam<StatOutput> { };

} // namespace

// Privileged: owned by root in the admin group, set-uid, and nothing for other accounts.
TEST_P(MacosCoreStatOutput, TellsAPrivilegedCore)
{
    EXPECT_EQ(macos::isPrivilegedStatOutput(QString::fromLatin1(GetParam().output)), GetParam().privileged);
}

// In the mode text a small s is set-uid with execute and a capital S is set-uid without it. In the
// last place a capital T is the sticky bit without execute for others, which is accepted, while a
// small t includes execute and is refused. Spaces and a line end around the output do no harm, but
// a mode cut short is never taken as privileged.
INSTANTIATE_TEST_SUITE_P(
    MacosCoreAuthorization, MacosCoreStatOutput,
    ::testing::Values(StatOutput{"privileged", "root:admin -rwsr-x---", true},
                      StatOutput{"padded, sticky for others without execute", "  root:admin -rwsr-x--T\n", true},
                      StatOutput{"others may read and execute", "root:admin -rwsr-xr-x", false},
                      StatOutput{"wheel group", "root:wheel -rwsr-x---", false},
                      StatOutput{"no set-uid", "root:admin -rwxr-x---", false},
                      StatOutput{"set-uid without execute", "root:admin -rwSr-x---", false},
                      StatOutput{"others may execute", "root:admin -rwsr-x--t", false},
                      StatOutput{"mode cut short", "root:admin -rws", false},
                      StatOutput{"no output", "", false}),
    kolven::case_tables::CaseName());

TEST(MacosCoreAuthorization, ReadsTheAdminGroupsAndBuildsTheElevation)
{
    // The format prints owner, group and mode in the form the rows above use, such as root:admin
    // -rwsr-x---.
    EXPECT_EQ(macos::statArguments(QStringLiteral("/a")), (QStringList{"-f", "%Su:%Sg %Sp", "/a"}));
    // Groups are compared as whole words split at spaces, tabs and line ends, so administrators
    // does not count as admin. After a non-zero exit code the output is not believed.
    EXPECT_TRUE(macos::isAdminGroupsOutput(0, QStringLiteral("staff  everyone\tadmin\n")));
    EXPECT_FALSE(macos::isAdminGroupsOutput(0, QStringLiteral("staff administrators")));
    EXPECT_FALSE(macos::isAdminGroupsOutput(1, QStringLiteral("admin")));

    const QString path = QStringLiteral("/tmp/a'b/KOLVENCore");
    // A quote inside the path ends the quoted part, is added with a backslash, and opens the next
    // part. The owner is changed first because that may clear the set-uid bit, and the mode is set
    // only if it worked. Mode 4750 is set-uid, all rights for the owner, read and execute for the
    // group and none for others, which stat shows as -rwsr-x---.
    EXPECT_EQ(macos::elevationShell(path),
              QStringLiteral("chown root:admin '/tmp/a'\\''b/KOLVENCore' && chmod 4750 '/tmp/a'\\''b/KOLVENCore'"));
    // Two layers of quoting meet here: single quotes protect the path in the shell, then each
    // double quote gets a backslash because the whole command sits inside an AppleScript string.
    EXPECT_EQ(macos::osascriptArguments(QStringLiteral("/x \"y\"")),
              (QStringList{QStringLiteral("-e"),
                           QStringLiteral("do shell script \"chown root:admin '/x \\\"y\\\"' && chmod 4750 '/x \\\"y\\\"'\" "
                                          "with administrator privileges")}));
    EXPECT_EQ(toString(AuthorizeCode::cancelled), QStringLiteral("AuthorizeCode.cancelled"));
}
