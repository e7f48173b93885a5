// The IPC server against a raw peer that frames bytes by hand, so a framing bug on our side
// cannot hide behind the same bug in the peer.
#include "platform/runtime/task.h"
#include "platform/velkar/ipc_server.h"
#include "velkar_test_init.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using namespace kolven;
using velkar::IpcEvent;
using velkar::IpcEventKind;
using velkar::IpcServer;

namespace {

// Returns a blocking descriptor that the caller closes, or -1. The kernel can complete a connect
// before the server accepts it, so tests wait for the connected event before relying on the peer.
int rawConnect(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the array holds leaves the last zero of the cleared struct in
    // place as terminator.
    std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Expects the kernel to take all bytes in one call; a short write counts as a failure, not as a
// reason to retry.
void rawWrite(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Most significant byte first: 300 becomes 00 00 01 2C. The casts keep the low eight bits of each
// shifted value.
std::string header(std::uint32_t n)
{
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

// Every server operation needs the initialised binding.
QCoro::Task<std::shared_ptr<IpcServer>> bindServer(const QString& path)
{
    // Runs before the task is even created, so the bind finds the binding ready. The test of the
    // uninitialised state calls IpcServer::bind directly to avoid this.
    velkar::test_support::ensureVelkarInit();
    return IpcServer::bind(path);
}

// A bound server with this process allowed as peer, plus a log of what it emitted. Members are
// destroyed in reverse order, so the listener and its connections go before the event list they
// write to, and the directory goes last, after the socket in it.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<IpcServer> server;
    std::vector<IpcEvent> events;
    QObject listener;

    Fixture()
    {
        server = runtime::blockOn(bindServer(dir.filePath("s.sock")));
        // The raw peers connect from this same process, so their pid is our own.
        server->allowPeerPid(::getpid());
        QObject::connect(server.get(), &IpcServer::received, &listener, [this](const IpcEvent& e) { events.push_back(e); });
    }
    // Closing must finish while the members are still alive, hence in the destructor body.
    ~Fixture() { runtime::blockOn(server->close()); }

    // Pumps the event loop until pred holds or 3 s pass.
    template<typename P>
    bool waitFor(P pred)
    {
        QDeadlineTimer deadline(3000);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asks once more, so a condition met by the last pump before the deadline still counts.
        return pred();
    }
    // Payloads in order of arrival, with connects and disconnects left out. The list is built anew
    // on each call, so indexes into it stay valid only for that copy.
    std::vector<QByteArray> messages() const
    {
        std::vector<QByteArray> out;
        for (const auto& e : events)
            if (e.kind == IpcEventKind::message)
                out.push_back(e.data);
        return out;
    }
};

} // namespace

TEST(IpcServer, ReassemblesFramesSplitAcrossWritesAndSeparatesBackToBackFrames)
{
    Fixture f;
    const int fd = rawConnect(f.server->path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(f.waitFor([&] { return !f.events.empty(); }));
    EXPECT_EQ(f.events[0].kind, IpcEventKind::connected);

    const std::string a = R"({"id":"1","result":true})";
    const std::string b = R"({"id":"2","result":"é"})";
    // Both payloads are 24 bytes, as é takes two, so the stream is 4 + 24 + 4 + 24 = 56 bytes.
    const std::string stream = header(a.size()) + a + header(b.size()) + b;
    // Byte by byte, splitting the header itself and the two-byte character.
    for (char c : stream.substr(0, 7)) {
        rawWrite(fd, std::string(1, c));
        // Gives the event loop a turn between single bytes.
        QCoreApplication::processEvents();
    }
    // The first seven bytes were a header and three payload bytes. This write of 46 bytes ends one
    // frame, holds the next header and stops after the first byte of é; the last three bytes are
    // its second byte, the quote and the brace.
    rawWrite(fd, stream.substr(7, stream.size() - 7 - 3));
    rawWrite(fd, stream.substr(stream.size() - 3));
    ASSERT_TRUE(f.waitFor([&] { return f.messages().size() == 2; }));
    EXPECT_EQ(f.messages()[0], QByteArray::fromStdString(a));
    EXPECT_EQ(f.messages()[1], QByteArray::fromStdString(b));
    ::close(fd);
    ASSERT_TRUE(f.waitFor([&] { return f.events.back().kind == IpcEventKind::disconnected; }));
    EXPECT_FALSE(f.events.back().error.has_value()) << "a clean close carries no error";
}

// A listener that removes another during an event keeps it from hearing that event and the
// rest; one added meanwhile hears what follows.
TEST(IpcServer, ListenersAddedOrRemovedWhileAnEventIsHandedOut)
{
    Fixture f;
    std::vector<QByteArray> second;
    std::vector<QByteArray> third;
    QMetaObject::Connection secondId;
    // Connected before the second listener, and Qt calls slots in order of connection, so the
    // disconnect happens before the second one gets its turn for "one". Qt does not call a slot
    // added during an emission for that same emission, so the third starts with "two".
    QObject::connect(f.server.get(), &IpcServer::received, &f.listener, [&](const IpcEvent& e) {
        if (e.kind != IpcEventKind::message || e.data != "one")
            return;
        QObject::disconnect(secondId);
        QObject::connect(f.server.get(), &IpcServer::received, &f.listener, [&](const IpcEvent& later) {
            if (later.kind == IpcEventKind::message)
                third.push_back(later.data);
        });
    });
    // The id is filled in after the lambda that uses it was connected. That works because it is
    // captured by reference and no event arrives until the loop is pumped.
    secondId = QObject::connect(f.server.get(), &IpcServer::received, &f.listener, [&](const IpcEvent& e) {
        if (e.kind == IpcEventKind::message)
            second.push_back(e.data);
    });
    const int fd = rawConnect(f.server->path());
    ASSERT_TRUE(f.waitFor([&] { return !f.events.empty(); }));
    rawWrite(fd, header(3) + "one");
    // "two" is sent once "one" has been handed out, so the listener change lies between them.
    ASSERT_TRUE(f.waitFor([&] { return f.messages().size() == 1; }));
    rawWrite(fd, header(3) + "two");
    ASSERT_TRUE(f.waitFor([&] { return f.messages().size() == 2; }));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(third, std::vector<QByteArray>{"two"});
    ::close(fd);
}

namespace {

struct BadLength {
    const char* name;
    std::uint32_t length;
    friend void PrintTo(const BadLength& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class IpcServerBadLength : public ::testing::TestWithParam<BadLength> { };

// The length alone must condemn the frame: two payload bytes follow it, far fewer than the large
// lengths announce. The connection ends with an error and no message is emitted.
TEST_P(IpcServerBadLength, ClosesTheConnectionWithAnError)
{
    const BadLength& c = GetParam();
    Fixture f;
    const int fd = rawConnect(f.server->path());
    ASSERT_TRUE(f.waitFor([&] { return !f.events.empty(); }));
    rawWrite(fd, header(c.length) + "xx");
    // Calling back() is valid because the wait above left at least the connected event in the
    // list.
    ASSERT_TRUE(f.waitFor([&] { return f.events.back().kind == IpcEventKind::disconnected; }));
    EXPECT_TRUE(f.events.back().error.has_value());
    EXPECT_TRUE(f.messages().empty());
    // The server dropped us: the peer sees end of stream.
    char buf[4];
    // The read blocks until the server closes its end, then returns 0.
    EXPECT_EQ(::read(fd, buf, sizeof buf), 0);
    ::close(fd);
}

// The middle case is one byte past the limit, 67108865. The last is the largest value that four
// header bytes can hold.
INSTANTIATE_TEST_SUITE_P(IpcServer, IpcServerBadLength,
                         ::testing::Values(BadLength{"zero length", 0}, BadLength{"over 64 MiB", 64u * 1024u * 1024u + 1u},
                                           BadLength{"4 GiB", 0xffffffffu}),
                         kolven::case_tables::CaseName());

TEST(IpcServer, SendFramesWithBigEndianLengthAndRefusesWithoutPeer)
{
    Fixture f;
    // Nobody has connected yet, so the send throws instead of keeping the message for a later
    // peer.
    EXPECT_THROW(f.server->send("{}"), velkar::IpcError);
    const int fd = rawConnect(f.server->path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(f.waitFor([&] { return !f.events.empty(); }));
    // Larger than a socket buffer: it goes through the queue, and so does the frame after it.
    // A pattern, not one repeated byte, so a wrong offset into a partly sent frame shows.
    QByteArray big(300'000, '\0');
    // The period of 23 does not divide the usual buffer sizes: skipping 65536 bytes would shift
    // the letters by 9 places.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 23);
    f.server->send("{\"a\":1}");
    f.server->send(big);
    f.server->send("{\"b\":2}");
    std::string got;
    char buf[65536];
    QDeadlineTimer deadline(5000);
    // Expects 4 + 7 + 4 + 300000 + 4 + 7 = 300026 bytes. Reading without blocking, in turns with
    // the event loop, drains the socket while the server's queue moves on; a blocking read could
    // stall both in this one thread.
    while (got.size() < 4 + 7 + 4 + big.size() + 4 + 7 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
    }
    // The first frame fills bytes 0 to 10, the big one's header 11 to 14 and its payload starts at
    // 15. The last comparison runs to the end of the data, so surplus bytes fail it too.
    EXPECT_EQ(got.substr(0, 11), header(7) + "{\"a\":1}");
    EXPECT_EQ(got.substr(11, 4), header(static_cast<std::uint32_t>(big.size())));
    EXPECT_TRUE(got.compare(15, std::size_t(big.size()), big.constData(), std::size_t(big.size())) == 0);
    EXPECT_EQ(got.substr(15 + std::size_t(big.size())), header(7) + "{\"b\":2}");
    ::close(fd);
}

TEST(IpcServer, RefusesAPeerWhosePidWasNeverAllowed)
{
    QTemporaryDir dir;
    auto server = runtime::blockOn(bindServer(dir.filePath("s.sock")));
    // Keeps the refusal well inside the 3 s deadline below.
    server->setPeerWaitMs(100);
    std::vector<QString> refusals;
    std::vector<IpcEvent> events;
    server->setDiagnostics([&](const QString& s) { refusals.push_back(s); });
    QObject::connect(server.get(), &IpcServer::received, server.get(), [&](const IpcEvent& e) { events.push_back(e); });
    const int fd = rawConnect(server->path());
    QDeadlineTimer deadline(3000);
    while (refusals.empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(refusals.size(), 1u);
    // The message must name the refused pid, so that a log shows who tried.
    EXPECT_TRUE(refusals[0].contains(QString::number(::getpid())));
    EXPECT_TRUE(events.empty()) << "a refused peer never becomes the connection";
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 0);
    ::close(fd);
    // There is no Fixture here to close the server.
    runtime::blockOn(server->close());
}

TEST(IpcServer, StaleSocketIsReplacedOnlyWhenItIsOursAndDead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    {
        auto live = runtime::blockOn(bindServer(path));
        // Someone listening: the path is not taken over.
        EXPECT_THROW(runtime::blockOn(bindServer(path)), velkar::IpcError);
        // Closing frees the path; otherwise the bind of the dead socket below would fail with the
        // address in use.
        runtime::blockOn(live->close());
    }
    // A dead socket file left behind by a crashed process is ours and is replaced.
    {
        // Bound but not listening, then closed: the file stays on disk with nobody behind it, as
        // after a crash.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    auto server = runtime::blockOn(bindServer(path));
    // The word struct is needed because stat also names the function.
    struct stat st{};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner alone connect.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    runtime::blockOn(server->close());
    EXPECT_FALSE(QFile::exists(path)) << "close removes the socket file";

    // A regular file at the path is never deleted.
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(runtime::blockOn(bindServer(path)), velkar::IpcError);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(IpcServer, OperationsBeforeInitFailWithTheStateErrorAndBindNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sock");
    // Undoes the initialisation that an earlier test in this process may have done.
    velkar::VelkarLib::resetForTesting();
    try {
        runtime::blockOn(IpcServer::bind(path));
        FAIL() << "expected a state error";
    } catch (const velkar::VelkarStateError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("not initialised")));
    }
    EXPECT_FALSE(QFile::exists(path)) << "no socket is created before init";

    // A server bound after init refuses to send once the binding is gone again.
    runtime::blockOn(velkar::VelkarLib::init());
    auto server = runtime::blockOn(IpcServer::bind(path));
    velkar::VelkarLib::resetForTesting();
    EXPECT_THROW(server->send(QByteArray("{}")), velkar::VelkarStateError);
    runtime::blockOn(server->close()); // close never fails
    EXPECT_FALSE(QFile::exists(path));
    // The binding is shared by the process, so it is left initialised for the tests that follow.
    runtime::blockOn(velkar::VelkarLib::init());
}

TEST(IpcServer, AFloodOfMessagesIsHandedOutInSlicesPerTurnAndInOrder)
{
    Fixture f;
    int thisTurn = 0;
    int mostInOneTurn = 0;
    QObject::connect(f.server.get(), &IpcServer::received, &f.listener, [&](const IpcEvent& e) {
        if (e.kind != IpcEventKind::message)
            return;
        // The first message of a turn posts a reset, and a queued call cannot run until the
        // handler in progress has returned to the loop. The counter therefore grows over messages
        // handed out back to back and starts again at zero with the next slice.
        if (thisTurn++ == 0) // the reset runs once the current turn has ended
            QMetaObject::invokeMethod(f.server.get(), [&] { thisTurn = 0; }, Qt::QueuedConnection);
        mostInOneTurn = std::max(mostInOneTurn, thisTurn);
    });
    const int fd = rawConnect(f.server->path());
    ASSERT_TRUE(f.waitFor([&] { return !f.events.empty(); }));
    // Five full slices, so handing out everything in one go would exceed the limit clearly.
    constexpr int kCount = 5 * IpcServer::kEventsPerTurn;
    std::string stream;
    for (int i = 0; i < kCount; ++i) {
        const std::string m = std::to_string(i);
        stream += header(static_cast<std::uint32_t>(m.size())) + m;
    }
    rawWrite(fd, stream); // one write: the I/O thread reads the whole backlog at once
    ASSERT_TRUE(f.waitFor([&] { return f.messages().size() == static_cast<std::size_t>(kCount); }));
    const auto got = f.messages();
    // Each payload is its own index in decimal, which exposes a lost, doubled or swapped message.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)], QByteArray::number(i));
    EXPECT_LE(mostInOneTurn, IpcServer::kEventsPerTurn);

    // The end of the stream still comes after every message.
    ::close(fd);
    ASSERT_TRUE(f.waitFor([&] { return f.events.back().kind == IpcEventKind::disconnected; }));
}

TEST(IpcServer, ANewPeerTakesThePlaceOfTheCurrentOneAndStartsWithACleanFrame)
{
    Fixture f;
    const int a = rawConnect(f.server->path());
    ASSERT_GE(a, 0);
    ASSERT_TRUE(f.waitFor([&] { return !f.events.empty(); }));
    // The old peer leaves half a frame behind.
    rawWrite(a, header(10) + "12345");
    const int b = rawConnect(f.server->path());
    ASSERT_GE(b, 0);
    ASSERT_TRUE(f.waitFor([&] { return f.events.size() >= 2; }));
    EXPECT_EQ(f.events[1].kind, IpcEventKind::connected) << "no disconnect between the two";
    EXPECT_NE(f.events[1].peerId, f.events[0].peerId);
    char c;
    // Closed: an end of stream, or a reset when its half frame was still unread.
    EXPECT_LE(::read(a, &c, 1), 0) << "the replaced peer is closed";
    rawWrite(b, header(2) + "{}");
    ASSERT_TRUE(f.waitFor([&] { return f.messages().size() == 1; }));
    EXPECT_EQ(f.messages()[0], QByteArray("{}"));
    f.server->send("ok");
    std::string got;
    char buf[16];
    QDeadlineTimer deadline(3000);
    // Six bytes are due: a four-byte header and "ok".
    while (got.size() < 6 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        const ssize_t n = ::recv(b, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, header(2) + "ok") << "sends go to the new peer";
    ::close(a);
    ::close(b);
}

TEST(IpcServer, TheFramePreparerRunsOnTheSocketsThreadAndItsResultTravelsWithTheFrame)
{
    struct Length final : velkar::IpcPrepared {
        qsizetype size = 0;
        std::thread::id thread;
    };
    Fixture f;
    // Captures nothing, since it runs on another thread than the test; what it learns travels in
    // the returned object. A null result is allowed and still delivers the frame.
    f.server->setFramePreparer([](const QByteArray& frame) -> std::shared_ptr<velkar::IpcPrepared> {
        if (frame == "skip")
            return nullptr;
        auto p = std::make_shared<Length>();
        p->size = frame.size();
        p->thread = std::this_thread::get_id();
        return p;
    });
    const int fd = rawConnect(f.server->path());
    ASSERT_GE(fd, 0);
    rawWrite(fd, header(3) + "abc" + header(4) + "skip" + header(5) + "hello");
    ASSERT_TRUE(f.waitFor([&] { return f.messages().size() == 3; }));
    // These pointers do not own anything. The events keep the prepared objects alive, so the event
    // list must outlive their use.
    std::vector<const Length*> prepared;
    for (const auto& e : f.events)
        if (e.kind == IpcEventKind::message)
            prepared.push_back(dynamic_cast<const Length*>(e.prepared.get()));
    // Checked first because both are dereferenced below; the middle one is expected to be null.
    ASSERT_TRUE(prepared[0] && prepared[2]);
    EXPECT_EQ(prepared[0]->size, 3);
    EXPECT_EQ(prepared[1], nullptr) << "a frame the preparer leaves reaches the UI thread as bytes only";
    EXPECT_EQ(prepared[2]->size, 5);
    EXPECT_NE(prepared[0]->thread, std::this_thread::get_id());
    EXPECT_EQ(f.messages()[2], QByteArray("hello")) << "the bytes travel too";
    ::close(fd);
}
