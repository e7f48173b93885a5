#include "platform/runtime/common_print.h"

#include "platform/runtime/enum_table.h"
#include "platform/runtime/wall_clock.h"

#include <QMetaMethod>

#include <array>
#include <cstdio>

namespace kolven::runtime {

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
    if (isSignalConnected(QMetaMethod::fromSignal(&CommonPrint::printed)))
        emit printed(level, text, currentDateTime());
}

void CommonPrint::setConsoleEnabled(bool on)
{
    m_console.store(on, std::memory_order_relaxed);
}

ScopedLogCapture::ScopedLogCapture()
{
    QObject::connect(
        &CommonPrint::instance(), &CommonPrint::printed, m_context.get(),
        [store = m_store](LogLevel level, const QString& text, const QDateTime&) {
            std::lock_guard lock(store->mutex);
            store->lines.push_back({level, text});
        },
        Qt::DirectConnection);
}

ScopedLogCapture::~ScopedLogCapture() = default;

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
