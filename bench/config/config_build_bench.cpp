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
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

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

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

common::MakeRealProfileState stateFor(util::PlainMap raw)
{
    common::MakeRealProfileState state;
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
double g_peakX = 0;
double g_floorMs = 0;

void BM_BuildLargeProfile(benchmark::State& bench)
{
    const QByteArray& profile = largeProfile();
    if (profile.size() < 1'000'000) {
        bench.SkipWithError("profile generator failed");
        return;
    }
    const long before = peakRssKb();
    qint64 rules = 0;
    double best = 1e18;
    for (auto _ : bench) {
        QElapsedTimer t;
        t.start();
        util::Plain raw = util::loadPlainYaml(profile);
        common::RealProfile result = common::buildRealProfile(stateFor(std::move(raw.asMap())));
        rules = result.counts.rules;
        benchmark::DoNotOptimize(result.md5);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    const double growthBytes = double(peakRssKb() - before) * 1024.0;
    g_buildMs = best;
    g_peakX = growthBytes / double(profile.size());
    bench.counters["best_ms"] = best;
    bench.counters["profile_MB"] = double(profile.size()) / 1e6;
    bench.counters["rules"] = double(rules);
    bench.counters["peak_growth_x_profile"] = growthBytes / double(profile.size());
}
BENCHMARK(BM_BuildLargeProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the build: the YAML load and write of the same profile.
void BM_FloorYamlLoadAndWrite(benchmark::State& bench)
{
    const QByteArray& profile = largeProfile();
    double best = 1e18;
    for (auto _ : bench) {
        QElapsedTimer t;
        t.start();
        const util::Plain doc = util::loadPlainYaml(profile);
        const QString yaml = util::writeYaml(doc);
        benchmark::DoNotOptimize(yaml.size());
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    g_floorMs = best;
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
                    "1.3x); peak memory growth %.1fx the input (target at most 5x)\n",
                    g_buildMs, g_floorMs, g_buildMs / g_floorMs, g_peakX);
    return 0;
}
