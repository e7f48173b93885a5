/*
 * Holds one scroll axis whose offset changes only in moveTo(), which rounds, clamps and emits
 * scrolled() on a real move. setDimensions() supplies the range first. Jumps and animation ticks
 * then move inside it.
 */
#include "edrovin/view/edrovin_scroll_controller.h"

#include <algorithm>
#include <cmath>

namespace kolven::edrovin {

EdrovinScrollController::EdrovinScrollController(QObject* parent) : QObject(parent) { }

void EdrovinScrollController::setDimensions(double maxExtent, double viewportExtent)
{
    // The small slack keeps rounding noise from adding a pixel: 100.0000001 stays 100, while 100.2
    // becomes 101.
    maxExtent = std::max(0.0, std::ceil(maxExtent - 1e-6));
    const bool changed = !m_hasPosition || maxExtent != m_max || viewportExtent != m_viewport;
    m_hasPosition = true;
    m_max = maxExtent;
    m_viewport = viewportExtent;
    if (m_offset > m_max)
        moveTo(m_max);
    if (changed)
        emit dimensionsChanged();
}

void EdrovinScrollController::jumpTo(double offset)
{
    m_animation.stop();
    // A jump drops the pending callback without calling it.
    m_done = {};
    moveTo(offset);
}

void EdrovinScrollController::animateTo(double offset, std::chrono::milliseconds duration, vantor_ui::CurveRef curve,
                                        std::function<void()> done)
{
    m_target = std::clamp(offset, 0.0, m_max);
    m_done = std::move(done);
    m_animation.start(
        [this] {
            moveTo(m_animation.value());
            // Emptied before the call, so a new callback set from inside it is kept.
            if (!m_animation.animating() && m_done)
                std::exchange(m_done, {})();
        },
        m_offset, m_target, std::chrono::duration_cast<vantor_ui::Duration>(duration), std::move(curve));
}

void EdrovinScrollController::moveTo(double offset)
{
    const double clamped = std::clamp(std::round(offset), 0.0, m_max);
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    emit scrolled();
}

} // namespace kolven::edrovin
