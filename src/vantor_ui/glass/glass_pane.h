#pragma once

#include "vantor_ui/glass/liquid_glass_pane.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainterPath>

#include <functional>
#include <optional>

namespace vantor_ui {

// Marks a subtree whose panes the host keeps on one level: overlapping panes of one group never
// see one another. The group is its token, or the marked widget when no token is given.
class LiquidGlassGroup final {
public:
    static void install(QWidget* widget, const void* token = nullptr);
    [[nodiscard]] static const void* of(const QWidget* context);
};

// A glass pane: paints glass behind its children, a capsule unless given corner radii or a
// clipper, with an animated press glow that lights up from the point of touch. The glass rect is
// the widget's rect less the room its shadows need (kept as contents margins). UI thread only.
class GlassPane : public KitWidget {
    Q_OBJECT
public:
    using Clipper = std::function<QPainterPath(const QSizeF&)>;

    explicit GlassPane(LiquidGlassStyle style = {}, QWidget* parent = nullptr);
    ~GlassPane() override;

    void setGlassStyle(const LiquidGlassStyle& style);
    [[nodiscard]] const LiquidGlassStyle& glassStyle() const { return m_style; }
    // Absent: a capsule.
    void setBorderRadius(std::optional<AppRadius> radius);
    // A free outline for the glass rect's size; replaces the corner radii.
    void setClipper(Clipper clipper);
    void setShadows(std::vector<BoxShadow> shadows);
    void setRim(std::optional<LiquidGlassRim> rim);
    // A fixed glow instead of the press glow.
    void setGlow(std::optional<LiquidGlassGlow> glow);
    void setPressed(bool pressed);
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // An area (glass coordinates) within which the pane may move while one capture is reused.
    void setHold(std::optional<QRectF> hold);
    void setSteadyFrost(bool steady);

    [[nodiscard]] QRectF glassRect() const;
    // Places the widget so that its glass covers the rect (in the parent's coordinates), with
    // the room for the shadows around it.
    void setGlassGeometry(const QRect& rect);
    // The glow this frame paints with.
    [[nodiscard]] LiquidGlassGlow currentGlow() const;
    [[nodiscard]] double press() const;
    [[nodiscard]] LiquidGlassPane& glass() { return m_glass; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sync(bool repaint = true);
    void touchAt(const QPointF& local);

    LiquidGlassStyle m_style;
    std::optional<AppRadius> m_radius;
    Clipper m_clipper;
    std::optional<QPainterPath> m_outline;
    QSizeF m_outlineSize;
    std::vector<BoxShadow> m_shadows;
    std::optional<LiquidGlassRim> m_rim;
    std::optional<LiquidGlassGlow> m_glow;
    std::optional<QRectF> m_hold;
    bool m_steadyFrost = false;
    bool m_pressed = false;
    SimpleAnimation m_press;
    std::optional<QPointF> m_touch;
    LiquidGlassPane m_glass;
};

} // namespace vantor_ui
