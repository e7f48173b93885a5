// Round trip of a no-op core call against a raw Unix-socket ping-pong of the same bytes, and the
// UI thread's longest stall while 10,000 callback events a second arrive.
#include "core/core_event_manager.h"
#include "core/core_rpc_client.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>

using namespace kolven;
using namespace kolven::core;

namespace {

const std::string kRequest = R"({"id":"1","method":"core.initialized","arguments":null})";
const std::string kResponse = R"({"id":"1","result":true})";

bool readExact(int fd, char* p, std::size_t n)
{
    while (n) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::string frame(const std::string& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + payload;
}

// Reads one frame; returns false on end of stream.
bool readFrame(int fd, std::string& payload)
{
    unsigned char h[4];
    if (!readExact(fd, reinterpret_cast<char*>(h), 4))
        return false;
    const std::size_t n = (std::size_t(h[0]) << 24) | (std::size_t(h[1]) << 16) | (std::size_t(h[2]) << 8) | h[3];
    payload.resize(n);
    return readExact(fd, payload.data(), n);
}

// Waits until fd has input, as the core's event-driven reader does. A peer blocked in read()
// instead is woken each time the client reads an answer (the kernel wakes the writer's wait
// queue for the freed send space), which puts a wake-up of the peer into every client read.
bool waitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

// A peer answering every request with a response of the baseline's size under the request's id.
// It stands for the core: it waits for input with poll, takes what arrived with one read (the
// raw peer makes two syscalls per request as well) and allocates nothing per answer.
void answeringPeer(int fd)
{
    std::vector<char> in(64 * 1024);
    std::size_t have = 0;
    std::string replies;
    replies.reserve(4096);
    constexpr std::string_view kKey = "\"id\":\"";
    while (waitReadable(fd)) {
        const ssize_t r = ::read(fd, in.data() + have, in.size() - have);
        if (r <= 0)
            return;
        have += static_cast<std::size_t>(r);
        std::size_t at = 0;
        replies.clear();
        while (have - at >= 4) {
            const auto* h = reinterpret_cast<const unsigned char*>(in.data() + at);
            const std::size_t n = (std::size_t(h[0]) << 24) | (std::size_t(h[1]) << 16) | (std::size_t(h[2]) << 8) | h[3];
            if (have - at < 4 + n)
                break;
            const std::string_view payload(in.data() + at + 4, n);
            const auto start = payload.find(kKey) + kKey.size();
            const std::string_view id = payload.substr(start, payload.find('"', start) - start);
            const std::size_t size = 7 + id.size() + 16;
            replies.append({char(size >> 24), char(size >> 16), char(size >> 8), char(size)});
            replies.append(R"({"id":")").append(id).append(R"(","result":true})");
            at += 4 + n;
        }
        std::memmove(in.data(), in.data() + at, have - at);
        have -= at;
        if (!replies.empty() && ::send(fd, replies.data(), replies.size(), MSG_NOSIGNAL) < 0)
            return;
    }
}

int connectTo(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double g_floorUs = 0;
double g_callUs = 0;
double g_ratio = 0;

// A raw ping-pong over a socket pair: the floor the call is measured against. Both sides block
// in read(), its fastest form (a peer waiting with poll makes it about 1.5 us slower here).
struct RawPair {
    int sv[2] = {-1, -1};
    std::thread peer;
    std::string request = frame(kRequest);
    std::string payload;

    RawPair()
    {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
        peer = std::thread([fd = sv[1]] {
            std::string in;
            const std::string reply = frame(kResponse);
            while (readFrame(fd, in))
                if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                    return;
        });
    }
    ~RawPair()
    {
        ::shutdown(sv[0], SHUT_RDWR);
        peer.join();
        ::close(sv[0]);
        ::close(sv[1]);
    }
    void samples(int n, std::vector<double>& out)
    {
        QElapsedTimer t;
        for (int i = 0; i < n; ++i) {
            t.start();
            ::send(sv[0], request.data(), request.size(), MSG_NOSIGNAL);
            readFrame(sv[0], payload);
            out.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
    }
};

void BM_RawUnixPingPong(benchmark::State& state)
{
    RawPair raw;
    std::vector<double> samples;
    for (auto _ : state)
        raw.samples(1, samples);
    state.counters["median_us"] = median(samples);
}
BENCHMARK(BM_RawUnixPingPong)->Iterations(20000)->UseRealTime();

struct ClientRig {
    QTemporaryDir dir{QString::fromUtf8("/tmp/kb-XXXXXX")};
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    std::thread peer;
    int peerFd = -1;

    template<typename Peer>
    explicit ClientRig(Peer run)
    {
        binding = std::make_unique<DesktopCoreTransportBinding>(
            std::make_shared<IpcCoreTransport>(dir.filePath(QString::fromUtf8("b.sock"))));
        client = std::make_unique<CoreRpcClient>(*binding);
        runtime::blockOn(binding->open());
        binding->current()->allowPeerPid(::getpid());
        peerFd = connectTo(binding->current()->socketPath());
        runtime::blockOn(binding->waitUntilConnected(std::chrono::milliseconds(5000)));
        peer = std::thread([this, run] { run(peerFd); });
    }
    ~ClientRig()
    {
        ::shutdown(peerFd, SHUT_RDWR);
        peer.join();
        ::close(peerFd);
        runtime::blockOn(client->close());
        runtime::blockOn(binding->close());
    }
};

// Calls made one after another from a running coroutine, as the application makes them.
QCoro::Task<std::vector<double>> timedCalls(CoreRpcClient* client, int n)
{
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(n));
    const Json none;
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        t.start();
        Json r = co_await client->invoke(none, CoreMethod::coreInitialized);
        benchmark::DoNotOptimize(r);
        samples.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    co_return samples;
}

// Blocks of calls alternate with blocks of the raw ping-pong, so both see the same machine: a
// load that comes and goes during the run weighs on the figure and its floor alike.
void BM_CoreCallRoundTrip(benchmark::State& state)
{
    constexpr int kRounds = 20;
    constexpr int kPerBlock = 1000;
    ClientRig rig(answeringPeer);
    RawPair raw;
    std::vector<double> calls;
    std::vector<double> floor;
    double callCpuMs = 0;
    double floorCpuMs = 0;
    std::vector<double> ratios; // per round: its calls' median over its floor's
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<double> rawBlock;
            double cpu = threadCpuMs();
            raw.samples(kPerBlock, rawBlock);
            floorCpuMs += threadCpuMs() - cpu;
            cpu = threadCpuMs();
            auto block = runtime::blockOn(timedCalls(rig.client.get(), kPerBlock));
            callCpuMs += threadCpuMs() - cpu;
            ratios.push_back(median(block) / median(rawBlock));
            calls.insert(calls.end(), block.begin(), block.end());
            floor.insert(floor.end(), rawBlock.begin(), rawBlock.end());
        }
    }
    // CPU time of the calling thread per call: what the client's own work adds to the floor's.
    state.counters["cpu_us"] = callCpuMs * 1000.0 / double(calls.size());
    state.counters["floor_cpu_us"] = floorCpuMs * 1000.0 / double(floor.size());
    g_floorUs = median(floor);
    g_callUs = median(calls);
    g_ratio = median(ratios);
    state.counters["median_us"] = g_callUs;
    state.counters["floor_median_us"] = g_floorUs;
    state.counters["x_floor"] = g_ratio;
}
BENCHMARK(BM_CoreCallRoundTrip)->Iterations(1)->UseRealTime();

// Milliseconds this thread has waited on a run queue for a core (the kernel's schedstat): time
// the machine did not give it, which no code of ours can shorten.
double threadRunQueueMs()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return read == 2 ? double(waiting) / 1e6 : 0;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
}

struct CountingListener final : CoreEventListener {
    std::int64_t delays = 0;
    void onDelay(const models::Delay&) override { ++delays; }
};

struct UiTurns {
    double worstGapMs = 0;
    double worstGapWaitMs = 0; // of the longest gap, the time spent waiting for a core
    double worstOwnGapMs = 0;  // the longest gap with the waiting for a core taken out
    double worstBusyMs = 0;
    double uiCpuMs = 0;
    std::vector<double> gaps;
    std::vector<double> busy;
    std::int64_t sent = 0;
    std::int64_t delivered = 0;
};

// Runs the UI loop with a 1 ms timer while the peer sends bursts of 100 "delay" events every
// 10 ms for two seconds (none at all when bursts is false); the UI thread's stall is the longest
// gap between turns of the timer.
UiTurns runUiTurns(CountingListener& listener, bool bursts)
{
    constexpr int kSeconds = 2;
    constexpr int kPerBurst = 100;
    UiTurns out;
    std::atomic<std::int64_t> produced{0};
    ClientRig rig([&produced, bursts](int fd) {
        const std::string ev = frame(
            R"({"id":null,"method":"message","arguments":{"type":"delay","data":{"name":"alpha","url":"http://t","value":123}}})");
        std::string burst;
        for (int i = 0; i < kPerBurst; ++i)
            burst += ev;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kSeconds * 100; ++b) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * b));
            if (!bursts)
                continue;
            if (::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) < 0)
                return;
            produced += kPerBurst;
        }
    });
    listener.delays = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    double lastWait = threadRunQueueMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const double gap = double(now - last) / 1e6;
        const double wait = threadRunQueueMs();
        if (gap > out.worstGapMs) {
            out.worstGapMs = gap;
            out.worstGapWaitMs = wait - lastWait;
        }
        out.worstOwnGapMs = std::max(out.worstOwnGapMs, gap - (wait - lastWait));
        lastWait = wait;
        out.gaps.push_back(gap);
        // CPU time the UI thread spent between two ticks: our work, without the time the
        // machine gave to other processes.
        out.worstBusyMs = std::max(out.worstBusyMs, cpu - lastCpu);
        out.busy.push_back(cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    tick.start(1);
    const double cpuStart = threadCpuMs();
    const qint64 until = bursts ? kSeconds * 1000 + 3000 : kSeconds * 1000;
    while ((!bursts || listener.delays < kSeconds * 10'000) && clock.elapsed() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the 1 ms tick wakes it
    tick.stop();
    out.uiCpuMs = threadCpuMs() - cpuStart;
    out.sent = produced;
    out.delivered = listener.delays;
    return out;
}

// 10,000 "delay" events a second for two seconds, in bursts of 100 every 10 ms, beside the same
// two seconds of the UI loop without events: its figures are the floor the machine allows.
void BM_CallbackEventFlood(benchmark::State& state)
{
    CountingListener listener;
    CoreEventManager::instance().listen(&listener);
    UiTurns idle;
    UiTurns flood;
    for (auto _ : state) {
        idle = runUiTurns(listener, false);
        flood = runUiTurns(listener, true);
    }
    CoreEventManager::instance().disconnect(&listener);
    auto over2 = [](const std::vector<double>& g) {
        return double(std::count_if(g.begin(), g.end(), [](double v) { return v > 2.0; }));
    };
    state.counters["events_sent"] = double(flood.sent);
    state.counters["events_delivered"] = double(flood.delivered);
    // Timer granularity counts in the gap: a 1 ms timer never shows less than about 1 ms.
    state.counters["max_ui_stall_ms"] = flood.worstGapMs;
    state.counters["median_ui_gap_ms"] = median(flood.gaps);
    state.counters["gaps_over_2ms"] = over2(flood.gaps);
    state.counters["max_ui_busy_ms"] = flood.worstBusyMs;
    state.counters["ui_cpu_ms"] = flood.uiCpuMs;
    state.counters["p999_ui_busy_ms"] = percentile(flood.busy, 0.999);
    state.counters["max_ui_stall_core_wait_ms"] = flood.worstGapWaitMs;
    state.counters["max_ui_stall_own_ms"] = flood.worstOwnGapMs;
    state.counters["idle_max_ui_stall_ms"] = idle.worstGapMs;
    state.counters["idle_max_ui_stall_own_ms"] = idle.worstOwnGapMs;
    state.counters["idle_gaps_over_2ms"] = over2(idle.gaps);
    state.counters["idle_max_ui_busy_ms"] = idle.worstBusyMs;
    state.counters["idle_ui_cpu_ms"] = idle.uiCpuMs;
    std::printf("event flood: UI thread busy at most %.2f ms between two 1 ms turns (idle floor %.2f ms), "
                "longest stall %.2f ms (idle floor %.2f ms), gaps over 2 ms %d (idle floor %d), UI CPU %.1f ms "
                "for %lld events (idle floor %.1f ms); target: every stall under 2 ms\n",
        flood.worstBusyMs, idle.worstBusyMs, flood.worstGapMs, idle.worstGapMs, int(over2(flood.gaps)),
        int(over2(idle.gaps)), flood.uiCpuMs, static_cast<long long>(flood.delivered), idle.uiCpuMs);
    std::printf("event flood: of the longest stall, %.2f ms waiting for a core; longest stall without that wait %.2f ms "
                "(idle floor %.2f ms)\n",
        flood.worstGapWaitMs, flood.worstOwnGapMs, idle.worstOwnGapMs);
}
BENCHMARK(BM_CallbackEventFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    runtime::CommonPrint::instance().setConsoleEnabled(false);
    runtime::blockOn(velkar::VelkarLib::init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_floorUs > 0 && g_callUs > 0)
        std::printf("core call round trip, median: %.1f us; floor (raw Unix-socket ping-pong): %.1f us; ratio %.2fx, "
                    "the median of the rounds' ratios (target at most 1.5x)\n",
                    g_callUs, g_floorUs, g_ratio);
    return 0;
}
