#pragma once

#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glass/liquid_glass_pane.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>

#include <chrono>
#include <functional>

namespace kolven::views::dashboard {

// The status card's large start and stop control: a circle that turns into a nine-sided cookie
// while the proxy runs, with the play/pause glyph. Where the kit's liquid glass is on, its face
// is tinted glass clipped to the morphing outline (what the card paints beneath shows through)
// and lights up under a press; else a flat fill. It never changes the run state itself: a press
// only calls onPressed, and the face follows setRunning. UI thread only.
class StartToggle final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    // Room around the face for the shadow and the turned, overshooting outline.
    static constexpr double kMargin = 18;

    StartToggle(double size, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setEnabledState(bool enabled);
    // Instant where the toggle is hidden or motion is off.
    void setRunning(bool running);
    void setSuspended(bool suspended);
    [[nodiscard]] bool enabledState() const { return m_enabled; }
    [[nodiscard]] bool running() const { return m_running; }
    // "Suspended…", "Stop" or "Start": its tooltip and accessible name.
    [[nodiscard]] QString label() const;
    // The face in this widget's coordinates.
    [[nodiscard]] QRectF faceRect() const;
    // The morph's progress (0 a circle, 1 the cookie; the curve overshoots) and the outline it gives.
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] QPainterPath outline() const;
    // Whether the face is drawn as glass, and the glass painter (tests).
    [[nodiscard]] bool glassFace() const;
    [[nodiscard]] vantor_ui::LiquidGlassPane& glass() { return m_glass; }
    [[nodiscard]] bool pressed() const { return m_pressed; }
    // A press as a click gives it: nothing while disabled.
    void press();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    [[nodiscard]] double hoverTarget() const;
    void animateHover();
    void setPressed(bool pressed);
    // Runs value to target in the motion policy's time; jumps there while motion is off, or when asked.
    void animate(vantor_ui::SimpleAnimation& animation, double& value, double target, std::chrono::milliseconds duration,
                 vantor_ui::CurveRef curve, bool jump = false);
    void refreshLabel();
    // Sets the glass layer up for this frame (or drops it when glass is off).
    void configureGlass();

    double m_size;
    std::function<void()> m_onPressed;
    bool m_enabled = false;
    bool m_running = false;
    bool m_suspended = false;
    bool m_hovered = false;
    bool m_pressed = false;
    vantor_ui::SimpleAnimation m_morph;
    double m_progress = 0;
    vantor_ui::SimpleAnimation m_hover;
    double m_hoverValue = 0;
    vantor_ui::SimpleAnimation m_press;
    double m_pressValue = 0;
    QPointF m_touch;
    vantor_ui::LiquidGlassPane m_glass;
};

} // namespace kolven::views::dashboard
