#pragma once

#include "vantor_ui/runtime/simple_animation.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace kolven::edrovin {

// One scroll axis of the editor: the offset, its range and the viewport's extent. The text area
// sets the range and the viewport after each layout; anything may jump or animate the offset
// (scroll bars, the page, the keyboard). The offset always lies in [0, maxExtent] once the
// text area has laid out; before that there is no position. Offsets and the range are whole
// logical pixels, so a scroll moves pixels already painted instead of painting them again. UI
// thread only.
class EdrovinScrollController final : public QObject {
    Q_OBJECT
public:
    explicit EdrovinScrollController(QObject* parent = nullptr);

    [[nodiscard]] bool hasPosition() const { return m_hasPosition; }
    [[nodiscard]] double offset() const { return m_offset; }
    [[nodiscard]] double maxExtent() const { return m_max; }
    [[nodiscard]] double viewportExtent() const { return m_viewport; }

    // Set by the text area: the offset is clamped into the new range.
    void setDimensions(double maxExtent, double viewportExtent);
    // Stops an animation and moves at once (clamped).
    void jumpTo(double offset);
    // Moves over the duration along the curve (clamped; the range's own limits apply).
    void animateTo(double offset, std::chrono::milliseconds duration, vantor_ui::CurveRef curve,
                   std::function<void()> done = {});
    [[nodiscard]] bool isAnimating() const { return m_animation.animating(); }

signals:
    // The offset moved.
    void scrolled();
    // The range or the viewport changed.
    void dimensionsChanged();

private:
    void moveTo(double offset);

    bool m_hasPosition = false;
    double m_offset = 0;
    double m_max = 0;
    double m_viewport = 0;
    vantor_ui::SimpleAnimation m_animation;
    double m_target = 0;
    std::function<void()> m_done;
};

} // namespace kolven::edrovin
