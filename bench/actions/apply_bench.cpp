// An apply of the large generated profile against the simulating core, from a change of the
// core settings to the core's answer, and the UI thread's longest stall meanwhile (the longest
// gap between turns of a 1 ms timer; the configuration is built on a worker).
//
//   apply_bench [--proxies N --groups N --rules N]   (defaults of make_large_profile.py)
#include "config/proxy_groups.h"
#include "core/core_controller.h"
#include "core/core_paths.h"
#include "core/core_service.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "platform/velkar/velkar_lib.h"
#include "support/test_paths.h"
#include "providers/config_state.h"
#include "providers/core_action.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "providers/setup_state.h"
#include "platform/runtime/common_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace kolven;
using namespace kolven::providers;

namespace {

// Filled by main before the benchmark runs and appended to the generator's command line; while it
// is empty, the script's own defaults set the size.
QStringList g_generatorArgs;

// Everything one run needs, torn down with it. The container built in start() gets a bare pointer
// to the database member, so it must be gone before the members are destroyed; the destructor's
// body sees to that.
struct Rig {
    QTemporaryDir home;
    // A Unix socket path has to fit in roughly a hundred bytes, so the socket gets a short
    // directory under /tmp whatever the system's temporary path is.
    QTemporaryDir sockDir{QStringLiteral("/tmp/kb-XXXXXX")};
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    std::shared_ptr<core::CoreService> service;
    reactive::Subscription keep;

    // Returns false if the generator fails or the core does not end up connected. The destructor
    // copes with a start that stopped early.
    bool start()
    {
        core::CorePaths::setHomeDirPath(home.path());
        QDir(home.path()).mkpath(QStringLiteral("profiles"));
        QProcess gen;
        // The file name, the row's id and the overridden current profile id are all 1; they have
        // to change together.
        gen.setStandardOutputFile(home.filePath(QStringLiteral("profiles/1.yaml")));
        gen.start(QStringLiteral("python3"),
                  QStringList{QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py")} + g_generatorArgs);
        // Also false when python3 could not be started at all.
        if (!gen.waitForFinished(120'000) || gen.exitCode() != 0)
            return false;
        secure::setKeyForTesting(QByteArray(32, 'k'));
        core::CoreController::setGroupsBuilder([](models::ComputeGroupsState s) { return config::toGroupsTask(std::move(s)); });
        core::CoreController::setAssetLoader([](const QString&) { return QByteArray("geodata"); });
        models::Profile p = models::Profile::normal(QStringLiteral("Large"));
        p.id = 1;
        p.type = models::ProfileType::file;
        // Blocks until the row is written, so the profile is stored before the container below
        // first reads the list.
        runtime::blockOn(database.sql().write([p](sql::Connection& c, sql::UpdateSink& s) { database::putProfile(c, s, p); }));
        database::RuleListNotifier::setDatabase(&database);
        const QString socket = sockDir.filePath(QStringLiteral("MarvokSocket_1.sock"));
        const QString sim = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/KOLVENCore");
        service = std::make_shared<core::CoreService>(
            core::helperLauncherResolver(std::make_shared<core::DirectCoreLauncher>(sim)),
            [socket] { return std::make_shared<core::IpcCoreTransport>(socket); });
        globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(service)),
            appDatabaseProvider.overrideWithValue(&database),
            currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
            initProvider.overrideWithValue(true),
        });
        auto& c = *globalState().container;
        // The callback is empty: what counts is the listener itself, held until the destructor
        // closes it.
        keep = c.listen(configProvider, [] { });
        (void)c.read(database::profilesProvider);
        QElapsedTimer wait;
        wait.start();
        // The list fills while the event loop turns, so this wait has to process events rather
        // than sleep; it gives up after 5 s.
        while (c.read(database::profilesProvider).empty() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        runtime::blockOn(c.read(coreActionProvider.notifier())->startCore());
        return c.read(coreStatusProvider) == core::CoreStatus::connected;
    }
    // The subscription and the service are closed while the container still exists, and the
    // notifier's database pointer is cleared before the database member goes. The service is null
    // if start() failed at the generator.
    ~Rig()
    {
        keep.close();
        if (service)
            runtime::blockOn(service->close());
        globalState().container.reset();
        database::RuleListNotifier::setDatabase(nullptr);
    }
};

// Counts the calling thread only, so both readings of a difference must come from the same thread.
// 2 s and 500,000 ns give 2000.5 ms.
double uiThreadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void BM_ApplyLargeProfile(benchmark::State& state)
{
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the large profile or the simulating core could not be prepared");
        return;
    }
    auto& c = *globalState().container;
    auto setup = c.read(setupActionProvider.notifier());
    double worstGapMs = 0;
    double worstBusyMs = 0;
    double applyMs = 0;
    bool ok = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double lastCpu = uiThreadCpuMs();
        double worst = 0;
        double worstBusy = 0;
        // Declared after the variables its handler captures by reference, so it is destroyed
        // before them.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // Nanoseconds to milliseconds: ticks at 5,000,000 and 12,500,000 make a gap of 7.5 ms.
            worst = std::max(worst, double(now - last) / 1e6);
            // CPU time of this thread between two ticks: our own work, without the time the
            // machine gave to other processes.
            const double cpu = uiThreadCpuMs();
            worstBusy = std::max(worstBusy, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        tick.start(1);
        // The settings change; the apply is asked at once instead of after the debounce.
        c.read(patchClashConfigProvider.notifier())->update([](models::PatchClashConfig s) {
            // Flipped, not set to a fixed value, so that each iteration applies a configuration
            // that differs from the previous one.
            s.ipv6 = !s.ipv6;
            return s;
        });
        const qint64 started = clock.nsecsElapsed();
        // The call stands left of && so that it still runs after an earlier failure, while one
        // failure keeps ok false to the end.
        ok = runtime::blockOn(setup->applyProfile()) && ok;
        applyMs = double(clock.nsecsElapsed() - started) / 1e6;
        tick.stop();
        worstGapMs = std::max(worstGapMs, worst);
        worstBusyMs = std::max(worstBusyMs, worstBusy);
        // The library expects seconds: 250 ms is passed as 0.25.
        state.SetIterationTime(applyMs / 1000.0);
    }
    // The time is the last iteration's, whereas the stall and busy figures are the worst of all
    // iterations.
    state.counters["apply_ms"] = applyMs;
    state.counters["max_ui_stall_ms"] = worstGapMs;
    state.counters["max_ui_busy_ms"] = worstBusyMs;
    state.counters["applied"] = ok ? 1 : 0;
    if (globalState().appliedCounts) {
        state.counters["proxies"] = globalState().appliedCounts->proxies;
        state.counters["rules"] = globalState().appliedCounts->rules;
    }
}
// Manual time makes the reported figure the apply alone, without the timer setup and the settings
// change.
BENCHMARK(BM_ApplyLargeProfile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the rig asks for the application's directory and before timers run.
    QCoreApplication app(argc, argv);
    runtime::CommonPrint::instance().setConsoleEnabled(false);
    // The bound i + 1 < argc ensures that a matched option has a value after it; "--rules 1000"
    // adds two entries. Other arguments are passed over here.
    for (int i = 1; i + 1 < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QStringLiteral("--proxies") || a == QStringLiteral("--groups") || a == QStringLiteral("--rules"))
            g_generatorArgs << a << QString::fromLocal8Bit(argv[i + 1]);
    }
    runtime::blockOn(velkar::VelkarLib::init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
