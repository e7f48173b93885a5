// A loopback server that pushes what its writer sends as fast as the connection takes it, and a
// gauge of how far this process's memory rises meanwhile: for tests of downloads that a hostile
// server must not make take memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include <functional>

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

namespace kolven::testing {

#if !KOLVEN_ASAN
// A figure of this process's memory from /proc/self/status, in bytes: "VmHWM:" is the peak
// resident size so far, "VmRSS:" the current one.
inline qint64 statusBytes(const QByteArray& key)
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
inline std::atomic<bool> g_tracking{false};
inline std::atomic<qint64> g_peakLive{0};

inline void noteAllocation(const volatile void*, size_t)
{
    if (!g_tracking.load(std::memory_order_relaxed))
        return;
    const auto live = qint64(__sanitizer_get_current_allocated_bytes());
    qint64 peak = g_peakLive.load(std::memory_order_relaxed);
    while (live > peak && !g_peakLive.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

inline void noteRelease(const volatile void*) {}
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

inline QByteArray chunkOf(const QByteArray& data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }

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

inline bool sendAll(int fd, const QByteArray& bytes)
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

} // namespace kolven::testing
