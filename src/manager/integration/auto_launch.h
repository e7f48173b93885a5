#pragma once

#include <qcoro/qcorotask.h>

namespace kolven::manager::integration {

// Launch at login over the host's "launch_at_startup" channel. The system holds the truth and
// is asked each time. UI thread only.
class AutoLaunch final {
public:
    [[nodiscard]] static AutoLaunch& instance();

    // Fails when the host answers nothing.
    [[nodiscard]] QCoro::Task<bool> isEnable() const;
    QCoro::Task<bool> enable() const;
    QCoro::Task<bool> disable() const;
    // Brings the system in line with the wanted state; sends nothing when it already is.
    QCoro::Task<void> updateStatus(bool wanted) const;

private:
    QCoro::Task<bool> setEnabled(bool value) const;
};

} // namespace kolven::manager::integration
