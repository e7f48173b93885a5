// The panel's own client is bounded as the application's downloads are: a hostile panel's endless
// answer is cut at the cap while the process's memory stays where it was, and an answer short of
// its declared length fails instead of passing for whole.
#include "xboard/xboard_http_client.h"

#include "platform/runtime/task.h"
#include "support/loopback_stream.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace kolven;
using namespace kolven::testing;
using namespace kolven::xboard;

namespace {

// What went wrong with a request, as its text; empty when it was answered.
QString failureOf(XBoardHttpClient& client, const QUrl& url)
{
    XBoardHttpRequest request;
    request.url = url;
    try {
        (void)runtime::blockOn(client.send(std::move(request)));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

TEST(PanelBoundedDownload, AnEndlessAnswerIsCutAtTheCapWithMemoryBoundedAndAShortOneFails)
{
    std::atomic<qint64> sent{0};
    StreamingServer endless([&sent](int fd) {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        const QByteArray chunk = chunkOf(QByteArray(1 << 20, 'x'));
        for (qint64 total = 0; total < 4LL * 1024 * 1024 * 1024; total += 1 << 20) {
            if (!sendAll(fd, chunk))
                return; // the client hung up
            sent += 1 << 20;
        }
    });
    ASSERT_TRUE(endless.listening());
    XBoardHttpClient client({});
    const MemoryGrowth memory;
    ASSERT_TRUE(memory.valid());
    EXPECT_TRUE(failureOf(client, endless.url()).contains(QStringLiteral("too large")));
    const qint64 grown = memory.peakGrowth();
    EXPECT_LT(grown, 128LL * 1024 * 1024) << "peak grew by " << grown / (1024 * 1024) << " MiB";
    EXPECT_LT(sent.load(), 1024LL * 1024 * 1024) << "the download went on after the cap";

    StreamingServer cut([](int fd) { (void)sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"data\": ["); });
    EXPECT_TRUE(failureOf(client, cut.url()).contains(QStringLiteral("cut short")));
    StreamingServer whole([](int fd) { (void)sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n{\"data\": 1}\n"); });
    EXPECT_EQ(failureOf(client, whole.url()), QString());
}
