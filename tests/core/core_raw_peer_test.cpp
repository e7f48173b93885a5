// The real socket server, transport and RPC client against a raw peer that frames bytes by hand,
// so a protocol bug on our side cannot hide behind the same bug in a peer sharing our code.
#include "core_test_support.h"

#include "platform/runtime/common_print.h"
#include "core/core_paths.h"
#include "core/core_rpc_client.h"
#include "core/ipc_core_transport.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

using namespace kolven;
using namespace kolven::core;
using core::testing::pumpUntil;
using core::testing::spawn;
using runtime::blockOn;

namespace {

// Gives the length as four bytes, highest first: 258 becomes 0, 0, 1, 2. readFrame puts them
// together again in the same order.
std::string header(std::uint32_t n)
{
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

// The length counts the payload's bytes without the four of the header.
std::string framed(const std::string& payload)
{
    return header(static_cast<std::uint32_t>(payload.size())) + payload;
}

// A blocking client socket that owns its descriptor and closes it at the end; a copy would close
// the same number twice. After a failed connect fd is -1, which the tests check before using the
// peer.
struct RawPeer {
    int fd = -1;
    std::string in;

    explicit RawPeer(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and the last byte is left alone, so the path stays terminated. A
        // longer path would be cut short, which is why the socket's directory has a short name
        // directly under /tmp.
        std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawPeer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Expects a single write to take all the bytes. The assertion ends just this method, so the
    // calling test goes on after a failure.
    void write(const std::string& bytes) const
    {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads one frame while the event loop keeps running, so the client can send it.
    std::optional<Json> readFrame()
    {
        const bool got = pumpUntil([&] {
            pollfd p{fd, POLLIN, 0};
            // A zero time-out asks whether data is there without waiting, so the read cannot block
            // the event loop. Zero or a negative count leaves the loop and keeps what has been
            // gathered.
            while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                char buf[4096];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                in.append(buf, static_cast<std::size_t>(n));
            }
            if (in.size() < 4)
                return false;
            // Read as unsigned bytes, because a length byte above 127 in a signed char would turn
            // negative and spoil the sum.
            const auto* h = reinterpret_cast<const unsigned char*>(in.data());
            const std::size_t len = (std::size_t(h[0]) << 24) | (std::size_t(h[1]) << 16) | (std::size_t(h[2]) << 8) | h[3];
            return in.size() >= 4 + len;
        });
        if (!got)
            return std::nullopt;
        const auto* h = reinterpret_cast<const unsigned char*>(in.data());
        const std::size_t len = (std::size_t(h[0]) << 24) | (std::size_t(h[1]) << 16) | (std::size_t(h[2]) << 8) | h[3];
        Json j = Json::parse(in.substr(4, len));
        // Removes just this frame. Bytes of a following frame that came in the same read stay in
        // the buffer for the next call.
        in.erase(0, 4 + len);
        return j;
    }
};

// A full client side: server, transport binding and RPC client, with its own directories. Members
// are destroyed in reverse order, so the client goes before the binding it refers to, and the
// directories go last.
struct Stack {
    QTemporaryDir home;
    QTemporaryDir sockDir{QString::fromUtf8("/tmp/kr-XXXXXX")};
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    std::vector<DesktopTransportEvent> events;

    Stack()
    {
        // The library is set up once per process, while each test builds a new Stack.
        if (!velkar::VelkarLib::isInitialized())
            blockOn(velkar::VelkarLib::init());
        // This path is static and shared by the whole process, so each Stack points it at its own
        // temporary directory.
        CorePaths::setHomeDirPath(home.path());
        auto transport = std::make_shared<IpcCoreTransport>(sockDir.filePath(QString::fromUtf8("s.sock")));
        binding = std::make_unique<DesktopCoreTransportBinding>(transport);
        client = std::make_unique<CoreRpcClient>(*binding);
        QObject::connect(binding.get(), &TransportStreams::transportEvent, binding.get(),
            [this](const DesktopTransportEvent& e) { events.push_back(e); });
        blockOn(binding->open());
        // The raw peer connects from this same process, so the permitted process id is the test's
        // own.
        transport->allowPeerPid(::getpid());
    }
    // Closes the client first, while the binding it works on is still open, and waits for both
    // before any member is destroyed.
    ~Stack()
    {
        blockOn(client->close());
        blockOn(binding->close());
    }
    QString socketPath() const { return binding->current()->socketPath(); }
    bool connected() const { return binding->state() == DesktopTransportState::connected; }
    QString writeFile(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // method that returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

} // namespace

TEST(CoreRawPeer, MalformedFramesAreDroppedAndASplitAnswerStillReachesItsCall)
{
    Stack s;
    runtime::ScopedLogCapture log;
    RawPeer peer(s.socketPath());
    ASSERT_GE(peer.fd, 0);
    ASSERT_TRUE(pumpUntil([&] { return s.connected(); }));

    auto call = spawn(s.client->invoke(nullptr, CoreMethod::coreInitialized, runtime::Millis(10000)));
    const auto request = peer.readFrame();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ((*request)["method"], "core.initialized");
    // The id is taken from the real request, so that both a damaged frame and the proper answer
    // can name the waiting call.
    const std::string id = (*request)["id"].get<std::string>();

    // Unmatched answers name spill files: only the one inside the spill directory goes.
    const QString inside = s.writeFile(CorePaths::spillDirPath() + QString::fromUtf8("/late.json"), R"({"result":1})");
    const QString outside = s.writeFile(s.home.filePath(QString::fromUtf8("elsewhere.json")), R"({"result":1})");

    peer.write(framed("{not json"));
    peer.write(framed("{\"id\":\"" + id + "\",\"result\":\"\xff\xfe\"}")); // invalid UTF-8
    peer.write(framed("[1,2,3]"));
    peer.write(framed("\"text\""));
    // core.gc is in the method table, so this frame parses and is turned down later as a callback.
    // no.such fails already in parsing, so the two are logged differently.
    peer.write(framed(R"({"id":null,"method":"core.gc","arguments":{}})"));
    peer.write(framed(R"({"id":null,"method":"no.such","arguments":{}})"));
    peer.write(framed(R"({"id":"77","result":null,"file":")" + inside.toStdString() + "\"}"));
    peer.write(framed(R"({"id":"78","result":null,"file":")" + outside.toStdString() + "\"}"));

    // The real answer in pieces: inside the length, then inside the two-byte character.
    const std::string answer = framed("{\"id\":\"" + id + "\",\"result\":\"\xC3\xA9\"}");
    const std::size_t split = answer.size() - 4;
    // Sends three of the four length bytes singly, with a turn of the event loop after each, so
    // the reader has to keep a partial header. The fourth byte leaves with the next piece.
    for (std::size_t i = 0; i < 3; ++i) {
        peer.write(answer.substr(i, 1));
        QCoreApplication::processEvents();
    }
    peer.write(answer.substr(3, split - 3));
    QCoreApplication::processEvents();
    peer.write(answer.substr(split));

    ASSERT_TRUE(pumpUntil([&] { return call->done; }));
    ASSERT_FALSE(call->error) << kolven::runtime::errorText(call->error).toStdString();
    EXPECT_EQ(*call->value, Json("é"));

    EXPECT_EQ(log.count(QString::fromUtf8("Failed to parse transport data: ")), 5)
        << "bad JSON, bad UTF-8, two non-objects and a method outside the table";
    EXPECT_EQ(log.count(QString::fromUtf8("Unknown core callback method: core.gc")), 1);
    // Spill files are removed on the global thread pool. Without this wait the check could look
    // before the removal has run.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(s.connected()) << "malformed frames never cost the connection";
}

TEST(CoreRawPeer, AnOversizedLengthDropsTheConnectionAndFailsThePendingCall)
{
    Stack s;
    RawPeer peer(s.socketPath());
    ASSERT_GE(peer.fd, 0);
    ASSERT_TRUE(pumpUntil([&] { return s.connected(); }));

    auto call = spawn(s.client->invoke(nullptr, CoreMethod::coreInitialized, runtime::Millis(10000)));
    ASSERT_TRUE(peer.readFrame().has_value());
    // One byte more than 64 MiB, and no payload follows: the connection must be dropped on the
    // length alone, without waiting for a body.
    peer.write(header(64u * 1024 * 1024 + 1));
    ASSERT_TRUE(pumpUntil([&] { return call->done; }));
    try {
        std::rethrow_exception(call->error);
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), QString::fromUtf8("transport_disconnected"));
    } catch (...) {
        FAIL() << kolven::runtime::errorText(call->error).toStdString();
    }
    ASSERT_FALSE(s.events.empty());
    // The disconnect must be the last event recorded and must carry the reason as text.
    const auto* gone = std::get_if<TransportDisconnected>(&s.events.back());
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(gone->error.has_value());
    EXPECT_TRUE(gone->error->startsWith(QString::fromUtf8("IPC error: "))) << gone->error->toStdString();
    EXPECT_EQ(s.binding->state(), DesktopTransportState::ready) << "the server waits for the next core";
}

TEST(CoreRawPeer, ALargeAnswerParsedAwayFromTheUiThreadKeepsItsPlaceBeforeLaterFrames)
{
    Stack s;
    RawPeer peer(s.socketPath());
    ASSERT_GE(peer.fd, 0);
    ASSERT_TRUE(pumpUntil([&] { return s.connected(); }));

    std::vector<int> finished;
    // After a suspension the coroutine still reaches finished through the lambda's capture, so the
    // lambda is a named local that outlives both calls; a temporary would be gone by then. The
    // task is a parameter and so lives in the coroutine's own frame.
    auto tagged = [&finished](QCoro::Task<Json> t, int tag) -> QCoro::Task<Json> {
        Json j = co_await std::move(t);
        finished.push_back(tag);
        co_return j;
    };
    auto big = spawn(tagged(s.client->invoke(nullptr, CoreMethod::configRead, runtime::Millis(10000)), 1));
    auto small = spawn(tagged(s.client->invoke(nullptr, CoreMethod::coreInitialized, runtime::Millis(10000)), 2));
    // Requests leave in call order, so r1 belongs to configRead and receives the large text.
    const auto r1 = peer.readFrame();
    const auto r2 = peer.readFrame();
    ASSERT_TRUE(r1 && r2);
    // 1,000 bytes above the threshold, which sends this answer to a worker while the small one
    // needs none.
    const std::string text(CoreRpcClient::kWorkerParseBytes + 1000, 'x');
    // Both answers in one write: the small one must wait for the large one's parse.
    peer.write(framed(Json{{"id", (*r1)["id"]}, {"result", text}}.dump()) + framed(Json{{"id", (*r2)["id"]}, {"result", true}}.dump()));
    ASSERT_TRUE(pumpUntil([&] { return big->done && small->done; }));
    ASSERT_FALSE(big->error);
    ASSERT_FALSE(small->error);
    EXPECT_EQ(big->value->get<std::string>().size(), text.size());
    EXPECT_EQ(*small->value, Json(true));
    EXPECT_EQ(finished, (std::vector<int>{1, 2}));
}
