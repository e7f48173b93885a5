#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace kolven::runtime {

enum class LogLevel { debug, info, warning, error };

[[nodiscard]] QString logLevelName(LogLevel level);

// The application's one log entry point. Lines go to the console; once the application has
// finished initialising, the state installs a ring sink and lines also enter the log ring.
// Thread-safe: workers may log; sinks are called on the logging thread.
class CommonPrint final {
public:
    using Sink = std::function<void(LogLevel, const QString& text)>;

    [[nodiscard]] static CommonPrint& instance();

    void log(const QString& message, LogLevel level = LogLevel::info);

    // The log ring of the state; nullptr removes it.
    void setRingSink(Sink sink);
    // Extra observers (tests, diagnostics). Returns a handle for removeObserver.
    int addObserver(Sink sink);
    void removeObserver(int handle);
    // Console output on or off (tests silence it).
    void setConsoleEnabled(bool on);

private:
    CommonPrint() = default;
    std::mutex m_mutex;
    Sink m_ring;
    std::vector<std::pair<int, Sink>> m_observers;
    int m_nextHandle = 1;
    bool m_console = true;
};

inline void logDebug(const QString& m) { CommonPrint::instance().log(m, LogLevel::debug); }
inline void logInfo(const QString& m) { CommonPrint::instance().log(m, LogLevel::info); }
inline void logWarning(const QString& m) { CommonPrint::instance().log(m, LogLevel::warning); }
inline void logError(const QString& m) { CommonPrint::instance().log(m, LogLevel::error); }

// Collects log lines while alive, for tests: lines() holds "[APP] message" texts.
class ScopedLogCapture final {
public:
    struct Line {
        LogLevel level;
        QString text;
    };
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    [[nodiscard]] std::vector<Line> lines() const;
    // True when some captured line contains needle.
    [[nodiscard]] bool contains(const QString& needle) const;
    [[nodiscard]] int count(const QString& needle) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    int m_handle = 0;
};

} // namespace kolven::runtime
