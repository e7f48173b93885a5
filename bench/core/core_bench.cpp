// Round trip of a no-op core call against a raw Unix-socket ping-pong of the same bytes, and the
// UI thread's longest stall while 10,000 callback events a second arrive.
#include "core/core_event_manager.h"
#include "core/core_rpc_client.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "support/thread_clock.h"
#include "support/wake_trace.h"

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
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>

using namespace kolven;
using kolven::bench::threadCpuMs;
using kolven::bench::threadRunQueueMs;
using kolven::bench::WakeTrace;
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
    std::int64_t mostEventsInAGap = 0; // events handed to the listener between two ticks
    // How long an event posted from another thread every millisecond waited for the UI thread:
    // the loop's latency as input sees it, without the rounding of timer waits a tick has.
    double worstPostedWaitMs = 0;
    double p999PostedWaitMs = 0;
    // The kernel's view, where its tracing is at hand: of the longest gap, how late the timer
    // that ended it fired (on an idle CPU: the virtual machine's), and the longest gap with that
    // lateness and the waits for a core both taken out, which is the loop's own share.
    bool traced = false;
    double worstGapTimerLateMs = 0;
    bool worstGapIdleCpu = false;
    double worstOwnOfKernelMs = 0;
    int ownOver2 = 0;
    double worstTimerLateMs = 0;
    double stealMs = 0; // the virtual machine's steal time over all its CPUs during the run
};

double nowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The steal time of every CPU together, in milliseconds (/proc/stat counts hundredths of a second).
double stealMs()
{
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f)
        return 0;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
        &v[5], &v[6], &v[7]);
    std::fclose(f);
    return n == 8 ? double(v[7]) * 10.0 : 0;
}

enum class Load { none, bursts, backlog };

// Runs the UI loop with a 1 ms timer while the peer sends bursts of 100 "delay" events every
// 10 ms for two seconds, or (backlog) one callback carrying all 20,000 at once half a second in,
// as a core catching up would; none at all for the floor. The UI thread's stall is the longest
// gap between turns of the timer.
UiTurns runUiTurns(CountingListener& listener, Load load)
{
    constexpr int kSeconds = 2;
    constexpr int kPerBurst = 100;
    const bool bursts = load != Load::none;
    UiTurns out;
    WakeTrace trace(static_cast<pid_t>(::gettid()));
    std::atomic<std::int64_t> produced{0};
    ClientRig rig([&produced, load](int fd) {
        const std::string data = R"({"type":"delay","data":{"name":"alpha","url":"http://t","value":123}})";
        const std::string ev = frame(R"({"id":null,"method":"message","arguments":)" + data + "}");
        std::string burst;
        for (int i = 0; i < kPerBurst; ++i)
            burst += ev;
        if (load == Load::backlog) {
            std::string all = data;
            for (int i = 1; i < kSeconds * 10'000; ++i)
                all += "," + data;
            burst = frame(R"({"id":null,"method":"message","arguments":[)" + all + "]}");
        }
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kSeconds * 100; ++b) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * b));
            if (load == Load::none || (load == Load::backlog && b != 50))
                continue;
            if (::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) < 0)
                return;
            produced += load == Load::backlog ? kSeconds * 10'000 : kPerBurst;
        }
    });
    listener.delays = 0;
    struct Gap {
        double end;
        double length;
        double wait;
    };
    std::vector<Gap> ends;
    ends.reserve(8192);
    const double startMs = nowMs();
    double last = startMs;
    double lastCpu = threadCpuMs();
    double lastWait = threadRunQueueMs();
    std::int64_t lastDelivered = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = nowMs();
        const double cpu = threadCpuMs();
        const double gap = now - last;
        const double wait = threadRunQueueMs();
        if (gap > out.worstGapMs) {
            out.worstGapMs = gap;
            out.worstGapWaitMs = wait - lastWait;
        }
        out.worstOwnGapMs = std::max(out.worstOwnGapMs, gap - (wait - lastWait));
        ends.push_back({now, gap, wait - lastWait});
        out.mostEventsInAGap = std::max(out.mostEventsInAGap, listener.delays - lastDelivered);
        lastDelivered = listener.delays;
        lastWait = wait;
        out.gaps.push_back(gap);
        // CPU time the UI thread spent between two ticks: our work, without the time the
        // machine gave to other processes.
        out.worstBusyMs = std::max(out.worstBusyMs, cpu - lastCpu);
        out.busy.push_back(cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    std::vector<double> postedWaits;
    postedWaits.reserve(4096);
    QObject sink;
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        while (posting.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(997));
            const double sent = nowMs();
            QMetaObject::invokeMethod(&sink, [&postedWaits, sent] { postedWaits.push_back(nowMs() - sent); },
                Qt::QueuedConnection);
        }
    });
    const double stealStart = stealMs();
    tick.start(1);
    const double cpuStart = threadCpuMs();
    const double until = startMs + (bursts ? kSeconds * 1000 + 3000 : kSeconds * 1000);
    while ((!bursts || listener.delays < kSeconds * 10'000) && nowMs() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the 1 ms tick wakes it
    tick.stop();
    posting = false;
    poster.join();
    QCoreApplication::removePostedEvents(&sink);
    if (!postedWaits.empty()) {
        out.worstPostedWaitMs = *std::max_element(postedWaits.begin(), postedWaits.end());
        out.p999PostedWaitMs = percentile(postedWaits, 0.999);
    }
    out.mostEventsInAGap = std::max(out.mostEventsInAGap, listener.delays - lastDelivered);
    out.uiCpuMs = threadCpuMs() - cpuStart;
    out.stealMs = stealMs() - stealStart;
    out.sent = produced;
    out.delivered = listener.delays;
    const auto wakes = trace.stop();
    out.traced = trace.active() && !wakes.empty();
    if (out.traced) {
        // Each gap ends with the wake-up that ran the tick: the last one back on a CPU before it.
        std::size_t w = 0;
        for (const auto& g : ends) {
            while (w + 1 < wakes.size() && wakes[w + 1].runningMs <= g.end)
                ++w;
            double late = 0;
            bool idle = false;
            if (wakes[w].runningMs <= g.end && wakes[w].runningMs > g.end - g.length) {
                late = std::max(0.0, wakes[w].firedMs - wakes[w].dueMs);
                idle = wakes[w].idleCpu;
            }
            out.worstTimerLateMs = std::max(out.worstTimerLateMs, late);
            if (g.length >= out.worstGapMs) {
                out.worstGapTimerLateMs = late;
                out.worstGapIdleCpu = idle;
            }
            const double own = g.length - late - g.wait;
            out.worstOwnOfKernelMs = std::max(out.worstOwnOfKernelMs, own);
            out.ownOver2 += own > 2.0 ? 1 : 0;
        }
    }
    return out;
}

// The UI loop's turns under the load, beside the same two seconds without events.
std::pair<UiTurns, UiTurns> turnsBesideIdle(benchmark::State& state, Load load)
{
    CountingListener listener;
    CoreEventManager::instance().listen(&listener);
    UiTurns idle;
    UiTurns loaded;
    for (auto _ : state) {
        idle = runUiTurns(listener, Load::none);
        loaded = runUiTurns(listener, load);
    }
    CoreEventManager::instance().disconnect(&listener);
    return {idle, loaded};
}

// 10,000 "delay" events a second for two seconds, in bursts of 100 every 10 ms, beside the same
// two seconds of the UI loop without events: its figures are the floor the machine allows.
void BM_CallbackEventFlood(benchmark::State& state)
{
    const auto [idle, flood] = turnsBesideIdle(state, Load::bursts);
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
    state.counters["max_posted_wait_ms"] = flood.worstPostedWaitMs;
    state.counters["idle_max_posted_wait_ms"] = idle.worstPostedWaitMs;
    std::printf("event flood: an event posted every millisecond from another thread waited at most %.2f ms for the UI "
                "thread, 99.9%% of them %.2f ms (idle floor %.2f / %.2f ms)\n",
        flood.worstPostedWaitMs, flood.p999PostedWaitMs, idle.worstPostedWaitMs, idle.p999PostedWaitMs);
    std::printf("event flood: at most %lld events handed out between two turns, %.1f us of UI CPU an event over the "
                "idle loop's\n",
        static_cast<long long>(flood.mostEventsInAGap),
        flood.delivered ? (flood.uiCpuMs - idle.uiCpuMs) * 1000.0 / double(flood.delivered) : 0.0);
    state.counters["most_events_between_turns"] = double(flood.mostEventsInAGap);
    state.counters["steal_ms"] = flood.stealMs;
    state.counters["idle_steal_ms"] = idle.stealMs;
    if (flood.traced && idle.traced) {
        state.counters["max_ui_stall_timer_late_ms"] = flood.worstGapTimerLateMs;
        state.counters["max_ui_stall_own_of_kernel_ms"] = flood.worstOwnOfKernelMs;
        state.counters["idle_max_ui_stall_own_of_kernel_ms"] = idle.worstOwnOfKernelMs;
        auto where = [](const UiTurns& t) { return t.worstGapIdleCpu ? "on an idle CPU" : "on a busy CPU"; };
        std::printf("event flood, the kernel's view: the timer ending the longest stall fired %.2f ms past its deadline %s "
                    "(idle floor %.2f ms %s); the latest timer %.2f ms (idle floor %.2f ms); steal %.0f ms (idle floor "
                    "%.0f ms) over all CPUs\n",
            flood.worstGapTimerLateMs, where(flood), idle.worstGapTimerLateMs, where(idle), flood.worstTimerLateMs,
            idle.worstTimerLateMs, flood.stealMs, idle.stealMs);
        std::printf("event flood: longest stall with the late timers and the waits for a core taken out %.2f ms, gaps "
                    "over 2 ms %d (idle floor %.2f ms, %d); target: under 2 ms\n",
            flood.worstOwnOfKernelMs, flood.ownOver2, idle.worstOwnOfKernelMs, idle.ownOver2);
    } else {
        std::printf("event flood: no kernel tracing here (tracefs as root), so the timers' own lateness is not taken "
                    "out; steal %.0f ms (idle floor %.0f ms) over all CPUs\n",
            flood.stealMs, idle.stealMs);
    }
}
BENCHMARK(BM_CallbackEventFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One callback carrying 20,000 "delay" events, as a core catching up after a pause sends them,
// beside the same two seconds of the UI loop without events.
void BM_CallbackEventBacklog(benchmark::State& state)
{
    const auto [idle, backlog] = turnsBesideIdle(state, Load::backlog);
    state.counters["events_delivered"] = double(backlog.delivered);
    state.counters["max_ui_stall_ms"] = backlog.worstGapMs;
    state.counters["max_ui_busy_ms"] = backlog.worstBusyMs;
    state.counters["most_events_between_turns"] = double(backlog.mostEventsInAGap);
    state.counters["idle_max_ui_stall_ms"] = idle.worstGapMs;
    state.counters["idle_max_ui_busy_ms"] = idle.worstBusyMs;
    std::printf("event backlog: %lld of %lld events in one callback, UI thread busy at most %.2f ms between two 1 ms "
                "turns (idle floor %.2f ms), at most %lld events between two turns, longest stall %.2f ms (idle floor "
                "%.2f ms), of it %.2f ms waiting for a core; target: every stall under 2 ms\n",
        static_cast<long long>(backlog.delivered), static_cast<long long>(backlog.sent), backlog.worstBusyMs,
        idle.worstBusyMs, static_cast<long long>(backlog.mostEventsInAGap), backlog.worstGapMs, idle.worstGapMs,
        backlog.worstGapWaitMs);
    state.counters["max_posted_wait_ms"] = backlog.worstPostedWaitMs;
    std::printf("event backlog: an event posted every millisecond from another thread waited at most %.2f ms for the UI "
                "thread (idle floor %.2f ms)\n",
        backlog.worstPostedWaitMs, idle.worstPostedWaitMs);
}
BENCHMARK(BM_CallbackEventBacklog)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
