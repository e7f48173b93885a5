// The whole road at 5,000, 50,000, 200,000 and 400,000 proxies of the shared generator (a
// subscription the application refuses shows the reason the user reads), and 400,000 proxies
// written compactly enough to be taken, as a user meets it:
// the application runs the core's example profile, a generated subscription is served over HTTP
// on the loopback address by a process of its own, added by its link (downloaded, checked by the
// core, stored), made current and applied (setup, then the groups), until the node list's groups
// are published; then the groups are fetched again as after any change. Beside each time: the
// simulating core's own CPU time in it (its share, not the application's), the longest stall of
// the UI thread, the peak and the settled resident memory of the application, and the size of the
// subscription. The floor is the same road on the core's example profile of 31 proxies.
#include "support/sim_core_home.h"
#include "support/test_paths.h"
#include "support/thread_clock.h"

#include "l10n/app_localizations.h"
#include "providers/config_state.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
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
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>

using namespace kolven;
using namespace kolven::providers;
using kolven::bench::threadCpuMs;
using kolven::bench::threadRunQueueMs;

namespace {

class QuietServices final : public AppServices {
public:
    void showErrorBanner(const QString& message) override { std::fprintf(stderr, "banner: %s\n", qPrintable(message)); }
    QCoro::Task<void> showAlert(QString, QString message) override
    {
        lastAlert = message;
        co_return;
    }
    void showFailures(const std::vector<models::UpdatingMessage>&) override { }
    QString userMessage(const std::exception_ptr& e) override { return runtime::errorText(e); }
    QString tipTitle() override { return QStringLiteral("Tip"); }
    QString lastAlert;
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

// CPU milliseconds of this process, all its threads, its child processes left out: the
// application's own work, which a loaded machine does not stretch as it stretches wall time.
double processCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU seconds of this process's child processes (the simulating core), read from /proc; the
// process serving the subscription is left out.
double childrenCpuSeconds(qint64 except)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream children(("/proc/self/task/" + tid + "/children").toStdString());
        long pid = 0;
        while (children >> pid) {
            if (pid == except)
                continue;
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

double monotonicSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// With KOLVEN_BENCH_SLOW_TURN_MS set, each gap between turns over it is printed with its start and
// end on the monotonic clock (what `perf record -k mono` stamps samples with) and the UI thread's
// own CPU time in it, so a profile can be cut to the slow turns alone.
void noteSlowTurn(qint64 gapNs, double busyMs, double waitMs)
{
    static const double limit = qEnvironmentVariableIsSet("KOLVEN_BENCH_SLOW_TURN_MS")
        ? qEnvironmentVariable("KOLVEN_BENCH_SLOW_TURN_MS").toDouble()
        : -1;
    const double ms = double(gapNs) / 1e6;
    if (limit >= 0 && ms > limit) {
        const double end = monotonicSeconds();
        std::fprintf(stderr, "slow turn %.6f,%.6f %.3f ms, %.3f ms busy, %.3f ms waiting for a core, thread %ld\n",
                     end - ms / 1e3, end, ms, busyMs, waitMs, long(::gettid()));
    }
}

// The longest gap between turns of the UI thread's event loop while it runs: a timer asks for a
// turn every 2 ms, so a gap well above that is work that held the thread, or a machine that gave
// the thread no core. The CPU time the thread spent between two turns is its own work alone; the
// gap with the thread's waits on a run queue taken out is what held it apart from the machine.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            const double cpu = threadCpuMs();
            const double wait = threadRunQueueMs();
            noteSlowTurn(now - m_last, cpu - m_lastCpu, wait - m_lastWait);
            m_longestOwnMs = std::max(m_longestOwnMs, double(now - m_last) / 1e6 - (wait - m_lastWait));
            m_last = now;
            m_longestBusyMs = std::max(m_longestBusyMs, cpu - m_lastCpu);
            m_lastCpu = cpu;
            m_lastWait = wait;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_lastCpu = threadCpuMs();
        m_lastWait = threadRunQueueMs();
        m_longestBusyMs = 0;
        m_longestOwnMs = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        m_longestBusyMs = std::max(m_longestBusyMs, threadCpuMs() - m_lastCpu);
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }
    [[nodiscard]] double longestBusyMs() const { return m_longestBusyMs; }
    // The longest gap less the time the thread waited for a core in it.
    [[nodiscard]] double longestOwnMs() const { return m_longestOwnMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    double m_lastCpu = 0;
    double m_lastWait = 0;
    double m_longestBusyMs = 0;
    double m_longestOwnMs = 0;
};

// The subscription served by a process of its own, as a panel serves it.
class LoopbackSubscription {
public:
    explicit LoopbackSubscription(const QString& file)
        : m_name(QFileInfo(file).fileName())
    {
        m_server.setProgram(QStringLiteral("python3"));
        m_server.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                               QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                               QFileInfo(file).absolutePath()});
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start();
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        QByteArray said;
        while (m_server.waitForReadyRead(10'000)) {
            said += m_server.readAll();
            const int at = said.indexOf(" port ");
            if (at >= 0 && said.indexOf(' ', at + 6) > at) {
                m_port = said.mid(at + 6, said.indexOf(' ', at + 6) - at - 6).toInt();
                break;
            }
        }
    }
    ~LoopbackSubscription()
    {
        m_server.kill();
        m_server.waitForFinished(5'000);
    }
    [[nodiscard]] bool ready() const { return m_port > 0; }
    [[nodiscard]] QString url() const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(m_name); }
    [[nodiscard]] qint64 pid() const { return m_server.processId(); }

private:
    QString m_name;
    QProcess m_server;
    int m_port = 0;
};

struct Row {
    double fileMb = 0, addMs = 0, addCoreMs = 0, applyMs = 0, applyCoreMs = 0, againMs = 0, againCoreMs = 0;
    double addCpuMs = 0, applyCpuMs = 0, againCpuMs = 0; // the application's own CPU time
    double stallMs = 0, ownStallMs = 0, busyMs = 0, peakMb = 0, settledMb = 0;
    std::size_t shownGroups = 0;
    QString refused;
};
std::map<std::pair<int, bool>, Row> g_rows; // by proxies and whether written compactly

QString exampleProfile()
{
    return QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/core-example-config.yaml");
}

QString profileFile(const QTemporaryDir& dir, int proxies)
{
    const QString path = dir.filePath(QStringLiteral("subscription-%1.yaml").arg(proxies));
    if (proxies == 0) {
        QFile::copy(exampleProfile(), path);
        return path;
    }
    QProcess generator;
    generator.setStandardOutputFile(path);
    generator.start("python3", {QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py"), QStringLiteral("--proxies"),
                                QString::number(proxies), QStringLiteral("--rules"), QStringLiteral("1000")});
    generator.waitForFinished(600'000);
    return path;
}

// The same number of proxies written as compactly as a subscription can be: one line of flow
// style per proxy of the commonest kind, the generator's group names and sizes. It shows that
// the size in bytes, not the number of proxies, decides: the generator's 400,000 proxies are past
// 64 MB, these are well under it.
QString compactProfileFile(const QTemporaryDir& dir, int proxies)
{
    static const char* const kFlags[] = {"🇭🇰 香港 HK", "🇯🇵 日本 JP", "🇸🇬 新加坡 SG", "🇺🇸 美国 US", "🇹🇼 台湾 TW"};
    static const char* const kGroupKinds[] = {"✈️ 节点选择", "♻️ 自动选择", "🔯 故障转移", "⚖️ 负载均衡"};
    static const char* const kTypes[] = {"select", "url-test", "fallback", "load-balance"};
    const QString path = dir.filePath(QStringLiteral("compact-%1.yaml").arg(proxies));
    std::ofstream out(path.toStdString());
    auto nameOf = [](int i) { return std::string(kFlags[i % 5]) + "-" + std::to_string(i); };
    out << "mixed-port: 7890\nmode: rule\nproxies:\n";
    for (int i = 0; i < proxies; ++i)
        out << "  - {name: \"" << nameOf(i) << "\", type: ss, server: n" << i << ".example.net, port: " << 1024 + i % 60000
            << ", cipher: aes-128-gcm, password: p" << i << "}\n";
    out << "proxy-groups:\n";
    std::uint64_t seed = 1;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(seed >> 33);
    };
    constexpr int kGroups = 300;
    for (int g = 0; g < kGroups; ++g) {
        char index[8];
        std::snprintf(index, sizeof index, "%03d", g);
        out << "  - {name: \"" << kGroupKinds[g % 4] << " " << index << "\", type: " << kTypes[g % 4] << ", proxies: [";
        const int members = 20 + int(next() % 400);
        const int first = int(next() % std::uint32_t(proxies)); // a run of distinct members
        for (int m = 0; m < members; ++m)
            out << (m ? ", \"" : "\"") << nameOf((first + m) % proxies) << "\"";
        out << "]";
        if (g % 4 != 0)
            out << ", url: https://www.gstatic.com/generate_204, interval: 300";
        out << "}\n";
    }
    out << "rules:\n  - MATCH,✈️ 节点选择 000\n";
    return path;
}

std::optional<qint64> profileIdFor(reactive::ProviderContainer& c, const QString& url)
{
    for (const models::Profile& p : c.read(database::profilesProvider))
        if (p.url == url)
            return p.id;
    return std::nullopt;
}

// The generator's first group: shown once the subscription's groups are published.
bool subscriptionShown(const models::GroupsState& groups)
{
    static const QString first = QStringLiteral("✈️ 节点选择 000");
    return std::any_of(groups.value->begin(), groups.value->end(), [](const models::Group& g) { return g.name == first; });
}

void BM_Road(benchmark::State& state)
{
    const int proxies = int(state.range(0));
    const bool compact = state.range(1) != 0;
    QTemporaryDir dir;
    const QString file = compact ? compactProfileFile(dir, proxies) : profileFile(dir, proxies);
    Row row;
    row.fileMb = double(QFileInfo(file).size()) / 1e6;
    for (auto _ : state) {
        LoopbackSubscription served(file);
        if (!served.ready()) {
            state.SkipWithError("the subscription could not be served");
            return;
        }
        kolven::testing::SimCoreHome sim(exampleProfile(), QStringLiteral("road.sock"));
        if (!sim.ready()) {
            state.SkipWithError("no profile file");
            return;
        }
        auto services = std::make_shared<QuietServices>();
        globalState().setServices(services);
        globalState().container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(sim.service)),
            appDatabaseProvider.overrideWithValue(&sim.database),
            initProvider.overrideWithValue(true),
        });
        auto& c = *globalState().container;
        reactive::Subscription keepSettings = c.listen(configProvider, [] { });
        reactive::Subscription keepGroups = c.listen(currentGroupsStateProvider, [](const models::GroupsState&) { });
        const auto leave = [&] {
            keepGroups.close();
            keepSettings.close();
            runtime::blockOn(sim.service->close());
            globalState().container.reset();
            globalState().setServices(nullptr);
            database::RuleListNotifier::setDatabase(nullptr);
            core::CoreController::setAssetLoader({});
        };
        c.read(currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
        // Running on the example profile before the subscription comes: not part of the road.
        if (!kolven::testing::startCoreAndApply(c)) {
            state.SkipWithError("the example profile did not apply");
            leave();
            return;
        }
        malloc_trim(0);
        resetPeak();
        const qint64 server = served.pid();
        StallWatch stalls;
        stalls.start();

        QElapsedTimer t;
        t.start();
        double core0 = childrenCpuSeconds(server);
        double cpu0 = processCpuMs();
        runtime::blockOn(c.read(profilesActionProvider.notifier())->addProfileFromLink(served.url()));
        const std::optional<qint64> added = profileIdFor(c, served.url());
        row.addMs = double(t.nsecsElapsed()) / 1e6;
        if (!added) {
            // Refused with the reason the user reads: a row of its own.
            row.refused = services->lastAlert;
            g_rows[{proxies, compact}] = row;
            state.SkipWithError(qPrintable(QStringLiteral("refused: ") + row.refused));
            leave();
            return;
        }
        row.addCoreMs = (childrenCpuSeconds(server) - core0) * 1000;
        row.addCpuMs = processCpuMs() - cpu0;

        core0 = childrenCpuSeconds(server);
        cpu0 = processCpuMs();
        c.read(currentProfileIdProvider.notifier())->setState(added);
        ApplyOptions force;
        force.force = true;
        if (!runtime::blockOn(c.read(setupActionProvider.notifier())->applyProfile(force))) {
            state.SkipWithError("the subscription did not apply");
            leave();
            return;
        }
        const auto populated = [&] { return proxies == 0 || subscriptionShown(c.read(currentGroupsStateProvider)); };
        if (!core::testing::pumpUntil(populated, 300'000)) {
            state.SkipWithError("the subscription's groups were never shown");
            leave();
            return;
        }
        row.applyMs = double(t.nsecsElapsed()) / 1e6 - row.addMs;
        row.applyCoreMs = (childrenCpuSeconds(server) - core0) * 1000;
        row.applyCpuMs = processCpuMs() - cpu0;
        row.stallMs = stalls.stopMs();
        row.busyMs = stalls.longestBusyMs();
        row.ownStallMs = stalls.longestOwnMs();
        row.shownGroups = c.read(currentGroupsStateProvider).value->size();

        auto proxiesAction = c.read(proxiesActionProvider.notifier());
        core0 = childrenCpuSeconds(server);
        cpu0 = processCpuMs();
        t.restart();
        runtime::blockOn(proxiesAction->updateGroups());
        row.againMs = double(t.nsecsElapsed()) / 1e6;
        row.againCoreMs = (childrenCpuSeconds(server) - core0) * 1000;
        row.againCpuMs = processCpuMs() - cpu0;
        row.peakMb = double(statusKb("VmHWM")) / 1024;
        core::testing::pumpUntil([] { return false; }, 300); // settles: deferred work and disposals run
        row.settledMb = double(statusKb("VmRSS")) / 1024;

        leave();
    }
    g_rows[{proxies, compact}] = row;
    state.counters["road_ms"] = row.addMs + row.applyMs;
    state.counters["app_side_ms"] = row.addMs + row.applyMs - row.addCoreMs - row.applyCoreMs;
    state.counters["app_cpu_ms"] = row.addCpuMs + row.applyCpuMs;
    state.counters["stall_ms"] = row.stallMs;
    state.counters["ui_busy_ms"] = row.busyMs;
    state.counters["own_stall_ms"] = row.ownStallMs;
    state.counters["groups_shown"] = double(row.shownGroups);
    state.counters["peak_MB"] = row.peakMb;
    state.counters["settled_MB"] = row.settledMb;
}
BENCHMARK(BM_Road)
    ->Args({0, 0})
    ->Args({5'000, 0})
    ->Args({50'000, 0})
    ->Args({200'000, 0})
    ->Args({400'000, 0})
    ->Args({400'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
    std::printf("\n%-9s %7s %8s %7s %9s %7s %9s %8s %9s %7s %8s %8s %7s %7s %7s %7s %7s\n", "proxies", "file MB", "add ms",
                "(core)", "apply ms", "(core)", "road app", "app CPU", "stall ms", "(own)", "UI busy", "again ms", "(core)",
                "(app)", "peak", "settled", "groups");
    for (const auto& [key, r] : g_rows) {
        const auto [n, compact] = key;
        const std::string label = n == 0 ? "floor 31" : std::to_string(n) + (compact ? "c" : "");
        if (!r.refused.isEmpty())
            std::printf("%-9s %7.1f refused in %.0f ms: %s\n", label.c_str(), r.fileMb, r.addMs, qPrintable(r.refused));
        else
            std::printf("%-9s %7.1f %8.0f %7.0f %9.0f %7.0f %9.0f %8.0f %9.1f %7.1f %8.1f %8.0f %7.0f %7.0f %7.0f %7.0f %7zu\n",
                    label.c_str(), r.fileMb, r.addMs, r.addCoreMs, r.applyMs, r.applyCoreMs,
                    r.addMs + r.applyMs - r.addCoreMs - r.applyCoreMs, r.addCpuMs + r.applyCpuMs, r.stallMs, r.ownStallMs, r.busyMs,
                    r.againMs, r.againCoreMs, r.againCpuMs, r.peakMb, r.settledMb, r.shownGroups);
    }
    std::printf("400000c: the same number of proxies written one line each in flow style, under the 64 MB a "
                "subscription may have\n");
    std::printf("road app: added, applied and the node list populated, the core's CPU time taken out; app CPU: the "
                "application's own CPU time on the road, all threads; stall: the UI thread's longest gap between two turns "
                "of its loop, (own) with its waits for a core taken out; UI busy: its longest CPU stretch between "
                "two turns. Targets: under 1 s "
                "at 50,000 and 3 s at 200,000; no UI-thread stall over 16 ms; settled at most 200 MB at 50,000 and 500 MB "
                "at 200,000\n");
    return 0;
}
