// Issue analysis of a large custom profile read from the shared generator (2000 groups and 2000
// rules over 3000 proxies, every tenth proxy dialing through a group): the checks themselves,
// the same on a background worker as the editor runs them, and a floor that only walks the
// groups and rules once.
#include "platform/runtime/task.h"
#include "providers/custom_issues.h"

#include "custom_analysis/large_profile.h"
#include "support/core_bench_main.h"

#include <QSet>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace kolven;
using namespace kolven::providers;

namespace {

const IssueInput& largeProfile()
{
    return bench::largeProfile(2000);
}

void BM_CustomIssueAnalysis(benchmark::State& state)
{
    const IssueInput& input = largeProfile();
    std::size_t issues = 0;
    for (auto _ : state) {
        const auto out = collectIssues(input);
        issues = out.proxyGroups.size() + out.rules.size() + out.dialers.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["groups"] = double(input.data.proxyGroups.size());
    state.counters["rules"] = double(input.rules.size());
    state.counters["work_units"] = double(groupWorkOf(input.data) + input.rules.size());
    state.counters["items_with_issues"] = double(issues);
    state.counters["on_worker"] = issuesRunInBackground(input) ? 1 : 0;
}
BENCHMARK(BM_CustomIssueAnalysis)->Unit(benchmark::kMillisecond);

// The same profile with two groups of one name: those two are checked on their own, the rest
// keep the shared look-ups.
void BM_CustomIssueAnalysisWithASharedName(benchmark::State& state)
{
    IssueInput input = largeProfile();
    input.data.proxyGroups[1].name = input.data.proxyGroups[0].name;
    std::size_t duplicates = 0;
    for (auto _ : state) {
        const auto out = collectIssues(input);
        duplicates = 0;
        for (const auto& [id, issues] : out.proxyGroups)
            for (const auto& issue : issues)
                duplicates += std::holds_alternative<models::DuplicateNameIssue>(issue);
        benchmark::DoNotOptimize(out);
    }
    state.counters["duplicate_names"] = double(duplicates);
}
BENCHMARK(BM_CustomIssueAnalysisWithASharedName)->Unit(benchmark::kMillisecond);

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// As the editor runs it: the input copied to a worker, the result copied back. The wall time
// includes waiting for a free core on a busy machine; worker_cpu_ms is the worker's own time.
void BM_CustomIssueAnalysisOnWorker(benchmark::State& state)
{
    const IssueInput& input = largeProfile();
    double workerMs = 0;
    for (auto _ : state) {
        auto out = runtime::blockOn(runtime::runInWorker([input] {
            const double start = threadCpuMs();
            auto issues = collectIssues(input);
            return std::pair(std::move(issues), threadCpuMs() - start);
        }));
        workerMs += out.second;
        benchmark::DoNotOptimize(out);
    }
    state.counters["worker_cpu_ms"] = workerMs / double(state.iterations());
}
BENCHMARK(BM_CustomIssueAnalysisOnWorker)->Unit(benchmark::kMillisecond);

// One pass over every member and rule target, looking each up once: no analysis is cheaper.
void BM_FloorOneLookUpPerReference(benchmark::State& state)
{
    const IssueInput& input = largeProfile();
    QSet<QString> names(input.data.ruleTargets.begin(), input.data.ruleTargets.end());
    for (const QString& p : input.data.proxies)
        names.insert(p);
    for (auto _ : state) {
        std::size_t known = 0;
        for (const auto& g : input.data.proxyGroups)
            for (const QString& m : g.proxies.value_or(QStringList()))
                known += names.contains(m);
        for (const auto& r : input.rules)
            known += r.ruleTarget && names.contains(*r.ruleTarget);
        benchmark::DoNotOptimize(known);
    }
}
BENCHMARK(BM_FloorOneLookUpPerReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runCoreBenchmarks(argc, argv);
}
