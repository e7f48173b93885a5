/*
 * Lets a horizontal drag take a page back: a pointer watcher decides whether a press becomes a
 * drag, a gesture object turns the travel into a spring target, and a follower moves the page
 * towards it. Data runs from the detector's event filter through start(), update() and end() to
 * the follower, whose ticks come back through follow() to set the route's controller and the
 * overdrag. end() chooses between pop and spring back, settle() runs the closing motion, and
 * finish() or abort() closes the gesture. A generation number keeps a late completion from
 * finishing a newer drag.
 */
#include "vantor_ui/routes/drag_back.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/frame_clock.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <cmath>

namespace vantor_ui {

// Text, sliders and marked widgets claim outright. A horizontal scroll area claims only while it
// has room left in the drag's direction, so one already at its start gives the drag to the page.
// verticalScroll plays no part in the answer.
DragClaim dragClaimOf(const DragClaimFacts& f)
{
    if (f.claimsHorizontalDrag || f.textField || f.slider)
        return DragClaim::control;
    if (f.horizontalScroll && f.canScrollTowardStart)
        return DragClaim::control;
    return DragClaim::dragBack;
}

// A null widget yields facts that are all false, which dragClaimOf() answers with dragBack. The
// sign of towardEnd tells which way on screen the end edge lies: positive for right, negative for
// left.
DragClaimFacts dragClaimFactsOf(const QWidget* w, double towardEnd)
{
    DragClaimFacts f;
    if (!w)
        return f;
    f.claimsHorizontalDrag = w->property("vantor.claimsHorizontalDrag").toBool();
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w))
        f.textField = true;
    if (auto* label = qobject_cast<const QLabel*>(w))
        f.textField = (label->textInteractionFlags() & Qt::TextSelectableByMouse) != 0;
    if (auto* slider = qobject_cast<const QAbstractSlider*>(w)) {
        // A scroll bar is part of its area; a horizontal slider drags its handle.
        if (!qobject_cast<const QScrollBar*>(w))
            f.slider = slider->orientation() == Qt::Horizontal;
    }
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
        const QScrollBar* h = area->horizontalScrollBar();
        f.horizontalScroll = h && h->maximum() > h->minimum();
        if (f.horizontalScroll) {
            // A drag towards the end edge shows content from the start side.
            const bool rtl = w->layoutDirection() == Qt::RightToLeft;
            // The drag's screen direction is compared with the area's own layout direction, since
            // the two can differ. A left-to-right area on a page dragged leftwards (towardEnd -1)
            // gives false != false, so the drag heads for the end of the content and needs a value
            // below the maximum.
            const bool towardsStartOfContent = (towardEnd > 0) != rtl ? true : false;
            f.canScrollTowardStart = towardsStartOfContent ? h->value() > h->minimum() : h->value() < h->maximum();
        }
        const QScrollBar* v = area->verticalScrollBar();
        f.verticalScroll = v && v->maximum() > v->minimum();
    }
    return f;
}

DragClaim dragClaimAt(const QWidget* target, const QWidget* page, double towardEnd)
{
    // The page itself is still asked before the walk stops, so a mark on the page counts too. A
    // null target gives dragBack.
    for (const QWidget* w = target; w; w = w->parentWidget()) {
        if (dragClaimOf(dragClaimFactsOf(w, towardEnd)) == DragClaim::control)
            return DragClaim::control;
        if (w == page)
            break;
    }
    return DragClaim::dragBack;
}

// ---------------------------------------------------------------------------------------------

DragFollower::DragFollower(std::function<void()> onMove, QWidget* context)
    : m_onMove(std::move(onMove)), m_context(context), m_ticker([this](Duration e) { tick(e); })
{
}

DragFollower::~DragFollower()
{
    m_ticker.stop(true);
}

// Starts or retargets the motion. Without a velocity the point keeps the one it has, so a new
// target in mid-flight causes no jump in speed. While the ticker runs, the same future is handed
// out again: it belongs to the whole run, not to one target.
TickerFuture DragFollower::moveTo(QPointF target, const SpringDescription& spring, std::optional<QPointF> velocity,
                                  bool endsOnArrival)
{
    const QPointF v = velocity.value_or(m_velocity);
    m_arrivalX.reset();
    // A target equal to the present x sets no arrival: the crossing test in tick() would see a
    // distance of zero and end the move on its first tick.
    if (endsOnArrival && target.x() != m_position.x())
        m_arrivalX = target.x();
    const Tolerance tol{};
    m_springX.emplace(spring, m_position.x(), target.x(), v.x(), tol, true);
    m_springY.emplace(spring, m_position.y(), target.y(), v.y(), tol, true);
    if (!m_ticker.isActive()) {
        m_elapsed = Duration(0);
        m_origin = Duration(0);
        m_future = m_ticker.start();
    } else {
        // The new springs count from zero while the ticker's clock runs on, so their origin moves
        // up to the last tick.
        m_origin = m_elapsed;
    }
    return *m_future;
}

void DragFollower::tick(Duration te)
{
    // The first tick counts as one frame already gone, so the point moves at once instead of
    // repeating its start. With the 16'666 µs fallback, tick 0 evaluates the springs at 16'666 and
    // a tick at 16'666 evaluates them at 33'332.
    if (te == Duration(0)) {
        Duration frame = frameIntervalOf(m_context);
        if (frame <= Duration(0))
            frame = Duration(16'666);
        m_origin = -frame;
    }
    m_elapsed = te;
    const double t = seconds(te - m_origin);
    const double previousX = m_position.x();
    m_position = QPointF(m_springX->x(t), m_springY->x(t));
    m_velocity = QPointF(m_springX->dx(t), m_springY->dx(t));
    bool arrived = false;
    // The product is zero or negative once x has reached or crossed the target since the last
    // tick. For a target of 400, going from 390 to 405 gives 5 * -10, so x is set to 400 and the
    // overshoot is never shown.
    if (m_arrivalX && (m_position.x() - *m_arrivalX) * (previousX - *m_arrivalX) <= 0) {
        m_position.setX(*m_arrivalX);
        arrived = true;
    }
    if (!arrived && (!m_springX->isDone(t) || !m_springY->isDone(t))) {
        if (m_onMove)
            m_onMove();
        return;
    }
    m_velocity = QPointF();
    // The ticker stops before the last callback, so follow() finds isMoving() false there and can
    // tell the resting call from a moving one.
    m_ticker.stop(false);
    m_future.reset();
    if (m_onMove)
        m_onMove();
}

// Drops the springs but keeps position and velocity, so a later moveTo() goes on from where the
// point stands; reset() also clears those two.
void DragFollower::stop()
{
    m_springX.reset();
    m_springY.reset();
    m_ticker.stop(false);
    m_future.reset();
}

void DragFollower::reset()
{
    stop();
    m_position = QPointF();
    m_velocity = QPointF();
}

// ---------------------------------------------------------------------------------------------

const SpringDescription& DragBack::followSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(80), 0.15);
    return s;
}

const SpringDescription& DragBack::releaseSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(300), 0.15);
    return s;
}

DragBack::DragBack(Route* route) : QObject(route), m_route(route), m_overdrag(new ValueAnimation(0.0, this)) {}

DragBack::~DragBack() = default;

QWidget* DragBack::detector(QWidget* child)
{
    return new DragBackDetector(this, child);
}

bool DragBack::canDragBack() const
{
    if (!m_route || !m_route->navigator() || !m_route->isCurrent())
        return false;
    if (m_route->isFirst() || m_route->willHandlePopInternally())
        return false; // the toolkit offers no pop gesture for the first route or a served back step
    if (!m_route->secondaryAnimation()->isDismissed())
        return false;
    // A gesture already running on the navigator bars a second one. start() opens that state, and
    // finish() or abort() closes it.
    return !m_route->navigator()->userGestureInProgress();
}

void DragBack::start(QPointF origin, QSizeF size)
{
    m_dragging = true;
    m_tracking = true;
    m_origin = origin;
    m_size = size;
    m_offset = 0.0;
    ++m_generation;
    if (!m_follower)
        m_follower = std::make_unique<DragFollower>([this] { follow(); }, m_route ? m_route->host() : nullptr);
    m_follower->reset();
    m_focusBeforeDrag = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_route && m_route->host() && m_route->host()->isAncestorOf(focus))
        m_focusBeforeDrag = focus;
    // Remembered apart from the route, which may have lost its navigator by the time the gesture
    // ends; the stop must reach the navigator that got the start.
    m_gestureNavigator = m_route ? m_route->navigator() : nullptr;
    if (m_gestureNavigator)
        m_gestureNavigator->didStartUserGesture();
    if (m_hooks.didStart)
        m_hooks.didStart();
    emit draggingChanged(true);
}

// Follows the pointer one to one up to the page width, and resists a pull the other way, which
// nears but never reaches half the width. For a width of 400 the limit is 200, and an offset of
// -100 gives -200 * (1 - 1 / 1.275), about -43.
double DragBack::targetOf(double offset) const
{
    const double w = m_size.width();
    if (offset >= 0)
        return std::min(offset, w);
    const double limit = w / 2.0;
    if (limit <= 0)
        return 0.0;
    return -limit * (1.0 - 1.0 / (1.0 + 0.55 * std::abs(offset) / limit));
}

void DragBack::update(double delta)
{
    if (!m_tracking || !m_follower)
        return;
    // Has to be read before the offset grows, while the follower still sits at its reset position.
    const bool first = m_offset == 0.0 && !m_follower->isMoving() && m_follower->position().isNull();
    // The sum is kept unclamped. On a page 400 wide, an offset of 450 aims at 400, and pulling
    // back 30 leaves 420, so the target stays put until the surplus is used up.
    m_offset += delta;
    if (m_hooks.target) {
        const SpringDescription& spring = first && m_hooks.firstFollowSpring ? *m_hooks.firstFollowSpring : followSpring();
        m_follower->moveTo(m_hooks.target(m_offset), spring);
        return;
    }
    m_follower->moveTo(QPointF(targetOf(m_offset), 0.0), followSpring());
}

void DragBack::follow()
{
    if (m_hooks.didFollow) {
        m_hooks.didFollow(m_follower->position());
        return;
    }
    const double w = m_size.width();
    if (w <= 0 || !m_route || !m_route->controller())
        return;
    // The controller runs against the position: x = 100 on a width of 400 gives 0.75. At x = -40,
    // p is 1.1, the controller stays at 0.999999 and the rest, about 0.1, becomes overdrag.
    const double p = 1.0 - m_follower->position().x() / w;
    double value = std::isnan(p) ? 0.999999 : std::clamp(p, 0.000001, 0.999999);
    // The resting tick after a release is skipped, so this clamped value can't replace the exact 0
    // or 1 that settle() writes.
    if (m_follower->isMoving() || m_tracking)
        m_route->controller()->setValue(value);
    m_overdrag->setValue(std::max(p - value, 0.0));
}

// Judges where the drag would coast to, from the raw offset and not the follower's position. At a
// width of 400 the threshold is 186.6: an offset of 100 pops at 250 pixels per second (187.5) but
// not at rest.
bool DragBack::pops(double offset, double velocity) const
{
    if (m_hooks.pops)
        return m_hooks.pops(offset, velocity);
    return offset + 0.35 * velocity >= 0.4665 * m_size.width();
}

void DragBack::end(double velocity)
{
    if (!m_dragging)
        return;
    m_tracking = false;
    if (m_follower)
        m_follower->stop();
    bool popped = false;
    // A route that is no longer current skips the pop test: gone or inactive, it counts as popped;
    // still active, it springs back.
    if (m_route && m_route->isCurrent())
        popped = pops(m_offset, velocity);
    else
        popped = !m_route || !m_route->isActive();
    settle(popped, velocity);
}

void DragBack::settle(bool popped, double velocity)
{
    if (m_hooks.settle) {
        const int generation = m_generation;
        QPointer<DragBack> self(this);
        m_hooks.settle(popped, velocity).whenDone(this, [self, generation](bool) {
            if (self && self->m_generation == generation)
                self->finish();
        });
        return;
    }
    AnimationController* controller = m_route ? m_route->controller() : nullptr;
    const double w = m_size.width();
    const double s = w > 0 ? velocity / w : 0.0;
    // Speeds up fast flicks. s is in page widths per second; up to 1 it passes unchanged, and from
    // 1.5 on it is multiplied by 4.25. At s = 1.25, k is 0.5 and b is 1.25 * 2.625, about 3.28.
    double k = (s - 1.0) / 0.5;
    k = std::isnan(k) ? 1.0 : std::clamp(k, 0.0, 1.0);
    const double b = s * (1.0 + 3.25 * k);
    const double c = popped ? 0.0 : 1.0;
    const int generation = m_generation;
    QPointer<DragBack> self(this);
    auto finishLater = [self, generation](bool) {
        if (self && self->m_generation == generation)
            self->finish();
    };
    if (popped && m_route && m_route->isCurrent() && m_route->navigator())
        m_route->navigator()->popRoute(m_route);
    if (!controller) {
        finish();
        return;
    }
    if (popped && m_overdrag->value() <= 0.0) {
        if (!controller->isAnimating()) {
            finish();
            return;
        }
        // The velocity is negated because the controller falls towards 0 as the page moves towards
        // the end edge.
        auto spring = std::make_shared<SpringSimulation>(releaseSpring(), controller->value(), 0.0, -b,
                                                         cardSpringTolerance(), true);
        controller->animateBackWith(std::make_shared<ArrivingSimulation>(spring, 0.0)).whenDone(this, finishLater);
        return;
    }
    // From here the follower drives the controller through follow(), so an animation of the
    // controller's own must not write to it as well.
    controller->stop();
    if (!m_follower) {
        finish();
        return;
    }
    QPointer<Route> route = m_route;
    // b * w turns page widths into the follower's pixels. A pop ends as it crosses the edge, while
    // a page going home may overshoot, which follow() publishes as overdrag.
    m_follower->moveTo(QPointF((1.0 - c) * w, 0.0), releaseSpring(), QPointF(b * w, 0.0), popped)
        .whenDone(this, [self, route, c, finishLater](bool done) {
            if (self && route && self->m_follower && route->controller())
                route->controller()->setValue(c);
            finishLater(done);
        });
}

// Runs once per drag: the m_dragging check turns a repeated call into a no-op. The remembered
// focus is copied out and cleared before the hook and the signal run.
void DragBack::finish()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_overdrag->setValue(0.0);
    if (m_gestureNavigator)
        m_gestureNavigator->didStopUserGesture();
    m_gestureNavigator = nullptr;
    QPointer<QWidget> focus = m_focusBeforeDrag;
    m_focusBeforeDrag = nullptr;
    if (m_hooks.didEnd)
        m_hooks.didEnd();
    emit draggingChanged(false);
    if (focus) {
        QPointer<Route> route = m_route;
        FrameClock::instance().addPostFrameCallback([focus, route] {
            // Conditions are tested again after the frame: focus returns only if the route is
            // still current and nothing else inside its host has taken it.
            if (!focus || !route || !route->isCurrent() || !route->host())
                return;
            QWidget* now = QApplication::focusWidget();
            if (now && route->host()->isAncestorOf(now))
                return;
            focus->setFocus(Qt::OtherFocusReason);
        });
    }
}

// Ends a drag with no closing motion, no didEnd hook and no return of focus. Raising the
// generation disarms a pending finish(), and the navigator is told only after the frame, through a
// guarded pointer, as it may be gone by then.
void DragBack::abort()
{
    if (!m_dragging || !m_route || !m_route->navigator())
        return;
    if (m_follower)
        m_follower->stop();
    m_dragging = false;
    m_tracking = false;
    m_overdrag->setValue(0.0);
    m_focusBeforeDrag = nullptr;
    ++m_generation;
    QPointer<Navigator> nav = m_gestureNavigator;
    m_gestureNavigator = nullptr;
    emit draggingChanged(false);
    FrameClock::instance().addPostFrameCallback([nav] {
        if (nav)
            nav->didStopUserGesture();
    });
}

// ---------------------------------------------------------------------------------------------

DragBackDetector::DragBackDetector(DragBack* dragBack, QWidget* child, QWidget* parent)
    : QWidget(parent), m_dragBack(dragBack), m_child(child)
{
    setObjectName(QStringLiteral("DragBackDetector"));
    if (child)
        child->setParent(this);
    // Filtering at the application shows the detector the mouse events of the page's widgets, even
    // those a control accepts and would not pass up to its parent.
    qApp->installEventFilter(this);
}

DragBackDetector::~DragBackDetector()
{
    qApp->removeEventFilter(this);
    if (m_dragging && m_dragBack)
        m_dragBack->abort();
}

void DragBackDetector::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

bool DragBackDetector::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (m_cancelling || !w || !m_dragBack || (w != this && !isAncestorOf(w)))
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF local = mapFromGlobal(me->globalPosition());
    // Event timestamps are in milliseconds and Duration counts microseconds.
    const Duration now = Duration(static_cast<std::int64_t>(me->timestamp()) * 1000);
    if (type == QEvent::MouseButtonPress) {
        m_down.reset();
        m_rejected = false;
        if (me->buttons() != Qt::LeftButton || !m_dragBack->canDragBack())
            return false;
        m_towardEnd = layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0;
        m_down = local;
        m_last = local;
        m_lastTime = now;
        m_velocity = 0.0;
        m_mouse = me->pointingDevice() == nullptr || me->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
        m_pressTarget = w;
        return false;
    }
    if (!m_down)
        return false;
    if (type == QEvent::MouseMove) {
        if (!(me->buttons() & Qt::LeftButton))
            return false;
        if (!m_dragging) {
            if (m_rejected)
                return false;
            // Travel away from the end edge is negative, so it neither starts nor rejects a drag;
            // the press stays open until the pointer moves the other way.
            const double moved = (local.x() - m_down->x()) * m_towardEnd;
            if (moved <= DragBack::slopOf(m_mouse))
                return false;
            if (dragClaimAt(m_pressTarget, m_child, m_towardEnd) == DragClaim::control) {
                // The claim is settled once, when the slop is passed, and holds until the next
                // press.
                m_rejected = true;
                return false;
            }
            m_dragging = true;
            // Take the press from the control under the pointer: it sees a release far away.
            if (m_pressTarget) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6),
                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                m_cancelling = true; // our own release must not end the drag it starts
                QCoreApplication::sendEvent(m_pressTarget, &cancel);
                m_cancelling = false;
            }
            m_dragBack->start(*m_down, size());
        }
        const double dt = seconds(now - m_lastTime);
        // m_last is still the press point on the accepting move, so the first delta includes the
        // slop: pressed at 100 and accepted at 120, the page is sent 20 pixels.
        const double dx = (local.x() - m_last.x()) * m_towardEnd;
        // Two moves with the same timestamp keep the earlier velocity instead of dividing by zero.
        if (dt > 0)
            m_velocity = dx / dt;
        m_last = local;
        m_lastTime = now;
        m_dragBack->update(dx);
        return true;
    }
    // Release.
    m_down.reset();
    if (!m_dragging)
        return false;
    // Cleared before end(), so a detector destroyed while the page settles doesn't abort that
    // motion.
    m_dragging = false;
    const double dt = seconds(now - m_lastTime);
    // A pointer that rested for more than 0.1 s before the release has no fling left, whatever its
    // last move measured.
    const double velocity = dt > 0.1 ? 0.0 : m_velocity;
    m_dragBack->end(velocity);
    return true;
}

} // namespace vantor_ui
