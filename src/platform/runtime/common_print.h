#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kolven::runtime {

enum class LogLevel { debug, info, warning, error };

[[nodiscard]] QString logLevelName(LogLevel level);

// The application's one log entry point. Lines go to the console and are announced by printed;
// once the application has finished initialising, the state connects the log ring to it.
// Thread-safe: workers may log. A receiver living on another thread than the one that logs gets
// the line queued to its own thread (lines logged on one thread arrive in the order logged); a
// direct connection runs on the logging thread. Never destroyed, so workers may log during exit.
class CommonPrint final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static CommonPrint& instance();

    void log(const QString& message, LogLevel level = LogLevel::info);

    // Console output on or off (tests silence it).
    void setConsoleEnabled(bool on);

signals:
    // text is the whole line ("[APP] " and the message); at is when it was logged.
    void printed(kolven::runtime::LogLevel level, const QString& text, const QDateTime& at);

private:
    CommonPrint() = default;
    std::atomic<bool> m_console = true;
};

inline void logDebug(const QString& m) { CommonPrint::instance().log(m, LogLevel::debug); }
inline void logInfo(const QString& m) { CommonPrint::instance().log(m, LogLevel::info); }
inline void logWarning(const QString& m) { CommonPrint::instance().log(m, LogLevel::warning); }
inline void logError(const QString& m) { CommonPrint::instance().log(m, LogLevel::error); }

// Collects log lines of every thread while alive, for tests: lines() holds "[APP] message" texts.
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
    struct Store {
        std::mutex mutex;
        std::vector<Line> lines;
    };
    // Shared with the connection: a worker may still be inside it while the capture ends.
    std::shared_ptr<Store> m_store = std::make_shared<Store>();
    // Ends the connection with the capture.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace kolven::runtime
