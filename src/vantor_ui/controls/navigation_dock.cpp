/*
 * Draws and drives a navigation bar whose selected slot sits under a lens that can be pressed,
 * dragged and flung between slots. The pure functions in DockGeometry turn sizes, pointer
 * positions and velocities into slots and rectangles; the widget feeds them and keeps its moving
 * values in Springs. Mouse handlers go through press(), fling() and release(), which set spring
 * targets, and the spring updates then repaint the layers and move the glass. While m_target holds
 * a value, the gesture owns the lens; release() clears it before reporting a selection. Without
 * glass the dock paints its own surface, and with glass two panes are interleaved with the two
 * drawing layers.
 */
#include "vantor_ui/controls/navigation_dock.h"

#include "vantor_ui/controls/bar_item_presence.h"
#include "vantor_ui/controls/elastic_press.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button_style.h"
#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glass/glass_pane.h"
#include "vantor_ui/glass/glass_uniforms.h"
#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
using std::chrono::milliseconds;

// Read as mass, stiffness and damping, critical damping here would be 2 * sqrt(311), about 35.3.
// At 20.9 the swell is well under that and overshoots a little, which is why swollenBar() clamps
// the value it reads.
const SpringDescription kDockPressSpring{1.0, 311.0, 20.915337817018397};
// Stiff and nearly critically damped (57.6 against 2 * sqrt(1024) = 64), so the lens stays close
// to a dragging finger without visible ringing.
const SpringDescription kDockFollowSpring{1.0, 1024.0, 57.6};
// Damping 8 against a critical 20 lets the jelly deformation ring for a while after the lens has
// changed speed.
const SpringDescription kDockJellySpring{1.0, 100.0, 8.0};

const SpringDescription kDockLiftSpring = SpringDescription::withDurationAndBounce(milliseconds(250), 0.0);
// Used when the lens travels to a slot by itself: on a press, on a release and on a selection made
// from outside. A drag uses kDockFollowSpring instead.
const SpringDescription kDockTravelSpring = SpringDescription::withDurationAndBounce(milliseconds(400), 0.15);
const SpringDescription kDockHoverSpring = SpringDescription::withDurationAndBounce(milliseconds(260), 0.18);
const SpringDescription kDockFadeSpring = SpringDescription::withDurationAndBounce(milliseconds(200), 0.0);
const SpringDescription kDockGlowInSpring = SpringDescription::withDurationAndBounce(milliseconds(100), 0.0);
const SpringDescription kDockGlowOutSpring = SpringDescription::withDurationAndBounce(milliseconds(500), 0.0);
const SpringDescription kDockSettleSpring = SpringDescription::withDurationAndBounce(milliseconds(500), 0.32);

// Horizontal travel, in pixels, that turns a press into a drag. The same distance in any direction
// cancels the long press.
constexpr double kDockDragSlop = 18.0;
// The kit's long-press delay, and how long a tooltip it opened stays after the finger lifts.
constexpr kolven::runtime::Millis kDockLongPress{500};
constexpr kolven::runtime::Millis kDockTipHold{1500};
constexpr double kDockMargin = 21.0;

// Replaces NaN or infinity with 0 in place. The result tells whether the value was finite
// beforehand, so a caller can either carry on with 0 or bail out.
bool finiteOr0(double& v)
{
    if (!std::isfinite(v)) {
        v = 0.0;
        return false;
    }
    return true;
}
} // namespace

namespace DockGeometry {

// Splits the inner width W into slots and returns inset, lens width and step. With W = 340 and 4
// items, s is 83, so the lens is 91 wide. With 5 items s is 66.4 and 8 + s falls below 84, so the
// lens stays 84, the step becomes (340 - 84) / 4 = 64 and the inset 10. In both cases the resting
// lens touches the inner edge at the first and last slot.
DockLayout layoutOf(double W, int n)
{
    finiteOr0(W);
    W = std::max(0.0, W);
    if (n <= 1)
        return {4.0, W, std::max(0.0, W - 8.0)};
    const double s = std::max(0.0, (W - 8.0) / n);
    if (8.0 + s >= 84.0)
        return {4.0, 8.0 + s, s};
    const double L = std::min(W, 84.0);
    const double step = std::max(0.0, (W - L) / (n - 1));
    return {(L - step) / 2.0, L, step};
}

// The result is relative to the inner bar and leaves out the layout's inset, which the caller
// adds. Lift adds up to 16 to both sides at full value. Jelly trades width for height about the
// same centre: 0.1 makes the lens 10% wider and 14% lower.
QRectF lensRect(double height, double lift, double step, double position, double jelly, double lensWidth)
{
    const double w = (lensWidth + 16.0 * lift) * (1.0 + jelly);
    const double h = (height + 16.0 * lift) * (1.0 - 1.4 * jelly);
    const double left = (position + 0.5) * step - w / 2.0;
    return QRectF(left, (height - h) / 2.0, w, h);
}

// Part of the height is fixed and part grows with the text: 62 at scale 1, 72 at scale 2.
double heightOf(double textScale)
{
    return 52.0 + 10.0 * textScale;
}

double bottomMarginOf(double bottomPadding)
{
    return std::max(21.0, bottomPadding);
}

double insetOf(double textScale, double bottomPadding)
{
    return heightOf(textScale) + bottomMarginOf(bottomPadding);
}

// The 16 is the inner padding of 4 on both sides plus the 8 that layoutOf() takes off, so at the
// cap a slot is exactly 86 wide: 3 items give 274, then (266 - 8) / 3 = 86. From 5 items on the
// bar may fill the width it has.
std::optional<double> maxBarWidth(int count)
{
    if (count >= 5)
        return std::nullopt;
    return count * 86.0 + 16.0;
}

double rubberBand(double x, double limit)
{
    // The same band as the elastic press.
    return vantor_ui::rubberBand(x, limit);
}

// Turns an x measured from the bar's left edge into a fractional slot position, where a whole
// number is a slot's centre. With inset 10 and step 64, x = 46 gives 0 and x = 110 gives 1.
// Mirroring comes first, so the rest works in logical order. Beyond the first or last centre the
// excess passes through the rubber band, so a drag may yield a position slightly outside the index
// range.
double positionAt(double x, double barWidth, const DockLayout& l, int lastIndex, bool rightToLeft)
{
    if (rightToLeft)
        x = barWidth - x;
    // Written as a negation so that a NaN step also ends here instead of reaching the division.
    if (!(l.step > 0.0))
        return 0.0;
    const double p = (x - 4.0 - l.inset) / l.step - 0.5;
    if (p < 0)
        return rubberBand(p, 0.35);
    if (p > lastIndex)
        return lastIndex + rubberBand(p - lastIndex, 0.35);
    return p;
}

int indexAt(double position, int lastIndex)
{
    // lround has no defined result for NaN or infinity, so those are sorted out before rounding.
    if (!std::isfinite(position))
        return 0;
    return std::clamp(int(std::lround(position)), 0, std::max(0, lastIndex));
}

// Accepts points up to 8 outside the box and moves them onto its horizontal centre line, at least
// half the shorter side away from the ends. For a 348 by 62 box, a touch at (-5, 65) becomes (31,
// 31). An empty box or a point farther out gives no value.
std::optional<QPointF> hitSlop(const QSizeF& box, const QPointF& at)
{
    if (box.isEmpty())
        return std::nullopt;
    if (!QRectF(QPointF(), box).adjusted(-8, -8, 8, 8).contains(at))
        return std::nullopt;
    const double s = std::min(box.width(), box.height());
    return QPointF(std::clamp(at.x(), s / 2.0, std::max(s / 2.0, box.width() - s / 2.0)), box.height() / 2.0);
}

// Projects the lens 0.1 s ahead at the release velocity and rounds to a slot, at most one away
// from the current target. With step 64, lens at 1.3 and target 1, 640 px/s projects to 2.3 and
// picks 2; 1920 px/s projects to 4.3 but is still held to 2.
int flingTarget(double lensTarget, int target, double velocity, double step, int lastIndex, bool rightToLeft)
{
    if (!(step > 0) || !std::isfinite(velocity))
        return std::clamp(target, 0, std::max(0, lastIndex));
    const double v = rightToLeft ? -velocity : velocity;
    const double projected = std::round(lensTarget + v / step * 0.1);
    // Clamping while still a double keeps an extreme velocity from overflowing the conversion to
    // int.
    const int near = static_cast<int>(std::clamp(projected, double(target - 1), double(target + 1)));
    return std::clamp(near, 0, std::max(0, lastIndex));
}

// The size grows from 28 to 112 as spread goes from 0 to 1. Squaring glow makes the light fall off
// faster than the spring: at half glow a quarter of 0.06 remains.
LiquidGlassGlow glowOf(QPointF origin, double glow, double spread)
{
    return LiquidGlassGlow{origin, 28.0 * (1.0 + 3.0 * spread), 0.06 * glow * glow, 0.7};
}

// Scales the colour channels and caps them at 1, so a bright channel saturates: 0.8 times 1.5 ends
// at 1. Alpha is kept.
Color brightenedTint(const Color& tint, double brightening)
{
    const auto lift = [brightening](double c) { return std::min(1.0, c * brightening); };
    return Color{tint.a, lift(tint.r), lift(tint.g), lift(tint.b)};
}

// Magnification of one slot's content under the lens. At full lift it is 1.16 for the slot the
// lens is centred on, 1.08 half a slot away and 1 from a whole slot on, so neighbours grow and
// shrink smoothly as the lens passes.
double insideScale(double lift, double lens, int index)
{
    double l = std::clamp(lift, 0.0, 1.0);
    double d = std::abs(lens - index);
    // std::clamp lets NaN through, so the check is still needed after it.
    if (!finiteOr0(l) || !finiteOr0(d))
        return 1.0;
    return 1.0 + 0.16 * l * std::clamp(1.0 - d, 0.0, 1.0);
}

} // namespace DockGeometry

// One drawing layer of the dock above its glass: the solid lens and the highlights below the
// lens pane, the slots above it. Pointers go to the dock.
class DockLayer final : public QWidget {
public:
    DockLayer(NavigationDock* dock, bool above) : QWidget(dock), m_dock(dock), m_above(above)
    {
        // The layers cover the whole dock. Without this they would receive the presses and moves
        // that the dock's own handlers need.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        if (m_above)
            m_dock->paintAbove(p);
        else
            m_dock->paintBelow(p);
    }

private:
    // Not owned: the dock is the Qt parent and deletes the layer.
    NavigationDock* m_dock;
    bool m_above;
};

// Follows the bar item presence the dock is held in: while it reports the bar as not filled
// (a page covers the home page) the bar's content is hidden; it keeps its state.
class DockPresenceWatch final : public QObject {
public:
    // Installs itself on the dock and is deleted with it as its child. The content is held through
    // QPointer, so a widget deleted earlier is skipped in apply().
    DockPresenceWatch(QWidget* dock, const std::vector<QWidget*>& content) : QObject(dock), m_dock(dock)
    {
        for (QWidget* w : content)
            m_content.emplace_back(w);
        dock->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
            follow();
        // The filter just observes; returning true would keep the dock from handling its own show
        // and parent changes.
        return false;
    }

private:
    // Finds the nearest BarItemPresence among the dock's ancestors and watches that one. A dock
    // moved to a new parent may end up under a different one, so the search runs again on show and
    // on reparenting.
    void follow()
    {
        BarItemPresence* presence = nullptr;
        for (QWidget* w = m_dock->parentWidget(); w && !presence; w = w->parentWidget())
            presence = qobject_cast<BarItemPresence*>(w);
        if (presence == m_presence)
            return;
        // Drops the link to the former presence first; otherwise its later changes would still
        // toggle the content.
        disconnect(m_watch);
        m_presence = presence;
        if (presence)
            m_watch = connect(presence, &BarItemPresence::filledChanged, this, [this](bool) { apply(); });
        apply();
    }
    void apply()
    {
        // A dock that stands under no presence counts as filled, so its content shows.
        const bool filled = !m_presence || m_presence->filled();
        for (QWidget* w : m_content)
            if (w)
                w->setVisible(filled);
    }
    QWidget* m_dock;
    std::vector<QPointer<QWidget>> m_content;
    QPointer<BarItemPresence> m_presence;
    QMetaObject::Connection m_watch;
};

// The animated state of the dock. Handlers set targets here, while painting and syncGlass() read
// the current values.
struct NavigationDock::Springs {
    // Lens position in slots, in logical order: 1.5 is midway between the second and third
    // destination. A drag can take it slightly beyond the ends.
    SpringValue lens;
    // 0 with the lens resting in the bar, 1 with it raised under a press.
    SpringValue lift;
    // 0 at rest, 0.4 under a hovering pointer, 1 while pressed.
    SpringValue swell;
    // Slot position of the hover highlight; hoverShow holds how visible it is.
    SpringValue hover;
    SpringValue hoverShow;
    // Deformation of the lens, driven by wobble(): positive is wide and flat, negative narrow and
    // tall.
    SpringValue jelly;
    SpringValue glow;
    SpringValue glowSpread;
    // The spring that last set the lens moving. It has to change together with every
    // lens.springTo(), because wobble() computes the acceleration from it.
    SpringDescription lensSpring = kDockTravelSpring;
};

NavigationDock::NavigationDock(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                               std::function<void(int)> onDestinationSelected, QWidget* parent)
    : KitWidget(parent), m_destinations(std::move(destinations)), m_selected(selectedIndex),
      m_onSelected(std::move(onDestinationSelected)), m_springs(std::make_unique<Springs>())
{
    // Both layers must exist before the spring callbacks and syncGlass() below, which use them
    // without a null check.
    m_below = new DockLayer(this, false);
    m_above = new DockLayer(this, true);
    new DockPresenceWatch(this, {m_below, m_above});
    // Whatever moves the lens or the bar also moves the glass over it.
    auto repaint = [this] {
        update();
        m_below->update();
        m_above->update();
        if (m_glass)
            syncGlass();
    };
    // Done before the callback is attached, so the lens starts at the selection without animating.
    m_springs->lens.jumpTo(this->selectedIndex());
    // wobble() and dropLift() may start other springs from the new lens value, so they run before
    // the repaint.
    m_springs->lens.setOnUpdate([this, repaint] {
        wobble();
        dropLift();
        repaint();
    });
    m_springs->lift.setOnUpdate([this, repaint] {
        dropLift();
        repaint();
    });
    m_springs->swell.setOnUpdate(repaint);
    m_springs->hover.setOnUpdate(repaint);
    m_springs->hoverShow.setOnUpdate(repaint);
    m_springs->jelly.setOnUpdate(repaint);
    // The glow lives in the glass pane alone, so its two springs skip the full repaint.
    m_springs->glow.setOnUpdate([this] { shine(); });
    m_springs->glowSpread.setOnUpdate([this] { shine(); });
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(m_destinations.empty() ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(m_destinations.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    syncGlass();
}

// Defined here because the unique_ptr needs the complete Springs type to delete it.
NavigationDock::~NavigationDock() = default;

LiquidGlassGlow NavigationDock::glow() const
{
    return DockGeometry::glowOf(m_glowOrigin, m_springs->glow.value(), m_springs->glowSpread.value());
}

// Without glass there is no pane to light, and the call does nothing.
void NavigationDock::shine()
{
    if (m_surfacePane)
        m_surfacePane->setGlow(glow());
}

// The bar enlarged about its centre, both sides by one factor. For 348 by 62 at full swell the
// growth is 16, the factor about 1.046 and the result 364 by about 64.9. A small bar grows by at
// most a quarter of its longer side per unit of swell. The clamp lets the spring overshoot, but
// not past 1.5.
QRectF NavigationDock::swollenBar() const
{
    const QRectF bar = barRect();
    const double longer = std::max(bar.width(), bar.height());
    const double grow = std::min(16.0, longer / 4.0) * std::clamp(m_springs->swell.value(), -0.5, 1.5);
    const double k = longer > 0 ? 1.0 + grow / longer : 1.0;
    const QPointF c = bar.center();
    return QRectF(c.x() - bar.width() * k / 2.0, c.y() - bar.height() * k / 2.0, bar.width() * k, bar.height() * k);
}

void NavigationDock::applySwell(QPainter& p) const
{
    // The whole bar swells about its centre: its longer side grows by up to 16.
    const QRectF bar = barRect();
    // Taken from swollenBar() instead of being computed again, so that painted content and the
    // glass pane grow by the same factor.
    const double k = bar.width() > 0 ? swollenBar().width() / bar.width() : 1.0;
    p.translate(bar.center());
    p.scale(k, k);
    p.translate(-bar.center());
}

// Brings the panes in line with the current scope, colours and springs. It runs on glass-mode
// spring updates as well as on resizes and scope changes, so panes are created or deleted only
// when the glass mode flips; otherwise they are just restyled and moved.
void NavigationDock::syncGlass()
{
    const bool glass = LiquidGlassScope::of(this);
    const ColorScheme s = scheme();
    if (glass != m_glass) {
        m_glass = glass;
        // Deleted panes are reset to null at once, since shine() tests the pointer.
        delete m_surfacePane;
        delete m_lensPane;
        m_surfacePane = nullptr;
        m_lensPane = nullptr;
        if (m_glass) {
            m_surfacePane = new GlassPane(LiquidGlassStyle::pill(s), this);
            m_surfacePane->setObjectName(QStringLiteral("DockGlass"));
            m_surfacePane->setShadows({});
            m_surfacePane->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_lensPane = new GlassPane(LiquidGlassStyle::lens(s), this);
            m_lensPane->setObjectName(QStringLiteral("DockLensGlass"));
            m_lensPane->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Bottom to top: the bar's glass, the solid lens and highlights, the lens glass, the slots.
            m_surfacePane->lower();
            // A new child widget starts on top of its siblings, so the existing layers have to be
            // put back in order around the new panes.
            m_below->stackUnder(m_lensPane);
            m_above->raise();
            m_surfacePane->show();
            // The fresh pane has not been given a glow yet, and one may be under way.
            shine();
        }
        update();
    }
    if (!m_glass)
        return;
    const QRectF bar = barRect();
    const QRectF swollen = swollenBar();
    m_surfacePane->setGlassStyle(LiquidGlassStyle::pill(s));
    m_surfacePane->setGlassGeometry(swollen.toAlignedRect());
    // The spring can run past its ends, while the scale and shadow below expect 0 to 1. At 0 the
    // lens pane is hidden and the solid lens in paintBelow() stands alone.
    const double lift = std::clamp(m_springs->lift.value(), 0.0, 1.0);
    if (lift <= 0 || m_destinations.empty()) {
        m_lensPane->hide();
        return;
    }
    // The lens rect through the swell, as it is painted.
    const double k = bar.width() > 0 ? swollen.width() / bar.width() : 1.0;
    const QRectF lens = lensRectInBar();
    // The same scaling about the bar's centre that applySwell() gives the painter, done by hand
    // because a pane is a widget and not painted through that transform.
    const QRectF placed(bar.center() + (lens.topLeft() - bar.center()) * k, lens.size() * k);
    const double x = s.isDark() ? 3.0 : 1.0;
    m_lensPane->setGlassStyle(LiquidGlassStyle::lens(s).scale(lift));
    m_lensPane->setShadows({BoxShadow{s.shadow.withAlpha(0.055 * lift * x), QPointF(0, 8), 5.0, 0.0}});
    m_lensPane->setGlassGeometry(placed.toAlignedRect());
    m_lensPane->show();
}

void NavigationDock::resizeEvent(QResizeEvent*)
{
    // The layers match the dock's rectangle, so they can paint in the dock's coordinates without
    // an offset.
    m_below->setGeometry(rect());
    m_above->setGeometry(rect());
    syncGlass();
}

void NavigationDock::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    syncGlass();
    m_below->update();
    m_above->update();
}

// 0 for an empty dock as well, so callers that index m_destinations test for empty first.
int NavigationDock::lastIndex() const
{
    return std::max(0, int(m_destinations.size()) - 1);
}

// The stored index is clamped on reading: with 3 destinations a stored 7 reads as 2.
int NavigationDock::selectedIndex() const
{
    return std::clamp(m_selected, 0, lastIndex());
}

void NavigationDock::setSelectedIndex(int index)
{
    m_selected = index;
    // A selection made elsewhere slides the lens there; during a press the gesture owns it.
    if (!m_target && m_springs->lens.target() != selectedIndex()) {
        // Recorded before the spring starts, so the updates that follow see the matching
        // description.
        m_springs->lensSpring = kDockTravelSpring;
        m_springs->lens.springTo(selectedIndex(), kDockTravelSpring);
    }
}

double NavigationDock::lensValue() const
{
    return m_springs->lens.value();
}

double NavigationDock::liftValue() const
{
    return m_springs->lift.value();
}

double NavigationDock::swellValue() const
{
    return m_springs->swell.value();
}

// The bar in dock coordinates: 8 below the top, centred, with a margin of 21 on both sides or more
// when the width cap applies. A dock 390 wide with 3 destinations gets a bar of 274 starting at x
// = 58.
QRectF NavigationDock::barRect() const
{
    const double scale = MediaQuery::of(const_cast<NavigationDock*>(this), false).textScale;
    const double h = DockGeometry::heightOf(scale);
    double w = std::max(0.0, width() - 2 * kDockMargin);
    if (const auto max = DockGeometry::maxBarWidth(int(m_destinations.size())))
        w = std::min(w, *max);
    return QRectF((width() - w) / 2.0, 8.0, w, h);
}

DockLayout NavigationDock::layout() const
{
    // The 8 is the padding of 4 on the left and right, the same that adjusted(4, 4, -4, -4)
    // removes elsewhere. Slot geometry is relative to that inner rectangle.
    return DockGeometry::layoutOf(barRect().width() - 8.0, int(m_destinations.size()));
}

// The lens in dock coordinates, before the swell. Mirroring for right-to-left happens while the
// rectangle is still relative to the inner bar; after the final translation inner.width() would no
// longer be the right axis.
QRectF NavigationDock::lensRectInBar() const
{
    const QRectF inner = barRect().adjusted(4, 4, -4, -4);
    const DockLayout l = layout();
    QRectF r = DockGeometry::lensRect(inner.height(), m_springs->lift.value(), l.step, m_springs->lens.value(),
                                      m_springs->jelly.value(), l.lensWidth);
    r.translate(l.inset, 0);
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(inner.width() - r.right());
    return r.translated(inner.topLeft());
}

// At text scale 1 with no more than 21 of bottom padding the height is 62 + 8 + 21 = 91.
QSize NavigationDock::sizeHint() const
{
    const MediaData m = MediaQuery::of(const_cast<NavigationDock*>(this), false);
    return QSize(390, int(std::ceil(DockGeometry::heightOf(m.textScale) + 8 + DockGeometry::bottomMarginOf(m.padding.bottom()))));
}

double NavigationDock::barLocalX(double x) const
{
    return x - barRect().left();
}

// Starts the gesture at a point in dock coordinates. The bar swells even without destinations, but
// m_target stays unset then, and the later steps of the gesture take that as nothing to select.
void NavigationDock::press(QPointF at)
{
    m_springs->hoverShow.springTo(0.0, kDockFadeSpring);
    m_springs->swell.springTo(1.0, kDockPressSpring);
    if (m_destinations.empty())
        return;
    const double x = barLocalX(at.x());
    m_target = DockGeometry::indexAt(
        DockGeometry::positionAt(x, barRect().width(), layout(), lastIndex(), layoutDirection() == Qt::RightToLeft),
        lastIndex());
    m_startX = at.x();
    m_dragging = false;
    // Cancels a drop left waiting by an earlier release, which would otherwise lower the lens
    // during this press.
    m_dropPending = false;
    m_glowOrigin = at - barRect().topLeft();
    // The previous release may have left the glow spread out; a new one has to start small under
    // the finger.
    m_springs->glowSpread.jumpTo(0.0);
    m_springs->glow.springTo(1.0, kDockGlowInSpring);
    m_springs->lift.springTo(1.0, kDockLiftSpring);
    m_springs->lensSpring = kDockTravelSpring;
    m_springs->lens.springTo(*m_target, kDockTravelSpring);
}

// Applies to drags, not to taps. The lens spring's target is the finger's exact slot position,
// while m_target is already rounded, and flingTarget() needs both. Has to run before release(),
// which clears the target.
void NavigationDock::fling(double velocity)
{
    if (!m_dragging || !m_target)
        return;
    m_target = DockGeometry::flingTarget(m_springs->lens.target(), *m_target, velocity, layout().step, lastIndex(),
                                         layoutDirection() == Qt::RightToLeft);
}

// Ends the gesture: the lens goes to the target when commit is set and back to the selection
// otherwise.
void NavigationDock::release(bool commit)
{
    // The glow fades while it spreads.
    m_springs->glow.springTo(0.0, kDockGlowOutSpring);
    m_springs->glowSpread.springTo(1.0, kDockGlowOutSpring);
    if (!m_target)
        return;
    // Copied and cleared before the callback, so that a handler calling setSelectedIndex() finds
    // no gesture in charge of the lens.
    const int t = *m_target;
    m_target.reset();
    m_dragging = false;
    m_dropPending = true;
    m_springs->lensSpring = kDockTravelSpring;
    m_springs->lens.springTo(commit ? t : selectedIndex(), kDockTravelSpring);
    dropLift();
    // Last, once the dock's state is settled. Releasing on the slot already selected reports
    // nothing.
    if (commit && t != m_selected && m_onSelected)
        m_onSelected(t);
}

// Lowers the lens after a release, but not before it has nearly risen and arrived, so a quick tap
// still shows the whole lift. Called from the lens and lift updates, since either can be the last
// to get there. The distance of 0.04 is in slots, about 2.6 pixels at a step of 64.
void NavigationDock::dropLift()
{
    if (!m_dropPending || m_pressed)
        return;
    if (m_springs->lift.value() < 0.975 || std::abs(m_springs->lens.value() - m_springs->lens.target()) > 0.04)
        return;
    // Cleared before the spring starts, so the lift's own updates do not order the drop again.
    m_dropPending = false;
    m_springs->lift.springTo(0.0, kDockLiftSpring);
}

// Derives the lens deformation from its motion: speed stretches it, braking squeezes it. At 3
// slots per second without braking the target is 0.2 * tanh(1), about 0.15; braking at 25 takes
// off about 0.11. tanh keeps the target between -0.15 and 0.2 however fast the lens moves, and at
// rest it is 0.
void NavigationDock::wobble()
{
    const SpringValue& lens = m_springs->lens;
    const double v = lens.velocity();
    const SpringDescription& s = m_springs->lensSpring;
    // Acceleration from the spring equation, force over mass, which avoids differencing velocities
    // between frames.
    const double a = lens.isAnimating() ? (s.stiffness * (lens.target() - lens.value()) - s.damping * v) / s.mass : 0.0;
    const double sign = v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0;
    // The part of the acceleration that opposes the motion; speeding up counts as 0.
    const double braking = std::max(0.0, -a * sign);
    const double target = 0.2 * std::tanh(std::abs(v) / 3.0) - 0.15 * std::tanh(braking / 25.0);
    // An unchanged target is skipped so the jelly spring is not restarted for nothing.
    if (std::isfinite(target) && target != m_springs->jelly.target())
        m_springs->jelly.springTo(target, kDockJellySpring, std::nullopt, Tolerance{0.003, 0.001, 0.003 * 10.0});
}

void NavigationDock::hover(QPointF at)
{
    if (m_pressed || m_destinations.empty())
        return;
    const double a = DockGeometry::positionAt(barLocalX(at.x()), barRect().width(), layout(), lastIndex(),
                                              layoutDirection() == Qt::RightToLeft);
    const int i = DockGeometry::indexAt(a, lastIndex());
    // The highlight sits on the nearest slot and leans a fifth of the way towards the pointer: at
    // position 1.4 it stands at 1.08.
    const double lean = i + (a - i) * 0.2;
    // A highlight still visible slides over; one that has faded out completely appears at the new
    // place instead of sliding in from where it was last seen.
    if (m_springs->hoverShow.target() != 0.0 || m_springs->hoverShow.value() != 0.0)
        m_springs->hover.springTo(lean, kDockHoverSpring);
    else
        m_springs->hover.jumpTo(lean);
    m_springs->hoverShow.springTo(1.0, kDockFadeSpring);
    // Moves arrive in quick succession, so the swell spring is started once rather than on each of
    // them.
    if (m_springs->swell.target() != 0.4)
        m_springs->swell.springTo(0.4, kDockSettleSpring);
}

void NavigationDock::mousePressEvent(QMouseEvent* e)
{
    // A second press during a gesture, or another button, is left to the parent widget.
    if (m_pressed || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QRectF bar = barRect();
    // Worked out relative to the bar, hence the bar's corner is subtracted here and added back for
    // press().
    const auto spine = DockGeometry::hitSlop(bar.size(), e->position() - bar.topLeft());
    if (!bar.contains(e->position()) && !spine) {
        e->ignore();
        return;
    }
    m_pressed = true;
    m_samples.clear();
    m_samples.emplace_back(qint64(e->timestamp()), e->position().x());
    press(bar.contains(e->position()) ? e->position() : *spine + bar.topLeft());
    // A new press dismisses a bubble still held; holding still shows a cut caption in full.
    hideCaptionTip();
    m_pressAt = e->position();
    if (m_target) {
        // The timer checks the state again when it fires, and shows the slot targeted at that
        // moment. showCaptionTip() itself ignores captions that are not cut.
        m_longPress.start(kDockLongPress, [this] {
            if (m_pressed && !m_dragging && m_target)
                showCaptionTip(*m_target);
        });
    }
}

void NavigationDock::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressed) {
        if (barRect().contains(e->position())) {
            m_hoverAt = e->position();
            hover(e->position());
        } else if (m_hoverAt) {
            // The pointer left the bar but is still inside the dock, so Qt sends no leave event;
            // the handler does not read its argument.
            leaveEvent(nullptr);
        }
        return;
    }
    if (!m_target)
        return;
    // Measured in any direction, unlike the drag test below: moving 30 down and 5 sideways ends
    // the long press but starts no drag.
    if (QLineF(m_pressAt, e->position()).length() > kDockDragSlop)
        m_longPress.cancel();
    m_samples.emplace_back(qint64(e->timestamp()), e->position().x());
    // The glow follows the finger.
    m_glowOrigin = e->position() - barRect().topLeft();
    shine();
    if (!m_dragging) {
        if (std::abs(e->position().x() - m_startX) < kDockDragSlop)
            return;
        m_dragging = true;
        // The lens leaves the slot: its caption bubble goes at once.
        m_longPress.cancel();
        hideCaptionTip();
    }
    const double q = DockGeometry::positionAt(barLocalX(e->position().x()), barRect().width(), layout(), lastIndex(),
                                              layoutDirection() == Qt::RightToLeft);
    // From here the lens follows the finger's fractional position, while m_target keeps the
    // nearest slot for the release.
    m_springs->lensSpring = kDockFollowSpring;
    m_springs->lens.springTo(q, kDockFollowSpring);
    m_target = DockGeometry::indexAt(q, lastIndex());
}

void NavigationDock::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed)
        return;
    // Cleared before release() and hover(): dropLift() and hover() both return early while it is
    // set.
    m_pressed = false;
    m_longPress.cancel();
    if (captionTooltipShown())
        m_tipHold.start(kDockTipHold, [this] { hideCaptionTip(); });
    m_samples.emplace_back(qint64(e->timestamp()), e->position().x());
    // The release velocity over the last 100 ms of samples, in pixels per second.
    double velocity = 0.0;
    // The loop runs from the oldest sample and takes the first one within 100 ms of the release.
    // With samples at 0, 50 and 120 ms and x = 100, 110 and 145, it skips the first and gets (145
    // - 110) * 1000 / 70 = 500. Samples sharing the release's timestamp are passed over, which
    // also rules out a division by zero.
    const qint64 now = m_samples.back().first;
    for (const auto& [t, x] : m_samples) {
        if (now - t <= 100 && now > t) {
            velocity = (m_samples.back().second - x) * 1000.0 / double(now - t);
            break;
        }
    }
    m_samples.clear();
    fling(velocity);
    release(true);
    // A pointer that was hovering goes back to the hover state; a touch, or a pointer that left
    // meanwhile, lets the swell fall to rest.
    if (m_hoverAt) {
        m_hoverAt = e->position();
        hover(e->position());
    } else {
        m_springs->swell.springTo(0.0, kDockPressSpring);
    }
}

// During a press the swell stays up. Forgetting the hover point makes mouseReleaseEvent() lower it
// later.
void NavigationDock::leaveEvent(QEvent*)
{
    m_hoverAt.reset();
    m_springs->hoverShow.springTo(0.0, kDockFadeSpring);
    if (!m_pressed && m_springs->swell.target() != 0.0)
        m_springs->swell.springTo(0.0, kDockSettleSpring);
}

void NavigationDock::hideEvent(QHideEvent* e)
{
    // The tooltip's bubble hides with the dock.
    m_longPress.cancel();
    m_tipHold.cancel();
    KitWidget::hideEvent(e);
}

// Null until showCaptionTip() has created the tooltip for the first time.
TooltipBox* NavigationDock::captionTooltip() const
{
    return m_tip ? m_tip->bubble() : nullptr;
}

bool NavigationDock::captionTooltipShown() const
{
    return m_tip && m_tip->shown();
}

// Shows the full caption of slot i, and does nothing for a bad index, an empty label or a caption
// that already fits. The tooltip is created on first use and then kept.
void NavigationDock::showCaptionTip(int i)
{
    const QRectF bar = barRect();
    if (i < 0 || i >= int(m_destinations.size()) || bar.isEmpty() || m_destinations[i].label.isEmpty())
        return;
    const DockLayout l = layout();
    const CaptionFit& fit = captionFit(l);
    if (i >= int(fit.cut.size()) || !fit.cut[i])
        return;
    // A hold still running from the previous release would close the new bubble early.
    m_tipHold.cancel();
    if (!m_tip)
        m_tip = Tooltip::manual(this);
    // Below the slot by preference; at the foot of a page that leaves no room, above it.
    m_tip->showAt(m_destinations[i].label, slotBox(bar.adjusted(4, 4, -4, -4), l, i).center());
}

void NavigationDock::hideCaptionTip()
{
    m_tipHold.cancel();
    if (m_tip)
        m_tip->hideNow();
}

// Arrow keys move the focus slot without selecting; Return, Enter and Space report it, even when
// it is already selected. A negative focus slot means no key has been used yet, and the first one
// starts from the selection.
void NavigationDock::keyPressEvent(QKeyEvent* e)
{
    if (m_destinations.empty())
        return KitWidget::keyPressEvent(e);
    if (m_focusSlot < 0)
        m_focusSlot = selectedIndex();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Left) {
        // Right-to-left swaps the directions, so Right then steps to a lower index.
        const int d = (e->key() == Qt::Key_Right) != rtl ? 1 : -1;
        m_focusSlot = std::clamp(m_focusSlot + d, 0, lastIndex());
        update();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        if (m_onSelected)
            m_onSelected(m_focusSlot);
        return;
    }
    KitWidget::keyPressEvent(e);
}

namespace {
// Where a slot's glyph and caption stand: glyph, a gap of 2, then the caption, centred as a
// column in the slot.
struct SlotContent {
    double top = 0;
    double lineHeight = 0;
};
// At text scale 1 the column is 28 + 2 + 14.5 = 44.5 high. In a slot of 54 it starts 4.75 below
// the slot's top.
SlotContent slotContentOf(const QRectF& box, double textScale)
{
    const double lh = 14.5 * textScale;
    return {box.top() + (box.height() - (28 + 2 + lh)) / 2.0, lh};
}
// The 30 is the glyph's 28 plus the gap. The width is the slot less 4, the same room captionFit()
// measures against; the two have to stay equal or fitted text would no longer match its box.
QRectF captionRect(const QRectF& box, const SlotContent& c)
{
    return QRectF(box.left() + 2, c.top + 30, box.width() - 4, c.lineHeight);
}
} // namespace

// Caches the fit, as measuring text for every paint would be wasteful. It is redone when the room
// or the base font changes, which covers resizes and text scale. The returned reference points
// into the cache and is replaced by the next refit.
const CaptionFit& NavigationDock::captionFit(const DockLayout& l)
{
    const double textScale = MediaQuery::of(this, false).textScale;
    const QFont base = customTextStyle(this, 14.5, 10, 500).toFont(textScale);
    const double room = l.step - 4.0;
    if (!m_captions || m_captionRoom != room || !(m_captionBase == base)) {
        std::vector<QString> labels;
        for (const auto& d : m_destinations)
            labels.push_back(d.label);
        m_captions = NavigationCaption::fit(labels, base, room);
        m_captionRoom = room;
        m_captionBase = base;
    }
    return *m_captions;
}

// Box of destination i in the coordinates of inner. Right-to-left only swaps the slot number: with
// 5 destinations index 0 takes slot 4. That works because the inset is the same at both ends.
QRectF NavigationDock::slotBox(const QRectF& inner, const DockLayout& l, int i) const
{
    const int slot = layoutDirection() == Qt::RightToLeft ? int(m_destinations.size()) - 1 - i : i;
    return QRectF(inner.left() + l.inset + slot * l.step, inner.top(), l.step, inner.height());
}

// Reports where paintSlots() puts a caption, using the same fit and rectangles but without swell
// or magnification. A bad index or an empty bar gives an empty result.
DrawnCaption NavigationDock::drawnCaption(int i)
{
    DrawnCaption out;
    const QRectF bar = barRect();
    if (i < 0 || i >= int(m_destinations.size()) || bar.isEmpty())
        return out;
    const QRectF inner = bar.adjusted(4, 4, -4, -4);
    const DockLayout l = layout();
    const CaptionFit& fit = captionFit(l);
    const QFontMetricsF fm(fit.font);
    out.slot = slotBox(inner, l, i);
    out.text = fit.shown[i];
    const QRectF r = captionRect(out.slot, slotContentOf(out.slot, MediaQuery::of(this, false).textScale));
    const double w = fm.horizontalAdvance(out.text);
    out.textRect = QRectF(r.center().x() - w / 2.0, r.top(), w, r.height());
    return out;
}

// Draws the slots in one of two looks; the caller sets the clip that limits them to the inside or
// outside of the lens.
void NavigationDock::paintSlots(QPainter& p, const QRectF& inner, const DockLayout& l, bool inside, const QRectF& lens)
{
    const ColorScheme s = scheme();
    const double textScale = MediaQuery::of(this, false).textScale;
    const CaptionFit& fit = captionFit(l);
    const Color color = inside ? insideTint() : s.onSurfaceVariant;
    for (int i = 0; i < int(m_destinations.size()); ++i) {
        const double k = inside ? DockGeometry::insideScale(m_springs->lift.value(), m_springs->lens.value(), i) : 1.0;
        const QRectF box = slotBox(inner, l, i);
        // Slots more than one step away from the lens cannot show through its clip, so they are
        // skipped.
        if (inside && !box.adjusted(-l.step, 0, l.step, 0).intersects(lens))
            continue;
        p.save();
        if (k != 1.0) {
            // Scaled about the slot's centre, so glyph and caption grow together in place.
            p.translate(box.center());
            p.scale(k, k);
            p.translate(-box.center());
        }
        const SlotContent c = slotContentOf(box, textScale);
        if (const Glyph* g = m_destinations[i].glyph) {
            p.save();
            p.translate(box.center().x() - 14, c.top);
            GlyphPainter(*g, 1.0, color).paint(p, QSizeF(28, 28));
            p.restore();
        }
        p.setFont(fit.font);
        p.setPen(color.toQColor());
        p.drawText(captionRect(box, c), Qt::AlignCenter | Qt::TextSingleLine, fit.shown[i]);
        p.restore();
    }
}

Color NavigationDock::insideTint()
{
    const ColorScheme s = scheme();
    // Split over glass, the slots inside the lens sit on the dim glass with no glass program to
    // brighten them: lift the accent as that program would in a dark scheme.
    const bool split = m_glass && m_springs->lift.value() > 0 && !m_destinations.empty();
    // Where the glass program is available it does the brightening itself, so the plain accent is
    // enough.
    if (!split || GlassProgram::supported())
        return s.primary;
    return DockGeometry::brightenedTint(s.primary, LiquidGlassStyle::lensContent(s).brightness);
}

void NavigationDock::paintEvent(QPaintEvent*)
{
    if (m_glass)
        return; // the bar's glass pane is the surface
    vantor_ui::SmoothPainter p(this);
    const ColorScheme s = scheme();
    const QRectF bar = barRect();
    if (bar.isEmpty())
        return;
    const AppShape pill = AppShape::all(1000);
    applySwell(p);
    const double x = s.isDark() ? 3.0 : 1.0;
    // Six stacked pills imitate a blurred shadow. They grow from the bar's size to 10 beyond it on
    // every side while their alpha falls from 0.0133 to 0.0022 in a light scheme, so the edge
    // fades out gradually.
    for (int i = 0; i < 6; ++i) {
        const double spread = 4.0 * i;
        pill.fill(p, bar.translated(0, 8).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                  s.shadow.withAlpha(0.08 * x / 6.0 * (1.0 - i / 6.0)).toQColor());
    }
    pill.fill(p, bar.translated(0, 1), s.shadow.withAlpha(0.04 * x).toQColor());
    const SurfaceLevel level = s.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
    pill.fill(p, bar, colorOf(level, s).toQColor());
}

// Shared start of both layers. It applies the swell to the painter, so the rectangles it returns
// are the unswollen ones and must not be scaled again. With an empty bar or no destinations the
// painter is left untouched.
std::optional<NavigationDock::PaintFrame> NavigationDock::beginLayer(QPainter& p) const
{
    const QRectF bar = barRect();
    if (bar.isEmpty() || m_destinations.empty())
        return std::nullopt;
    applySwell(p);
    return PaintFrame{bar, bar.adjusted(4, 4, -4, -4), lensRectInBar(), layout()};
}

void NavigationDock::paintBelow(QPainter& p)
{
    const ColorScheme s = scheme();
    const auto frame = beginLayer(p);
    if (!frame)
        return;
    const auto& [bar, inner, lens, l] = *frame;
    const AppShape pill = AppShape::all(1000);
    const double lift = std::clamp(m_springs->lift.value(), 0.0, 1.0);
    Color lensFill;
    if (m_glass) {
        // The solid lens fades while the glass lens takes over.
        const Color base = ColorExtension::shiftTone(s.secondary, (s.isDark() ? 4.0 : 90.0) - ColorExtension::tone(s.secondary));
        // Opacity runs against the lift: 0.85 at rest, 0 at full lift, when the glass lens is
        // fully there.
        lensFill = base.withAlpha(0.85 * (1.0 - lift));
    } else {
        const SurfaceLevel level = s.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
        lensFill = Color::over(s.onSurface.withAlpha(0.08 * lift), colorOf(raised(level), s));
    }
    if (lensFill.a > 0)
        pill.fill(p, lens, lensFill.toQColor());

    const double hs = std::clamp(m_springs->hoverShow.value(), 0.0, 1.0) * 0.08;
    if (hs > 0) {
        // Placed like the lens, centred on a slot position and as wide as the lens. Already in
        // dock coordinates, so the mirroring uses inner.left() + inner.right() rather than the
        // inner width as in lensRectInBar().
        QRectF h(inner.left() + l.inset + (m_springs->hover.value() + 0.5) * l.step - l.lensWidth / 2.0, inner.top(),
                 l.lensWidth, inner.height());
        if (layoutDirection() == Qt::RightToLeft)
            h.moveLeft(inner.left() + inner.right() - h.right());
        pill.fill(p, h, s.onSurface.withAlpha(hs).toQColor());
    }
    if (hasFocus() && m_focusSlot >= 0) {
        const QRectF f(inner.left() + l.inset + m_focusSlot * l.step, inner.top(), l.step, inner.height());
        paintBorder(p, pill, f, focusRingSide(s));
    }
}

// Paints the slots twice with complementary clips, so a glyph half covered by the lens changes
// colour and size exactly at the lens edge.
void NavigationDock::paintAbove(QPainter& p)
{
    const auto frame = beginLayer(p);
    if (!frame)
        return;
    const auto& [bar, inner, lens, l] = *frame;
    const AppShape pill = AppShape::all(1000);
    // Outside the lens the slots in their own colour; inside it, magnified in the accent colour.
    const QPainterPath lensPath = pill.path(lens);
    {
        p.save();
        QPainterPath outside;
        outside.addRect(bar.adjusted(-2, -2, 2, 2));
        outside.addPath(lensPath);
        // With the odd-even rule the area covered by both the rectangle and the lens counts as
        // outside the path, which cuts the lens out of the clip.
        outside.setFillRule(Qt::OddEvenFill);
        p.setClipPath(outside);
        paintSlots(p, inner, l, false, lens);
        p.restore();
    }
    p.save();
    p.setClipPath(lensPath);
    paintSlots(p, inner, l, true, lens);
    p.restore();
}

} // namespace vantor_ui
