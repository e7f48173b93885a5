#pragma once

#include <QObject>

#include <chrono>

namespace vantor_ui {

using Duration = std::chrono::microseconds;

// Animations compute in floating-point seconds.
[[nodiscard]] inline double seconds(Duration d)
{
    return static_cast<double>(d.count()) / 1e6;
}

// The one place that decides how the kit moves: whether animations run at all (the platform's
// reduced-motion setting) and a slow-motion factor for debugging. UI thread only.
class MotionPolicy final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static MotionPolicy& instance();

    [[nodiscard]] bool animationsEnabled() const { return m_animationsEnabled; }
    void setAnimationsEnabled(bool enabled);

    // Frame time runs this many times slower than real time (1 = normal). Values below 1 speed up.
    [[nodiscard]] double timeDilation() const { return m_timeDilation; }
    void setTimeDilation(double factor);

signals:
    void changed();

private:
    MotionPolicy() = default;
    bool m_animationsEnabled = true;
    double m_timeDilation = 1.0;
};

// Every duration of the kit passes through here: zero while animations are off.
[[nodiscard]] Duration motionDuration(Duration d);

template <class Rep, class Period>
[[nodiscard]] Duration motionDuration(std::chrono::duration<Rep, Period> d)
{
    return motionDuration(std::chrono::duration_cast<Duration>(d));
}

// Restores the policy on scope exit; for tests.
class ScopedMotionPolicy final {
public:
    explicit ScopedMotionPolicy(bool animationsEnabled, double timeDilation = 1.0);
    ~ScopedMotionPolicy();
    ScopedMotionPolicy(const ScopedMotionPolicy&) = delete;
    ScopedMotionPolicy& operator=(const ScopedMotionPolicy&) = delete;

private:
    bool m_enabled;
    double m_dilation;
};

} // namespace vantor_ui
