#include "platform/velkar/ipc_server.h"

#include "platform/velkar/ipc_framing.h"
#include "platform/velkar/velkar_lib.h"
#include "platform/runtime/qt_scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace kolven::velkar {

namespace {

QString errnoText(const char* what, int err)
{
    return QString::fromUtf8("%1: %2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(err)));
}

using Clock = std::chrono::steady_clock;

// Frames up to this size are written straight from the sending thread.
constexpr qsizetype kDirectSendBytes = 64 * 1024;

struct Parked {
    int fd;
    std::int64_t pid;
    Clock::time_point deadline;
};

// Hands events out as one work item, so the microtasks they queue (the resumption of the call
// that awaited an answer) run right after it instead of on another wake-up of the event loop.
template<typename Fn>
void ipcWorkItem(Fn&& fn)
{
    // The Qt scheduler's class is final: a type check stands for the cast every answer would pay.
    auto& scheduler = runtime::Scheduler::instance();
    if (typeid(scheduler) == typeid(runtime::QtScheduler))
        static_cast<runtime::QtScheduler&>(scheduler).runWorkItem(fn);
    else
        fn();
}

} // namespace

struct IpcServer::Impl {
    QString path;
    int listenFd = -1;
    int wakeFd = -1;
    std::thread io;
    std::atomic<bool> stopping{false};
    bool closed = false;

    // Guards the current peer's fd, its pending output and the allowed pids.
    std::mutex mutex;
    int clientFd = -1;
    std::uint32_t clientId = 0;
    // Unsent output: whole frames shared with their senders (never copied), the first one
    // partly written up to outOffset.
    std::deque<QByteArray> outQueue;
    qsizetype outOffset = 0;
    std::vector<std::int64_t> allowedPids;
    int peerWaitMs = 5000;
    std::shared_ptr<const IpcFramePreparer> preparer;
    // Replaced peers, shut down by the I/O thread; the UI thread closes them once its read
    // notifier has let go, so a reused fd number never reaches the notifier.
    std::vector<int> retired;

    // Events in order of happening. Frames for the preparer are staged for the I/O thread; while
    // anything is staged, everything after it is staged too, so nothing overtakes it.
    std::mutex eventsMutex;
    std::deque<IpcEvent> staged;
    bool staging = false; // the I/O thread is preparing what it took from staged
    std::vector<IpcEvent> pending;
    bool posted = false;
    bool streamEnded = false;
    // UI thread only: events taken from pending but not yet handed out.
    std::deque<IpcEvent> inbox;
    bool endAfterInbox = false;

    std::function<void(const QString&)> diagnostics;
    std::vector<QString> refusals; // guarded by eventsMutex

    // UI thread only: the current peer is read here, where its answers are awaited, so an
    // answer costs no hop through the I/O thread.
    QSocketNotifier* reader = nullptr;
    int readerFd = -1;
    std::uint32_t readerId = 0;
    // Reads made by the UI thread; the I/O thread reads only while this stands still.
    std::atomic<std::uint64_t> uiReads{0};
    // Guarded by mutex: whichever thread reads, it reads the one stream.
    FrameDecoder decoder;
    std::uint32_t decoderFor = 0;

    IpcServer* owner = nullptr;

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    // Caller holds eventsMutex. True when the UI thread has to be asked to deliver.
    bool toPendingLocked(IpcEvent e)
    {
        if (e.kind == IpcEventKind::failed)
            streamEnded = true;
        pending.push_back(std::move(e));
        if (posted)
            return false;
        posted = true;
        return true;
    }

    void postDeliver()
    {
        QMetaObject::invokeMethod(owner, [o = QPointer<IpcServer>(owner)] {
            if (o)
                ipcWorkItem([&] { o->deliver(); });
        }, Qt::QueuedConnection);
    }

    // Queues events behind everything before them; frames that want the preparer go by way of
    // the I/O thread. Any thread.
    void enqueue(std::vector<IpcEvent> events, bool prepare)
    {
        bool ask = false;
        bool wakeIo = false;
        {
            std::lock_guard lock(eventsMutex);
            if (prepare || staging || !staged.empty()) {
                wakeIo = staged.empty() && !staging;
                for (auto& e : events)
                    staged.push_back(std::move(e));
            } else {
                for (auto& e : events)
                    ask = toPendingLocked(std::move(e)) || ask;
            }
        }
        if (wakeIo)
            wake();
        if (ask)
            postDeliver();
    }

    void post(IpcEvent e)
    {
        std::vector<IpcEvent> one;
        one.push_back(std::move(e));
        enqueue(std::move(one), false);
    }

    // I/O thread: runs the preparer over the staged frames and passes them on in order.
    void prepareStaged()
    {
        for (;;) {
            std::deque<IpcEvent> batch;
            std::shared_ptr<const IpcFramePreparer> prepare;
            {
                std::lock_guard lock(eventsMutex);
                if (staged.empty()) {
                    staging = false;
                    return;
                }
                batch.swap(staged);
                staging = true;
            }
            {
                std::lock_guard lock(mutex);
                prepare = preparer;
            }
            for (auto& e : batch)
                if (e.kind == IpcEventKind::message && !e.prepared && prepare && *prepare)
                    e.prepared = (*prepare)(e.data);
            bool ask = false;
            {
                std::lock_guard lock(eventsMutex);
                for (auto& e : batch)
                    ask = toPendingLocked(std::move(e)) || ask;
            }
            if (ask)
                postDeliver();
        }
    }

    // The server cannot go on: report it and end the event stream.
    void fatal(const QString& text)
    {
        post(IpcEvent{IpcEventKind::failed, std::nullopt, {}, text, nullptr});
    }

    void refuse(int fd, const QString& why)
    {
        ::close(fd);
        bool ask = false;
        {
            std::lock_guard lock(eventsMutex);
            refusals.push_back(why);
            if (!posted)
                ask = posted = true;
        }
        if (ask)
            postDeliver();
    }

    bool pidAllowed(std::int64_t pid)
    {
        std::lock_guard lock(mutex);
        return std::find(allowedPids.begin(), allowedPids.end(), pid) != allowedPids.end();
    }

    void adopt(int fd)
    {
        std::uint32_t id;
        {
            std::lock_guard lock(mutex);
            // A new core connection takes the place of the old one without a disconnect event.
            if (clientFd >= 0) {
                ::shutdown(clientFd, SHUT_RDWR);
                retired.push_back(clientFd);
            }
            clientFd = fd;
            outQueue.clear();
            outOffset = 0;
            id = ++clientId;
        }
        post(IpcEvent{IpcEventKind::connected, id, {}, std::nullopt, nullptr});
    }

    // Writes as much queued output as the socket takes. Caller holds mutex.
    bool flushLocked(QString& error)
    {
        while (!outQueue.empty()) {
            iovec iov[16];
            int count = 0;
            for (auto it = outQueue.begin(); it != outQueue.end() && count < 16; ++it, ++count) {
                const qsizetype skip = count == 0 ? outOffset : 0;
                iov[count] = {const_cast<char*>(it->constData()) + skip, static_cast<size_t>(it->size() - skip)};
            }
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = static_cast<std::size_t>(count);
            ssize_t n = ::sendmsg(clientFd, &msg, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                if (errno == EINTR)
                    continue;
                error = errnoText("send", errno);
                return false;
            }
            while (n > 0) {
                const qsizetype left = outQueue.front().size() - outOffset;
                if (n < left) {
                    outOffset += n;
                    break;
                }
                n -= left;
                outQueue.pop_front();
                outOffset = 0;
            }
        }
        return true;
    }

    // UI thread. Lets go of the read notifier and closes the replaced peers.
    void detachReader()
    {
        if (reader) {
            reader->setEnabled(false);
            reader->deleteLater();
            reader = nullptr;
        }
        readerFd = -1;
        std::vector<int> old;
        {
            std::lock_guard lock(mutex);
            old.swap(retired);
        }
        for (int fd : old)
            ::close(fd);
    }

    // UI thread, when the connection with this id is handed out.
    void attachReader(std::uint32_t id)
    {
        detachReader();
        int fd;
        {
            std::lock_guard lock(mutex);
            if (clientId != id || clientFd < 0)
                return; // replaced already: its own connected event attaches the next one
            fd = clientFd;
        }
        readerFd = fd;
        readerId = id;
        reader = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
        QObject::connect(reader, &QSocketNotifier::activated, owner, [this] { readOnUi(); });
    }

    struct ReadResult {
        std::vector<IpcEvent> frames;
        bool gone = false;
        std::optional<QString> error;
    };
    // UI thread only: the frames vector of the last read, kept for its capacity.
    std::vector<IpcEvent> uiFrames;
    void readLocked(int fd, ReadResult& r);
    void readOnUi();
    void readOnIo(int fd, std::uint32_t connection);
    void run();
};

// How long input may wait for the UI thread before the I/O thread reads it.
constexpr auto kUiReadGrace = std::chrono::milliseconds(5);

// One read takes at most this much.
constexpr std::size_t kReadBytes = 256 * 1024;

// Frames of one read up to this size are handed out at once when nothing waits before them.
constexpr qsizetype kInlineFrameBytes = 16 * 1024;

// Caller holds mutex and checked that fd is the current peer's. Reads what the socket holds.
void IpcServer::Impl::readLocked(int fd, ReadResult& r)
{
    if (decoderFor != clientId) {
        // The decoder belongs to one connection: a replaced peer's half-read frame must not
        // leak into the new stream.
        decoder = FrameDecoder{};
        decoderFor = clientId;
    }
    for (int rounds = 0; rounds < 16; ++rounds) {
        // Read straight into the decoder's buffer: the bytes are copied once, into their frame.
        const ssize_t n = ::read(fd, decoder.reserveTail(kReadBytes), kReadBytes);
        decoder.commit(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n > 0) {
            while (auto frame = decoder.next())
                r.frames.push_back(IpcEvent{IpcEventKind::message, std::nullopt, std::move(*frame), std::nullopt, nullptr});
            if (decoder.failed()) {
                r.gone = true;
                r.error = QString::fromStdString(decoder.error());
                break;
            }
            if (static_cast<std::size_t>(n) < kReadBytes)
                break;
            continue;
        }
        if (n == 0) {
            r.gone = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            r.gone = true;
            r.error = errnoText("read", errno);
        }
        break;
    }
    if (r.gone) {
        clientFd = -1;
        outQueue.clear();
        outOffset = 0;
    }
}

void IpcServer::Impl::readOnUi()
{
    if (closed || readerFd < 0)
        return;
    ReadResult r;
    r.frames = std::move(uiFrames);
    r.frames.clear();
    bool handOut = false;
    {
        std::lock_guard lock(mutex);
        if (clientFd != readerFd || clientId != readerId) {
            // Replaced, or ended by the I/O thread: the next connected event brings a reader.
            readerFd = -1;
        } else {
            readLocked(readerFd, r);
            uiReads.fetch_add(1, std::memory_order_relaxed);
            if (r.gone)
                ::close(readerFd); // the notifier goes below, before the loop polls again
            // A lone small answer with nothing before it is handed out right here; the
            // preparer's work on it would cost more in thread hops than it saves.
            if (!r.gone && r.frames.size() == 1 && r.frames.front().data.size() < kInlineFrameBytes) {
                std::lock_guard events(eventsMutex);
                handOut = staged.empty() && !staging && pending.empty() && !posted && inbox.empty();
            }
            if (!handOut) {
                if (r.gone)
                    r.frames.push_back(IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, r.error, nullptr});
                if (!r.frames.empty())
                    enqueue(std::move(r.frames), preparer && *preparer);
            }
        }
    }
    if (readerFd < 0) {
        detachReader();
        return;
    }
    if (r.gone) {
        reader->setEnabled(false);
        reader->deleteLater();
        reader = nullptr;
        readerFd = -1;
        wake(); // the I/O thread stops watching the closed fd
        return;
    }
    IpcEvent answer;
    if (handOut)
        answer = std::move(r.frames.front());
    r.frames.clear();
    uiFrames = std::move(r.frames);
    if (handOut) // last: a listener may end this server
        ipcWorkItem([&, o = owner] { emit o->received(answer); });
}

// I/O thread: the UI thread left the socket unread for a while (it may be blocked, even in a
// write to this very peer), so this thread reads instead; the frames keep their order.
void IpcServer::Impl::readOnIo(int fd, std::uint32_t connection)
{
    std::lock_guard lock(mutex);
    if (clientFd != fd || clientId != connection)
        return;
    ReadResult r;
    readLocked(fd, r);
    if (r.gone) {
        // The UI thread's notifier still watches the fd: it is closed there.
        ::shutdown(fd, SHUT_RDWR);
        retired.push_back(fd);
        r.frames.push_back(IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, r.error, nullptr});
    }
    if (!r.frames.empty())
        enqueue(std::move(r.frames), true);
}

void IpcServer::Impl::run()
{
    std::vector<Parked> parked;
    // Reading is the UI thread's. This thread watches the socket only once the UI thread has
    // not read for a grace period, and reads itself when input then waits out another one.
    std::uint64_t seenUiReads = uiReads.load();
    std::uint32_t watchedConnection = 0;
    Clock::time_point uiReadSeen = Clock::now();
    std::optional<Clock::time_point> unreadSince;

    while (!stopping.load()) {
        int fd;
        std::uint32_t connection;
        bool wantOut;
        {
            std::lock_guard lock(mutex);
            fd = clientFd;
            connection = clientId;
            wantOut = !outQueue.empty();
        }
        auto now = Clock::now();
        int timeout = -1;
        auto within = [&](Clock::time_point until) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            const int t = int(std::max<long long>(ms, 1));
            timeout = timeout < 0 ? t : std::min(timeout, t);
        };
        bool watchIn = false;
        if (fd >= 0) {
            const std::uint64_t seq = uiReads.load(std::memory_order_relaxed);
            if (seq != seenUiReads || connection != watchedConnection) {
                seenUiReads = seq;
                watchedConnection = connection;
                uiReadSeen = now;
                unreadSince.reset();
            }
            if (unreadSince && now - *unreadSince >= kUiReadGrace) {
                unreadSince.reset();
                pollfd probe{fd, POLLIN, 0};
                if (::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLIN | POLLHUP | POLLERR)))
                    readOnIo(fd, connection);
                continue;
            }
            if (unreadSince)
                within(*unreadSince + kUiReadGrace);
            else if (now - uiReadSeen < kUiReadGrace)
                within(uiReadSeen + kUiReadGrace);
            else
                watchIn = true;
        }
        std::vector<pollfd> fds;
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        if (fd >= 0 && (wantOut || watchIn))
            fds.push_back({fd, short((watchIn ? POLLIN : 0) | (wantOut ? POLLOUT : 0)), 0});
        for (const auto& p : parked)
            within(p.deadline);
        const int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            fatal(errnoText("poll", errno));
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
        }
        if (stopping.load())
            break;

        prepareStaged();

        // Parked peers: admitted once their pid is named, refused after the wait.
        for (auto it = parked.begin(); it != parked.end();) {
            if (pidAllowed(it->pid)) {
                adopt(it->fd);
                it = parked.erase(it);
            } else if (Clock::now() >= it->deadline) {
                refuse(it->fd, QString::fromUtf8("Refused core socket peer with pid %1: not the launched core").arg(it->pid));
                it = parked.erase(it);
            } else {
                ++it;
            }
        }

        if (fds[1].revents & (POLLERR | POLLNVAL)) {
            fatal(QString::fromUtf8("listening socket failed"));
            break;
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c < 0)
                    break;
                ucred cred{};
                socklen_t len = sizeof cred;
                if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
                    refuse(c, errnoText("Refused core socket peer: SO_PEERCRED", errno));
                    continue;
                }
                if (cred.uid != ::geteuid()) {
                    refuse(c, QString::fromUtf8("Refused core socket peer of uid %1").arg(cred.uid));
                    continue;
                }
                if (pidAllowed(cred.pid)) {
                    adopt(c);
                } else {
                    int waitMs;
                    {
                        std::lock_guard lock(mutex);
                        waitMs = peerWaitMs;
                    }
                    parked.push_back({c, cred.pid, Clock::now() + std::chrono::milliseconds(waitMs)});
                }
            }
        }

        if (fds.size() > 2 && watchIn && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && !unreadSince)
            unreadSince = Clock::now();
        if (fds.size() > 2 && wantOut && (fds[2].revents & (POLLOUT | POLLHUP | POLLERR))) {
            // The polled fd may have been replaced or closed meanwhile: only the current one is written.
            std::lock_guard lock(mutex);
            QString err;
            if (clientFd == fd && clientId == connection && !flushLocked(err)) {
                // The UI thread's read sees the end and reports it; nothing more can be sent.
                ::shutdown(fd, SHUT_RDWR);
                outQueue.clear();
                outOffset = 0;
            }
        }
    }
    for (const auto& p : parked)
        ::close(p.fd);
}

IpcServer::IpcServer() : d(std::make_unique<Impl>())
{
    d->owner = this;
}

IpcServer::~IpcServer()
{
    if (!d->closed) {
        d->stopping = true;
        if (d->wakeFd >= 0)
            d->wake();
        if (d->io.joinable())
            d->io.join();
        delete d->reader;
        d->reader = nullptr;
        d->detachReader();
        if (d->clientFd >= 0)
            ::close(d->clientFd);
        if (d->listenFd >= 0) {
            ::close(d->listenFd);
            ::unlink(d->path.toLocal8Bit().constData());
        }
        if (d->wakeFd >= 0)
            ::close(d->wakeFd);
    }
}

QCoro::Task<std::shared_ptr<IpcServer>> IpcServer::bind(const QString& socketPath)
{
    // Copied before anything else: GCC 12 mishandles by-value coroutine parameters.
    const QString path = socketPath;
    VelkarLib::requireInitialized();
    const QByteArray native = path.toLocal8Bit();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path)
        throw IpcError(QString::fromUtf8("Socket path is empty or too long: %1").arg(path));
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));

    // A file already at the path is removed only when it is our own socket with nobody listening.
    struct stat st{};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            throw IpcError(QString::fromUtf8("Refusing to replace %1: not a socket of this user").arg(path));
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (answered)
            throw IpcError(QString::fromUtf8("Socket %1 is in use by another process").arg(path));
        ::unlink(native.constData());
    }

    std::shared_ptr<IpcServer> server(new IpcServer());
    Impl& d = *server->d;
    d.path = path;
    d.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.listenFd < 0)
        throw IpcError(errnoText("socket", errno));
    if (::bind(d.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(d.listenFd);
        d.listenFd = -1;
        throw IpcError(errnoText("bind", err));
    }
    ::chmod(native.constData(), 0600);
    if (::listen(d.listenFd, 8) != 0) {
        const int err = errno;
        ::close(d.listenFd);
        ::unlink(native.constData());
        d.listenFd = -1;
        throw IpcError(errnoText("listen", err));
    }
    d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d.io = std::thread([impl = server->d.get()] { impl->run(); });
    co_return server;
}

void IpcServer::deliver()
{
    std::vector<QString> refusals;
    {
        std::lock_guard lock(d->eventsMutex);
        for (auto& e : d->pending)
            d->inbox.push_back(std::move(e));
        d->pending.clear();
        refusals.swap(d->refusals);
        if (d->streamEnded)
            d->endAfterInbox = true;
        d->streamEnded = false;
    }
    QPointer<IpcServer> self(this);
    for (const auto& r : refusals)
        if (d->diagnostics)
            d->diagnostics(r);
    // A backlog is handed out a slice per turn, so a flood of messages never holds the UI
    // thread for long; the rest follows on the next turn, in order.
    for (int n = 0; n < kEventsPerTurn; ++n) {
        if (!self || d->closed)
            return;
        if (d->inbox.empty())
            break;
        IpcEvent e = std::move(d->inbox.front());
        d->inbox.pop_front();
        if (e.kind == IpcEventKind::connected && e.peerId)
            d->attachReader(*e.peerId);
        emit received(e);
    }
    if (!self || d->closed)
        return;
    {
        // One delivery is queued at a time: the I/O thread posts only while none is.
        std::lock_guard lock(d->eventsMutex);
        const bool more = !d->inbox.empty() || !d->pending.empty() || !d->refusals.empty() || d->streamEnded;
        d->posted = more;
        if (more) {
            d->postDeliver();
            return;
        }
    }
    if (d->endAfterInbox) {
        d->endAfterInbox = false;
        emit streamEnded();
    }
}

void IpcServer::send(const QByteArray& payload)
{
    VelkarLib::requireInitialized();
    if (d->closed)
        throw IpcError(QString::fromUtf8("IPC server is closed"));
    if (payload.isEmpty() || static_cast<std::uint64_t>(payload.size()) > kMaxFrameBytes)
        throw IpcError(QString::fromUtf8("Message of %1 bytes cannot be framed").arg(payload.size()));
    std::lock_guard lock(d->mutex);
    if (d->clientFd < 0)
        throw IpcError(QString::fromUtf8("No core is connected"));
    char header[4];
    writeFrameHeader(static_cast<std::uint32_t>(payload.size()), header);
    // A large frame is left to the I/O thread: the kernel's copy of it would stall this one.
    if (!d->outQueue.empty() || payload.size() >= kDirectSendBytes) {
        d->outQueue.emplace_back(header, 4);
        d->outQueue.push_back(payload);
        d->wake();
        return;
    }
    // Write straight from this thread when the socket takes it, to spare a thread hop.
    iovec iov[2] = {{header, 4}, {const_cast<char*>(payload.constData()), static_cast<size_t>(payload.size())}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    std::size_t total = 4 + static_cast<std::size_t>(payload.size());
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::sendmsg(d->clientFd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            throw IpcError(errnoText("send", errno));
        }
        done += static_cast<std::size_t>(n);
        break;
    }
    if (done < total) {
        // The unsent rest is queued by reference to the caller's buffer, not copied.
        if (done < 4) {
            d->outQueue.emplace_back(header + done, static_cast<qsizetype>(4 - done));
            d->outQueue.push_back(payload);
            d->outOffset = 0;
        } else {
            d->outQueue.push_back(payload);
            d->outOffset = static_cast<qsizetype>(done - 4);
        }
        d->wake();
    }
}

QCoro::Task<void> IpcServer::close()
{
    if (d->closed)
        co_return;
    d->closed = true;
    d->stopping = true;
    d->wake();
    if (d->io.joinable())
        d->io.join();
    d->detachReader();
    {
        std::lock_guard lock(d->mutex);
        if (d->clientFd >= 0)
            ::close(d->clientFd);
        d->clientFd = -1;
    }
    ::close(d->listenFd);
    d->listenFd = -1;
    ::unlink(d->path.toLocal8Bit().constData());
    ::close(d->wakeFd);
    d->wakeFd = -1;
    co_return;
}

void IpcServer::allowPeerPid(std::int64_t pid)
{
    {
        std::lock_guard lock(d->mutex);
        d->allowedPids.push_back(pid);
    }
    if (!d->closed && d->wakeFd >= 0)
        d->wake();
}

void IpcServer::setPeerWaitMs(int ms)
{
    std::lock_guard lock(d->mutex);
    d->peerWaitMs = ms;
}

void IpcServer::setDiagnostics(std::function<void(const QString&)> sink)
{
    d->diagnostics = std::move(sink);
}

void IpcServer::setFramePreparer(IpcFramePreparer preparer)
{
    auto shared = preparer ? std::make_shared<const IpcFramePreparer>(std::move(preparer)) : nullptr;
    std::lock_guard lock(d->mutex);
    d->preparer = std::move(shared);
}

QString IpcServer::path() const
{
    return d->path;
}

bool IpcServer::isClosed() const
{
    return d->closed;
}

} // namespace kolven::velkar
