/*
 * Animates an on/off control from two progress values: the slide, running 0 (off) to 1 (on), and
 * the press, which swells the thumb. Input never writes the value: a tap, key or drag past the
 * middle calls onChanged, the owner answers through setValue, and settle then runs the slide
 * towards the stored value. A drag writes the slide directly through a linear curve, and its
 * request is followed by a settle after the frame, so an unanswered one slides back. Painting only
 * reads the current progress values, which is why a tick of either controller just asks for a
 * repaint.
 */
#include "vantor_ui/controls/switch.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {
constexpr auto kToggleDuration = std::chrono::milliseconds(300);
constexpr auto kPressDuration = std::chrono::milliseconds(150);
constexpr auto kLiftDelay = std::chrono::milliseconds(200);
// A mouse drag starts after this many pixels.
constexpr double kSwitchDragSlop = 4.0;

const CurveRef& switchEaseOutBackFlipped()
{
    static const CurveRef c = std::make_shared<FlippedCurve>(Curves::easeOutBack());
    return c;
}

} // namespace

// Mixes a resting and a pressed size by v, both stretched by s. At t = 0.5, s is 1: resting 34 ×
// 22, pressed 50 × 38, so v = 0.5 gives 42 × 30. Only t is clamped here; p may pass 0..1, which
// lets an overshooting curve carry the thumb slightly beyond its end.
QRectF switchThumbRect(double t, double p, double v, const QRectF& track, bool rightToLeft)
{
    t = std::clamp(t, 0.0, 1.0);
    // Zero at both ends and 1 halfway, so the stretch exists only during the slide.
    const double s = std::sin(std::numbers::pi * t);
    const QSizeF rest(lerp(24, 34, s), lerp(24, 22, s));
    const QSizeF pressed(40 + 10 * s, 40 - 2 * s);
    const QSizeF size(lerp(rest.width(), pressed.width(), v), lerp(rest.height(), pressed.height(), v));
    const double h = track.height();
    // The centre stays half a track height from each end: a 52 × 32 track leaves 20 of travel,
    // from 16 to 36.
    const double travel = track.width() - h;
    double cx = track.left() + h / 2 + travel * p;
    if (rightToLeft)
        cx = track.right() - h / 2 - travel * p;
    const double cy = track.center().y();
    return QRectF(cx - size.width() / 2, cy - size.height() / 2, size.width(), size.height());
}

Switch::Switch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : KitWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    // The slide starts at the end that matches the value, so a switch built as on does not animate
    // into place.
    m_toggle = std::make_unique<AnimationController>(Duration(kToggleDuration), nullptr, 0.0, 1.0, value ? 1.0 : 0.0);
    m_pressController = std::make_unique<AnimationController>(Duration(kPressDuration));
    m_press = std::make_unique<CurvedAnimation>(m_pressController.get(), Curves::easeOutCubic());
    useDragCurve(false);
    connect(m_toggle.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_pressController.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&FocusMovedByKey::instance(), &FocusMovedByKey::changed, this, [this] {
        const bool h = hasFocus() && FocusMovedByKey::instance().moved();
        if (h != m_focusHighlight) {
            m_focusHighlight = h;
            update();
        }
    });
    // Goes through the setter so that the focus policy and cursor match whether a callback was
    // given.
    setOnChanged(m_onChanged);
    refreshDurations();
}

// Pending callbacks are dropped first, then the curves, which hold raw pointers to the
// controllers, go before the controllers themselves.
Switch::~Switch()
{
    m_scope.dropAll();
    m_liftTimer.cancel();
    m_position.reset();
    m_press.reset();
}

void Switch::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    const bool on = isInteractive();
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Losing the callback in mid-drag ends the drag and sends the thumb back to the stored value.
    if (!on && m_dragging) {
        m_dragging = false;
        settle();
    }
    update();
}

void Switch::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
}

void Switch::refreshDurations()
{
    m_toggle->setDuration(BuildContextExtension::motionDuration(this, Duration(kToggleDuration)));
    m_pressController->setDuration(BuildContextExtension::motionDuration(this, Duration(kPressDuration)));
}

void Switch::scopeChanged(const QByteArray& key)
{
    refreshDurations();
    KitWidget::scopeChanged(key);
}

// Rebuilds the curve that turns slide progress into thumb position. Linear keeps the thumb under
// the pointer during a drag; the other pair overshoots at the end of a slide.
void Switch::useDragCurve(bool dragging)
{
    if (dragging)
        m_position = std::make_unique<CurvedAnimation>(m_toggle.get(), Curves::linear(), Curves::linear());
    else
        m_position = std::make_unique<CurvedAnimation>(m_toggle.get(), Curves::easeOutBack(), switchEaseOutBackFlipped());
}

void Switch::setValue(bool value)
{
    if (!assignIfChanged(m_value, value))
        return;
    // A running slide keeps its curve: swapped midway, the same progress would map to another
    // position and the thumb would jump.
    if (!m_toggle->isAnimating())
        useDragCurve(false);
    // Lifts the thumb only when it has most of the way to go. From rest the distance is 1; after a
    // drag to 0.7 that turned the switch on it is 0.3, and the thumb just settles.
    if (std::abs(m_toggle->value() - (value ? 1.0 : 0.0)) > 0.5 && isInteractive())
        liftAcross();
    settle();
    // The state passed here marks which flag changed, not its new value, so checked is set for
    // both on and off.
    QAccessibleStateChangeEvent ev(this, [] {
        QAccessible::State s;
        s.checked = true;
        return s;
    }());
    QAccessible::updateAccessibility(&ev);
}

// Stops the slide before writing its end value, so no later tick can overwrite it. Neither
// onChanged nor an accessibility event is raised.
void Switch::jumpTo(bool value)
{
    m_value = value;
    m_toggle->stop();
    m_toggle->setValue(value ? 1.0 : 0.0);
    update();
}

void Switch::press()
{
    // A lift still waiting from an earlier tap would otherwise lower the thumb during this press.
    m_liftTimer.cancel();
    m_pressController->forward();
}

// Presses the thumb and lowers it after a delay. At full motion the press takes 150 ms of the 200,
// so the thumb stays full size for about 50 ms.
void Switch::liftAcross()
{
    press();
    const auto delay = std::chrono::duration_cast<kolven::runtime::Millis>(
        BuildContextExtension::motionDuration(this, Duration(kLiftDelay)));
    m_liftTimer.start(delay, m_scope.bind([this] { m_pressController->reverse(); }));
}

// Only asks for the opposite value; m_value changes when the owner calls setValue.
void Switch::flip()
{
    if (m_onChanged)
        m_onChanged(!m_value);
}

void Switch::settle()
{
    if (m_value)
        m_toggle->forward();
    else
        m_toggle->reverse();
}

// Without a drag this is a tap, which always asks. After a drag the side of the middle decides: an
// off switch left at 0.7 asks for on, while one left at 0.3 slides back without a call.
void Switch::release()
{
    if (!m_dragging) {
        flip();
        liftAcross();
        return;
    }
    m_pressController->reverse();
    m_dragging = false;
    if ((m_toggle->value() >= 0.5) == m_value) {
        settle();
        return;
    }
    flip();
    // Gives the owner until after the frame to answer. Settle reads m_value at that moment, so the
    // thumb goes to the new value or returns to the old one.
    kolven::runtime::Scheduler::instance().afterFrame(m_scope.bind([this] { settle(); }));
}

// Lowers the thumb without asking for a change.
void Switch::cancel()
{
    m_pressController->reverse();
    if (m_dragging) {
        m_dragging = false;
        settle();
    }
}

double Switch::toggleValue() const
{
    return m_toggle->value();
}

double Switch::positionValue() const
{
    return m_position->value();
}

double Switch::pressValue() const
{
    return m_press->value();
}

QRectF Switch::trackRect() const
{
    return QRectF((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
}

QRectF Switch::thumbRect() const
{
    return switchThumbRect(m_toggle->value(), m_position->value(), m_press->value(), trackRect(), rightToLeft());
}

QSize Switch::sizeHint() const
{
    const bool shrink = Theme::of(const_cast<Switch*>(this), false)->tapTargetSize() == TapTargetSize::shrinkWrap;
    return QSize(int(kWidth), shrink ? 40 : 48);
}

void Switch::paintEvent(QPaintEvent*)
{
    const ColorScheme s = scheme();
    const bool enabled = isInteractive();
    const double t = std::clamp(m_toggle->value(), 0.0, 1.0);
    const double v = std::clamp(m_press->value(), 0.0, 1.0);
    const Color trackOff = enabled ? s.surfaceContainerHighest : s.surfaceContainerHighest.withAlpha(0.12);
    const Color trackOn = enabled ? s.primary : s.onSurface.withAlpha(0.12);
    const Color track = Color::lerp(trackOff, trackOn, t);
    const Color c = enabled ? Color::lerp(s.outline, s.onPrimary, t)
                            : Color::lerp(s.onSurface.withAlpha(0.38), s.surface, t);
    // Without a shader the glass lens is drawn as its painted fallback: the thumb brightening.
    const Color thumb = Color::lerp(c, Color::fromArgb32(0xFFFFFFFF), v);

    vantor_ui::SmoothPainter p(this);
    const AppShape pill = AppShape::all(1000);
    const QRectF tr = trackRect();
    pill.fill(p, tr, track.toQColor());
    // The off track is close to the row's own colour: its outline gives it the contrast of a
    // control, fading out as the track fills.
    if (t < 1.0) {
        const Color edge = enabled ? s.outline : s.onSurface.withAlpha(0.12);
        paintBorder(p, pill, tr, BorderSide::solid(edge.withAlpha(edge.a * (1.0 - t)), 2.0));
    }
    const QRectF th = thumbRect();
    if (v > 0) {
        // A soft shadow: the shadow colour at 0.2 v, 2 down, about 6 of blur.
        const Color shadow = s.shadow.withAlpha(0.2 * v);
        // Three pills grown by 4.5, 3 and 1.5, each with a third of the alpha, overlap into a
        // shadow that is darkest next to the thumb.
        for (int i = 3; i >= 1; --i) {
            const double grow = i * 1.5;
            pill.fill(p, th.translated(0, 2).adjusted(-grow, -grow, grow, grow),
                      shadow.withAlpha(shadow.a / 3.0).toQColor());
        }
    }
    pill.fill(p, th, thumb.toQColor());
    if (m_focusHighlight)
        paintBorder(p, pill, tr, focusRingSide(s, true));
}

void Switch::mousePressEvent(QMouseEvent* e)
{
    if (!isInteractive() || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_downAt = e->position();
    m_lastX = e->position().x();
    press();
    e->accept();
}

void Switch::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_downAt || !isInteractive())
        return;
    const double x = e->position().x();
    if (!m_dragging) {
        if (std::abs(x - m_downAt->x()) < kSwitchDragSlop)
            return;
        m_dragging = true;
        press();
        useDragCurve(true);
        // Counts from the press point, so the slop distance is not lost: a first move of 5 pixels
        // already shifts the slide by 5 / 20 = 0.25.
        m_lastX = m_downAt->x();
    }
    double d = x - m_lastX;
    m_lastX = x;
    if (rightToLeft())
        d = -d;
    m_toggle->setValue(std::clamp(m_toggle->value() + d / (kTrackWidth - kTrackHeight), 0.0, 1.0));
    update();
}

void Switch::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_downAt)
        return;
    m_downAt.reset();
    if (!isInteractive())
        return;
    // A tap let go outside the widget is dropped, but a drag counts wherever it ends.
    if (!m_dragging && !rect().contains(e->position().toPoint())) {
        cancel();
        return;
    }
    release();
}

void Switch::keyPressEvent(QKeyEvent* e)
{
    // Keys ask directly without a press; the lift comes from setValue once the owner accepts.
    if (isInteractive() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        flip();
        e->accept();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void Switch::focusInEvent(QFocusEvent* e)
{
    m_focusHighlight = FocusMovedByKey::instance().moved();
    update();
    KitWidget::focusInEvent(e);
}

void Switch::focusOutEvent(QFocusEvent* e)
{
    m_focusHighlight = false;
    update();
    KitWidget::focusOutEvent(e);
}

bool Switch::event(QEvent* e)
{
    if (e->type() == QEvent::LayoutDirectionChange)
        update();
    return KitWidget::event(e);
}

} // namespace vantor_ui
