// A hostile or broken server cannot make a download take memory or pass for complete: an endless
// chunked body is cut at the cap with the process's memory bounded, and a body short of its
// declared length fails.
#include "config/http_client.h"

#include "platform/runtime/task.h"
#include "support/loopback_stream.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kolven;
using namespace kolven::config;
using namespace kolven::testing;

namespace {

// What the process may grow by while a body up to the 64 MiB cap is held.
constexpr qint64 kHeldGrowthLimit = 128LL * 1024 * 1024;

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
