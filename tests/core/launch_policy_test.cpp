/*
 * Checks how a launch is judged before and after it fails: reading the core's digest from a JSON
 * manifest, finding an operating system error code inside a failure, and deciding whether that
 * code means a policy block. The first two tests run once for each row of a table; manifest rows
 * are written to a fresh temporary folder, while error rows carry ready-made exceptions. The plain
 * tests at the end cover the Smart App Control state, the choice of launcher and the fixed
 * settings of the shared helper client.
 */
#include "core/core_errors.h"
#include "core/desktop_core_lifecycle.h"
#include "core/helper_service.h"
#include "core/launch_policy.h"
#include "platform/runtime/task.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;

namespace {

// The parentheses matter: they give 64 times the letter a, while braces would make a string of two
// characters, the first with the code 64.
const std::string kDigest(64, 'a');

// Every failure built here has the same code, so a different result in the table can come only
// from the cause. A null cause stands for a failure that has none.
std::exception_ptr failureWithCause(std::exception_ptr cause)
{
    DesktopCoreFailure f;
    f.code = QStringLiteral("start_failed");
    f.cause = std::move(cause);
    return std::make_exception_ptr(f);
}

// Serves only as an object with an identity: the resolver tests compare pointers and never start
// it.
class NoLauncher final : public CoreProcessLauncher {
public:
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(const QString&, const QString&) override { co_return std::shared_ptr<CoreProcessLease>(); }
};

} // namespace

struct ManifestCase {
    const char* name;
    std::string content; // empty: no file at all
    bool hasDigest;
};

class CoreManifestDigest : public ::testing::TestWithParam<ManifestCase> { };

TEST_P(CoreManifestDigest, IsTakenOnlyWhenItIsSixtyFourLowerCaseHexDigits)
{
    const ManifestCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manifest.json"));
    if (!c.content.empty()) {
        // The file object ends with this block, which closes it and writes out its buffer before
        // the reader opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content.data(), static_cast<qint64>(c.content.size()));
    }
    const auto digest = CoreManifest::readCoreSha256(path);
    EXPECT_EQ(digest.has_value(), c.hasDigest);
    if (c.hasDigest)
        EXPECT_EQ(*digest, QString::fromStdString(kDigest));
}

// The rows change one thing at a time. Dropping the first letter leaves 63 digits, and an a before
// the closing quote makes 65. In the newline row the raw string keeps the backslash, so JSON
// decodes it to a real line feed after 64 good digits, which a loose end-of-line match would let
// through. The last row lacks its closing quote and brace.
INSTANTIATE_TEST_SUITE_P(CoreManifest, CoreManifestDigest, ::testing::ValuesIn(std::vector<ManifestCase>{
    {"valid", R"({"version":1,"coreSha256":")" + kDigest + R"("})", true},
    {"no file", "", false},
    {"upper case", R"({"coreSha256":")" + std::string(64, 'A') + R"("})", false},
    {"63 digits", R"({"coreSha256":")" + kDigest.substr(1) + R"("})", false},
    {"65 digits", R"({"coreSha256":")" + kDigest + R"(a"})", false},
    {"trailing newline", R"({"coreSha256":")" + kDigest + R"(\n"})", false},
    {"not hex", R"({"coreSha256":")" + std::string(63, 'a') + R"(g"})", false},
    {"number", R"({"coreSha256":12})", false},
    {"key missing", R"({"sha256":")" + kDigest + R"("})", false},
    {"array", R"([")" + kDigest + R"("])", false},
    {"bad json", R"({"coreSha256":")" + kDigest, false},
}), kolven::case_tables::CaseName());

struct LaunchErrorCase {
    const char* name;
    std::exception_ptr error;
    // No value means that no usable code was found; a stored code of 0 counts as that too.
    std::optional<int> code;
    bool blocked;
};

class LaunchOsError : public ::testing::TestWithParam<LaunchErrorCase> { };

// Both functions get the same exception, so a row shows the code that was found together with the
// verdict on it.
TEST_P(LaunchOsError, IsFoundInEachFailureKindAndOnlyThePolicyCodesBlock)
{
    const LaunchErrorCase& c = GetParam();
    EXPECT_EQ(launchOsError(c.error), c.code);
    EXPECT_EQ(isPolicyBlockedLaunch(c.error), c.blocked);
}

using Details = nlohmann::ordered_json;

// For a helper failure a numeric detail wins over the message: 577 is taken, not the 5 in the
// text. A detail that is a string is passed over, so the message gives 2. The text counts only
// under processLaunchFailed, hence no code for digestMismatch or for a plain runtime error,
// although both mention 225. For a lifecycle failure the code comes from its cause.
INSTANTIATE_TEST_SUITE_P(LaunchPolicy, LaunchOsError, ::testing::ValuesIn(std::vector<LaunchErrorCase>{
    {"process error", std::make_exception_ptr(ProcessStartError(QStringLiteral("denied"), 13)), 13, false},
    {"process error zero", std::make_exception_ptr(ProcessStartError(QStringLiteral("odd"), 0)), std::nullopt, false},
    {"lifecycle failure, process cause 225", failureWithCause(std::make_exception_ptr(ProcessStartError(QStringLiteral("x"), 225))), 225, true},
    {"lifecycle failure without cause", failureWithCause(nullptr), std::nullopt, false},
    {"helper detail 577", std::make_exception_ptr(HelperServiceException(QStringLiteral("processLaunchFailed"), QStringLiteral("os error 5"), Details{{"osError", 577}})), 577, true},
    {"helper message 1260", std::make_exception_ptr(HelperServiceException(QStringLiteral("processLaunchFailed"), QStringLiteral("launch refused (os error 1260)"))), 1260, true},
    {"helper detail not a number", std::make_exception_ptr(HelperServiceException(QStringLiteral("processLaunchFailed"), QStringLiteral("os error 2"), Details{{"osError", "577"}})), 2, false},
    {"helper other code", std::make_exception_ptr(HelperServiceException(QStringLiteral("digestMismatch"), QStringLiteral("os error 225"))), std::nullopt, false},
    {"helper without a number", std::make_exception_ptr(HelperServiceException(QStringLiteral("processLaunchFailed"), QStringLiteral("it failed"))), std::nullopt, false},
    {"other error", std::make_exception_ptr(std::runtime_error("os error 225")), std::nullopt, false},
    {"no error", nullptr, std::nullopt, false},
}), kolven::case_tables::CaseName());

TEST(LaunchPolicy, SmartAppControlStateIsUnknownHere)
{
    // The first call returns a reader function and the second pair of parentheses runs it.
    EXPECT_EQ(smartAppControlStateReader()(), SmartAppControlState::unknown);
    EXPECT_EQ(toString(readSmartAppControlState()), QStringLiteral("SmartAppControlState.unknown"));
}

TEST(HelperService, ResolverGivesTheDirectLauncherAndTheClientSpeaksLoopbackWithoutProxy)
{
    auto direct = std::make_shared<NoLauncher>();
    EXPECT_EQ(runtime::blockOn(HelperLauncherResolver(false, direct).resolve()), direct);
    EXPECT_EQ(runtime::blockOn(helperLauncherResolver(direct)()), direct);
    // When the helper is asked for, the resolver throws although a direct launcher was passed in;
    // it does not quietly fall back to it.
    EXPECT_THROW(runtime::blockOn(HelperLauncherResolver(true, direct).resolve()), StateError);

    HelperClient& client = HelperClient::instance();
    EXPECT_EQ(&client, &HelperClient::instance());
    EXPECT_EQ(client.baseUrl().toString(), QStringLiteral("http://127.0.0.1:47890"));
    // Only the end of the path is compared, since the folder depends on where the program runs.
    EXPECT_TRUE(client.serviceExecutable().endsWith(QStringLiteral("/KOLVENHelperService")));
    EXPECT_TRUE(client.expectedCoreSha256().isEmpty()) << "no manifest beside the test executable";
    // With this type requests go straight to the loopback address; the default type would follow
    // the application's proxy settings.
    EXPECT_EQ(client.network().proxy().type(), QNetworkProxy::NoProxy);
}
