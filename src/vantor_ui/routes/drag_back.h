#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/spring.h"
#include "vantor_ui/runtime/ticker.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

// An observable number as an animation (a drag's overdrag, a copied value).
class ValueAnimation final : public Animation {
    Q_OBJECT
public:
    explicit ValueAnimation(double value = 0.0, QObject* owner = nullptr) : Animation(owner), m_value(value) {}
    double value() const override { return m_value; }
    AnimationStatus status() const override { return AnimationStatus::completed; }
    void setValue(double v)
    {
        if (v == m_value)
            return;
        m_value = v;
        emit valueChanged();
    }

private:
    double m_value;
};

// Who takes a horizontal drag that starts on a widget of a page: the control under the pointer
// (text selection, a slider, a horizontal scroll that can still move that way, anything marked
// with the "vantor.claimsHorizontalDrag" property) or the page's drag back.
enum class DragClaim { dragBack, control };
struct DragClaimFacts {
    bool textField = false;        // an editable or selectable text
    bool slider = false;           // a horizontal slider
    bool horizontalScroll = false; // a horizontally scrollable area
    bool canScrollTowardStart = false; // ... that can still scroll the way the drag goes
    bool claimsHorizontalDrag = false; // marked by the widget itself
    bool verticalScroll = false;
};
[[nodiscard]] DragClaim dragClaimOf(const DragClaimFacts& facts);
// The facts of one widget; dragClaimAt walks from the widget under the pointer up to the page
// and answers the first widget that claims the drag.
[[nodiscard]] DragClaimFacts dragClaimFactsOf(const QWidget* widget, double towardEnd);
[[nodiscard]] DragClaim dragClaimAt(const QWidget* target, const QWidget* page, double towardEnd);

// A point moved by a pair of springs on a frame ticker.
class DragFollower final {
public:
    explicit DragFollower(std::function<void()> onMove, QWidget* context = nullptr);
    ~DragFollower();
    TickerFuture moveTo(QPointF target, const SpringDescription& spring, std::optional<QPointF> velocity = std::nullopt,
                        bool endsOnArrival = false);
    void stop();
    void reset();
    [[nodiscard]] bool isMoving() const { return m_ticker.isActive(); }
    [[nodiscard]] QPointF position() const { return m_position; }
    [[nodiscard]] QPointF velocity() const { return m_velocity; }

private:
    void tick(Duration elapsed);
    std::function<void()> m_onMove;
    QPointer<QWidget> m_context;
    Ticker m_ticker;
    QPointF m_position;
    QPointF m_velocity;
    std::optional<SpringSimulation> m_springX;
    std::optional<SpringSimulation> m_springY;
    Duration m_elapsed{0};
    Duration m_origin{0};
    std::optional<double> m_arrivalX;
    std::optional<TickerFuture> m_future;
    std::shared_ptr<std::function<void(bool)>> m_finish;
};

// The drag-back gesture of a route: a horizontal drag towards the end edge moves the page with
// the pointer; on release the route pops or springs back. Publishes how far the page is pulled
// past its place (overdrag) for the route below. UI thread only.
class DragBack final : public QObject {
    Q_OBJECT
public:
    explicit DragBack(Route* route);
    ~DragBack() override;

    // What a route that moves its page its own way puts in place of the plain slide. Each hook
    // that is set replaces that step: the target of the pointer's offset, the pop decision, the
    // follower's moves (instead of driving the route's controller), and the release (which
    // returns when the gesture is over).
    struct Hooks {
        std::function<QPointF(double offset)> target;
        std::function<bool(double offset, double velocity)> pops;
        std::function<void()> didStart;
        std::function<void(QPointF position)> didFollow;
        std::function<TickerFuture(bool popping, double velocity)> settle;
        std::function<void()> didEnd;
        // The follow spring for the first move of a drag.
        std::optional<SpringDescription> firstFollowSpring;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    [[nodiscard]] QPointF origin() const { return m_origin; }

    [[nodiscard]] static const SpringDescription& followSpring();
    [[nodiscard]] static const SpringDescription& releaseSpring();

    [[nodiscard]] bool dragging() const { return m_dragging; }
    [[nodiscard]] bool tracking() const { return m_tracking; }
    [[nodiscard]] Animation* overdrag() const { return m_overdrag; }
    [[nodiscard]] double dragOffset() const { return m_offset; }
    [[nodiscard]] QSizeF dragSize() const { return m_size; }
    [[nodiscard]] DragFollower* follower() const { return m_follower.get(); }

    // A widget around the page that watches pointers on it and starts drags.
    [[nodiscard]] QWidget* detector(QWidget* child);

    [[nodiscard]] bool canDragBack() const;
    void start(QPointF origin, QSizeF size);
    void update(double delta);
    void end(double velocity);
    void abort();

    [[nodiscard]] double targetOf(double offset) const;
    [[nodiscard]] bool pops(double offset, double velocity) const;
    // Pixels a pointer must travel before a drag is accepted.
    [[nodiscard]] static double slopOf(bool mouse) { return mouse ? 1.0 : 18.0; }

signals:
    void draggingChanged(bool dragging);

private:
    void follow();
    void settle(bool popped, double velocity);
    void finish();

    QPointer<Route> m_route;
    Hooks m_hooks;
    ValueAnimation* m_overdrag;
    std::unique_ptr<DragFollower> m_follower;
    bool m_dragging = false;
    bool m_tracking = false;
    QPointF m_origin;
    QSizeF m_size;
    double m_offset = 0.0;
    QPointer<QWidget> m_focusBeforeDrag;
    QPointer<Navigator> m_gestureNavigator;
    int m_generation = 0;
};

// The pointer watcher that DragBack::detector returns. Hit-translucent: the page keeps getting
// the pointer until the drag is accepted; then the press is taken from the control under it.
class DragBackDetector final : public QWidget {
    Q_OBJECT
public:
    DragBackDetector(DragBack* dragBack, QWidget* child, QWidget* parent = nullptr);
    ~DragBackDetector() override;
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] bool dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<DragBack> m_dragBack;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_pressTarget;
    std::optional<QPointF> m_down;
    bool m_mouse = true;
    bool m_dragging = false;
    bool m_rejected = false;
    bool m_cancelling = false;
    double m_towardEnd = 1.0;
    QPointF m_last;
    Duration m_lastTime{0};
    double m_velocity = 0.0;
};

} // namespace vantor_ui
