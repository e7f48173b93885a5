// The application's paths: the platform is asked once per directory, and every getter joins
// the layout's names under the data directory.
#include "manager/app_path.h"

#include "platform/runtime/task.h"
#include "support/case_names.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using manager::AppPath;
using manager::ResolveOnce;
using runtime::blockOn;

namespace {

// Starts both reads before awaiting either. A QCoro task runs as soon as it is called, up to its
// first suspension, so the first read leaves the run pending and the second one meets it there.
// Awaiting the first before starting the second would merely test reading a finished value.
QCoro::Task<void> bothReads(ResolveOnce<QString>& once, QString& a, QString& b)
{
    auto first = once.value();
    auto second = once.value();
    a = co_await std::move(first);
    b = co_await std::move(second);
}

// Builds lookups rooted at home that never ask the real platform. The counter is optional; when
// given, it must outlive the returned lookups, which keep the pointer and increment through it on
// each support-directory call.
AppPath::Lookups lookupsAt(const QString& home, int* supportAsked = nullptr)
{
    AppPath::Lookups l;
    l.supportDirectory = [home, supportAsked]() -> QCoro::Task<QString> {
        if (supportAsked)
            ++*supportAsked;
        co_return home;
    };
    // With no download folder, downloadDirPath falls back to the data directory, which the getter
    // table below expects.
    l.downloadDirectory = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    l.temporaryDirectory = []() -> QCoro::Task<QString> { co_return QStringLiteral("/tmp"); };
    l.cacheDirectory = [home]() -> QCoro::Task<QString> { co_return home + QStringLiteral("/cache"); };
    return l;
}

} // namespace

TEST(ResolveOnceTest, ReadersWhileTheRunIsPendingShareOneRunAndAFailureIsKept)
{
    int runs = 0;
    ResolveOnce<QString> once([&runs]() -> QCoro::Task<QString> {
        ++runs;
        // Keeps the run unfinished for a moment, so that the second reader arrives while it is
        // still pending.
        co_await runtime::nextMicrotask();
        co_return QStringLiteral("/data");
    });
    QString a, b;
    blockOn(bothReads(once, a, b));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a, QStringLiteral("/data"));
    EXPECT_EQ(b, QStringLiteral("/data"));
    // A read after completion returns the stored value and starts no new run.
    EXPECT_EQ(blockOn(once.value()), QStringLiteral("/data"));
    EXPECT_EQ(runs, 1);

    int failedRuns = 0;
    ResolveOnce<QString> failing([&failedRuns]() -> QCoro::Task<QString> {
        ++failedRuns;
        throw std::runtime_error("no support directory");
        // Not reached, but it makes the lambda a coroutine, so the exception travels through the
        // task and is not thrown straight at the caller.
        co_return QString();
    });
    EXPECT_THROW(blockOn(failing.value()), std::runtime_error);
    EXPECT_THROW(blockOn(failing.value()), std::runtime_error);
    EXPECT_EQ(failedRuns, 1) << "a failed run is never retried";
}

namespace {

struct GetterCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    QCoro::Task<QString> (*get)(AppPath&);
    const char* expected;
    // GoogleTest finds this function by argument-dependent lookup and prints the case's name in
    // place of the struct's raw bytes.
    friend void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }
};

const GetterCase kGetters[] = {
    {"home", [](AppPath& p) { return p.homeDirPath(); }, "/home/u/data"},
    {"config file", [](AppPath& p) { return p.configFilePath(); }, "/home/u/data/config.yaml"},
    {"database", [](AppPath& p) { return p.databasePath(); }, "/home/u/data/database.sqlite"},
    {"scripts", [](AppPath& p) { return p.scriptsDirPath(); }, "/home/u/data/scripts"},
    {"shared preferences", [](AppPath& p) { return p.sharedPreferencesPath(); }, "/home/u/data/shared_preferences.json"},
    {"lock file", [](AppPath& p) { return p.lockFilePath(); }, "/home/u/data/Marvok.lock"},
    {"profile", [](AppPath& p) { return p.getProfilePath(QStringLiteral("42")); }, "/home/u/data/profiles/42.yaml"},
    {"provider folder", [](AppPath& p) { return p.getProviderDirPath(7, QStringLiteral("rules")); },
     "/home/u/data/profiles/providers/7/rules"},
    {"download without a platform folder", [](AppPath& p) { return p.downloadDirPath(); }, "/home/u/data"},
    {"update", [](AppPath& p) { return p.updateDirPath(); }, "/home/u/data/cache/update"},
};

class AppPathGetter : public ::testing::TestWithParam<GetterCase> { };

} // namespace

TEST_P(AppPathGetter, JoinsTheLayoutUnderTheDataDirectory)
{
    AppPath paths(lookupsAt(QStringLiteral("/home/u/data")));
    EXPECT_EQ(blockOn(GetParam().get(paths)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(AppPathTest, AppPathGetter, ::testing::ValuesIn(kGetters), kolven::case_tables::CaseName());

TEST(AppPathTest, EveryGetterAsksThePlatformOnce)
{
    int asked = 0;
    AppPath paths(lookupsAt(QStringLiteral("/home/u/data"), &asked));
    // The getters share one AppPath, so a single support-directory lookup serves all ten; a new
    // object for each case would ask again.
    for (const GetterCase& c : kGetters)
        (void)blockOn(c.get(paths));
    EXPECT_EQ(asked, 1);
}

TEST(AppPathTest, EnsureProviderDirsCreatesBothKindsOnceAndOnlyThem)
{
    QTemporaryDir tmp;
    AppPath paths(lookupsAt(tmp.path()));
    blockOn(paths.ensureProviderDirs(5));
    const QString root = tmp.path() + QStringLiteral("/profiles/providers/5");
    EXPECT_TRUE(QDir(root + QStringLiteral("/proxies")).exists());
    EXPECT_TRUE(QDir(root + QStringLiteral("/rules")).exists());
    // Repeating the call must succeed on folders that already exist and add nothing beside proxies
    // and rules.
    blockOn(paths.ensureProviderDirs(5));
    EXPECT_EQ(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 2);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("profiles")})
        << "reading paths creates nothing else";
}
