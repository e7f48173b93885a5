#pragma once

#include "vantor_ui/runtime/spring.h"
#include "vantor_ui/runtime/ticker.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {

class PressTransformEffect;

// Mass 1, stiffness 311, damping ratio 0.593: the lift and the pull's return.
[[nodiscard]] const SpringDescription& pressSpring();

// A value that runs one spring motion at a time on its own frame ticker. A new target starts
// from the current value and velocity on the current frame. Physics: it runs in real time
// whatever the motion setting says. UI thread only.
class PressSpring final {
public:
    explicit PressSpring(std::function<void()> onTick = {}, double rest = 0.001);
    void springTo(const SpringDescription& spring, double target);
    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] double velocity() const;
    [[nodiscard]] bool isAnimating() const { return m_ticker.isActive(); }

private:
    void tick(Duration elapsed);
    std::function<void()> m_onTick;
    double m_rest;
    double m_value = 0.0;
    double m_target = 0.0;
    std::optional<SpringSimulation> m_simulation;
    double m_elapsed = 0.0;
    double m_startedAt = 0.0;
    Ticker m_ticker;
};

// sign(x) * limit * (1 - 1 / (|x| * 0.55 / limit + 1)): approaches the limit, never passes it.
[[nodiscard]] double rubberBand(double x, double limit);
// The press transform of a rectangle: it swells by lift * min(swell / longer side, 0.25) about
// its centre, stretches along the pull by half the pull's share of its size and follows the pull.
[[nodiscard]] QTransform pressTransformOf(double lift, QPointF pull, double swell, const QRectF& rect);

// Wraps an element so that a press swells it, a drag while pressed pulls and stretches it with a
// rubber band, and hover inflates it a little; on release everything springs back, a quick tap
// after the full swell. Painted through a transform that may reach past the box; pointer input
// keeps reaching the element while it is pressed. Other kit parts can drive it (press, drag,
// release, hover) or follow it. UI thread only.
class ElasticPress : public QWidget {
    Q_OBJECT
public:
    struct Args {
        // Presses and hover inflate only when enabled; a drag pulls either way.
        bool enabled = true;
        // The pull is the part of the pointer outside the element, not the offset from the press.
        bool pullFromEdges = false;
        double swell = 16.0;
        // None: 0.21875 of the shorter side.
        std::optional<double> maxPull;
        // The element's rectangle inside the box; the whole box when absent.
        std::function<QRectF(const QWidget*)> rectOf;
    };

    ElasticPress(Args args, QWidget* child, QWidget* parent = nullptr);
    ~ElasticPress() override;

    // The nearest press around a widget (itself included), or none.
    [[nodiscard]] static ElasticPress* maybeOf(const QWidget* context);
    // The widget's rectangle in its own coordinates as the press transforms above it show it.
    [[nodiscard]] static QRectF paintBoundsOf(const QWidget* widget);
    // Calls fn whenever a press transform above the widget moves, while context lives.
    static void followPresses(const QWidget* widget, const QObject* context, std::function<void()> fn);

    void setArgs(Args args);
    [[nodiscard]] const Args& args() const { return m_args; }
    [[nodiscard]] QWidget* child() const { return m_child; }

    // Driving from outside; positions are global.
    void press(QPointF globalPosition);
    void drag(QPointF globalPosition);
    void release();
    void hover(bool entered);

    // What the transform shows: lift (press with hover), the press alone and the pull.
    [[nodiscard]] double lift() const;
    [[nodiscard]] double pressValue() const { return m_lift.value(); }
    [[nodiscard]] QPointF pull() const { return {m_pullX.value(), m_pullY.value()}; }
    [[nodiscard]] double hoverValue() const { return m_hover.value(); }
    [[nodiscard]] bool isMoving() const;
    [[nodiscard]] QRectF elementRect() const;
    [[nodiscard]] QTransform transform() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The transform changed (its paint bounds with it).
    void transformMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void watch(QObject* o);
    void swell(QPointF local);
    void pullToward(QPointF local);
    void settle();
    void motionChanged();

    Args m_args;
    QPointer<QWidget> m_child;
    PressSpring m_lift;
    PressSpring m_hover;
    PressSpring m_pullX;
    PressSpring m_pullY;
    int m_hoverCount = 0;
    QPointF m_pressPoint;
    bool m_settlePending = false;
    bool m_pointerDown = false;
    QPointer<PressTransformEffect> m_effect;
    QTransform m_lastTransform;
};

// A hover region below a press: the mouse in it inflates the press above; nested regions
// inflate it once. Does not block what lies beneath. UI thread only.
class ElasticHover final : public QWidget {
    Q_OBJECT
public:
    explicit ElasticHover(QWidget* child, QWidget* parent = nullptr);
    ~ElasticHover() override;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void leave();
    QPointer<QWidget> m_child;
    QPointer<ElasticPress> m_told;
};

// The ready-made wrapper of a button: swell 16, pull from the press point, and the button's
// own press feedback turned off so the elastic one shows.
[[nodiscard]] ElasticPress* elasticButton(QWidget* button, bool enabled = true, QWidget* parent = nullptr);

} // namespace vantor_ui
