/*
 * Two pressable widgets live here. PressSurface turns Qt events into calls on its PressMachine;
 * the machine's repaint signal comes back through pressChanged, and paintEvent reads the looks and
 * progress values from it. Whatever changes arguments, enabled state, focus or theme scope ends in
 * refresh, which pushes the new look to the machine, while resizeEvent places the child and stores
 * the rectangle that painting uses. PressRegion has no machine: it keeps a set of widget states,
 * and a change to that set picks a new overlay colour and fades to it.
 */
#include "vantor_ui/surfaces/press_surface.h"

#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace vantor_ui {

using namespace std::chrono_literals;

namespace {

bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
}

// An event that names no device counts as a mouse. Touch screens and pens give false.
bool isMouseEvent(const QMouseEvent* e)
{
    const QPointingDevice* d = e->pointingDevice();
    return !d || d->type() == QInputDevice::DeviceType::Mouse || d->type() == QInputDevice::DeviceType::TouchPad;
}

// Fixed and Maximum policies lack GrowFlag, so content with them keeps its hinted size; Minimum,
// Preferred and Expanding have it.
bool growsIn(const QWidget* w, Qt::Orientation o)
{
    const QSizePolicy sp = w->sizePolicy();
    const auto pol = o == Qt::Horizontal ? sp.horizontalPolicy() : sp.verticalPolicy();
    return (pol & QSizePolicy::GrowFlag) != 0;
}

// Accessibility sees a pressable surface as a button: enabled while interactive, selected when
// selected, with a press action that activates it.
class PressSurfaceAccessible final : public QAccessibleWidget {
public:
    explicit PressSurfaceAccessible(PressSurface* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        auto* w = static_cast<PressSurface*>(widget());
        // The base state knows only whether the widget is enabled. A surface that is inert or has
        // no handler must read as disabled too, although Qt still counts it as enabled.
        s.disabled = !(w->isInteractive() && w->isEnabled());
        s.selectable = w->args().selected;
        s.selected = w->args().selected;
        return s;
    }
    QStringList actionNames() const override
    {
        auto* w = static_cast<PressSurface*>(widget());
        return w->isInteractive() && w->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        auto* w = static_cast<PressSurface*>(widget());
        // The conditions of actionNames are tested again because a client may ask for an action it
        // listed before the surface became disabled.
        if (name == pressAction() && w->isInteractive() && w->isEnabled())
            w->machine().activate();
    }
};

// The cast accepts subclasses of PressSurface as well. Null for other objects lets Qt go on to its
// remaining factories.
QAccessibleInterface* pressSurfaceAccessible(const QString&, QObject* object)
{
    if (auto* w = qobject_cast<PressSurface*>(object))
        return new PressSurfaceAccessible(w);
    return nullptr;
}

} // namespace

PressSurface::PressSurface(Args args, QWidget* child, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    // The static local registers the factory once per process, however many surfaces are built.
    static const bool installed = [] {
        QAccessible::installFactory(&pressSurfaceAccessible);
        return true;
    }();
    (void)installed;
    // The environment is handed over as callbacks rather than values, so the answers can follow a
    // later change of theme or parent.
    PressMachine::Environment env;
    env.motion = [this](Duration d) { return BuildContextExtension::motionDuration(this, d); };
    env.inScrollView = [this] { return inScrollView(); };
    env.sparkling = [this] { return Theme::of(this, false)->platform() == TargetPlatform::android; };
    m_machine = new PressMachine(std::move(env), this);
    connect(m_machine, &PressMachine::repaint, this, &PressSurface::pressChanged);
    // The application-wide signal is used because focus on a descendant counts as focus of the
    // surface, and a descendant's focus events do not come to this widget.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { handleFocus(); });
    setAttribute(Qt::WA_Hover);
    // The machine has to exist by now: setChild runs refreshContent, which reads the look from it.
    setChild(child);
    refresh();
}

PressSurface::~PressSurface()
{
    // The base widget's teardown deletes a focused child, and the focus change it sends must not
    // reach this half-destroyed surface.
    disconnect(m_focusWatch);
    disconnect(m_keyWatch);
}

void PressSurface::setChild(QWidget* child)
{
    if (!replaceChild(m_child, child))
        return;
    refreshContent();
    // Called directly because a new child need not change the surface's own size, and without a
    // size change Qt sends no resize event.
    resizeEvent(nullptr);
    updateGeometry();
}

void PressSurface::setArgs(Args args)
{
    // Compared before the move below overwrites the old arguments. A missing shadow counts as
    // margin 0, so adding a shadow without a margin, or changing only its colour, repaints without
    // a new layout.
    const bool relayout = args.padding != m_args.padding || !(args.minimum == m_args.minimum) ||
                          args.tapTarget != m_args.tapTarget || args.childFills != m_args.childFills ||
                          args.standsOff != m_args.standsOff ||
                          (args.shadow ? args.shadow->margin : 0.0) != (m_args.shadow ? m_args.shadow->margin : 0.0);
    m_args = std::move(args);
    refresh();
    if (relayout) {
        resizeEvent(nullptr);
        updateGeometry();
    }
    update();
}

// The explicit ink colour wins, then the foreground colour, then the scheme's onSurface. The alpha
// is set last, so an opaque ink colour is thinned as well.
Color PressSurface::effectiveInkColor()
{
    const Color base = m_args.inkColor ? *m_args.inkColor
                                       : m_args.foregroundColor ? *m_args.foregroundColor : scheme().onSurface;
    return base.withAlpha(0.1);
}

// The focus ring replaces the ordinary side rather than being drawn beside it. As refresh passes
// the result on as part of the look, the ring takes part in the cross-fade.
BorderSide PressSurface::sideOf()
{
    if (m_focused && FocusMovedByKey::instance().moved()) {
        BorderSide ring = focusRingSide(scheme(), m_args.standsOff);
        if (m_args.focusColor)
            ring.color = *m_args.focusColor;
        return ring;
    }
    return m_args.side;
}

// Callers must update m_args, m_focused or the enabled state first, because this reads them all
// afresh. After the first show a new look goes through moveLook; until then jumpToLook sets it.
void PressSurface::refresh()
{
    const bool interactive = isInteractive() && isEnabled();
    m_machine->setLook(m_args.look);
    m_machine->setOnPressed(m_args.onPressed);
    m_machine->setStatesController(m_args.statesController);
    m_machine->setEnabled(interactive);
    const PressLookRecord look{m_args.color, m_args.foregroundColor, sideOf()};
    if (m_shown)
        m_machine->moveLook(look);
    else
        m_machine->jumpToLook(look);
    // TabFocus lets the Tab key reach the surface, while a click leaves the focus where it was.
    setFocusPolicy(interactive && m_args.focusable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshContent();
    update();
}

// Installs the icon and text styles that the content inherits. The colour comes from shownLook, so
// pressChanged calls this again on a repaint to keep the content in step with the fading
// foreground.
void PressSurface::refreshContent()
{
    if (!m_machine)
        return;
    const PressLookRecord shown = m_machine->shownLook();
    if (!shown.foreground && !m_args.iconSize && !m_args.textStyle)
        return;
    IconThemeData icons;
    icons.size = m_args.iconSize;
    icons.color = shown.foreground;
    IconTheme::install(this, IconTheme::mergedAbove(this, icons));
    if (m_args.textStyle) {
        TextStyle style = *m_args.textStyle;
        // The look's foreground, when there is one, overrides the colour given in the text style.
        if (shown.foreground)
            style.color = shown.foreground;
        DefaultTextStyle::install(this, style);
    }
}

// The graphics effect exists only while a tint shows: it is created when the press value leaves
// zero and removed when it returns there.
void PressSurface::pressChanged()
{
    const bool t = tinting();
    if (t != m_tinting) {
        m_tinting = t;
        if (t) {
            m_tint = new TintEffect(this);
            setGraphicsEffect(m_tint);
        } else {
            // Qt deletes the old effect here, which clears the QPointer m_tint, so the test below
            // then skips it.
            setGraphicsEffect(nullptr);
        }
    }
    if (m_tint)
        m_tint->set(Theme::of(this, false)->brightness(), m_machine->pressValue());
    if (m_args.foregroundColor)
        refreshContent();
    update();
}

CardPaint PressSurface::paintState() const
{
    // The cast is needed because scheme and effectiveInkColor are not const.
    auto* self = const_cast<PressSurface*>(this);
    const ColorScheme s = self->scheme();
    CardPaint c;
    c.shape = m_args.shape;
    const PressLookRecord current = m_machine->currentLook();
    const PressLookRecord previous = m_machine->previousLook();
    c.fill = current.fill;
    c.previousFill = previous.fill;
    c.side = current.side;
    c.previousSide = previous.side;
    c.transition = m_machine->transitionValue();
    c.pressed = m_machine->pressValue();
    // setHovered reads this alpha to decide whether a hover change needs a repaint.
    c.hover = m_args.hoverTint && m_args.look != PressLook::none ? s.onSurface.withAlpha(0.04) : Color{};
    c.hovered = m_hovered;
    c.interactive = isInteractive() && isEnabled();
    c.inkColor = self->effectiveInkColor();
    c.look = m_args.look;
    return c;
}

CardLayout PressSurface::layoutFor(const QSizeF& size) const
{
    const double m = ringMargin();
    // The layout is solved inside the margin and shifted back by it at the end. With a
    // standing-off ring and no shadow m is 3, so a 100 by 50 widget leaves 94 by 44, and the
    // result moves by (3, 3).
    const QSizeF avail(std::max(0.0, size.width() - 2 * m), std::max(0.0, size.height() - 2 * m));
    BoxConstraints c = Constraints::tight(avail);
    // Inside a larger tap target the surface keeps its own size, centred.
    if (avail.width() <= m_args.tapTarget.width())
        c.minWidth = 0;
    // Each axis is judged alone. With 200 by 48 available and a 48 by 48 tap target, the width
    // stays fixed at 200 while the height may be anything from 0 to 48.
    if (avail.height() <= m_args.tapTarget.height())
        c.minHeight = 0;
    CardLayoutArgs a{m_args.padding, m_args.minimum, m_args.tapTarget, m_args.childFills};
    std::function<QSizeF(const BoxConstraints&)> childLayout;
    // Without a visible child the function stays empty, and the surface is laid out from the other
    // arguments.
    if (m_child && !m_child->isHidden()) {
        const QWidget* child = m_child;
        childLayout = [child](const BoxConstraints& cc) {
            // Content that may grow fills the surface; other content keeps its own size, centred.
            const QSize hint = child->sizeHint()
                                   .expandedTo(child->minimumSizeHint())
                                   .expandedTo(child->minimumSize())
                                   .expandedTo(QSize(0, 0));
            double w = hint.width(), h = hint.height();
            // An unbounded maximum is no usable size, so the hinted width stays in that case.
            if (growsIn(child, Qt::Horizontal) && std::isfinite(cc.maxWidth))
                w = cc.maxWidth;
            // Must follow the choice of width, since wrapping content gets taller as it gets
            // narrower. A child hinting 120 by 20 that may grow, given a maximum width of 80 and
            // needing 40 at that width, comes out as 80 by 40.
            if (child->hasHeightForWidth())
                h = std::max<double>(h, child->heightForWidth(int(w)));
            if (growsIn(child, Qt::Vertical) && std::isfinite(cc.maxHeight))
                h = std::max(h, cc.maxHeight);
            return QSizeF(w, h);
        };
    }
    CardLayout out = layoutCardSurface(c, a, childLayout);
    out.surface.translate(m, m);
    out.childOffset += QPointF(m, m);
    return out;
}

// The event is left unread on purpose: other methods call this with nullptr to force a layout.
void PressSurface::resizeEvent(QResizeEvent*)
{
    // A hidden surface's content is neither shown nor measured: it is laid out once shown, at the
    // size it then has (before that its size is the toolkit's placeholder, far too small).
    if (isHidden())
        return;
    const CardLayout l = layoutFor(QSizeF(size()));
    m_surface = l.surface;
    if (m_child) {
        const QRect g = QRectF(l.childOffset, l.childSize).toRect();
        m_child->setGeometry(g);
        if (m_args.clipsChild) {
            // A mask is in the child's own coordinates, so the surface is shifted by the child's
            // rounded position. With the surface at (3, 3) and the child at (15, 11), the shape
            // starts at (-12, -8).
            const QPainterPath path = m_args.shape.path(m_surface.translated(-QPointF(g.topLeft())));
            m_child->setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else {
            // Removes the mask left from a time when clipsChild was set.
            m_child->clearMask();
        }
    }
}

QSize PressSurface::sizeHint() const
{
    const QSize c = m_child && !m_child->isHidden() ? m_child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const double m = 2 * ringMargin();
    // The largest demand wins, and the margin is added afterwards. A child 60 wide with 12 of
    // padding on each side needs 84; against a minimum of 64, a tap target of 48 and a 3-pixel
    // ring margin, the hint is 84 + 6 = 90.
    const double w = std::max({c.width() + m_args.padding.left() + m_args.padding.right(), m_args.minimum.minWidth,
                               m_args.tapTarget.width()});
    const double h = std::max({c.height() + m_args.padding.top() + m_args.padding.bottom(), m_args.minimum.minHeight,
                               m_args.tapTarget.height()});
    return QSize(int(std::ceil(w + m)), int(std::ceil(h + m)));
}

bool PressSurface::hasHeightForWidth() const
{
    return m_child && !m_child->isHidden() && m_child->hasHeightForWidth();
}

int PressSurface::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return -1;
    const double m = 2 * ringMargin();
    // The child is asked at the width it will really have. A width of 200 with 3 of margin and 16
    // of padding on each side leaves 162.
    const double inner = std::max(0.0, width - m - m_args.padding.left() - m_args.padding.right());
    // The child's hinted height is the floor, even where its height for this width is smaller.
    const double content = std::max(m_child->heightForWidth(int(inner)), m_child->sizeHint().height());
    const double h = std::max({content + m_args.padding.top() + m_args.padding.bottom(), m_args.minimum.minHeight,
                               m_args.tapTarget.height()});
    return int(std::ceil(h + m));
}

// The content is left out, so a layout may squeeze the surface below its child's size, but not
// below the minimum and tap target.
QSize PressSurface::minimumSizeHint() const
{
    const double m = 2 * ringMargin();
    return QSize(int(std::ceil(std::max(m_args.minimum.minWidth, m_args.tapTarget.width()) + m)),
                 int(std::ceil(std::max(m_args.minimum.minHeight, m_args.tapTarget.height()) + m)));
}

void PressSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Painted before the surface so that it lies underneath. Both use the rectangle stored by the
    // last resizeEvent.
    if (m_args.shadow)
        m_shadow.paint(p, m_args.shape.path(m_surface), m_surface, m_args.shadow->elevation, m_args.shadow->color,
                       devicePixelRatioF());
    paintCardSurface(p, m_surface, paintState(), &m_machine->sparkles());
}

// Only an ancestor with a scrolling range counts. An area whose content fits is passed over, and
// the walk goes on to those further out.
bool PressSurface::inScrollView() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            const QScrollBar* v = area->verticalScrollBar();
            const QScrollBar* h = area->horizontalScrollBar();
            if ((v && v->maximum() > v->minimum()) || (h && h->maximum() > h->minimum()))
                return true;
        }
    }
    return false;
}

void PressSurface::mousePressEvent(QMouseEvent* e)
{
    if (!(isInteractive() && isEnabled())) {
        // A surface that takes no press lets it reach the pressable it stands on.
        e->ignore();
        return;
    }
    // The mouse handlers all pass 0 as the first argument, so press, move and release belong to
    // the same pointer. Other buttons are reported too, with the last argument false.
    m_machine->pointerDown(0, e->position(), isMouseEvent(e), e->button() == Qt::LeftButton);
    e->accept();
}

void PressSurface::mouseMoveEvent(QMouseEvent* e)
{
    // Moves without a held button are plain hovering and go on to the parent.
    if (e->buttons() == Qt::NoButton) {
        e->ignore();
        return;
    }
    m_machine->pointerMove(0, e->position());
}

void PressSurface::mouseReleaseEvent(QMouseEvent* e)
{
    if (!(isInteractive() && isEnabled())) {
        e->ignore();
        return;
    }
    if (e->button() == Qt::LeftButton) {
        // The whole widget is tested, not the painted shape, so a release in the margin or in the
        // rest of the tap target still goes to pointerUp. Outside it the press is cancelled.
        if (rect().contains(e->position().toPoint()))
            m_machine->pointerUp(0, e->position());
        else
            m_machine->pointerCancel(0);
    }
}

void PressSurface::keyPressEvent(QKeyEvent* e)
{
    // The hook comes before the interactive test, so it sees keys even on a surface that takes no
    // press.
    if (m_args.onKeyEvent && m_args.onKeyEvent(this, e)) {
        e->accept();
        return;
    }
    // Auto-repeat is left out so that holding Enter or Space activates once.
    if (isActivationKey(e->key()) && !e->isAutoRepeat() && isInteractive() && isEnabled()) {
        m_machine->activate();
        e->accept();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void PressSurface::setHovered(bool hovered)
{
    if (hovered != m_hovered) {
        m_hovered = hovered;
        if (paintState().hover.a > 0)
            update();
    }
    // Sits outside the change test: the machine hears each call, whether or not a hover tint is
    // drawn.
    if (m_args.reportsHover)
        m_machine->hover(hovered);
}

void PressSurface::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void PressSurface::leaveEvent(QEvent*)
{
    setHovered(false);
}

// On the first show contextChanged comes first, because a subclass may replace the arguments that
// refresh then pushes. m_shown is set only after refresh, which therefore jumps to the look
// instead of fading.
void PressSurface::showEvent(QShowEvent*)
{
    if (!m_shown) {
        contextChanged();
        refresh();
        m_shown = true;
    }
    // Needed on every show, since layouts asked for while hidden were skipped.
    resizeEvent(nullptr);
    m_machine->tickingChanged(true);
}

void PressSurface::hideEvent(QHideEvent*)
{
    m_machine->tickingChanged(false);
}

bool PressSurface::event(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        // A surface disabled from above takes the disabled colours of its content too.
        contextChanged();
        refresh();
    } else if (e->type() == QEvent::ParentChange) {
        contextChanged();
        refresh();
    } else if (e->type() == QEvent::LayoutRequest && !isHidden()) {
        // The content's size changed (a part of it shown or hidden): lay it out again and, when
        // the surface's own size follows, let the layout above ask for it. Only then: laying the
        // content out asks again, and an unconditional answer would never settle.
        resizeEvent(nullptr);
        const QSize hint = sizeHint();
        // Compared along with the hint because wrapped text can need more height at the current
        // width while its hint stays the same.
        const int forWidth = hasHeightForWidth() ? heightForWidth(width()) : -1;
        if (hint != m_reportedHint || forWidth != m_reportedHeightForWidth) {
            m_reportedHint = hint;
            m_reportedHeightForWidth = forWidth;
            updateGeometry();
        }
    }
    // The base class must still get the event, as QWidget::event is what dispatches to the paint,
    // mouse and key handlers.
    return KitWidget::event(e);
}

// The key is not examined, so a change of any reported scope recomputes the arguments and the
// look.
void PressSurface::scopeChanged(const QByteArray& key)
{
    contextChanged();
    refresh();
    KitWidget::scopeChanged(key);
}

// Runs on every focus change in the application and returns early unless focus has crossed the
// surface's border. Moving between two children inside changes nothing.
void PressSurface::handleFocus()
{
    QWidget* f = QApplication::focusWidget();
    const bool now = f && (f == this || isAncestorOf(f));
    if (now == m_focused)
        return;
    m_machine->focusChanged(now);
    // The ring depends on how focus moved only while the surface has focus, so the signal is
    // watched just for that time.
    if (now && !m_watchingKeys) {
        m_keyWatch = connect(&FocusMovedByKey::instance(), &FocusMovedByKey::changed, this, [this] { refresh(); });
        m_watchingKeys = true;
    } else if (!now && m_watchingKeys) {
        disconnect(m_keyWatch);
        m_watchingKeys = false;
    }
    // Set before refresh, because sideOf reads it to choose between ring and ordinary side.
    m_focused = now;
    refresh();
}

// PressRegion

PressRegion::OverlayFn PressRegion::stateOverlay(bool hovers)
{
    // Focus is tested first, so a region both focused and hovered gets the focus colour. The top
    // byte is the alpha: 0x1F is 31 of 255, about 12 percent, and 0x0A is 10 of 255, about 4
    // percent. A pressed state alone adds no overlay.
    return [hovers](const std::set<WidgetState>& states, Brightness b) -> std::optional<Color> {
        const bool dark = b == Brightness::dark;
        if (states.count(WidgetState::focused))
            return Color::fromArgb32(dark ? 0x1FFFFFFF : 0x1F000000);
        if (hovers && states.count(WidgetState::hovered))
            return Color::fromArgb32(dark ? 0x0AFFFFFF : 0x0A000000);
        return std::nullopt;
    };
}

PressRegion::PressRegion(Args args, QWidget* child, QWidget* parent)
    : KitWidget(parent), m_args(std::move(args)), m_child(child)
{
    if (m_child)
        m_child->setParent(this);
    setAttribute(Qt::WA_Hover);
    // The arguments have no setter, so focus policy and cursor are settled here for the region's
    // lifetime.
    const bool enabled = bool(m_args.onPressed);
    setFocusPolicy(m_args.focusable && enabled ? Qt::TabFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

std::optional<Color> PressRegion::overlayColor()
{
    if (!m_args.overlayColor)
        return std::nullopt;
    // The special hover colour applies only when hovered is the sole state; together with focus or
    // a press, the overlay function decides.
    if (m_args.hoverColor && m_states == std::set<WidgetState>{WidgetState::hovered})
        return m_args.hoverColor;
    return m_args.overlayColor(m_states, scheme().brightness);
}

void PressRegion::retarget()
{
    if (!m_args.overlayColor)
        return;
    const Color next = overlayColor().value_or(Color{});
    // A state change that gives the same colour leaves a running fade undisturbed.
    if (next == m_overlayTo)
        return;
    // Continue from the colour on screen.
    m_overlayFrom = Color::lerp(m_overlayFrom, m_overlayTo, m_fade.value(1.0));
    // Replaced only now, because the blend above needs the old target. If the pointer leaves when
    // the fade stands at 0.4, the new one starts from the colour 40 percent of the way.
    m_overlayTo = next;
    m_fade.start([this] { update(); }, 0.0, 1.0, BuildContextExtension::motionDuration(this, 50ms));
    update();
}

void PressRegion::setState(WidgetState s, bool on)
{
    if (updateStates(m_states, s, on))
        retarget();
}

void PressRegion::activate()
{
    if (m_args.onPressed)
        m_args.onPressed();
}

QSize PressRegion::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

void PressRegion::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    if (m_ring)
        m_ring->setGeometry(rect());
}

bool PressRegion::showsFocusRing() const
{
    return m_states.count(WidgetState::focused) && FocusMovedByKey::instance().moved();
}

// The ring is painted in front of the child, which may fill the region.
void PressRegion::refreshRing()
{
    // The painter is created when a ring first has to show and is then kept. That is why its
    // callback tests showsFocusRing again and draws nothing while the ring is off.
    if (!m_ring) {
        if (!showsFocusRing())
            return;
        m_ring = new OverlayPainter(this, [this](QPainter& p, const QRectF& r) {
            if (!showsFocusRing())
                return;
            FocusRingPlace place{m_args.shape.value_or(AppShape::all(0)), r};
            if (m_args.focusRing)
                place = m_args.focusRing(r);
            // A standing-off ring is drawn 3 pixels inside the given rectangle: 100 by 40 becomes
            // 94 by 34.
            const double m = place.standsOff ? 3.0 : 0.0;
            paintBorder(p, place.shape, place.rect.adjusted(m, m, -m, -m), focusRingSide(scheme(), place.standsOff));
        });
        m_ring->setGeometry(rect());
        m_ring->show();
    }
    m_ring->raise();
    m_ring->update();
}

void PressRegion::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const AppShape shape = m_args.shape.value_or(AppShape::all(0));
    const QRectF r(rect());
    if (m_args.color && m_args.color->a > 0)
        shape.fill(p, r, m_args.color->toQColor());
    // The overlay goes over the background but under the child, which is a widget of its own.
    const Color overlay = Color::lerp(m_overlayFrom, m_overlayTo, m_fade.value(1.0));
    if (overlay.a > 0)
        shape.fill(p, r, overlay.toQColor());
}

void PressRegion::mousePressEvent(QMouseEvent* e)
{
    if (!m_args.onPressed || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    setState(WidgetState::pressed, true);
    if (m_args.onPressChange)
        m_args.onPressChange(true);
}

// Only a press that began here counts. The state is cleared and reported before activate, which
// comes last, so nothing here touches the region after onPressed has run.
void PressRegion::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_args.onPressed || !m_states.count(WidgetState::pressed)) {
        e->ignore();
        return;
    }
    setState(WidgetState::pressed, false);
    if (m_args.onPressChange)
        m_args.onPressChange(false);
    if (rect().contains(e->position().toPoint()))
        activate();
}

void PressRegion::keyPressEvent(QKeyEvent* e)
{
    if (m_args.onPressed && isActivationKey(e->key())) {
        activate();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void PressRegion::enterEvent(QEnterEvent*)
{
    if (!m_args.onPressed)
        return;
    setState(WidgetState::hovered, true);
    if (m_args.onHover)
        m_args.onHover(true);
}

void PressRegion::leaveEvent(QEvent*)
{
    // Tests the state rather than the handler, so onHover(false) is sent only after a matching
    // onHover(true).
    if (!m_states.count(WidgetState::hovered))
        return;
    setState(WidgetState::hovered, false);
    if (m_args.onHover)
        m_args.onHover(false);
}

void PressRegion::focusInEvent(QFocusEvent*)
{
    // Set before refreshRing, since showsFocusRing looks for this state.
    setState(WidgetState::focused, true);
    if (!m_keyWatch)
        m_keyWatch = connect(&FocusMovedByKey::instance(), &FocusMovedByKey::changed, this, [this] { refreshRing(); });
    refreshRing();
    if (m_args.onFocusChange)
        m_args.onFocusChange(true);
}

void PressRegion::focusOutEvent(QFocusEvent*)
{
    setState(WidgetState::focused, false);
    disconnect(m_keyWatch);
    // Emptied so that the test in focusInEvent connects again next time.
    m_keyWatch = {};
    refreshRing();
    if (m_args.onFocusChange)
        m_args.onFocusChange(false);
}

} // namespace vantor_ui
