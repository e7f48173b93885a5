/*
 * Draws and drives a round button whose outline morphs between a circle and a nine-sided cookie.
 * The setters store the state and start animations that write plain numbers for morph, hover and
 * press, then ask for a repaint. Painting, hit testing and the glass set-up all derive from those
 * numbers, so the shape that is seen is also the shape that takes clicks. Mouse and key handlers
 * end in press(), and the outline moves only when the owner answers with setRunning.
 */
#include "views/dashboard/start_toggle.h"

#include "l10n/app_localizations.h"
#include "ui/shell_glyphs.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/glass/glass_paint.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/morph.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <numbers>

namespace kolven::views::dashboard {

namespace {

namespace ToggleShapes = vantor_ui::shapes::MaterialShapes;

const vantor_ui::shapes::Morph& startToggleMorph()
{
    // Built on first use and shared by all toggles, so the morph is not constructed again on each
    // paint or hit test.
    static const vantor_ui::shapes::Morph morph(ToggleShapes::circle(), ToggleShapes::cookie9Sided());
    return morph;
}

constexpr auto kStartToggleMorphMs = std::chrono::milliseconds(450);
constexpr auto kStartToggleHoverMs = std::chrono::milliseconds(150);

} // namespace

StartToggle::StartToggle(double size, std::function<void()> onPressed, QWidget* parent)
    : KitWidget(parent), m_size(size), m_onPressed(std::move(onPressed)), m_glass(this)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus); // until there is something to start
    setMouseTracking(true);
    // Needs m_size, which the initialiser list has already set.
    setFixedSize(sizeHint());
    // The layer follows the morph before the host captures what lies beneath it.
    m_glass.setBeforeCapture([this] { configureGlass(); });
    refreshLabel();
}

QSize StartToggle::sizeHint() const
{
    // Rounded up so a fractional size keeps its whole margin: 56.5 + 36 = 92.5 gives a side of 93.
    const int side = int(std::ceil(m_size + 2 * kMargin));
    return {side, side};
}

QRectF StartToggle::faceRect() const
{
    return QRectF(kMargin, kMargin, m_size, m_size);
}

QString StartToggle::label() const
{
    const auto t = l10n::currentAppLocalizations();
    // Suspended outranks running, as it does for the glyph in paintEvent.
    if (m_suspended)
        return t.suspended();
    return m_running ? t.stop() : t.start();
}

void StartToggle::refreshLabel()
{
    vantor_ui::Tooltip::set(this, label());
    setAccessibleName(label());
}

void StartToggle::setEnabledState(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // TabFocus takes the keyboard but not clicks, so a mouse press does not bring up the focus
    // ring.
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    if (!enabled && hasFocus())
        clearFocus();
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A press held at this moment is dropped: the later release finds m_pressed false and calls
    // nothing.
    if (!enabled)
        setPressed(false);
    animateHover();
    update();
}

// Starting overshoots 1 and settles back, stopping speeds up into 0. A change in mid-morph sets
// out from the current m_progress, so the shape does not jump.
void StartToggle::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    refreshLabel();
    // Hidden, it takes its new shape at once.
    animate(m_morph, m_progress, running ? 1.0 : 0.0, kStartToggleMorphMs,
            running ? vantor_ui::Curves::easeOutBack() : vantor_ui::Curves::easeInCubic(), !isVisible());
}

void StartToggle::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    refreshLabel();
    update();
}

double StartToggle::hoverTarget() const
{
    if (!m_enabled)
        return 0;
    // Focus outranks hover, so a focused toggle stays at 0.1 wherever the pointer is.
    if (hasFocus())
        return 0.1;
    return m_hovered ? 0.08 : 0;
}

void StartToggle::animateHover()
{
    const double target = hoverTarget();
    // A running animation may only be passing through the target value, so the early return also
    // needs it to be at rest.
    if (target == m_hoverValue && !m_hover.animating())
        return;
    animate(m_hover, m_hoverValue, target, kStartToggleHoverMs, vantor_ui::Curves::easeOut());
}

void StartToggle::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    // The glass lights up quickly under the finger and fades slowly once it lifts.
    animate(m_press, m_pressValue, pressed ? 1.0 : 0.0, std::chrono::milliseconds(pressed ? 120 : 360),
            vantor_ui::Curves::easeOut());
}

void StartToggle::animate(vantor_ui::SimpleAnimation& animation, double& value, double target,
                          std::chrono::milliseconds duration, vantor_ui::CurveRef curve, bool jump)
{
    const auto d = vantor_ui::BuildContextExtension::motionDuration(this, duration);
    if (d.count() == 0 || jump) {
        // Stopped first, or a running animation would go on writing over the value set here.
        animation.stop();
        value = target;
        update();
        return;
    }
    // The callback keeps references to the animation and the value, so callers must pass members,
    // not locals.
    animation.start([this, &animation, &value] {
        value = animation.value();
        update();
    }, value, target, d, curve);
}

void StartToggle::press()
{
    if (m_enabled && m_onPressed)
        m_onPressed();
}

QPainterPath StartToggle::outline() const
{
    // The turn follows the overshoot up to 1.2 while the morph itself takes only 0 to 1: at 1.1
    // the full cookie stands turned by 44 degrees.
    const double progress = std::clamp(m_progress, -0.2, 1.2);
    const QRectF box = faceRect();
    const QPainterPath unit = startToggleMorph().toPath(std::clamp(progress, 0.0, 1.0));
    QTransform tr;
    // Points pass through these calls from last to first: centred on the origin, scaled to the
    // face, turned, then moved to the face's centre. Turning before centring would swing the shape
    // off its place.
    tr.translate(box.center().x(), box.center().y());
    tr.rotate(40 * progress);
    tr.scale(box.width(), box.height());
    tr.translate(-0.5, -0.5);
    return tr.map(unit);
}

bool StartToggle::glassFace() const
{
    return vantor_ui::LiquidGlassScope::of(const_cast<StartToggle*>(this));
}

void StartToggle::configureGlass()
{
    if (!glassFace()) {
        m_glass.clear();
        return;
    }
    const auto sch = scheme();
    const QRectF face = faceRect();
    vantor_ui::LiquidGlassPane::Options o;
    // The press glow grows from where the face was touched and widens as it fades.
    const double reach = face.height() / std::numbers::sqrt2;
    o.glow.center = m_pressValue > 0 ? m_touch - face.topLeft() : QPointF(face.width() / 2, face.height() / 2);
    // After a full press the radius grows from reach without a step: 2.5 times reach at a press
    // value of 0.5, nearing 4 times as it reaches 0.
    o.glow.radius = m_pressed ? reach : reach * (1.0 + 3.0 * (1.0 - m_pressValue));
    o.glow.strength = 0.16 * m_pressValue;
    const Color base = m_enabled ? sch.primary : DashboardColors::of(this).inset;
    const Color tint = Color::lerp(base, m_enabled ? sch.onPrimary : sch.onSurfaceVariant, m_hoverValue);
    m_glass.configure(face, vantor_ui::LiquidGlassOutline {outline().translated(-face.topLeft())},
                      vantor_ui::LiquidGlassStyle::tinted(sch, tint), o);
}

void StartToggle::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    const auto palette = DashboardColors::of(this);
    const QRectF box = faceRect();
    const QPainterPath shape = outline();
    const Color iconColor = m_enabled ? sch.onPrimary : sch.onSurfaceVariant;

    if (m_enabled)
        vantor_ui::paintGlassOutlineShadows(p, shape, shape.boundingRect(),
                                            {vantor_ui::BoxShadow {sch.primary.withAlpha(0.3), QPointF(0, 6), 7, 0}});
    if (glassFace()) {
        configureGlass();
        m_glass.paint(p);
    } else {
        m_glass.clear();
        const Color base = m_enabled ? sch.primary : palette.inset;
        p.fillPath(shape, Color::lerp(base, iconColor, m_hoverValue).toQColor());
    }
    if (m_enabled && hasFocus()) {
        p.setPen(QPen(sch.primary.toQColor(), 2));
        p.setBrush(Qt::NoBrush);
        // Scales the outline about the face's centre. A face of 56 grows by 64/56, which puts the
        // ring 4 outside it on each side, well within the margin.
        QTransform grow;
        grow.translate(box.center().x(), box.center().y());
        grow.scale((box.width() + 8) / box.width(), (box.height() + 8) / box.height());
        grow.translate(-box.center().x(), -box.center().y());
        p.drawPath(grow.map(shape));
    }
    const double g = 0.34 * m_size;
    const QRectF gbox(box.center().x() - g / 2, box.center().y() - g / 2, g, g);
    if (m_suspended)
        vantor_ui::paintGlyph(p, DashboardGlyphs::suspended(), gbox, iconColor, 1.0);
    else
        vantor_ui::paintGlyph(p, *ui::playPause(std::clamp(m_progress, 0.0, 1.0)), gbox, iconColor, 1.0);
}

void StartToggle::mousePressEvent(QMouseEvent* e)
{
    // Tested against the current outline, not the widget's rectangle; an ignored press in the
    // margin goes on to the parent.
    if (e->button() != Qt::LeftButton || !m_enabled || !outline().contains(e->position())) {
        e->ignore();
        return;
    }
    m_touch = e->position();
    setPressed(true);
}

void StartToggle::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed) {
        e->ignore();
        return;
    }
    // Cleared before the callback runs, so the callback meets a toggle that is no longer pressed.
    // A release off the outline cancels the click.
    setPressed(false);
    if (outline().contains(e->position()))
        press();
}

void StartToggle::mouseMoveEvent(QMouseEvent* e)
{
    const bool over = outline().contains(e->position());
    if (m_pressed)
        m_touch = e->position();
    if (over != m_hovered) {
        m_hovered = over;
        setCursor(over && m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        animateHover();
    }
}

void StartToggle::enterEvent(QEnterEvent* e)
{
    // The pointer comes in through the margin, so entering the widget does not yet mean hovering
    // over the face.
    m_hovered = outline().contains(e->position());
    animateHover();
}

void StartToggle::leaveEvent(QEvent*)
{
    m_hovered = false;
    setPressed(false);
    animateHover();
}

void StartToggle::focusInEvent(QFocusEvent* e)
{
    KitWidget::focusInEvent(e);
    animateHover();
    // The ring depends on hasFocus() alone and is not animated, so it needs its own repaint.
    update();
}

void StartToggle::focusOutEvent(QFocusEvent* e)
{
    KitWidget::focusOutEvent(e);
    animateHover();
    update();
}

void StartToggle::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Keys skip setPressed and therefore show no glow; press() does the check for a disabled
        // toggle.
        press();
        return;
    }
    KitWidget::keyPressEvent(e);
}

} // namespace kolven::views::dashboard
