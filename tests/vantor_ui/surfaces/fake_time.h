#pragma once

#include "platform/runtime/fake_scheduler.h"
#include "vantor_ui/runtime/frame_clock.h"

#include <chrono>

namespace vantor_ui::testing {

// One fake clock for timers and frames: advancing moves both, frames every 10 ms.
class FakeTime {
public:
    FakeTime() : m_driver(std::chrono::milliseconds(10)) {}
    void advance(int ms)
    {
        while (ms > 0) {
            const int step = std::min(ms, 10);
            m_scheduler.advance(kolven::runtime::Millis(step));
            m_driver.pump(std::chrono::milliseconds(step));
            m_scheduler.drainMicrotasks();
            ms -= step;
        }
    }
    // A frame without moving time (animations started now take their first tick).
    void frame() { m_driver.pump(Duration(0)); m_scheduler.drainMicrotasks(); }
    kolven::runtime::FakeScheduler& scheduler() { return m_scheduler; }

private:
    kolven::runtime::FakeScheduler m_scheduler;
    ManualFrameDriver m_driver;
};

} // namespace vantor_ui::testing
