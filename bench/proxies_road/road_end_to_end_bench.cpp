// The whole road at 5,000, 50,000 and 200,000 proxies of the shared generator, against the
// simulating core on a real socket: the profile file is stored, the core started and the profile
// applied (setup, then the groups), then the groups fetched again as after any change, until the
// node list's groups are published. Beside each time: the simulating core's own CPU time in it
// (its share, not the application's), the peak and the settled resident memory of the
// application, and the profile file's size. The floor is the same road on the core's example
// profile of 31 proxies.
#include "support/sim_core_home.h"
#include "support/test_paths.h"

#include "l10n/app_localizations.h"
#include "providers/config_state.h"
#include "providers/global_state.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>

using namespace kolven;
using namespace kolven::providers;

namespace {

class QuietServices final : public AppServices {
public:
    void showErrorBanner(const QString& message) override { std::fprintf(stderr, "banner: %s\n", qPrintable(message)); }
    QCoro::Task<void> showAlert(QString, QString) override { co_return; }
    void showFailures(const std::vector<models::UpdatingMessage>&) override { }
    QString userMessage(const std::exception_ptr& e) override { return runtime::errorText(e); }
    QString tipTitle() override { return QStringLiteral("Tip"); }
};

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU seconds of this process's child processes (the simulating core), read from /proc.
double childrenCpuSeconds()
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream children(("/proc/self/task/" + tid + "/children").toStdString());
        long pid = 0;
        while (children >> pid) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            std::string field;
            unsigned long utime = 0, stime = 0;
            for (int i = 3; i <= 15 && fields >> field; ++i) {
                if (i == 14)
                    utime = std::stoul(field);
                if (i == 15)
                    stime = std::stoul(field);
            }
            total += double(utime + stime) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return total;
}

struct Row {
    double fileMb = 0, applyMs = 0, applyCoreMs = 0, groupsMs = 0, groupsCoreMs = 0, peakMb = 0, settledMb = 0;
    std::size_t shown = 0;
};
std::map<int, Row> g_rows;

QString profileFile(const QTemporaryDir& dir, int proxies)
{
    if (proxies == 0)
        return QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/core-example-config.yaml");
    const QString path = dir.filePath(QStringLiteral("profile-%1.yaml").arg(proxies));
    QProcess generator;
    generator.setStandardOutputFile(path);
    generator.start("python3", {QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py"), QStringLiteral("--proxies"),
                                QString::number(proxies), QStringLiteral("--rules"), QStringLiteral("1000")});
    generator.waitForFinished(600'000);
    return path;
}

void BM_Road(benchmark::State& state)
{
    const int proxies = int(state.range(0));
    QTemporaryDir dir;
    const QString file = profileFile(dir, proxies);
    Row row;
    row.fileMb = double(QFileInfo(file).size()) / 1e6;
    for (auto _ : state) {
        kolven::testing::SimCoreHome sim(file, QStringLiteral("road.sock"));
        if (!sim.ready()) {
            state.SkipWithError("no profile file");
            return;
        }
        globalState().setServices(std::make_shared<QuietServices>());
        globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(sim.service)),
            appDatabaseProvider.overrideWithValue(&sim.database),
            currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
            initProvider.overrideWithValue(true),
        });
        auto& c = *globalState().container;
        reactive::Subscription keepSettings = c.listen(configProvider, [] { });
        reactive::Subscription keepGroups = c.listen(currentGroupsStateProvider, [](const models::GroupsState&) { });
        malloc_trim(0);
        resetPeak();

        QElapsedTimer t;
        t.start();
        double core0 = childrenCpuSeconds();
        if (!kolven::testing::startCoreAndApply(c)) {
            state.SkipWithError("the profile did not apply");
            return;
        }
        row.applyMs = double(t.nsecsElapsed()) / 1e6;
        row.applyCoreMs = (childrenCpuSeconds() - core0) * 1000;

        auto proxiesAction = c.read(proxiesActionProvider.notifier());
        core0 = childrenCpuSeconds();
        t.restart();
        runtime::blockOn(proxiesAction->updateGroups());
        row.shown = c.read(currentGroupsStateProvider).value.size();
        row.groupsMs = double(t.nsecsElapsed()) / 1e6;
        row.groupsCoreMs = (childrenCpuSeconds() - core0) * 1000;
        row.peakMb = double(statusKb("VmHWM")) / 1024;
        core::testing::pumpUntil([] { return false; }, 300); // settles: deferred work and disposals run
        row.settledMb = double(statusKb("VmRSS")) / 1024;

        keepGroups.close();
        keepSettings.close();
        runtime::blockOn(sim.service->close());
        globalState().container.reset();
        globalState().setServices(nullptr);
        db::RuleListNotifier::setDatabase(nullptr);
        core::CoreController::setAssetLoader({});
    }
    g_rows[proxies] = row;
    state.counters["apply_ms"] = row.applyMs;
    state.counters["groups_ms"] = row.groupsMs;
    state.counters["groups_shown"] = double(row.shown);
    state.counters["peak_MB"] = row.peakMb;
    state.counters["settled_MB"] = row.settledMb;
}
BENCHMARK(BM_Road)->Arg(0)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-9s %8s %10s %12s %10s %12s %8s %8s %8s\n", "proxies", "file MB", "apply ms", "(core CPU)", "groups ms",
                "(core CPU)", "peak MB", "settled", "groups");
    for (const auto& [n, r] : g_rows)
        std::printf("%-9s %8.1f %10.0f %12.0f %10.0f %12.0f %8.0f %8.0f %8zu\n", n == 0 ? "floor 31" : std::to_string(n).c_str(),
                    r.fileMb, r.applyMs, r.applyCoreMs, r.groupsMs, r.groupsCoreMs, r.peakMb, r.settledMb, r.shown);
    std::printf("targets: start to populated node list under 1 s at 50,000 and 3 s at 200,000 (application side); settled "
                "at most 200 MB at 50,000 and 500 MB at 200,000\n");
    return 0;
}
