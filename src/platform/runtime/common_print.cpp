#include "platform/runtime/common_print.h"

#include "platform/runtime/enum_table.h"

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
    Sink ring;
    std::vector<Sink> observers;
    bool console;
    {
        std::lock_guard lock(m_mutex);
        ring = m_ring;
        observers.reserve(m_observers.size());
        for (const auto& [h, s] : m_observers)
            observers.push_back(s);
        console = m_console;
    }
    if (console) {
        const QByteArray line = text.toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
    }
    for (const auto& s : observers)
        s(level, text);
    if (ring)
        ring(level, text);
}

void CommonPrint::setRingSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    m_ring = std::move(sink);
}

int CommonPrint::addObserver(Sink sink)
{
    std::lock_guard lock(m_mutex);
    const int h = m_nextHandle++;
    m_observers.emplace_back(h, std::move(sink));
    return h;
}

void CommonPrint::removeObserver(int handle)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [handle](const auto& p) { return p.first == handle; });
}

void CommonPrint::setConsoleEnabled(bool on)
{
    std::lock_guard lock(m_mutex);
    m_console = on;
}

ScopedLogCapture::ScopedLogCapture()
{
    m_handle = CommonPrint::instance().addObserver([this](LogLevel level, const QString& text) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back({level, text});
    });
}

ScopedLogCapture::~ScopedLogCapture()
{
    CommonPrint::instance().removeObserver(m_handle);
}

std::vector<ScopedLogCapture::Line> ScopedLogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool ScopedLogCapture::contains(const QString& needle) const
{
    return count(needle) > 0;
}

int ScopedLogCapture::count(const QString& needle) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& l : m_lines)
        n += l.text.contains(needle) ? 1 : 0;
    return n;
}

} // namespace kolven::runtime
