// Building the configuration of a large stored profile: load, build, encode, digest.
// The profile comes from the shared fixture generator (5,000 proxies, 300 groups, 50,000 rules).
#include "config/config_build.h"
#include "util/yaml_loader.h"
#include "util/yaml_writer.h"

#include "support/test_paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace kolven;

namespace {

const QByteArray& largeProfile()
{
    static const QByteArray text = [] {
        QProcess generator;
        generator.start("python3", {QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py")});
        generator.waitForFinished(120'000);
        return generator.readAllStandardOutput();
    }();
    return text;
}

long statusKb(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}

// The resident set before a build, with the process's high-water mark reset to it: each build's
// peak is its own, not one left by an earlier build or by memory the allocator kept from it.
long startPeakWindowKb()
{
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return statusKb("VmRSS");
}

config::MakeRealProfileState stateFor(util::PlainMap raw)
{
    config::MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/nonexistent/profiles");
    state.profileId = 7;
    state.rawConfig = std::move(raw);
    state.realPatchConfig.secret = QStringLiteral("bench");
    state.realPatchConfig.hosts = {{"a.lan", "10.0.0.1, 10.0.0.2"}};
    state.appendSystemDns = true;
    state.bypassPrivateRoute = true;
    state.defaultUA = QStringLiteral("kolven/v1");
    return state;
}

double g_buildMs = 0;
double g_buildCpuMs = 0;
double g_peakX = 0;
double g_floorMs = 0;
double g_floorCpuMs = 0;

// The thread's own CPU time, which a loaded machine disturbs less than the wall clock.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_BuildLargeProfile(benchmark::State& bench)
{
    const QByteArray& profile = largeProfile();
    if (profile.size() < 1'000'000) {
        bench.SkipWithError("profile generator failed");
        return;
    }
    auto build = [&profile] {
        util::Plain raw = util::loadPlainYaml(profile);
        return config::buildRealProfile(stateFor(std::move(raw.asMap())));
    };
    qint64 rules = 0;
    double best = 1e18;
    double bestCpu = 1e18;
    for (auto _ : bench) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const config::RealProfile result = build();
        bestCpu = std::min(bestCpu, threadCpuMs() - cpu);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        rules = result.counts.rules;
        benchmark::DoNotOptimize(result.md5);
    }
    // Memory apart from the timed runs, which reuse what the allocator kept from the previous one
    // as the floor's runs do.
    long worstGrowthKb = 0;
    for (int i = 0; i < 3; ++i) {
        const long before = startPeakWindowKb();
        benchmark::DoNotOptimize(build().md5);
        worstGrowthKb = std::max(worstGrowthKb, statusKb("VmHWM") - before);
    }
    const double growthBytes = double(worstGrowthKb) * 1024.0;
    g_buildMs = best;
    g_buildCpuMs = bestCpu;
    g_peakX = growthBytes / double(profile.size());
    bench.counters["best_ms"] = best;
    bench.counters["profile_MB"] = double(profile.size()) / 1e6;
    bench.counters["rules"] = double(rules);
    bench.counters["peak_growth_x_profile"] = g_peakX;
}
BENCHMARK(BM_BuildLargeProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the build: the YAML load and write of the same profile.
void BM_FloorYamlLoadAndWrite(benchmark::State& bench)
{
    const QByteArray& profile = largeProfile();
    double best = 1e18;
    double bestCpu = 1e18;
    for (auto _ : bench) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        const util::Plain doc = util::loadPlainYaml(profile);
        const QString yaml = util::writeYaml(doc);
        benchmark::DoNotOptimize(yaml.size());
        bestCpu = std::min(bestCpu, threadCpuMs() - cpu);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    g_floorMs = best;
    g_floorCpuMs = bestCpu;
    bench.counters["best_ms"] = best;
}
BENCHMARK(BM_FloorYamlLoadAndWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    (void)largeProfile(); // generated before anything is measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_buildMs > 0 && g_floorMs > 0)
        std::printf("configuration build, best of 5: %.1f ms; floor (YAML load + write): %.1f ms; ratio %.2fx (target at most "
                    "1.3x); thread CPU time %.1f ms against %.1f ms, %.2fx; peak memory growth of the worst build %.1fx "
                    "the input (target at most 5x)\n",
                    g_buildMs, g_floorMs, g_buildMs / g_floorMs, g_buildCpuMs, g_floorCpuMs, g_buildCpuMs / g_floorCpuMs,
                    g_peakX);
    return 0;
}
