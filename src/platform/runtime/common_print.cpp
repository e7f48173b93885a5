#include "platform/runtime/common_print.h"

#include "platform/runtime/log_listener.h"

#include "platform/runtime/enum_table.h"
#include "platform/runtime/wall_clock.h"

#include <QMetaMethod>

#include <array>
#include <cstdio>
#include <mutex>

namespace kolven::runtime {

namespace {

// Qt does not guard a connection that ends on one thread while another thread announces through
// it: the announcing thread can read the ended connection's thread data. Announcements and the
// listeners' connections coming and going take turns under this lock; a line logged from inside
// an announcement on the same thread is already under it.
std::mutex& announcementLock()
{
    static auto* lock = new std::mutex(); // never destroyed, as the log itself
    return *lock;
}

thread_local int announcing = 0;

// A listener made or ended from inside an announcement on this thread is already under the lock.
std::unique_lock<std::mutex> betweenAnnouncements()
{
    std::unique_lock lock(announcementLock(), std::defer_lock);
    if (announcing == 0)
        lock.lock();
    return lock;
}

void listen(QObject* context, LogListener::Receiver receiver, Qt::ConnectionType type)
{
    const auto lock = betweenAnnouncements();
    QObject::connect(&CommonPrint::instance(), &CommonPrint::printed, context, std::move(receiver), type);
}

// Before the context goes.
void stopListening(QObject* context)
{
    const auto lock = betweenAnnouncements();
    QObject::disconnect(&CommonPrint::instance(), &CommonPrint::printed, context, nullptr);
}

} // namespace

QString logLevelName(LogLevel level)
{
    static constexpr std::array<const char*, 4> names {"debug", "info", "warning", "error"};
    return QString::fromLatin1(enumEntry(names, level, "info"));
}

CommonPrint& CommonPrint::instance()
{
    static CommonPrint* p = new CommonPrint(); // never destroyed: workers may log during exit
    return *p;
}

void CommonPrint::log(const QString& message, LogLevel level)
{
    const QString text = QStringLiteral("[APP] ") + message;
    if (m_console.load(std::memory_order_relaxed)) {
        const QByteArray line = text.toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    }
    // The clock is read only for someone who listens.
    if (!isSignalConnected(QMetaMethod::fromSignal(&CommonPrint::printed)))
        return;
    const auto lock = betweenAnnouncements();
    struct Depth {
        Depth() { ++announcing; }
        ~Depth() { --announcing; }
    } depth;
    emit printed(level, text, currentDateTime());
}

void CommonPrint::setConsoleEnabled(bool on)
{
    m_console.store(on, std::memory_order_relaxed);
}

LogListener::LogListener(Receiver receiver)
{
    listen(this, std::move(receiver), Qt::AutoConnection);
}

LogListener::~LogListener()
{
    stopListening(this);
}

ScopedLogCapture::ScopedLogCapture()
{
    listen(
        m_context.get(),
        [store = m_store](LogLevel level, const QString& text, const QDateTime&) {
            std::lock_guard lock(store->mutex);
            store->lines.push_back({level, text});
        },
        Qt::DirectConnection);
}

ScopedLogCapture::~ScopedLogCapture()
{
    stopListening(m_context.get());
}

std::vector<ScopedLogCapture::Line> ScopedLogCapture::lines() const
{
    std::lock_guard lock(m_store->mutex);
    return m_store->lines;
}

bool ScopedLogCapture::contains(const QString& needle) const
{
    return count(needle) > 0;
}

int ScopedLogCapture::count(const QString& needle) const
{
    std::lock_guard lock(m_store->mutex);
    int n = 0;
    for (const auto& l : m_store->lines)
        n += l.text.contains(needle) ? 1 : 0;
    return n;
}

} // namespace kolven::runtime
