/*
 * Checks the core controller against a fake core that records calls and gives prepared answers, so
 * no core process or real geodata takes part. Files live in a temporary home directory, and
 * blockOn runs a coroutine to its end before its results are checked. The later tests cover the
 * access grant for the home directory, with a runner in place of the real chmod. The asset loader,
 * the groups builder, the write hooks and the USER variable are shared by the whole process, so a
 * test or fixture that sets one clears or restores it.
 */
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "core/core_controller.h"
#include "config/proxy_groups.h"
#include "core/core_errors.h"
#include "core/core_paths.h"
#include "core/system.h"
#include "platform/runtime/task.h"
#include "support/case_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;

namespace {

// Answers at once without suspending and ignores the time limit, so time-outs cannot be tested
// with it.
class RecordingHandler final : public CoreHandlerInterface {
public:
    std::vector<std::pair<CoreMethod, Json>> calls;
    Json result;
    // Answers per method, taken in order; other methods get result.
    std::map<CoreMethod, std::vector<Json>> script;
    QCoro::Task<Json> callCore(CoreMethod m, const Json& arguments, std::optional<std::chrono::milliseconds>) override
    {
        // The arguments are copied, so they can be checked after the caller's object is gone.
        calls.emplace_back(m, arguments);
        Json answer = result;
        // A scripted answer is used up when given: with two queued for a method, its third call
        // falls back to result.
        auto it = script.find(m);
        if (it != script.end() && !it->second.empty()) {
            answer = it->second.front();
            it->second.erase(it->second.begin());
        }
        co_return answer;
    }
};

struct GeoFixture {
    QTemporaryDir home;
    std::vector<QString> loaded;
    GeoFixture()
    {
        // CorePaths keeps these settings outside the fixture, so build the fixture before the
        // controller runs.
        CorePaths::setHomeDirPath(home.path());
        CorePaths::setKeySource({});
        // The bytes name the asset, so a copied file shows where it came from.
        CoreController::setAssetLoader([this](const QString& asset) {
            loaded.push_back(asset);
            return QByteArray("data of ") + asset.toUtf8();
        });
    }
    // Without this reset the loader would keep a pointer to a destroyed fixture, and a failing
    // write hook would reach later tests. It runs even when an ASSERT ends the test early.
    ~GeoFixture()
    {
        CoreController::setAssetLoader({});
        runtime::setAtomicWriteHooksForTesting({});
    }
    // ASSERT_TRUE returns only from this helper, so after a failed open the test body goes on. The
    // file is closed when f goes out of scope, before the controller looks for it.
    void touch(const char* name)
    {
        QFile f(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("present");
    }
};

} // namespace

TEST(CoreController, InitCopiesOnlyMissingGeodataThenSendsInitWithoutKey)
{
    GeoFixture f;
    // These exist already, which leaves GEOSITE.dat as the one file the loader may be asked for.
    for (const char* n : {"GEOIP.metadb", "GEOIP.dat", "ASN.mmdb"})
        f.touch(n);
    RecordingHandler core;
    CoreController controller(core);
    runtime::blockOn(controller.init(14));
    EXPECT_EQ(f.loaded, std::vector<QString>{QString::fromUtf8("assets/data/GEOSITE.dat")});
    QFile copied(f.home.filePath(QString::fromUtf8("GEOSITE.dat")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("data of assets/data/GEOSITE.dat"));
    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(core.calls[0].first, CoreMethod::coreInit);
    // Comparing the whole dump also rules out extra fields, so a key slipped into the arguments
    // would fail here.
    EXPECT_EQ(core.calls[0].second.dump(), Json({{"home-dir", f.home.path().toStdString()}, {"version", 14}}).dump());
}

TEST(CoreController, AFailedGeodataCopyLeavesNoPartialFileAndSendsNoInit)
{
    GeoFixture f;
    runtime::ScopedLogCapture log;
    // The first hook picks out the rename step, so the failure comes late, when a temporary file
    // could be left behind.
    runtime::setAtomicWriteHooksForTesting({[](runtime::AtomicWriteStep s) { return s == runtime::AtomicWriteStep::rename; }, [](int) {}});
    RecordingHandler core;
    CoreController controller(core);
    EXPECT_ANY_THROW(runtime::blockOn(controller.init(14)));
    EXPECT_TRUE(core.calls.empty());
    EXPECT_TRUE(log.contains(QString::fromUtf8("Failed to initialize geo data: ")));
    // Neither a truncated target that would pass as present next time, nor a temporary file.
    EXPECT_EQ(QDir(f.home.path()).entryList(QDir::Files), QStringList{});
}

TEST(CoreController, EmptyInputsSendNothingAndRulesAreRenamed)
{
    GeoFixture f;
    RecordingHandler core;
    CoreController controller(core);
    EXPECT_TRUE(runtime::blockOn(controller.validateFilters({})).empty());
    EXPECT_TRUE(runtime::blockOn(controller.decodeShareLinks({})).empty());
    EXPECT_TRUE(core.calls.empty());
    // The core names the list rule, while callers get it as rules with the same entries; keeping
    // both names would fail the first check below.
    core.result = Json{{"proxies", Json::array()}, {"rule", Json::array({"MATCH,DIRECT"})}};
    const Json read = runtime::blockOn(controller.readConfig(3));
    EXPECT_FALSE(read.contains("rule"));
    EXPECT_EQ(read["rules"], Json::array({"MATCH,DIRECT"}));
    EXPECT_EQ(core.calls.back().second["path"], CorePaths::profilePath(QString::fromUtf8("3")).toStdString());
}

TEST(CoreController, ValidateProfileRewritesAConvertibleProxyListAndNeedsAKeyForAgeFiles)
{
    GeoFixture f;
    RecordingHandler core;
    CoreController controller(core);
    const QString path = f.home.filePath(QString::fromUtf8("p.yaml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ss://a#one\nss://b#two\n");
    file.close();
    // The first validation answers with a text, a refusal, and the second with null, an
    // acceptance. The converted list of two proxies is what makes the rewrite possible.
    core.script[CoreMethod::configValidate] = {Json("not a configuration"), Json()};
    core.script[CoreMethod::proxyConvert] = {Json::array({Json{{"name", "one"}}, Json{{"name", "two"}}})};
    EXPECT_FALSE(runtime::blockOn(controller.validateProfile(path, {})).has_value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(written.startsWith(QString::fromUtf8("proxies:")));
    EXPECT_TRUE(written.contains(QString::fromUtf8("two")));
    // One call for each scripted answer: two validations and one conversion.
    ASSERT_EQ(core.calls.size(), 3u);

    core.calls.clear();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("-----BEGIN AGE ENCRYPTED FILE-----\nxxxx\n-----END AGE ENCRYPTED FILE-----\n");
    file.close();
    // GeoFixture sets an empty key source, so no key can be found, and the exception must come
    // before any call to the core.
    EXPECT_THROW(runtime::blockOn(controller.validateProfile(path, {})), AgeSecretKeyRequiredException);
    EXPECT_TRUE(core.calls.empty());
}

TEST(CoreController, ProxiesGroupsAreBuiltFromTheProxyListWithTheGivenStateOffTheCore)
{
    RecordingHandler core;
    // The group lists beta before alpha and has beta chosen. The test later asks for sorting by
    // name and selects alpha, so the given state can be told from the core's own data.
    core.result = Json{{"proxies",
                        {{"alpha", {{"name", "alpha"}, {"type", "Shadowsocks"}}},
                         {"beta", {{"name", "beta"}, {"type", "Vmess"}}},
                         {"Proxy", {{"name", "Proxy"}, {"type", "Selector"}, {"all", {"beta", "alpha"}}, {"now", "beta"}}}}},
                       {"all", {"alpha", "Proxy", "beta"}}};
    CoreController controller(core);

    // Without the configuration layer's builder nothing is asked of the core.
    CoreController::setGroupsBuilder({});
    EXPECT_THROW(runtime::blockOn(controller.getProxiesGroups({}, {}, {}, models::ProxiesSortType::none)), StateError);
    EXPECT_TRUE(core.calls.empty());

    std::optional<models::ComputeGroupsState> seen;
    CoreController::setGroupsBuilder([&](models::ComputeGroupsState s) -> QCoro::Task<std::vector<models::Group>> {
        // Copied, because the next line moves the state into the real builder.
        seen = s;
        auto task = config::toGroupsTask(std::move(s));
        co_return co_await std::move(task);
    });
    const models::DelayMap delays{{QStringLiteral("http://t"), {{QStringLiteral("alpha"), 30}}}};
    const models::SelectedMap selected{{QStringLiteral("Proxy"), QStringLiteral("alpha")}};
    const auto groups = runtime::blockOn(
        controller.getProxiesGroups(QStringLiteral("http://t"), delays, selected, models::ProxiesSortType::name));
    // The builder refers to the local variable seen, so it must be gone before the test returns.
    CoreController::setGroupsBuilder({});

    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(core.calls[0].first, CoreMethod::proxyList);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->defaultTestUrl, QStringLiteral("http://t"));
    EXPECT_EQ(seen->delayMap, delays);
    EXPECT_EQ(seen->selectedMap, selected);
    EXPECT_EQ(seen->proxiesData.all, (QStringList{"alpha", "Proxy", "beta"}));
    // alpha and beta have no members, so of the three entries only the Selector becomes a group.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, QStringLiteral("Proxy"));
    ASSERT_EQ(groups[0].all.size(), 2u);
    EXPECT_EQ(groups[0].all[0].name, QStringLiteral("alpha")) << "sorted by name";
    EXPECT_EQ(groups[0].all[1].name, QStringLiteral("beta"));
}

TEST(System, HomeDirGrantAclArguments)
{
    const QString dir = QStringLiteral("/data/it's here");
    // The path stays a single argument, its space and quote unescaped.
    EXPECT_EQ(System::aclArguments(dir, QStringLiteral("ann")),
              (QStringList{"-R", "+a",
                           "user:ann allow list,search,add_file,add_subdirectory,delete,delete_child,file_inherit,directory_inherit",
                           dir}));
#ifndef Q_OS_MACOS
    // Here the core runs as the user, so the data directory needs no grant and nothing runs.
    EXPECT_FALSE(System::homeDirGrantNeeded());
    runtime::ScopedLogCapture log;
    runtime::blockOn(System::grantHomeDirAccess(dir));
    EXPECT_TRUE(log.lines().empty());
#endif
}

namespace {

// exitCode counts only when throws is false, and an empty user means that USER is set to an empty
// value.
struct GrantCase {
    const char* name;
    const char* user;
    int exitCode;
    bool throws;
    const char* expectedLog; // nullptr: nothing logged
    friend void PrintTo(const GrantCase& c, std::ostream* os) { *os << c.name; }
};

// USER is the process's own: every case puts it back, even when it stops early.
class SystemHomeDirGrant : public ::testing::TestWithParam<GrantCase> {
protected:
    void TearDown() override { qputenv("USER", m_savedUser); }

private:
    // Read when the fixture is constructed, before the test body changes USER.
    const QByteArray m_savedUser = qgetenv("USER");
};

} // namespace

TEST_P(SystemHomeDirGrant, RunsChmodWithTheAclAndOnlyLogsItsFailures)
{
    const GrantCase& c = GetParam();
    const QString dir = QStringLiteral("/data/it's here");
    qputenv("USER", c.user);
    std::vector<QStringList> runs;
    runtime::ScopedLogCapture log;
    auto runner = [&](const QString& program, const QStringList& args) -> QCoro::Task<System::ToolResult> {
        runs.push_back(QStringList{program} + args);
        // The lambda is a coroutine, so this exception is held in the task and surfaces when the
        // task is awaited, not when the runner is called.
        if (c.throws)
            throw std::runtime_error("no chmod");
        // The padding checks trimming: the log has to read "exited with 1: no acl support".
        co_return System::ToolResult{c.exitCode, QStringLiteral("  no acl support\n")};
    };
    EXPECT_NO_THROW(runtime::blockOn(System::grantHomeDirAccessWith(dir, runner)));
    // Without a user name there is nobody to grant access to, so chmod must not run; otherwise one
    // run is expected, program name first.
    if (*c.user == '\0') {
        EXPECT_TRUE(runs.empty());
    } else {
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], QStringList{"chmod"} + System::aclArguments(dir, QStringLiteral("ann")));
    }
    // A failed grant must leave a log line and nothing else, as the missing exception above shows;
    // a granted or skipped one stays silent.
    if (c.expectedLog)
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.expectedLog))) << c.expectedLog;
    else
        EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    System, SystemHomeDirGrant,
    ::testing::Values(GrantCase{"no user: nothing run", "", 0, false, nullptr},
                      GrantCase{"granted", "ann", 0, false, nullptr},
                      GrantCase{"chmod fails", "ann", 1, false, "chmod +a exited with 1: no acl support"},
                      GrantCase{"chmod cannot start", "ann", 0, true, "chmod +a failed: no chmod"}),
    kolven::case_tables::CaseName());

