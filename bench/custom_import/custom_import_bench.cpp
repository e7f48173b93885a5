// Importing a configuration into a custom profile: time, and the heap it needs at its peak
// beside the size of the file it reads.
#include "providers/custom_profile_import.h"
#include "support/test_paths.h"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>

using namespace kolven;
using namespace kolven::providers;

// Every allocation of the process passes through here, so the import's peak heap can be read
// beside the file's size. glibc's own entry points do the work.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void counted(void* p)
{
    if (!p)
        return;
    const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed)
        + static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void released(void* p)
{
    if (p)
        g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    released(old);
    void* p = __libc_realloc(old, n);
    // A failed realloc leaves the old block where it was.
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p)
{
    released(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

QByteArray unnamedProxies(int count)
{
    QByteArray yaml = "proxies:\n";
    for (int i = 0; i < count; ++i)
        yaml += "  - {type: ss, server: 192.0.2.1, port: " + QByteArray::number(10000 + i % 50000)
              + ", cipher: aes-128-gcm, password: p" + QByteArray::number(i) + "}\n";
    return yaml;
}

// Each unnamed proxy takes the next free numbered name of its server, so the cost grows with
// the count, not with its square.
void BM_UnnamedProxiesOfOneServer(benchmark::State& state)
{
    const CustomImportInput input{{}, unnamedProxies(int(state.range(0)))};
    for (auto _ : state)
        benchmark::DoNotOptimize(readCustomProfileImport(input));
    state.SetComplexityN(state.range(0));
}

QByteArray generatedProfile(int proxies)
{
    QProcess gen;
    gen.start(QStringLiteral("python3"), {QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py"),
                                          QStringLiteral("--proxies"), QString::number(proxies)});
    gen.waitForFinished(600'000);
    return gen.readAllStandardOutput();
}

// A realistic profile (groups, rules, providers) at 5,000 and 50,000 proxies. The peak is the
// most heap the import held at once above what was live before it, the file's bytes included;
// the floor is five times the file.
void BM_RealisticProfilePeakHeap(benchmark::State& state)
{
    const CustomImportInput input{{}, generatedProfile(int(state.range(0)))};
    if (input.bytes.isEmpty()) {
        state.SkipWithError("the profile generator gave nothing");
        return;
    }
    double peakRatio = 0;
    for (auto _ : state) {
        const long long before = g_live.load();
        g_peak.store(before);
        {
            CustomProfileImport plan = readCustomProfileImport(input);
            benchmark::DoNotOptimize(plan);
        }
        peakRatio = double(g_peak.load() - before + input.bytes.size()) / double(input.bytes.size());
    }
    state.counters["file_MB"] = double(input.bytes.size()) / 1e6;
    state.counters["peak_x_file"] = peakRatio;
    state.counters["floor_x_file"] = 5.0;
}

} // namespace

BENCHMARK(BM_UnnamedProxiesOfOneServer)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RealisticProfilePeakHeap)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
