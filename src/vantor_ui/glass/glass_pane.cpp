/*
 * Paints a glass pane behind a widget's children and keeps the glass layer in step with the
 * widget. The setters store a changed value and call sync(), which turns the fields and the
 * current geometry into a shape and options for m_glass; paintEvent then draws from that layer.
 * The contents margins hold the room for the shadows, so the glass rect is smaller than the widget
 * when there are any. A press runs an animation whose value feeds the glow, centred on the last
 * touch. Groups are found through a dynamic property on the pane or its ancestors.
 */
#include "vantor_ui/glass/glass_pane.h"

#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/assign.h"

#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {
constexpr const char* kGroupProperty = "vantor_ui.glassGroup";
} // namespace

void LiquidGlassGroup::install(QWidget* widget, const void* token)
{
    // Without a token the widget's own address serves, so two widgets marked that way form two
    // groups. The variant holds the bare address and owns nothing.
    widget->setProperty(kGroupProperty, QVariant::fromValue(const_cast<void*>(token ? token : widget)));
}

const void* LiquidGlassGroup::of(const QWidget* context)
{
    // The search starts at the context itself and the nearest mark wins, so an inner group
    // replaces an outer one for its subtree.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property(kGroupProperty);
        if (v.isValid())
            return v.value<void*>();
    }
    return nullptr;
}

GlassPane::GlassPane(LiquidGlassStyle style, QWidget* parent)
    : KitWidget(parent), m_style(std::move(style)), m_glass(this)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A pane moved or resized while hidden has had no resize event yet.
    m_glass.setBeforeCapture([this] {
        // False keeps this refresh from scheduling another repaint while a capture is under way.
        if (!m_glass.layer() || m_glass.layer()->rect != glassRect())
            sync(false);
    });
}

GlassPane::~GlassPane() = default;

void GlassPane::setGlassStyle(const LiquidGlassStyle& style)
{
    if (assignIfChanged(m_style, style))
        sync();
}

void GlassPane::setBorderRadius(std::optional<AppRadius> radius)
{
    if (assignIfChanged(m_radius, radius))
        sync();
}

void GlassPane::setClipper(Clipper clipper)
{
    // Functions cannot be compared, so each call counts as a change. The cached outline must go
    // too: its size may still match and would keep the old clipper's path alive.
    m_clipper = std::move(clipper);
    m_outline.reset();
    sync();
}

void GlassPane::setShadows(std::vector<BoxShadow> shadows)
{
    if (!assignIfChanged(m_shadows, std::move(shadows)))
        return;
    // Rounded up to whole pixels, so a reach of 12.3 gives margins of 13. The margins move the
    // glass rect and must be set before sync() reads it.
    const int margin = static_cast<int>(std::ceil(glassShadowReach(m_shadows)));
    setContentsMargins(margin, margin, margin, margin);
    sync();
}

void GlassPane::setRim(std::optional<LiquidGlassRim> rim)
{
    if (assignIfChanged(m_rim, rim))
        sync();
}

void GlassPane::setGlow(std::optional<LiquidGlassGlow> glow)
{
    if (assignIfChanged(m_glow, glow))
        sync();
}

void GlassPane::setPressed(bool pressed)
{
    if (!assignIfChanged(m_pressed, pressed))
        return;
    // Starting from the current value lets a release in the middle of a press turn back without a
    // jump.
    const double from = press();
    const auto ms = std::chrono::milliseconds(pressed ? 120 : 360);
    m_press.start([this] {
        // At rest the touch point is dropped, so a later glow without a touch starts from the
        // centre.
        if (m_press.value() == 0.0)
            m_touch.reset();
        sync();
    }, from, pressed ? 1.0 : 0.0, BuildContextExtension::motionDuration(this, ms), Curves::easeOut());
    // m_pressed alone already changes the glow's radius, so the layer is refreshed without waiting
    // for the first animation step.
    sync();
}

void GlassPane::setHold(std::optional<QRectF> hold)
{
    if (assignIfChanged(m_hold, hold))
        sync();
}

void GlassPane::setSteadyFrost(bool steady)
{
    if (assignIfChanged(m_steadyFrost, steady))
        sync();
}

QRectF GlassPane::glassRect() const
{
    return QRectF(contentsRect());
}

void GlassPane::setGlassGeometry(const QRect& rect)
{
    // The inverse of glassRect(): with margins of 8, a glass rect at (10, 10) sized 100x40 gives a
    // widget at (2, 2) sized 116x56.
    const QMargins m = contentsMargins();
    setGeometry(rect.marginsAdded(m));
}

double GlassPane::press() const
{
    return m_press.value();
}

LiquidGlassGlow GlassPane::currentGlow() const
{
    if (m_glow)
        return *m_glow;
    const QRectF r = glassRect();
    const double p = press();
    const bool fading = !m_pressed;
    LiquidGlassGlow g;
    g.center = m_touch.value_or(QPointF(r.width() / 2.0, r.height() / 2.0));
    const double base = r.height() / std::numbers::sqrt2;
    // While fading the glow spreads as it dims. A height of 40 gives a base of about 28.3; at p =
    // 0.5 the radius is 2.5 times that and the strength 0.08, and near p = 0 it approaches four
    // times the base.
    g.radius = fading ? base * (1.0 + 3.0 * (1.0 - p)) : base;
    g.strength = 0.16 * p;
    g.sheen = 0.0;
    return g;
}

void GlassPane::sync(bool repaint)
{
    const QRectF r = glassRect();
    if (!(r.width() > 0.0) || !(r.height() > 0.0)) {
        m_glass.clear();
        if (repaint)
            update();
        return;
    }
    LiquidGlassShape shape;
    if (m_clipper) {
        // The clipper runs again only for a new size, as sync() is also called for each animation
        // step.
        if (!m_outline || m_outlineSize != r.size()) {
            m_outline = m_clipper(r.size());
            m_outlineSize = r.size();
        }
        shape = LiquidGlassOutline{*m_outline};
    } else {
        shape = LiquidGlassCorners{m_radius.value_or(AppRadius::all(std::min(r.width(), r.height()) / 2.0))};
    }
    LiquidGlassPane::Options o;
    o.glow = currentGlow();
    o.group = LiquidGlassGroup::of(this);
    // The hold is given relative to the glass, while the layer works in widget coordinates.
    if (m_hold)
        o.hold = m_hold->translated(r.topLeft());
    o.rim = m_rim;
    o.shadows = m_shadows;
    o.steadyFrost = m_steadyFrost;
    m_glass.configure(r, shape, m_style, o);
    if (repaint)
        update();
}

void GlassPane::paintEvent(QPaintEvent*)
{
    // Calling update() from here would repaint without end for as long as no host is found.
    if (!m_glass.layer() || !m_glass.host() || m_glass.layer()->rect != glassRect())
        sync(false); // finds a host that appeared since
    QPainter p(this);
    m_glass.paint(p);
}

void GlassPane::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    sync();
}

void GlassPane::moveEvent(QMoveEvent* event)
{
    KitWidget::moveEvent(event);
    update();
}

void GlassPane::touchAt(const QPointF& local)
{
    // Stored relative to the glass rect, as currentGlow() expects. The mouse handlers only track
    // this point; none of them calls setPressed().
    m_touch = local - glassRect().topLeft();
    if (press() > 0.0)
        sync();
}

void GlassPane::mousePressEvent(QMouseEvent* event)
{
    touchAt(event->position());
    KitWidget::mousePressEvent(event);
}

void GlassPane::mouseMoveEvent(QMouseEvent* event)
{
    touchAt(event->position());
    KitWidget::mouseMoveEvent(event);
}

void GlassPane::mouseReleaseEvent(QMouseEvent* event)
{
    // A glow still showing keeps its centre while it fades; the animation callback drops the point
    // at zero.
    if (press() == 0.0)
        m_touch.reset();
    KitWidget::mouseReleaseEvent(event);
}

} // namespace vantor_ui
