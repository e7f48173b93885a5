#pragma once

#include "vantor_ui/runtime/motion_policy.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QWidget;

namespace vantor_ui {

// Produces frames when the clock asks for one. The production driver follows the display's
// refresh rate through the runtime scheduler; tests install a ManualFrameDriver.
class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    // The clock wants a frame; the driver later calls FrameClock::handleFrame.
    virtual void requestFrame() = 0;
    // Forgets any pending request (the clock dropped its state).
    virtual void reset() {}
};

// The one clock of every animation. A frame runs, in order: the one-shot frame callbacks
// (tickers), the persistent callbacks, the end-of-frame callbacks (repaints), the post-frame
// callbacks, and finally the runtime scheduler's after-frame callbacks. UI thread only.
class FrameClock final {
public:
    using CallbackId = std::uint64_t;
    using FrameCallback = std::function<void(Duration timeStamp)>;
    enum class Phase { idle, transient, midFrame, postFrame };

    [[nodiscard]] static FrameClock& instance();

    // Runs fn once in the next frame with the frame's time stamp; asks for a frame.
    CallbackId scheduleFrameCallback(FrameCallback fn);
    void cancelFrameCallback(CallbackId id);
    // Runs fn in every frame until removed; asks for no frame by itself.
    CallbackId addPersistentFrameCallback(FrameCallback fn);
    void removePersistentFrameCallback(CallbackId id);
    // Runs fn once at the end of the current frame (or of the next one when idle).
    void addEndOfFrameCallback(std::function<void()> fn);
    // Runs fn once after the current frame (or the next one when idle). Asks for a frame, since
    // frames here only happen on demand.
    void addPostFrameCallback(std::function<void()> fn);

    // Asks for a frame even without callbacks (persistent callbacks run in it).
    void scheduleFrame();
    [[nodiscard]] bool hasScheduledFrame() const { return m_frameRequested; }
    // One-shot frame callbacks waiting for the next frame (what running tickers register).
    [[nodiscard]] std::size_t transientCallbackCount() const { return m_transient.size(); }
    [[nodiscard]] Phase phase() const { return m_phase; }
    // Time stamp of the frame being produced (or the last one), slowed by the time dilation.
    [[nodiscard]] Duration currentFrameTimeStamp() const { return m_currentTimeStamp; }
    [[nodiscard]] std::uint64_t frameCount() const { return m_frameCount; }

    // Called by the driver. rawTimeStamp is monotonic driver time.
    void handleFrame(Duration rawTimeStamp);

    // nullptr restores the production driver. Returns the previous driver (nullptr for production).
    FrameDriver* setDriver(FrameDriver* driver);
    // Drops every callback and pending request (between tests).
    void resetForTesting();

private:
    FrameClock();
    [[nodiscard]] FrameDriver& driver();
    void requestFrame();
    [[nodiscard]] Duration adjustForEpoch(Duration raw) const;
    void resetEpoch();

    FrameDriver* m_driver = nullptr;
    FrameDriver* m_productionDriver = nullptr;
    Phase m_phase = Phase::idle;
    bool m_frameRequested = false;
    bool m_explicitRequest = false; // asked for by scheduleFrame itself, not only by callbacks
    CallbackId m_nextId = 1;
    std::map<CallbackId, FrameCallback> m_transient;
    std::set<CallbackId> m_removedDuringFrame;
    std::map<CallbackId, FrameCallback> m_persistent;
    std::vector<std::function<void()>> m_endOfFrame;
    std::vector<std::function<void()>> m_postFrame;
    Duration m_currentTimeStamp{0};
    Duration m_lastRawTimeStamp{0};
    std::optional<Duration> m_firstRawInEpoch;
    Duration m_epochStart{0};
    double m_dilation = 1.0;
    std::uint64_t m_frameCount = 0;
};

// Drives the frame clock by hand: each pump produces one frame a given step after the last.
// Installed while alive.
class ManualFrameDriver final : public FrameDriver {
public:
    explicit ManualFrameDriver(Duration interval = Duration(16'666));
    ~ManualFrameDriver() override;
    ManualFrameDriver(const ManualFrameDriver&) = delete;
    ManualFrameDriver& operator=(const ManualFrameDriver&) = delete;

    void requestFrame() override {}

    // One frame, step after the previous one.
    void pump(Duration step);
    void pump() { pump(m_interval); }
    void pumpFrames(int count);
    // Pumps frames while one is scheduled; returns how many were produced (at most maxFrames).
    int pumpUntilIdle(int maxFrames = 100'000);
    [[nodiscard]] Duration now() const { return m_now; }
    [[nodiscard]] Duration interval() const { return m_interval; }

private:
    Duration m_interval;
    Duration m_now{0};
    FrameDriver* m_previous = nullptr;
};

// One frame of the display showing the widget: 1,000,000 µs integer-divided by its refresh rate;
// zero without a widget, a screen or a positive rate.
[[nodiscard]] Duration frameIntervalOf(const QWidget* widget);

// Queues fn after the current frame: how the kit's coalesced calls wait for a frame
// (`runtime::CoalescedCall call{fn, postAfterFrame}`).
void postAfterFrame(std::function<void()> fn);

} // namespace vantor_ui
