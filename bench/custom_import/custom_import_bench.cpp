// Importing many unnamed proxies of one server into a custom profile: each takes the next free
// numbered name of that server, so the cost grows with the count, not with its square.
#include "providers/custom_profile_import.h"

#include <benchmark/benchmark.h>

using namespace kolven;
using namespace kolven::providers;

namespace {

QByteArray unnamedProxies(int count)
{
    QByteArray yaml = "proxies:\n";
    for (int i = 0; i < count; ++i)
        yaml += "  - {type: ss, server: 192.0.2.1, port: " + QByteArray::number(10000 + i % 50000)
              + ", cipher: aes-128-gcm, password: p" + QByteArray::number(i) + "}\n";
    return yaml;
}

void BM_UnnamedProxiesOfOneServer(benchmark::State& state)
{
    const CustomImportInput input{{}, unnamedProxies(int(state.range(0)))};
    for (auto _ : state)
        benchmark::DoNotOptimize(readCustomProfileImport(input));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_UnnamedProxiesOfOneServer)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
