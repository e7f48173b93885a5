#include "platform/velkar/ipc_server.h"

#include "platform/velkar/ipc_framing.h"
#include "platform/velkar/velkar_lib.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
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

    // Events waiting for the UI thread.
    std::mutex eventsMutex;
    std::vector<IpcEvent> pending;
    bool posted = false;
    bool streamEnded = false;
    // UI thread only: events taken from pending but not yet handed out.
    std::deque<IpcEvent> inbox;
    bool endAfterInbox = false;

    std::function<void(const QString&)> diagnostics;
    std::vector<QString> refusals; // guarded by eventsMutex

    IpcServer* owner = nullptr;

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    // Runs add under eventsMutex; the UI thread is asked to deliver once per batch.
    template<typename Add>
    void queueForUi(Add add)
    {
        {
            std::lock_guard lock(eventsMutex);
            add();
            if (posted)
                return;
            posted = true;
        }
        QMetaObject::invokeMethod(owner, [o = owner] { o->deliver(); }, Qt::QueuedConnection);
    }

    void post(IpcEvent e)
    {
        queueForUi([&] { pending.push_back(std::move(e)); });
    }

    void postAll(std::vector<IpcEvent>& events)
    {
        queueForUi([&] {
            if (pending.empty())
                pending.swap(events);
            else
                std::move(events.begin(), events.end(), std::back_inserter(pending));
        });
    }

    // The server cannot go on: report it and end the event stream.
    void fatal(const QString& text)
    {
        queueForUi([&] {
            pending.push_back(IpcEvent{IpcEventKind::failed, std::nullopt, {}, text, nullptr});
            streamEnded = true;
        });
    }

    void refuse(int fd, const QString& why)
    {
        ::close(fd);
        queueForUi([&] { refusals.push_back(why); });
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
            if (clientFd >= 0)
                ::close(clientFd);
            clientFd = fd;
            outQueue.clear();
            outOffset = 0;
            id = ++clientId;
        }
        post(IpcEvent{IpcEventKind::connected, id, {}, std::nullopt, nullptr});
    }

    void dropClient(std::optional<QString> error)
    {
        {
            std::lock_guard lock(mutex);
            if (clientFd < 0)
                return;
            ::close(clientFd);
            clientFd = -1;
            outQueue.clear();
            outOffset = 0;
        }
        post(IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, std::move(error), nullptr});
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

    void run();
};

void IpcServer::Impl::run()
{
    std::vector<Parked> parked;
    // The decoder belongs to one connection, known by its id: a closed peer's fd number can be
    // handed to the next peer, and its half-read frame must not leak into the new stream.
    FrameDecoder decoder;
    std::uint32_t decoderFor = 0;
    std::vector<char> buf(256 * 1024);

    while (!stopping.load()) {
        int fd;
        std::uint32_t connection;
        bool wantOut;
        std::shared_ptr<const IpcFramePreparer> prepare;
        {
            std::lock_guard lock(mutex);
            fd = clientFd;
            connection = clientId;
            wantOut = !outQueue.empty();
            prepare = preparer;
        }
        if (connection != decoderFor) {
            decoder = FrameDecoder{};
            decoderFor = connection;
        }
        std::vector<pollfd> fds;
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        if (fd >= 0)
            fds.push_back({fd, short(POLLIN | (wantOut ? POLLOUT : 0)), 0});
        int timeout = -1;
        const auto now = Clock::now();
        for (const auto& p : parked) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count();
            timeout = timeout < 0 ? int(std::max<long long>(ms, 0)) : std::min(timeout, int(std::max<long long>(ms, 0)));
        }
        const int rc = ::poll(fds.data(), fds.size(), parked.empty() ? -1 : std::max(timeout, 1));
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

        bool stillCurrent;
        {
            // A peer adopted above replaced the polled one: its fd may already be reused.
            std::lock_guard lock(mutex);
            stillCurrent = clientFd == fd && clientId == connection;
        }
        if (fd >= 0 && fds.size() > 2 && stillCurrent) {
            const short re = fds[2].revents;
            if (re & POLLOUT) {
                std::lock_guard lock(mutex);
                QString err;
                if (clientFd == fd && !flushLocked(err)) {
                    // Reported below through the read path or on the next poll as an error.
                    ::shutdown(fd, SHUT_RDWR);
                }
            }
            if (re & (POLLIN | POLLHUP | POLLERR)) {
                bool gone = false;
                std::optional<QString> error;
                for (int rounds = 0; rounds < 16; ++rounds) {
                    const ssize_t n = ::read(fd, buf.data(), buf.size());
                    if (n > 0) {
                        decoder.feed(buf.data(), static_cast<std::size_t>(n));
                        // The frames of one read reach the UI thread together, under one lock.
                        std::vector<IpcEvent> batch;
                        while (auto frame = decoder.next()) {
                            std::shared_ptr<IpcPrepared> prepared;
                            if (prepare && *prepare)
                                prepared = (*prepare)(*frame);
                            batch.push_back(IpcEvent{IpcEventKind::message, std::nullopt, std::move(*frame), std::nullopt,
                                std::move(prepared)});
                        }
                        if (!batch.empty())
                            postAll(batch);
                        if (decoder.failed()) {
                            gone = true;
                            error = QString::fromStdString(decoder.error());
                            break;
                        }
                        if (static_cast<std::size_t>(n) < buf.size())
                            break;
                        continue;
                    }
                    if (n == 0) {
                        gone = true;
                        break;
                    }
                    if (errno == EINTR)
                        continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK) {
                        gone = true;
                        error = errnoText("read", errno);
                    }
                    break;
                }
                if (gone) {
                    bool current;
                    {
                        std::lock_guard lock(mutex);
                        current = clientFd == fd;
                    }
                    if (current)
                        dropClient(std::move(error));
                }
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
        const bool alive = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (alive)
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
        emit ipcEvent(e);
    }
    if (!self || d->closed)
        return;
    {
        // One delivery is queued at a time: the I/O thread posts only while none is.
        std::lock_guard lock(d->eventsMutex);
        const bool more = !d->inbox.empty() || !d->pending.empty() || !d->refusals.empty() || d->streamEnded;
        d->posted = more;
        if (more) {
            QMetaObject::invokeMethod(this, [self] {
                if (self)
                    self->deliver();
            }, Qt::QueuedConnection);
            return;
        }
    }
    if (d->endAfterInbox) {
        d->endAfterInbox = false;
        emit finished();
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
