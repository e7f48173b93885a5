// Editing a 2000-group, 20,000-rule custom profile while its issue check runs: one edit per
// 16 ms frame, alternating a keystroke into a rule's payload and a member dragged to the end of
// a group's list. Each edit does on the UI thread what the editor does (the working copy, the
// payload check, the member order, a new check input) and hands the input to the newest-only
// worker. worst_step_ms is the longest edit and worst_late_ms how late the frame timer fired at
// worst, the stall the user sees; check=0 is the floor, the same edits with no check running.
// Run: build/bench/custom_editing_bench
#include "custom_analysis/large_profile.h"
#include "support/core_bench_main.h"
#include "util/latest_compute.h"
#include "views/custom/group_members.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace kolven;
using namespace kolven::providers;

namespace {

constexpr int kRules = 20'000;
constexpr int kEdits = 120;
constexpr int kFrameMs = 16;

void edit(IssueInput& current, int step)
{
    IssueInput next = current;
    if (step % 2 == 0) {
        models::Rule& rule = next.rules[std::size_t(step * 151) % next.rules.size()];
        rule.content = rule.content.value_or(QString()) + QLatin1Char('a' + step % 26);
        benchmark::DoNotOptimize(rule.payloadError());
    } else {
        models::ProxyGroup& group = next.data.proxyGroups[std::size_t(step * 37) % next.data.proxyGroups.size()];
        const auto members = views::custom::membersOf(group);
        if (members.size() > 1)
            group = views::custom::withMembers(group, views::custom::movedMember(members, 0, int(members.size()) - 1));
    }
    current = std::move(next);
}

void BM_EditWhileChecking(benchmark::State& state)
{
    const bool checking = state.range(0) != 0;
    IssueInput current = bench::largeProfile(kRules);
    int results = 0;
    util::LatestCompute<IssueInput, models::CustomProfileIssues> check(
        [](IssueInput in) { return collectIssues(in); }, [&](models::CustomProfileIssues) { ++results; });
    double worstStep = 0;
    double worstLate = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        frame.setInterval(kFrameMs);
        QElapsedTimer since;
        int step = 0;
        QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
            if (step > 0)
                worstLate = std::max(worstLate, double(since.nsecsElapsed()) / 1e6 - kFrameMs);
            since.start();
            QElapsedTimer took;
            took.start();
            edit(current, step);
            if (checking)
                check.run(current);
            worstStep = std::max(worstStep, double(took.nsecsElapsed()) / 1e6);
            if (++step == kEdits)
                loop.quit();
        });
        frame.start();
        loop.exec();
    }
    state.counters["rules"] = double(current.rules.size());
    state.counters["groups"] = double(current.data.proxyGroups.size());
    state.counters["worst_step_ms"] = worstStep;
    state.counters["worst_late_ms"] = worstLate;
    state.counters["checks_done"] = results;
    state.counters["on_worker"] = issuesRunInBackground(current) ? 1 : 0;
}
BENCHMARK(BM_EditWhileChecking)->Arg(1)->Arg(0)->ArgName("check")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return kolven::bench::runCoreBenchmarks(argc, argv);
}
