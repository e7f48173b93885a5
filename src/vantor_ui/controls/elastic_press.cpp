/*
 * Makes a widget swell under a press, lean toward the pointer and spring back. An event filter
 * over the widget's subtree turns mouse events into targets for the lift and pull springs, while
 * ElasticHover areas drive a hover spring. Spring ticks lead to motionChanged, which combines the
 * four values into one transform, hands it to a graphics effect and signals the movement. Only the
 * painting moves, not the widget geometry, so code that needs the painted position asks
 * paintBoundsOf and listens through followPresses.
 */
#include "vantor_ui/controls/elastic_press.h"

#include "vantor_ui/controls/button_style.h"

#include <QChildEvent>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

const SpringDescription& pressSpring()
{
    static const SpringDescription s{1.0, 311.0, 20.915337817018397};
    return s;
}

namespace {
// The pull follows the pointer closely; hover eases in with a small bounce.
const SpringDescription& pressTrackSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(120), 0.0);
    return s;
}
const SpringDescription& pressSettleSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(500), 0.32);
    return s;
}
constexpr double kPressSettlePeak = 0.975;
constexpr double kPressHoverLift = 0.4;
// Caps the growth of small elements: a swell of 16 on a 40-wide square would be 0.4 of its size
// and is held to 0.25.
constexpr double kPressMaxSwellShare = 0.25;
constexpr double kPressDefaultPullShare = 0.21875;
} // namespace

// Paints the element through the press transform, past its own box where the transform reaches.
class PressTransformEffect final : public QGraphicsEffect {
public:
    explicit PressTransformEffect(QObject* parent) : QGraphicsEffect(parent) {}
    void setTransform(const QTransform& t)
    {
        if (t == m_transform)
            return;
        m_transform = t;
        // The bounding rectangle depends on the transform, so it is refreshed before the repaint
        // is requested; otherwise the grown parts could be clipped.
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF& rect) const override { return m_transform.mapRect(rect).united(rect); }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Combines with the painter's existing transform instead of replacing it, which would lose
        // the element's position.
        painter->setTransform(m_transform, true);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QTransform m_transform;
};

// ---------------------------------------------------------------------------------------------

PressSpring::PressSpring(std::function<void()> onTick, double rest)
    : m_onTick(std::move(onTick)), m_rest(rest), m_ticker([this](Duration e) { tick(e); })
{
}

double PressSpring::velocity() const
{
    return m_simulation ? m_simulation->dx(m_elapsed - m_startedAt) : 0.0;
}

// Retargets without a jump: the current value and velocity are read from the old simulation before
// the new one replaces it. The velocity tolerance scales with the spring's natural frequency, so
// for stiffness 311 and mass 1 it is about 17.6 times the rest distance.
void PressSpring::springTo(const SpringDescription& spring, double target)
{
    const double v = velocity();
    const double velocityTolerance = std::sqrt(spring.stiffness / spring.mass) * m_rest;
    m_simulation.emplace(spring, m_value, target, v, Tolerance{m_rest, 0.001, velocityTolerance});
    m_target = target;
    if (!m_ticker.isActive()) {
        m_elapsed = 0.0;
        m_startedAt = 0.0;
        m_ticker.start();
    } else {
        // The running ticker keeps its clock, so the new simulation counts its time from here.
        m_startedAt = m_elapsed;
    }
}

void PressSpring::tick(Duration elapsed)
{
    m_elapsed = seconds(elapsed);
    if (!m_simulation) {
        m_ticker.stop();
        return;
    }
    const double t = m_elapsed - m_startedAt;
    if (m_simulation->isDone(t)) {
        // Landing exactly on the target matters: transform() compares with exact zeros to
        // recognise the resting state.
        m_value = m_target;
        m_simulation.reset();
        m_ticker.stop();
    } else {
        m_value = m_simulation->x(t);
    }
    // The callback runs last because it may start this spring again, as the lift's does through
    // settle().
    if (m_onTick)
        m_onTick();
}

// Damps a pull so that it approaches the limit without passing it. With a limit of 10, x = 10
// gives about 3.5 and x = 100 about 8.5. A NaN limit also fails the test below and yields 0.
double rubberBand(double x, double limit)
{
    if (!(limit > 0) || !std::isfinite(x) || x == 0.0)
        return 0.0;
    const double sign = x < 0 ? -1.0 : 1.0;
    return sign * limit * (1.0 - 1.0 / (std::abs(x) * 0.55 / limit + 1.0));
}

// The swell is a length added along the longer side, and both axes share its scale. A 200 × 40
// element at lift 1 and swell 16 gets s = 0.08; a pull of 10 in x then stretches sx to 1.08 ×
// 1.025 = 1.107. The translation keeps the centre in place and then shifts it by the pull. An
// empty rectangle gives the identity, which avoids dividing by zero.
QTransform pressTransformOf(double lift, QPointF pull, double swell, const QRectF& r)
{
    if (r.width() <= 0 || r.height() <= 0 || !std::isfinite(lift))
        return {};
    const double longer = std::max(r.width(), r.height());
    const double s = lift * std::min(swell / longer, kPressMaxSwellShare);
    const double sx = (1.0 + s) * (1.0 + std::abs(pull.x()) / r.width() * 0.5);
    const double sy = (1.0 + s) * (1.0 + std::abs(pull.y()) / r.height() * 0.5);
    const QPointF c = r.center();
    return QTransform(sx, 0, 0, sy, c.x() * (1.0 - sx) + pull.x(), c.y() * (1.0 - sy) + pull.y());
}

// ---------------------------------------------------------------------------------------------

ElasticPress::ElasticPress(Args args, QWidget* child, QWidget* parent)
    : QWidget(parent),
      m_args(std::move(args)),
      m_child(child),
      m_lift([this] {
          settle();
          motionChanged();
      }),
      m_hover([this] { motionChanged(); }),
      m_pullX([this] { motionChanged(); }),
      m_pullY([this] { motionChanged(); })
{
    setObjectName(QStringLiteral("ElasticPress"));
    if (child) {
        child->setParent(this);
        watch(child);
    }
    watch(this);
}

ElasticPress::~ElasticPress() = default;

// A filter sees only the events of the object it is installed on, so the whole widget subtree is
// walked. Watching an object twice is harmless, as Qt keeps one installation per filter.
void ElasticPress::watch(QObject* o)
{
    o->installEventFilter(this);
    for (QObject* c : o->children()) {
        if (c->isWidgetType())
            watch(c);
    }
}

// The search starts at the context itself; pass its parent to skip it.
ElasticPress* ElasticPress::maybeOf(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* p = qobject_cast<const ElasticPress*>(w))
            return const_cast<ElasticPress*>(p);
    }
    return nullptr;
}

// Gives the painted bounds in the widget's own coordinates. Qt's mapping knows nothing of graphics
// effects, so the transform of each enclosing press is applied on the way up, nested ones
// included. The widget's own transform is left out if it is a press itself.
QRectF ElasticPress::paintBoundsOf(const QWidget* widget)
{
    if (!widget)
        return {};
    QRectF bounds(QPointF(0, 0), QSizeF(widget->size()));
    // Map up through each press, transform there, and come back down to the widget.
    const QWidget* at = widget;
    QRectF r = bounds;
    bool any = false;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        r = QRectF(at->mapTo(w, r.topLeft()), r.size());
        at = w;
        if (auto* p = qobject_cast<const ElasticPress*>(w)) {
            r = p->transform().mapRect(r);
            any = true;
        }
    }
    if (!any)
        return bounds;
    return QRectF(widget->mapFrom(at, r.topLeft()), r.size());
}

// Connects to the presses that are ancestors at the time of the call; a later reparenting is not
// followed. The connections end with the context object.
void ElasticPress::followPresses(const QWidget* widget, const QObject* context, std::function<void()> fn)
{
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* p = qobject_cast<const ElasticPress*>(w))
            connect(p, &ElasticPress::transformMoved, context, fn);
    }
}

void ElasticPress::setArgs(Args args)
{
    m_args = std::move(args);
    // Only the hover lift is dropped here. A press already under way still runs to its release,
    // since enabled is checked only when it begins.
    if (!m_args.enabled && m_hover.target() != 0.0)
        m_hover.springTo(pressSettleSpring(), 0.0);
}

QRectF ElasticPress::elementRect() const
{
    if (m_args.rectOf)
        return m_args.rectOf(this);
    return QRectF(rect());
}

double ElasticPress::lift() const
{
    const double l = m_lift.value();
    // Hover fills a share of what the press leaves open: press 0.5 and hover 0.4 give 0.7, and a
    // full press stays at 1 whatever the hover.
    return l + (1.0 - l) * m_hover.value();
}

bool ElasticPress::isMoving() const
{
    return m_lift.isAnimating() || m_hover.isAnimating() || m_pullX.isAnimating() || m_pullY.isAnimating();
}

QTransform ElasticPress::transform() const
{
    const double l = lift();
    const QPointF p = pull();
    if (l == 0.0 && p.isNull())
        return {};
    return pressTransformOf(l, p, m_args.swell, elementRect());
}

void ElasticPress::swell(QPointF local)
{
    m_pressPoint = local;
    // Cancels the fall still pending from an earlier release, which would otherwise drop the lift
    // under the new press.
    m_settlePending = false;
    m_lift.springTo(pressSpring(), 1.0);
}

// The default limit follows the shorter side: 200 × 40 gives 8.75. With pullFromEdges the anchor
// is the nearest point of the element, so a pointer inside pulls by nothing; otherwise the pull is
// measured from the press point.
void ElasticPress::pullToward(QPointF local)
{
    const QRectF r = elementRect();
    const double limit = m_args.maxPull.value_or(kPressDefaultPullShare * std::min(r.width(), r.height()));
    QPointF anchor = m_pressPoint;
    if (m_args.pullFromEdges)
        anchor = QPointF(std::clamp(local.x(), r.left(), std::max(r.left(), r.right())),
                         std::clamp(local.y(), r.top(), std::max(r.top(), r.bottom())));
    const QPointF d = local - anchor;
    m_pullX.springTo(pressTrackSpring(), rubberBand(d.x(), limit));
    m_pullY.springTo(pressTrackSpring(), rubberBand(d.y(), limit));
}

// Called on release and on lift ticks. After a quick click released at lift 0.3 it stays pending
// until a tick reaches 0.975, then sends the lift back.
void ElasticPress::settle()
{
    // The lift falls only after it has shown its full swell.
    if (!m_settlePending || m_lift.value() < kPressSettlePeak)
        return;
    m_settlePending = false;
    m_lift.springTo(pressSpring(), 0.0);
}

// Entry for callers that track the pointer themselves. It leaves m_pointerDown unset, so the
// filter will not end this press and the caller must call release().
void ElasticPress::press(QPointF globalPosition)
{
    if (m_args.enabled)
        swell(mapFromGlobal(globalPosition));
}

void ElasticPress::drag(QPointF globalPosition)
{
    pullToward(mapFromGlobal(globalPosition));
}

void ElasticPress::release()
{
    m_pointerDown = false;
    m_pullX.springTo(pressSpring(), 0.0);
    m_pullY.springTo(pressSpring(), 0.0);
    m_settlePending = true;
    settle();
}

void ElasticPress::hover(bool entered)
{
    // Counts the hovered areas, so the lift stays until the last one is left.
    m_hoverCount = std::max(0, m_hoverCount + (entered ? 1 : -1));
    m_hover.springTo(pressSettleSpring(), m_args.enabled && m_hoverCount > 0 ? kPressHoverLift : 0.0);
}

void ElasticPress::motionChanged()
{
    const QTransform t = transform();
    const bool active = !t.isIdentity();
    if (active && !m_effect) {
        m_effect = new PressTransformEffect(this);
        setGraphicsEffect(m_effect);
    }
    if (m_effect)
        m_effect->setTransform(t);
    // The effect goes only when every spring has stopped, so passing through the identity in
    // mid-motion does not remove and recreate it.
    if (!active && m_effect && !isMoving()) {
        setGraphicsEffect(nullptr); // deletes it: at rest the element paints plainly
        m_effect = nullptr;
    }
    if (t != m_lastTransform) {
        m_lastTransform = t;
        emit transformMoved();
    }
}

bool ElasticPress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* c = static_cast<QChildEvent*>(event)->child();
        if (c && c->isWidgetType())
            watch(c);
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        // One pointer owns a press; other buttons and second presses change nothing.
        if (m_args.enabled && !m_pointerDown && me->button() == Qt::LeftButton && me->buttons() == Qt::LeftButton) {
            // A press that a child ignores travels on to its parent and arrives here again; this
            // flag makes it count once.
            m_pointerDown = true;
            swell(mapFromGlobal(me->globalPosition()));
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_pointerDown)
            pullToward(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()));
        break;
    case QEvent::MouseButtonRelease:
        if (m_pointerDown && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            release();
        break;
    case QEvent::Hide:
        // A hidden element may not get the button release, so the press is ended here.
        if (watched == this && m_pointerDown)
            release();
        break;
    default:
        break;
    }
    // Nothing is consumed, so the watched widgets still handle their own events.
    return false;
}

void ElasticPress::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

QSize ElasticPress::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize ElasticPress::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

// ---------------------------------------------------------------------------------------------

ElasticHover::ElasticHover(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setAttribute(Qt::WA_Hover);
    if (child)
        child->setParent(this);
}

ElasticHover::~ElasticHover()
{
    // If destroyed while hovered, it must still take back its count, or the press would stay
    // lifted.
    leave();
}

void ElasticHover::enterEvent(QEnterEvent*)
{
    if (m_told)
        return;
    // The press that was told is remembered so that the leave goes to the same one, even after a
    // reparenting.
    m_told = ElasticPress::maybeOf(parentWidget());
    if (m_told)
        m_told->hover(true);
}

void ElasticHover::leaveEvent(QEvent*)
{
    leave();
}

void ElasticHover::leave()
{
    if (m_told)
        m_told->hover(false);
    m_told = nullptr;
}

void ElasticHover::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

QSize ElasticHover::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

ElasticPress* elasticButton(QWidget* button, bool enabled, QWidget* parent)
{
    auto* press = new ElasticPress({.enabled = enabled, .pullFromEdges = false, .swell = 16.0}, button, parent);
    // The button's own press feedback gives way to the elastic one.
    ButtonStyle none;
    none.pressLook = PressLook::none;
    // Merging sets only the press look for the four kinds; other fields still come from the
    // surrounding theme.
    ButtonTheme::merge(press, ButtonThemeData{none, none, none, none});
    return press;
}

} // namespace vantor_ui
