// Building the configuration of a large stored profile: load, build, encode, digest.
// The profile comes from the shared fixture generator (5,000 proxies, 300 groups, 50,000 rules).
#include "config/config_build.h"
#include "util/yaml_loader.h"

#include "support/test_paths.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

void BM_BuildLargeProfile(benchmark::State& bench)
{
    const QByteArray& profile = largeProfile();
    if (profile.size() < 1'000'000) {
        bench.SkipWithError("profile generator failed");
        return;
    }
    const long before = peakRssKb();
    qint64 rules = 0;
    for (auto _ : bench) {
        util::Plain raw = util::loadPlainYaml(profile);
        common::RealProfile result = common::buildRealProfile(stateFor(std::move(raw.asMap())));
        rules = result.counts.rules;
        benchmark::DoNotOptimize(result.md5);
    }
    const double growthBytes = double(peakRssKb() - before) * 1024.0;
    bench.counters["profile_MB"] = double(profile.size()) / 1e6;
    bench.counters["rules"] = double(rules);
    bench.counters["peak_growth_x_profile"] = growthBytes / double(profile.size());
}
BENCHMARK(BM_BuildLargeProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    (void)largeProfile(); // generated before anything is measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
