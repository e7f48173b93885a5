// A hostile or broken server cannot make a download take memory or pass for complete: an endless
// chunked body is cut at the cap with the process's memory bounded, and a body short of its
// declared length fails.
#include "config/http_client.h"

#include "platform/runtime/task.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVEN_ASAN 1
#include <sanitizer/allocator_interface.h>
#endif
#endif
#ifndef KOLVEN_ASAN
#define KOLVEN_ASAN 0
#endif

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace kolven;
using namespace kolven::config;

namespace {

#if !KOLVEN_ASAN
// A figure of this process's memory from /proc/self/status, in bytes: "VmHWM:" is the peak
// resident size so far, "VmRSS:" the current one.
qint64 statusBytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
#endif

#if KOLVEN_ASAN
// AddressSanitizer keeps freed blocks resident in its quarantine (256 MiB unless told otherwise)
// before it reuses them, so the resident size of a fresh process grows by that much whatever the
// download holds. The figure to bound there is the heap in use, which leaves the quarantine out:
// its peak is taken at every allocation, so no short-lived buffer slips between two readings.
std::atomic<bool> g_tracking{false};
std::atomic<qint64> g_peakLive{0};

void noteAllocation(const volatile void*, size_t)
{
    if (!g_tracking.load(std::memory_order_relaxed))
        return;
    const auto live = qint64(__sanitizer_get_current_allocated_bytes());
    qint64 peak = g_peakLive.load(std::memory_order_relaxed);
    while (live > peak && !g_peakLive.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void noteRelease(const volatile void*) {}
#endif

// How far this process's memory rises above where it stood at construction: the peak resident
// size, or under AddressSanitizer the peak of the heap in use.
class MemoryGrowth {
public:
    MemoryGrowth()
    {
#if KOLVEN_ASAN
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease) != 0;
        m_valid = installed;
        m_start = qint64(__sanitizer_get_current_allocated_bytes());
        g_peakLive = m_start;
        g_tracking = true;
#else
        // Afresh, so what earlier tests of the process took does not hide growth.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool fresh = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_start = fresh ? statusBytes("VmRSS:") : statusBytes("VmHWM:");
        m_valid = m_start > 0;
#endif
    }
    ~MemoryGrowth()
    {
#if KOLVEN_ASAN
        g_tracking = false;
#endif
    }
    [[nodiscard]] bool valid() const { return m_valid; }
    [[nodiscard]] qint64 peakGrowth() const
    {
#if KOLVEN_ASAN
        return g_peakLive.load() - m_start;
#else
        return statusBytes("VmHWM:") - m_start;
#endif
    }

private:
    qint64 m_start = 0;
    bool m_valid = false;
};

// What the process may grow by while a body up to the 64 MiB cap is held.
constexpr qint64 kHeldGrowthLimit = 128LL * 1024 * 1024;

QByteArray chunkOf(const QByteArray& data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }

// A server on its own thread with blocking sends, as a real one would push as fast as the
// connection takes it: it answers one request with the head and then the body the writer makes.
class StreamingServer {
public:
    explicit StreamingServer(std::function<void(int fd)> writeAnswer)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, writeAnswer = std::move(writeAnswer)] {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            char head[4096];
            (void)::recv(fd, head, sizeof head, 0);
            writeAnswer(fd);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
    }
    ~StreamingServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/sub").arg(m_port)); }
    [[nodiscard]] bool listening() const { return m_port != 0; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

HttpClient directClient()
{
    return HttpClient(HttpClient::Config{[] { return QStringLiteral("test-agent"); },
                                         [](const QUrl&) { return QStringLiteral("DIRECT"); }, [] { return false; }});
}

HttpErrorKind failureKind(HttpClient& client, const QUrl& url, HttpRequestOptions options = {})
{
    try {
        (void)runtime::blockOn(client.get(url, std::move(options)));
    } catch (const HttpRequestError& e) {
        return e.kind();
    }
    return HttpErrorKind::unknown;
}

} // namespace

TEST(BoundedDownload, AnEndlessChunkedBodyIsCutAtTheCapWithMemoryBounded)
{
    std::atomic<qint64> sent{0};
    StreamingServer server([&sent](int fd) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        const QByteArray chunk = QByteArray::number(1 << 20, 16) + "\r\n" + QByteArray(1 << 20, 'x') + "\r\n";
        for (qint64 total = 0; total < 4LL * 1024 * 1024 * 1024; total += 1 << 20) {
            if (!sendAll(fd, chunk))
                return; // the client hung up
            sent += 1 << 20;
        }
    });
    ASSERT_TRUE(server.listening());
    auto client = directClient();
    HttpRequestOptions options;
    options.timeoutMs = 120'000;
    const MemoryGrowth memory;
    ASSERT_TRUE(memory.valid());
    EXPECT_EQ(failureKind(client, server.url(), options), HttpErrorKind::tooLarge);
    const qint64 grown = memory.peakGrowth();
    EXPECT_LT(grown, kHeldGrowthLimit) << "peak grew by " << grown / (1024 * 1024) << " MiB";
    EXPECT_LT(sent.load(), 1024LL * 1024 * 1024) << "the download went on after the cap";
}

TEST(BoundedDownload, ABodyShortOfItsDeclaredLengthFails)
{
    StreamingServer server([](int fd) { (void)sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nproxies: [\n"); });
    ASSERT_TRUE(server.listening());
    auto client = directClient();
    EXPECT_EQ(failureKind(client, server.url()), HttpErrorKind::connectionError);

    StreamingServer whole([](int fd) { (void)sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nproxies: []\n"); });
    EXPECT_EQ(runtime::blockOn(client.get(whole.url(), {})).body, QByteArray("proxies: []\n"));
}

// The whole of a 4 GiB chunked body passes through a streamed download while the process's
// memory stays where it was: the network layer holds no more than its read buffer ahead.
TEST(BoundedDownload, AFourGibibyteChunkedBodyStreamsThroughInBoundedMemory)
{
    constexpr qint64 kTotal = 4LL * 1024 * 1024 * 1024;
    StreamingServer server([](int fd) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        const QByteArray chunk = chunkOf(QByteArray(1 << 20, 'x'));
        for (qint64 total = 0; total < kTotal; total += 1 << 20)
            if (!sendAll(fd, chunk))
                return;
        (void)sendAll(fd, "0\r\n\r\n");
    });
    ASSERT_TRUE(server.listening());
    auto client = directClient();
    qint64 received = 0;
    HttpRequestOptions options;
    options.timeoutMs = 0;
    options.stallTimeoutMs = 30'000;
    options.maxBytes = kTotal + 1;
    options.onHead = [](int status, const HttpHeaders&) { return status == 200; };
    options.onChunk = [&received](const QByteArray& chunk) {
        received += chunk.size();
        return true;
    };
    const MemoryGrowth memory;
    ASSERT_TRUE(memory.valid());
    const HttpResponse response = runtime::blockOn(client.get(server.url(), std::move(options)));
    const qint64 grown = memory.peakGrowth();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(received, kTotal);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_LT(grown, 128LL * 1024 * 1024) << "peak grew by " << grown / (1024 * 1024) << " MiB";
}

// With a stall limit, a slow transfer may take as long as it needs while bytes keep coming;
// silence ends it, and a streamed body without a declared length still stops at the cap.
TEST(BoundedDownload, OnlySilenceEndsATransferWithAStallLimitAndAStreamedBodyStopsAtTheCap)
{
    using namespace std::chrono_literals;
    auto client = directClient();
    auto streamed = [](QByteArray& into, qint64 cap) {
        HttpRequestOptions options;
        options.timeoutMs = 0;
        options.stallTimeoutMs = 1000;
        options.maxBytes = cap;
        options.onHead = [](int status, const HttpHeaders&) { return status == 200; };
        options.onChunk = [&into](const QByteArray& chunk) {
            into += chunk;
            return true;
        };
        return options;
    };

    StreamingServer steady([](int fd) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        for (int i = 0; i < 8; ++i) { // 1.6 s in all, well past the stall limit
            std::this_thread::sleep_for(200ms);
            if (!sendAll(fd, chunkOf("piece")))
                return;
        }
        (void)sendAll(fd, "0\r\n\r\n");
    });
    QByteArray body;
    EXPECT_EQ(runtime::blockOn(client.get(steady.url(), streamed(body, 1 << 20))).status, 200);
    EXPECT_EQ(body, QByteArray("piece").repeated(8));

    StreamingServer silent([](int fd) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkOf("first")))
            return;
        char byte = 0;
        (void)::recv(fd, &byte, 1, 0); // until the client hangs up
    });
    body.clear();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureKind(client, silent.url(), streamed(body, 1 << 20)), HttpErrorKind::receiveTimeout);
    EXPECT_GE(clock.elapsed(), 1'000);
    EXPECT_LT(clock.elapsed(), 10'000);
    EXPECT_EQ(body, QByteArray("first"));

    StreamingServer endless([](int fd) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        const QByteArray chunk = chunkOf(QByteArray(64 * 1024, 'x'));
        while (sendAll(fd, chunk)) {
        }
    });
    body.clear();
    EXPECT_EQ(failureKind(client, endless.url(), streamed(body, 1 << 20)), HttpErrorKind::tooLarge);
    EXPECT_LE(body.size(), 1 << 20);
}
