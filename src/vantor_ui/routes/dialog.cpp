/*
 * Shows modal dialogs and moves them. showFloatingDialogRoute() wraps a widget in an AlertRoute
 * and pushes it; the route then supplies the page, its transition and the barrier. Barrier and
 * transition both listen to the route's one spring and ask the route for its value on each tick,
 * so veil, scale and opacity stay in step. AlertDialog places its children by hand: relayout()
 * measures them, has the pure layout functions position title and actions, and stores the card
 * rectangle that painting and hit testing read. Styling has to come before layout, because fonts
 * decide the sizes.
 */
#include "vantor_ui/routes/dialog.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/routes/snapshot_transition.h"
#include "vantor_ui/runtime/spring.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

CurveRef alertSpring()
{
    // One shared instance, built on first use. The 0.404 s sampled here goes with the 404 ms of
    // AlertRoute::transitionDuration(); changing one alone would play the spring at a different
    // speed.
    static const CurveRef curve = std::make_shared<SpringCurve>(
        SpringDescription::withDurationAndBounce(std::chrono::milliseconds(275), 0.0), 0.404);
    return curve;
}

CurveRef alertSpringFlipped()
{
    static const CurveRef curve = std::make_shared<FlippedCurve>(alertSpring());
    return curve;
}

Route* alertHostRouteOf(const QWidget* context)
{
    // Climbs through nested navigators: when a route is no host, the search goes on from the route
    // that contains its navigator, and ends at a navigator that lies in no route. From inside an
    // AlertRoute the answer is at the latest that route, since it is a host itself.
    for (Route* r = Route::of(context); r; r = r->navigator() ? Route::of(r->navigator()) : nullptr) {
        // AlertHostRoute is not derived from Route, so this is a cross-cast that needs the
        // run-time type.
        if (dynamic_cast<AlertHostRoute*>(r))
            return r;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The route

namespace {
// Veils the routes below with the barrier colour along the alert spring, and pops the route on
// a tap when dismissible.
class AlertBarrier final : public QWidget {
public:
    AlertBarrier(AlertRoute* route) : m_route(route)
    {
        setObjectName(QStringLiteral("AlertBarrier"));
        if (!route->barrierLabel().isEmpty())
            setAccessibleName(route->barrierLabel());
        // spring() creates the animation if nothing has asked for it yet. Each tick just schedules
        // a repaint; the colour is read from the route while painting.
        connect(route->spring(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_route)
            return;
        const Color c = m_route->veilColor();
        if (c.isTransparent())
            return;
        QPainter p(this);
        p.fillRect(rect(), c.toQColor());
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Accepting the press keeps it from passing on to the parent widget and makes this widget
        // the one that gets the release.
        m_pressed = true;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        // A release counts as a tap when the press also began here, so a drag that started on
        // another widget does not close the dialog.
        if (!m_pressed || !m_route)
            return;
        // Cleared before the dismissal, and nothing below touches this widget again, because
        // popping may tear it down.
        m_pressed = false;
        if (m_route->barrierDismissible() && m_route->isCurrent())
            m_route->onBarrierDismiss();
    }

private:
    // Guarded pointer: the widget can outlive the route, and then it paints nothing and ignores
    // taps.
    QPointer<AlertRoute> m_route;
    bool m_pressed = false;
};
} // namespace

// The content scaled from 1.2 to 1 and faded along the spring; the scale is held while it leaves.
class AlertTransition final : public SnapshotTransition {
public:
    AlertTransition(AlertRoute* route, QWidget* page) : SnapshotTransition(page), m_route(route)
    {
        setObjectName(QStringLiteral("AlertTransition"));
        Animation* spring = route->spring();
        connect(spring, &Animation::statusChanged, this, [this](AnimationStatus s) {
            // Freezes the scale at the moment the exit starts. With the spring at 0.5 the scale is
            // 1.2 - 0.2 * 0.5 = 1.1, and it stays 1.1 while the opacity runs down. Any other
            // status drops the held value, so a new entrance scales again.
            if (s == AnimationStatus::reverse)
                m_heldScale = scaleFor(m_route ? m_route->spring()->value() : 1.0);
            else
                m_heldScale.reset();
            sync();
        });
        connect(spring, &Animation::valueChanged, this, [this] { sync(); });
        // Applies the starting scale and opacity at once; otherwise the page could show at full
        // size until the first tick.
        sync();
    }
    [[nodiscard]] double scaleNow() const
    {
        if (m_heldScale)
            return *m_heldScale;
        // A route that is gone reads as value 1, which means full size and opaque.
        return scaleFor(m_route ? m_route->spring()->value() : 1.0);
    }
    [[nodiscard]] double opacityNow() const
    {
        // Clamped because an opacity outside 0..1 has no meaning, should the curve leave that
        // range; the scale uses the raw value.
        return std::clamp(m_route ? m_route->spring()->value() : 1.0, 0.0, 1.0);
    }

private:
    // Linear in the spring value: 0 gives 1.2, 0.25 gives 1.15, 1 gives 1.
    static double scaleFor(double v) { return 1.2 + (1.0 - 1.2) * v; }
    void sync()
    {
        const bool moving = m_route && m_route->spring()->isAnimating();
        setFrame(moving, scaleNow(), opacityNow());
    }

    QPointer<AlertRoute> m_route;
    // Holds a value just while the route is leaving; empty means the scale follows the spring.
    std::optional<double> m_heldScale;
    friend class AlertRoute;
};

AlertRoute::AlertRoute(Builder builder, Color barrierColor, bool dismissible, QString barrierLabel, QObject* parent)
    : Route(parent), m_builder(std::move(builder)), m_barrierColor(barrierColor), m_dismissible(dismissible),
      m_barrierLabel(std::move(barrierLabel))
{
}

AlertRoute::~AlertRoute()
{
    // Done here and not left to the base destructor, since at this point the object is still a
    // whole AlertRoute with its members and overrides.
    destroyHost();
}

Animation* AlertRoute::spring()
{
    // Cached so that barrier and transition follow the same object. alertSpring() drives the
    // entrance and the flipped curve the exit.
    if (!m_spring)
        m_spring = new CurvedAnimation(animation(), alertSpring(), alertSpringFlipped(), this);
    return m_spring;
}

QWidget* AlertRoute::buildPage(QWidget* context)
{
    const bool dark = Theme::of(context, false)->colorScheme().isDark();
    auto* scope = new LayerWidget(nullptr, "AlertSurface");
    // Must match the level AlertDialog::paintEvent() fills the card with (block in dark, card in
    // light), because the action buttons derive their raised fill from this scope.
    SurfaceScope::install(scope, dark ? SurfaceLevel::block : SurfaceLevel::card);
    // The builder gets the scope as its context, so lookups made while building already find this
    // surface level.
    if (m_builder)
        scope->setChild(m_builder(scope));
    return scope;
}

QWidget* AlertRoute::buildTransition(QWidget*, QWidget* page)
{
    auto* t = new AlertTransition(this, page);
    // Remembered so that contentScale() and contentOpacity() can report the live values; before it
    // is built or after it is destroyed they answer 1.
    m_transition = t;
    return t;
}

QWidget* AlertRoute::buildBarrier(QWidget*)
{
    return new AlertBarrier(this);
}

void AlertRoute::dispose()
{
    // The spring goes before the base is disposed, as it is driven by the base's animation().
    // deleteLater() keeps it alive until control returns to the event loop, in case the disposal
    // was started from one of its own signals.
    if (m_spring) {
        m_spring->deleteLater();
        m_spring = nullptr;
    }
    Route::dispose();
}

RoutePopDisposition AlertRoute::popDisposition() const
{
    // Refuses the pop when the dialog is not dismissible, unless something inside the route would
    // consume it; then the base class decides.
    if (!m_dismissible && !willHandlePopInternally())
        return RoutePopDisposition::doNotPop;
    return Route::popDisposition();
}

double AlertRoute::contentScale() const
{
    return m_transition ? m_transition->scaleNow() : 1.0;
}

double AlertRoute::contentOpacity() const
{
    return m_transition ? m_transition->opacityNow() : 1.0;
}

Color AlertRoute::veilColor() const
{
    if (isOffstage())
        return Color{};
    // A const method cannot create the spring, so until spring() has been called the plain
    // animation value stands in.
    const double t = m_spring ? m_spring->value() : animation()->value();
    // Starts from the same colour at zero alpha, so the fade changes the alpha and not the hue. A
    // barrier of alpha 0.4 stands at 0.2 when t is 0.5.
    return Color::lerp(m_barrierColor.withAlpha(0.0), m_barrierColor, t);
}

RouteFuture showFloatingDialogRoute(QWidget* child, QWidget* context, bool dismissible)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        // Ownership of the child passes to this function even on failure, so with no navigator to
        // push on, the child is deleted and the caller gets an empty future.
        if (child)
            child->deleteLater();
        return RouteFuture::none();
    }
    const ColorScheme& scheme = Theme::of(context, false)->colorScheme();
    const Color barrier = ColorSchemeExtension::alertScrim(scheme);
    // An empty label makes the barrier skip its accessible name, so a barrier that cannot be
    // tapped away is not announced as a close control.
    const QString label = dismissible ? UiLocalizations::of(context)->close() : QString();
    QPointer<QWidget> content(child);
    // The lambda holds a guarded pointer: if the child is destroyed before the page is built, the
    // builder returns null instead of a dangling pointer.
    auto* route = new AlertRoute([content](QWidget*) { return content.data(); }, barrier, dismissible, label);
    return nav->pushRoute(route);
}

// ---------------------------------------------------------------------------------------------
// Layouts

AlertActionsPlacement alertActionsLayout(const std::vector<double>& preferred, const std::vector<double>& heights,
                                         std::optional<double> available, bool rtl)
{
    AlertActionsPlacement out;
    const std::size_t n = preferred.size();
    double a = 0.0;
    // An absent or infinite width falls back to the widest action. Two actions then end up
    // stacked, since the widest cannot fit half of its own width less the gap.
    if (available && std::isfinite(*available))
        a = *available;
    else
        for (double w : preferred)
            a = std::max(a, w);
    out.width = a;
    if (n == 0)
        return out;
    // For a width of 248 each half is (248 - 8) / 2 = 120: actions of 100 and 120 go side by side,
    // while 100 and 121 are stacked at the full 248.
    out.sideBySide = n == 2 && preferred[0] <= (a - 8) / 2 && preferred[1] <= (a - 8) / 2;
    const double w = out.sideBySide ? (a - 8) / 2 : a;
    // An action without a given height counts as 48, so the heights list may be shorter than the
    // widths.
    auto heightOf = [&](std::size_t i) { return i < heights.size() ? heights[i] : 48.0; };
    out.rects.resize(n);
    if (out.sideBySide) {
        const double h = std::max(heightOf(0), heightOf(1));
        out.height = h;
        // Right to left swaps the two slots, which puts the first action on the right. At width
        // 248 the slots start at 0 and 128.
        const double firstX = rtl ? a - w : 0.0;
        const double secondX = rtl ? 0.0 : a - w;
        out.rects[0] = QRectF(firstX, (h - heightOf(0)) / 2, w, heightOf(0));
        out.rects[1] = QRectF(secondX, (h - heightOf(1)) / 2, w, heightOf(1));
        return out;
    }
    // Stacked: 2nd, 3rd, ... nth, then the 1st (cancel) at the bottom.
    double y = 0.0;
    for (std::size_t k = 1; k <= n; ++k) {
        // The modulo sends the last step back to index 0. Three actions of height 48 are visited
        // as 1, 2, 0 and land at y 0, 56 and 112, for a total height of 160. The rects stay
        // indexed by the given order, which relayout() relies on.
        const std::size_t i = k % n;
        out.rects[i] = QRectF(0, y, w, heightOf(i));
        y += heightOf(i);
        if (k < n)
            y += 8;
    }
    out.height = y;
    return out;
}

CenteredTitlePlacement centeredTitleLayout(std::optional<double> maxWidth, double titleIntrinsic, double titleHeight,
                                           QSizeF trailing, bool rtl)
{
    CenteredTitlePlacement out;
    const double tw = trailing.width();
    // Without a finite limit the row is just wide enough for the title and a slot on both sides,
    // the one opposite the trailing child staying empty.
    const double w = (maxWidth && std::isfinite(*maxWidth)) ? *maxWidth : titleIntrinsic + 2 * tw;
    // Width 300 with a trailing child 40 wide leaves 220 for the title at x 40, and the trailing
    // child sits at 260, or at 0 right to left. Never negative, even when the two slots exceed the
    // row.
    const double titleW = std::max(w - 2 * tw, 0.0);
    const double h = std::max(titleHeight, trailing.height());
    out.size = QSizeF(w, h);
    out.title = QRectF(tw, (h - titleHeight) / 2, titleW, titleHeight);
    out.trailing = QRectF(rtl ? 0.0 : w - tw, (h - trailing.height()) / 2, tw, trailing.height());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Actions

namespace {
// One dialog action: a filled pill 48 high whose colours come from its place in the dialog.
class AlertActionButton final : public KitWidget {
public:
    AlertActionButton(QString label, std::function<void()> onPressed)
        : m_label(std::move(label)), m_onPressed(std::move(onPressed))
    {
        setObjectName(QStringLiteral("AlertAction"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(m_label);
        setCursor(Qt::PointingHandCursor);
    }
    // Called by AlertDialog::styleActions(), which knows the button's position. An empty fill
    // means the raised colour of the surrounding surface.
    void setPlace(bool emphasized, bool destructive, std::optional<Color> fill)
    {
        m_emphasized = emphasized;
        m_destructive = destructive;
        m_fill = fill;
        update();
    }
    [[nodiscard]] bool emphasized() const { return m_emphasized; }
    [[nodiscard]] bool destructive() const { return m_destructive; }
    [[nodiscard]] const QString& label() const { return m_label; }
    void setLabel(const QString& label)
    {
        if (label == m_label)
            return;
        m_label = label;
        setAccessibleName(m_label);
        updateGeometry();
        update();
    }
    [[nodiscard]] TextStyle labelStyle()
    {
        TextStyle s = textStyleOf(AppTextStyle::body, this, m_emphasized);
        if (!m_emphasized)
            s.fontWeight = 500;
        return s;
    }
    QSize sizeHint() const override
    {
        auto* self = const_cast<AlertActionButton*>(this);
        const QFontMetricsF fm(self->labelStyle().toFont());
        // The 32 is the 16 inset on both sides that paintEvent() takes off for the text; change
        // them together or labels get elided at their natural size. An advance of 63.2 gives 64 +
        // 32 = 96.
        return QSize(std::ceil(fm.horizontalAdvance(m_label)) + 32, 48);
    }
    // The colours of the current state.
    [[nodiscard]] Color backgroundNow()
    {
        const ColorScheme& s = scheme();
        const Color fill = m_fill.value_or(colorOf(SurfaceScope::raisedOf(this), s));
        Color bg = m_emphasized ? s.primary : fill;
        // Checked before the press and after the emphasis, so a disabled confirming button loses
        // its primary colour and shows the neutral fill.
        if (!isEnabled())
            return fill;
        if (m_pressed) {
            // Pressing scales the existing alpha instead of replacing it, so a translucent glass
            // fill stays translucent: 0.5 becomes 0.2 in the light scheme. In dark, a button that
            // is not emphasised keeps its fill (factor 1).
            const double f = m_emphasized ? (s.isDark() ? 0.5 : 0.4) : (s.isDark() ? 1.0 : 0.4);
            bg = bg.withAlpha(bg.a * f);
        }
        return bg;
    }
    [[nodiscard]] Color foregroundNow()
    {
        const ColorScheme& s = scheme();
        if (!isEnabled())
            return s.onSurface.withAlpha(0.38);
        if (m_emphasized)
            return s.onPrimary;
        if (m_destructive)
            return ColorSchemeExtension::destructive(s);
        return s.onSurface;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const QRectF r = rect();
        // At the natural height of 48 the radius is 24, a full pill. Lower buttons use half their
        // height, taller ones stay at 24.
        const QPainterPath shape = AppShape::all(std::min(24.0, r.height() / 2)).path(r);
        p.fillPath(shape, backgroundNow().toQColor());
        const Color fg = foregroundNow();
        // At most one overlay is drawn: keyboard focus wins over hover, and a pressed or disabled
        // button shows neither.
        if (isEnabled() && !m_pressed) {
            if (hasFocus() && m_keyFocus)
                p.fillPath(shape, fg.withAlpha(0.1).toQColor());
            else if (underMouse())
                p.fillPath(shape, fg.withAlpha(0.08).toQColor());
        }
        const TextStyle style = labelStyle();
        p.setFont(style.toFont());
        p.setPen(fg.toQColor());
        const QRectF textRect = r.adjusted(16, 0, -16, 0);
        const QString text = vantor_ui::elidedText(QFontMetricsF(p.font()), m_label, textRect.width());
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        // The state is reset and the repaint requested before activate(), because the action may
        // destroy this button. Letting go outside the button cancels the press.
        m_pressed = false;
        update();
        if (rect().contains(e->position().toPoint()))
            activate();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            activate();
            return;
        }
        KitWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        // Focus gained by a click leaves this false, so the focus tint appears just for people
        // moving with Tab.
        m_keyFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
        update();
    }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void activate()
    {
        if (!m_onPressed)
            return;
        auto fn = m_onPressed; // the action may pop the route that owns this button
        fn();
    }

    QString m_label;
    std::function<void()> m_onPressed;
    bool m_emphasized = false;
    bool m_destructive = false;
    bool m_pressed = false;
    bool m_keyFocus = false;
    std::optional<Color> m_fill;
};
} // namespace

QWidget* AlertDialog::message(const QString& text)
{
    auto* label = new TextLabel(text);
    label->setObjectName(QStringLiteral("AlertMessage"));
    // High enough to act as no limit; a long message scrolls in the dialog instead of being cut
    // off.
    label->setMaxLines(1000);
    return label;
}

QWidget* AlertDialog::action(const QString& label, std::function<void()> onPressed)
{
    return new AlertActionButton(label, std::move(onPressed));
}

void AlertDialog::setActionLabel(QWidget* action, const QString& label)
{
    // The button class is private to this file, so callers hold a plain QWidget and the type is
    // checked here.
    if (auto* b = dynamic_cast<AlertActionButton*>(action))
        b->setLabel(label);
}

QString AlertDialog::actionLabel(const QWidget* action)
{
    if (auto* b = dynamic_cast<const AlertActionButton*>(action))
        return b->label();
    return {};
}

QWidget* AlertDialog::popAction(const QString& label, std::any value)
{
    // The lambda needs the button, which does not exist until the lambda has been passed to it, so
    // the shared holder is filled in afterwards. It holds a QPointer, so the button's own callback
    // does not own the button.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto* button = new AlertActionButton(label, [holder, value] {
        QWidget* self = holder->data();
        // The route is looked up at press time, as the button is not yet inside any route when it
        // is made.
        Route* route = Route::of(self);
        if (route && route->navigator())
            route->navigator()->popRoute(route, value);
    });
    *holder = button;
    return button;
}

// ---------------------------------------------------------------------------------------------
// The dialog

namespace {
constexpr double kAlertCardRadius = 34.0;
constexpr double kAlertMinCardWidth = 280.0;

// Scrolls the content and sizes itself to it up to the room it gets.
class AlertContentScroll final : public QScrollArea {
public:
    AlertContentScroll()
    {
        setObjectName(QStringLiteral("AlertContent"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The content takes the viewport's width, which is why no horizontal bar is needed.
        setWidgetResizable(true);
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // No style sheet: one here would restyle every field of the content (white panels,
        // other metrics). Nothing is painted behind the content anyway.
        viewport()->installEventFilter(this);
        installScrollbar(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The content grew or shrank (an error line under a field): the dialog lays out again
        // instead of squeezing it or scrolling.
        if (watched == viewport() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};
} // namespace

AlertDialog::AlertDialog(Args args, QWidget* parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("AlertDialog"));
    m_title = new TextLabel(m_args.title, {}, this);
    m_title->setObjectName(QStringLiteral("AlertTitle"));
    m_title->setMaxLines(3);
    m_title->setAlignment(m_args.compact ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // From here on trailing view, content and actions belong to the Qt parent tree; m_args keeps
    // plain pointers to them. Trailing view and content may be null, the entries of actions may
    // not.
    if (m_args.trailing)
        m_args.trailing->setParent(this);
    if (m_args.content) {
        m_scroll = new AlertContentScroll();
        m_scroll->setParent(this);
        m_scroll->setWidget(m_args.content);
        // setWidget turns the content's fill on: it would paint the window's colour over the card.
        m_args.content->setAutoFillBackground(false);
    }
    for (QWidget* a : m_args.actions)
        a->setParent(this);
    styleActions();
}

AlertDialog::~AlertDialog() = default;

void AlertDialog::setTitle(const QString& title)
{
    if (title == m_args.title)
        return;
    m_args.title = title;
    m_title->setText(title);
    updateGeometry();
    // A new title can wrap to a different number of lines, which moves everything below it.
    relayout();
}

void AlertDialog::styleActions()
{
    // Depends on the ancestors for theme and glass, so the result from the constructor is
    // provisional; event() runs this again once the dialog is reparented or shown.
    const ColorScheme& s = Theme::of(this)->colorScheme();
    const bool glass = LiquidGlassScope::of(this);
    std::optional<Color> fill;
    if (glass)
        fill = glassFillOf(s);
    const int n = static_cast<int>(m_args.actions.size());
    for (int i = 0; i < n; ++i) {
        if (auto* b = dynamic_cast<AlertActionButton*>(m_args.actions[i]))
            b->setPlace(!m_args.destructive && i == n - 1, m_args.destructive && i == n - 1, fill);
    }
    TextStyle title = textStyleOf(m_args.compact ? AppTextStyle::body : AppTextStyle::headline, this, !m_args.compact);
    title.color = s.onSurface;
    m_title->setStyle(title);
    // Applies when the content itself is a text label, as message() makes it; any other content
    // keeps its own text styles.
    if (auto* label = qobject_cast<TextLabel*>(m_args.content)) {
        TextStyle content = textStyleOf(AppTextStyle::subheadline, this);
        content.color = s.onSurfaceVariant.withAlpha(s.isDark() ? 1.0 : 0.85);
        label->setStyle(content);
    }
}

double AlertDialog::cardWidthFor(double windowWidth) const
{
    const double side = m_args.compact ? 16.0 : 30.0;
    double contentPart = 348.0;
    if (m_args.contentPadding)
        contentPart = 300.0 + m_args.contentPadding->left() + m_args.contentPadding->right();
    (void)side;
    // The 60 is the title's inset of 30 on both sides, and the 32 added to the widest action is 16
    // on both sides, as used in relayout(). Actions count by the widest one, not their sum, since
    // they can be stacked.
    const double titleWidth = m_title->sizeHint().width() + 60.0 + (m_args.trailing ? m_args.trailing->sizeHint().width() : 0);
    double widestAction = 0.0;
    for (QWidget* a : m_args.actions)
        widestAction = std::max(widestAction, static_cast<double>(a->sizeHint().width()));
    double w = std::max({m_scroll ? contentPart : 0.0, titleWidth, m_args.actions.empty() ? 0.0 : widestAction + 32.0});
    // Keeps 40 free on both sides, the same margin as the frame in relayout(). A 390 wide window
    // allows 310, so a card wanting 348 gets 310.
    const double maxW = windowWidth - 80.0;
    w = std::min(w, maxW);
    // The minimum of 280 gives way on narrow windows: at 320 wide the limit is 240, and the card
    // becomes 240.
    return std::max(w, std::min(kAlertMinCardWidth, maxW));
}

QSize AlertDialog::sizeHint() const
{
    // A nominal size; the card is computed from the size the dialog really gets and centred in it.
    return QSize(390, 500);
}

void AlertDialog::relayout()
{
    // Placing children can send events that lead back here, so nested calls are dropped. Any
    // return added below must clear the flag, or the dialog would never lay out again.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const double side = m_args.compact ? 16.0 : 30.0;
    const QMarginsF frame(40, 24, 40, 24);
    const QRectF room = QRectF(rect()).marginsRemoved(frame);
    const double cardW = cardWidthFor(width());
    // Title line.
    const double titleW = cardW - 60.0;
    double titleH = 0.0;
    QRectF titleRect;
    if (m_args.trailing) {
        const QSizeF tsz = m_args.trailing->sizeHint();
        if (m_args.compact) {
            // The height is measured at the width centeredTitleLayout() will give the title, the
            // row less two trailing slots. The floor of 1 avoids asking for a zero or negative
            // width.
            const CenteredTitlePlacement t = centeredTitleLayout(titleW, m_title->sizeHint().width(),
                                                                 m_title->heightForWidth(std::max(1, int(titleW - 2 * tsz.width()))),
                                                                 tsz, layoutDirection() == Qt::RightToLeft);
            titleH = t.size.height();
            titleRect = t.title;
            // Parked on the widget, relative to the title line, because the card's origin is not
            // known until all heights are added up.
            m_args.trailing->setProperty("kolven.rect", t.trailing);
        } else {
            const double textW = titleW - tsz.width();
            const double textH = m_title->heightForWidth(std::max(1, int(textW)));
            // The line is as high as the taller of the two, and the other is centred against it.
            titleH = std::max(textH, tsz.height());
            titleRect = QRectF(0, (titleH - textH) / 2, textW, textH);
            m_args.trailing->setProperty("kolven.rect", QRectF(textW, (titleH - tsz.height()) / 2, tsz.width(), tsz.height()));
        }
    } else {
        titleH = m_title->heightForWidth(std::max(1, int(titleW)));
        // Covers a label that reports no height for the given width.
        if (titleH <= 0)
            titleH = m_title->sizeHint().height();
        titleRect = QRectF(0, 0, titleW, titleH);
    }
    const double titleBlock = 21.0 + titleH;
    // Actions.
    std::vector<double> preferred;
    std::vector<double> heights;
    for (QWidget* a : m_args.actions) {
        preferred.push_back(a->sizeHint().width());
        heights.push_back(std::max(48, a->sizeHint().height()));
    }
    // 16 is kept free on both sides, matching actionsOrigin below. A card of 348 gives a row of
    // 316 and halves of 154.
    m_actionsPlacement = alertActionsLayout(preferred, heights, cardW - 32.0, layoutDirection() == Qt::RightToLeft);
    const double actionsBlock = m_args.actions.empty() ? 0.0 : m_actionsPlacement.height + 16.0;
    // Content.
    QMarginsF cp = m_args.contentPadding.value_or(QMarginsF(side, m_args.compact ? 16 : 6, side, 20));
    double contentBlock = 0.0;
    double contentW = 0.0;
    double contentH = 0.0;
    if (m_scroll) {
        // The same base widths as in cardWidthFor(): 348 less the default side padding gives 288,
        // or 316 when compact. A card widened by a long title does not stretch the content past
        // this.
        const double cap = m_args.contentPadding ? 300.0 : 348.0 - 2 * side;
        contentW = std::min(cardW - cp.left() - cp.right(), cap);
        const int natural = m_args.content->hasHeightForWidth() ? m_args.content->heightForWidth(int(contentW))
                                                               : m_args.content->sizeHint().height();
        // When height is short the content alone gives way and scrolls; title and actions keep
        // theirs. In a dialog 500 high the room is 452; less a title block of 45, actions of 64
        // and padding of 26, at most 317 is left.
        const double roomForContent = std::max(0.0, room.height() - titleBlock - actionsBlock - cp.top() - cp.bottom());
        contentH = std::min<double>(natural, roomForContent);
        contentBlock = cp.top() + contentH + cp.bottom();
    }
    const double cardH = titleBlock + contentBlock + actionsBlock;
    m_card = QRectF(room.center().x() - cardW / 2, room.center().y() - cardH / 2, cardW, cardH);
    // Centring can land on half pixels; a whole origin keeps the left and top edges sharp. The
    // children are placed from this origin, so they move with it.
    m_card = QRectF(std::round(m_card.left()), std::round(m_card.top()), cardW, cardH);
    const QPointF o = m_card.topLeft();
    m_title->setGeometry(QRectF(o + QPointF(30, 21) + titleRect.topLeft(), titleRect.size()).toRect());
    if (m_args.trailing) {
        const QRectF tr = m_args.trailing->property("kolven.rect").toRectF();
        m_args.trailing->setGeometry(QRectF(o + QPointF(30, 21) + tr.topLeft(), tr.size()).toRect());
    }
    if (m_scroll) {
        // Centres the content when its width was capped below the card's inner width.
        const double left = (cardW - contentW) / 2;
        m_scroll->setGeometry(QRectF(o + QPointF(left, titleBlock + cp.top()), QSizeF(contentW, contentH)).toRect());
    }
    const QPointF actionsOrigin = o + QPointF(16, titleBlock + contentBlock);
    for (std::size_t i = 0; i < m_args.actions.size(); ++i)
        m_args.actions[i]->setGeometry(m_actionsPlacement.rects[i].translated(actionsOrigin).toRect());
    m_inLayout = false;
    // The card is painted by the dialog itself, so moving it needs a repaint even when no child
    // changed.
    update();
}

void AlertDialog::resizeEvent(QResizeEvent*)
{
    relayout();
}

bool AlertDialog::event(QEvent* e)
{
    if (e->type() == ScopeChangedEvent::eventType() || e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
        // Styles first, since new fonts change the sizes that relayout() measures.
        styleActions();
        relayout();
    } else if (e->type() == QEvent::LayoutRequest) {
        relayout();
    }
    return QWidget::event(e);
}

// Tests the plain rectangle, so a press in the cut-off area of a rounded corner still counts as
// the card.
void AlertDialog::mousePressEvent(QMouseEvent* e)
{
    // Taps on the card never reach the barrier; elsewhere they do.
    if (m_card.contains(e->position()))
        e->accept();
    else
        e->ignore();
}

void AlertDialog::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const ColorScheme& s = Theme::of(this)->colorScheme();
    const bool glass = LiquidGlassScope::of(this);
    const QPainterPath shape = AppShape::all(kAlertCardRadius).path(m_card);
    if (glass) {
        // The painted stand-in of the glass pane: its shadow, a frosted fill and the rim line.
        for (const BoxShadow& sh : menuShadows(s)) {
            QColor c = sh.color.toQColor();
            // Shifts the card shape by the shadow's offset and grows it by the spread on all four
            // sides.
            p.fillPath(AppShape::all(kAlertCardRadius).path(m_card.translated(sh.offset).adjusted(-sh.spreadRadius, -sh.spreadRadius,
                                                                                           sh.spreadRadius, sh.spreadRadius)),
                       c);
        }
        // Drawn after the shadows and before the rim, so the fill covers the shadow under the card
        // and the line stays on top.
        p.fillPath(shape, paintedGlassFill(s, LiquidGlassStyle::alert(s).tint).toQColor());
        const double rim = s.isDark() ? 0.22 : 0.16;
        p.setPen(QPen(QColor::fromRgbF(s.isDark() ? 1 : 0, s.isDark() ? 1 : 0, s.isDark() ? 1 : 0, rim), 1.0));
        p.drawPath(shape);
        return;
    }
    // Same choice of level as AlertRoute::buildPage(); the button fills are derived from that one.
    p.fillPath(shape, colorOf(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card, s).toQColor());
}

} // namespace vantor_ui
