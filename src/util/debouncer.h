#pragma once

#include "platform/runtime/scheduler.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <variant>

namespace kolven::util {

using namespace std::chrono_literals;

// A scheduled function: plain, or one whose returned task is watched for failure.
using ScheduledFn = std::variant<std::function<void()>, std::function<QCoro::Task<void>()>>;

// Runs fn and logs a failure as "Scheduled task <tag> failed: <error>, <trace>"; never throws.
void applyAndReport(const QString& tag, const ScheduledFn& fn);

// One timer per tag; a new call replaces the pending one, so only the last call within a quiet
// period runs. Tags are the text forms of function tags ("FunctionTag.applyProfile") or any
// other stable text. UI thread only.
class Debouncer final {
public:
    [[nodiscard]] static Debouncer& instance();

    void call(const QString& tag, ScheduledFn fn, runtime::Millis duration = 600ms);
    void cancel(const QString& tag);
    [[nodiscard]] bool isPending(const QString& tag) const { return m_pending.contains(tag); }

private:
    struct Pending {
        runtime::TimerId timer;
        ScheduledFn fn;
    };
    QHash<QString, Pending> m_pending;
};

// At most one run per window of a tag: at its start (fire) or at its end with the function of
// the call that opened it. UI thread only.
class Throttler final {
public:
    [[nodiscard]] static Throttler& instance();

    // True when the call was dropped because a window of the tag is open.
    bool call(const QString& tag, ScheduledFn fn, runtime::Millis window, bool fire = false);
    [[nodiscard]] bool isOpen(const QString& tag) const { return m_windows.contains(tag); }

private:
    QHash<QString, runtime::TimerId> m_windows;
};

// Runs fn after the next frame, or on the next turn of the event loop when no frame comes.
void runAfterFrame(std::function<void()> fn);

} // namespace kolven::util
