// The road from the core's proxy list to the groups behind the node list, at 5,000, 50,000 and
// 200,000 proxies of the shared generator's profiles: reading the core's answer into a tree and
// building the groups from it, each beside its floor, measured in the same run:
// - the answer's floor is the library's parser into its unordered std::map tree (no key order);
// - the groups' floor decodes the same groups and members through a hash of the entries built
//   beforehand.
// The ordered tree's own parser and find (what the road used before) run at the two smaller sizes
// only: they are quadratic, and take minutes at 200,000.
#include "support/core_bench_main.h"

#include "proxies_road/proxy_list_answer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

using namespace kolven;
using bench::groupsState;
using bench::proxyListAnswer;
using models::Json;

namespace {

// Best time per measure and size, for the table at the end.
bench::BestTimes g_bestMs;

template <typename F>
void timed(benchmark::State& state, const char* measure, F&& f)
{
    double best = 1e300;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    g_bestMs[measure][int(state.range(0))] = best;
    state.counters["proxies"] = double(state.range(0));
}

void BM_AnswerParse(benchmark::State& state)
{
    const std::string& text = proxyListAnswer(int(state.range(0)));
    timed(state, "answer read", [&] { benchmark::DoNotOptimize(util::parseJson(text)); });
}

void BM_AnswerParseFloor(benchmark::State& state)
{
    const std::string& text = proxyListAnswer(int(state.range(0)));
    timed(state, "answer read floor", [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
}

void BM_AnswerParseOrderedScan(benchmark::State& state)
{
    const std::string& text = proxyListAnswer(int(state.range(0)));
    timed(state, "answer read before", [&] { benchmark::DoNotOptimize(Json::parse(text)); });
}

void BM_GroupsBuild(benchmark::State& state)
{
    const auto& groups = groupsState(int(state.range(0)));
    timed(state, "groups build", [&] { benchmark::DoNotOptimize(config::buildGroups(groups)); });
}

void BM_GroupsBuildFloor(benchmark::State& state)
{
    const auto& s = groupsState(int(state.range(0)));
    const Json& proxies = s.proxiesData.proxies;
    std::unordered_map<std::string, const Json*> index; // built before the clock runs
    for (auto it = proxies.begin(); it != proxies.end(); ++it)
        index.emplace(it.key(), &it.value());
    timed(state, "groups build floor", [&] {
        std::vector<models::Group> groups;
        for (const QString& name : s.proxiesData.all) {
            auto it = index.find(name.toStdString());
            if (it == index.end() || it->second->value("type", "") != "Selector" || !it->second->contains("all"))
                continue;
            const Json& entry = *it->second;
            models::Group group;
            group.name = QString::fromStdString(entry.value("name", ""));
            group.now = QString::fromStdString(entry.value("now", ""));
            for (const Json& member : entry.at("all"))
                if (auto m = index.find(member.get_ref<const std::string&>()); m != index.end())
                    group.all.push_back(models::Proxy::fromJson(*m->second));
            groups.push_back(std::move(group));
        }
        benchmark::DoNotOptimize(groups);
    });
}

void BM_GroupsBuildOrderedScan(benchmark::State& state)
{
    const auto& s = groupsState(int(state.range(0)));
    const Json& proxies = s.proxiesData.proxies;
    timed(state, "groups build before", [&] {
        std::vector<models::Group> groups;
        for (const QString& name : s.proxiesData.all) {
            auto it = proxies.find(name.toStdString());
            if (it == proxies.end() || it->value("type", "") != "Selector" || !it->contains("all"))
                continue;
            models::Group group;
            group.name = QString::fromStdString(it->value("name", ""));
            for (const Json& member : it->at("all"))
                if (auto m = proxies.find(member.get<std::string>()); m != proxies.end())
                    group.all.push_back(models::Proxy::fromJson(*m));
            groups.push_back(std::move(group));
        }
        benchmark::DoNotOptimize(groups);
    });
}

BENCHMARK(BM_AnswerParse)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnswerParseFloor)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnswerParseOrderedScan)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GroupsBuild)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupsBuildFloor)->Arg(5'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupsBuildOrderedScan)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const int rc = bench::runCoreBenchmarks(argc, argv);
    bench::printBestTimes(g_bestMs);
    for (const char* measure : {"answer read", "groups build"}) {
        std::printf("%s against its floor:", measure);
        for (int n : {5'000, 50'000, 200'000})
            std::printf(" %.2fx", g_bestMs[measure][n] / g_bestMs[std::string(measure) + " floor"][n]);
        std::printf(" (target within 2x)\n");
    }
    return rc;
}
