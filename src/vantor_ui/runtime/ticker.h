#pragma once

#include "vantor_ui/runtime/frame_clock.h"

#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

// Announces the end of one ticker run (see TickerFuture).
class TickerRunEnd final : public QObject {
    Q_OBJECT
signals:
    void ended(bool completed);
};

// The outcome of one ticker run: completed when the run ended on its own, canceled when it was
// stopped or replaced. Listeners and awaiting coroutines are resumed as microtasks of the
// runtime scheduler, never inside the frame that ended the run, in the order they began to
// wait. co_await gives true when the run completed and false when it was canceled.
class TickerFuture final {
public:
    TickerFuture();
    [[nodiscard]] static TickerFuture completed();

    [[nodiscard]] bool isDone() const { return m_state->outcome != Outcome::pending; }
    [[nodiscard]] bool isCompleted() const { return m_state->outcome == Outcome::completed; }
    [[nodiscard]] bool isCanceled() const { return m_state->outcome == Outcome::canceled; }

    // fn(completed) once the run ends (at once, as a microtask, when it already has), unless
    // context has ended by then.
    void whenDone(const QObject* context, std::function<void(bool completed)> fn) const;

    bool await_ready() const noexcept { return isDone(); }
    void await_suspend(std::coroutine_handle<> h) const;
    bool await_resume() const noexcept { return isCompleted(); }

private:
    friend class Ticker;
    enum class Outcome { pending, completed, canceled };
    struct State {
        Outcome outcome = Outcome::pending;
        // Made for the first one who waits; most runs end unheard.
        std::unique_ptr<TickerRunEnd> end;
    };
    [[nodiscard]] TickerRunEnd& end() const;
    void finish(Outcome outcome) const;
    std::shared_ptr<State> m_state;
};

// Calls its callback once per frame with the time since its first frame while active and not
// muted. A muted ticker keeps its time running but skips its callbacks. UI thread only.
class Ticker final {
public:
    using TickCallback = std::function<void(Duration elapsed)>;
    explicit Ticker(TickCallback onTick);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // Starting an active ticker is a programming error: it is logged and the running future returned.
    TickerFuture start();
    void stop(bool canceled = false);

    [[nodiscard]] bool isActive() const { return m_future.has_value(); }
    [[nodiscard]] bool isTicking() const { return isActive() && !m_muted; }
    [[nodiscard]] bool isScheduled() const { return m_callbackId != 0; }
    [[nodiscard]] bool muted() const { return m_muted; }
    void setMuted(bool muted);

private:
    void tick(Duration timeStamp);
    void scheduleTick();
    void unscheduleTick();

    TickCallback m_onTick;
    std::optional<TickerFuture> m_future;
    std::optional<Duration> m_startTime;
    FrameClock::CallbackId m_callbackId = 0;
    bool m_muted = false;
};

} // namespace vantor_ui
