/*
 * Puts a bottom sheet over a fading barrier and keeps its position in two parts: the route's
 * animation says how far the sheet has come up, and the model says how tall it is. The route
 * starts spring simulations on push, restore and pop, while the view listens to both sources. A
 * model change or a resize runs a full layout that ends in placement; an animation tick runs
 * placement alone. Pointer input arrives through a filter on the whole application, which decides
 * for each press or wheel step whether the sheet, its list or an inner control gets it. Everything
 * shares the view's one model.
 */
#include "vantor_ui/sheets/snap_sheet.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/deferred_push.h"
#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// Vertical travel in pixels before a press turns into a sheet drag; below it the press still
// belongs to the control under the pointer.
constexpr double kSheetDragSlop = 6.0;
// Kept in milliseconds and multiplied by 1000 at the point of use, because Duration counts
// microseconds.
constexpr std::int64_t kWheelPauseMs = 500;

// Is the widget (or a parent up to stop) a control that keeps vertical drags for itself?
bool snapSheetControlClaims(const QWidget* w, const QWidget* stop)
{
    // The walk includes the pressed widget and ends before stop, so a claim set on a container
    // covers all that lies inside it.
    for (; w && w != stop; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w))
            return true;
        // A horizontal slider is passed over: a vertical drag that starts on it may still move the
        // sheet.
        if (auto* s = qobject_cast<const QAbstractSlider*>(w); s && s->orientation() == Qt::Vertical)
            return true;
        // Lets a custom control opt out of sheet drags by setting a dynamic property, with no type
        // known here.
        if (w->property("vantor.claimsVerticalDrag").toBool())
            return true;
    }
    return false;
}

// A scroll area under the pointer, not bound to the sheet, that can still scroll that way.
bool snapSheetInnerScrollWants(const QWidget* w, const QWidget* stop, double dy)
{
    for (; w && w != stop; w = w->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        // Lists bound to a sheet model are skipped because their drags and wheel steps are shared
        // out through that model instead.
        if (!area || SheetScrollController::modelOf(area))
            continue;
        const QScrollBar* bar = area->verticalScrollBar();
        // Positive dy means scrolling down. An area at its end in that direction does not count,
        // so the walk goes on to its parents and the sheet may take the movement.
        if ((dy > 0 && bar->value() < bar->maximum()) || (dy < 0 && bar->value() > bar->minimum()))
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SheetBarrier

SheetBarrier::SheetBarrier(Animation* animation, std::function<Color()> color, QString label,
                           std::function<void()> onTap, CurveRef curve, QWidget* parent)
    : TapBarrier(std::move(label), std::move(onTap), parent), m_animation(animation), m_color(std::move(color)),
      m_curve(std::move(curve))
{
    setObjectName(QStringLiteral("SheetBarrier"));
    if (animation)
        connect(animation, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Scales the colour's own alpha by the progress: alpha 0.5 with the animation at 0.5 and no curve
// gives 0.25. Without an animation the colour shows in full.
Color SheetBarrier::colorNow() const
{
    const Color c = m_color ? m_color() : Color{};
    if (c.isTransparent())
        return c;
    // The clamp comes before the curve, so the curve gets an input from 0 to 1 whatever the
    // animation reports.
    double t = m_animation ? std::clamp(m_animation->value(), 0.0, 1.0) : 1.0;
    if (m_curve)
        t = m_curve->transform(t);
    return c.withAlpha(c.a * t);
}

void SheetBarrier::paintEvent(QPaintEvent*)
{
    const Color c = colorNow();
    if (c.isTransparent())
        return;
    QPainter p(this);
    p.fillRect(rect(), c.toQColor());
}

// ---------------------------------------------------------------------------------------------
// The painted sheet: the sheet colour in its rounded shape, clipping what lies inside it.

class SheetSurface final : public KitWidget {
public:
    explicit SheetSurface(QWidget* parent) : KitWidget(parent)
    {
        setObjectName(QStringLiteral("SheetSurface"));
        setAttribute(Qt::WA_NoMousePropagation); // taps on empty parts never reach the barrier
    }

    void setCorners(const SheetCorners& corners)
    {
        // Placement calls this on each animation tick, so equal corners return early and spare a
        // new mask and repaint.
        if (corners == m_corners)
            return;
        m_corners = corners;
        applyMask();
        update();
    }
    [[nodiscard]] const SheetCorners& corners() const { return m_corners; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const Color fill = colorOf(SurfaceLevel::page, scheme());
        AppShape::of(m_corners).fill(p, QRectF(rect()), fill.toQColor());
    }
    void resizeEvent(QResizeEvent* e) override
    {
        // The mask is cut from the current rect, so a new size needs a new mask even when the
        // corners stay the same.
        KitWidget::resizeEvent(e);
        applyMask();
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

private:
    void applyMask()
    {
        // Square corners need no clipping, and dropping the mask also removes the one left from an
        // earlier rounded state.
        if (m_corners.isZero()) {
            clearMask();
            return;
        }
        const QPainterPath path = AppShape::of(m_corners).path(QRectF(rect()));
        // The mask clips child widgets as well, which painting a rounded fill would not do. It
        // works in whole pixels, so the smooth edge comes from the fill.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    SheetCorners m_corners;
};

// ---------------------------------------------------------------------------------------------
// SnapSheetRoute

SnapSheetRoute::SnapSheetRoute(QString barrierLabel, Builder builder, Color barrierColor, Options options,
                               QObject* parent)
    : Route(parent), m_barrierLabel(std::move(barrierLabel)), m_builder(std::move(builder)),
      m_baseBarrierColor(barrierColor), m_options(std::move(options)),
      m_dismissHandler(new SheetDismissNotifier(this)), m_coverReach(new ValueAnimation(0.0, this))
{
    // An explicitly empty list falls back to the same two stops as the option's default, so the
    // model gets at least one detent.
    if (m_options.detents.empty())
        m_options.detents = {0.5625, 0.9};
    m_deferred = std::make_unique<DeferredPush>(this);
    m_cover = std::make_unique<SheetCoverLink>(this);
}

SnapSheetRoute::~SnapSheetRoute()
{
    // Called here because this class's members are still alive now; they are gone by the time the
    // base destructor runs.
    destroyHost();
}

std::optional<Color> SnapSheetRoute::barrierColor() const
{
    // A sheet stacked on another dims less, since the lower barrier is already there: a base alpha
    // of 0.5 becomes 0.3.
    if (m_previousSheet)
        return m_baseBarrierColor.withAlpha(m_baseBarrierColor.a * 0.6);
    return m_baseBarrierColor;
}

bool SnapSheetRoute::canTransitionFrom(const Route*) const
{
    return false;
}

// The spring works on the distance from its target. With the controller at 0.25 and target 1.0,
// the launch is computed for a distance of 0.75 and the simulation starts at -0.75. Without a
// controller the start counts as 0.
std::shared_ptr<SheetSpring> SnapSheetRoute::presentation(double target, double velocity) const
{
    const double p = controller() ? controller()->value() : 0.0;
    const auto [damping, v] = sheetLaunch(false, target - p, velocity);
    return std::make_shared<SheetSpring>(target, damping, p - target, v, Tolerance{0.001, 0.001, 0.02});
}

// Sets the progress directly, with no spring, and returns the value it was given even when there
// is no controller yet.
double SnapSheetRoute::drag(double value)
{
    if (controller())
        controller()->setValue(value);
    return value;
}

void SnapSheetRoute::restore(double velocity)
{
    if (controller())
        controller()->animateWith(presentation(1.0, velocity));
}

// First springs back towards fully open, then asks to be dismissed. If a handler or the navigator
// refuses, the sheet is therefore already on its way back. If the pop goes through, didPop
// replaces that spring and uses the stored velocity.
void SnapSheetRoute::close(double velocity)
{
    // The argument is a velocity, not a target: this heads for 1.0 from rest.
    restore(0.0);
    m_pendingVelocity = velocity;
    QPointer<SnapSheetRoute> self(this);
    // A refused dismissal leaves the velocity unused. Clearing it after the frame keeps a later
    // pop, such as the back action, from starting with an old fling.
    FrameClock::instance().addPostFrameCallback([self] {
        if (self)
            self->m_pendingVelocity = 0.0;
    });
    dismiss();
}

void SnapSheetRoute::dismiss()
{
    // The handler takes over completely: once it has run, the navigator is not asked, and closing
    // is up to the handler.
    if (m_dismissHandler->hasHandler()) {
        m_dismissHandler->run();
        return;
    }
    if (!navigator() || !isActive())
        return;
    // maybePop acts on the navigator's top route, so a sheet with another route above it must not
    // ask.
    if (isCurrent())
        navigator()->maybePop();
}

QWidget* SnapSheetRoute::buildPage(QWidget* context)
{
    auto* view = new SnapSheetView(this, context);
    // Assigned after the constructor returns, so m_view is still null while the view builds its
    // content.
    m_view = view;
    return view;
}

QWidget* SnapSheetRoute::buildBarrier(QWidget*)
{
    // The barrier keeps these callbacks, so they hold a guarded pointer and do nothing useful once
    // the route is gone. The colour is asked for at each paint, which picks up a change of the
    // previous sheet.
    QPointer<SnapSheetRoute> self(this);
    return new SheetBarrier(
        animation(), [self] { return self && !self->isOffstage() ? *self->barrierColor() : Color{}; },
        m_barrierLabel, [self] {
            if (self)
                self->dismiss();
        });
}

void SnapSheetRoute::install()
{
    Route::install();
    // Once the route runs backwards the model's own movement is stopped, so the height does not
    // keep changing while the sheet leaves.
    connect(controller(), &Animation::statusChanged, this, [this](AnimationStatus s) {
        if (s == AnimationStatus::reverse && m_view && m_view->model())
            m_view->model()->stop();
    });
    // Routes below may be replaced or removed while this one stays, so the link to the previous
    // sheet is worked out again on each change.
    if (navigator())
        connect(navigator(), &Navigator::routesChanged, this, &SnapSheetRoute::previousChanged);
}

void SnapSheetRoute::previousChanged()
{
    if (!isActive())
        return;
    m_cover->previousChanged();
    Route* previous = previousRoute();
    // The cast gives null for another kind of route or for none, which also brings the barrier
    // back to its full base colour.
    m_previousSheet = qobject_cast<SnapSheetRoute*>(previous);
}

TickerFuture SnapSheetRoute::didPush()
{
    // Runs before the animation starts, so the barrier strength and the cover link are right from
    // the first tick.
    previousChanged();
    const bool held = m_deferred->begin();
    std::shared_ptr<const Simulation> sim = presentation(1.0, 0.0);
    // When the push is held, the same spring is wrapped with a time offset; begin and end must
    // enclose the start of the animation.
    if (held)
        sim = std::make_shared<ShiftedSimulation>(sim, m_deferred->offsetSeconds());
    TickerFuture f = controller()->animateWith(sim);
    if (held)
        m_deferred->end();
    m_pendingVelocity = 0.0;
    return f;
}

void SnapSheetRoute::didAdd()
{
    Route::didAdd();
    previousChanged();
}

bool SnapSheetRoute::didPop(const std::any& result)
{
    // With local history the pop belongs to an entry inside the sheet, so the base handles it and
    // the sheet stays up.
    if (hasLocalHistory())
        return Route::didPop(result);
    if (m_view && m_view->model())
        m_view->model()->stop();
    // Starts from the current progress, so a sheet half dragged away continues from there with the
    // velocity that close stored, or 0 for a plain pop.
    controller()->animateBackWith(presentation(0.0, m_pendingVelocity));
    m_pendingVelocity = 0.0;
    return true;
}

void SnapSheetRoute::didChangeNext(Route* next)
{
    Route::didChangeNext(next);
    // The reach is written by the sheet above during its layout. When the next route is null or
    // not a sheet, nobody updates it any more, so it goes back to 0.
    if (!qobject_cast<SnapSheetRoute*>(next))
        m_coverReach->setValue(0.0);
}

void SnapSheetRoute::dispose()
{
    // The cover link is released before the base tears the route down.
    m_cover->uncover();
    Route::dispose();
}

double SnapSheetRoute::presentationValue() const
{
    return controller() ? controller()->value() : 0.0;
}

bool SnapSheetRoute::isClosing() const
{
    return !isActive() || (controller() && controller()->status() == AnimationStatus::reverse);
}

// ---------------------------------------------------------------------------------------------
// SnapSheetView

SnapSheetView::SnapSheetView(SnapSheetRoute* route, QWidget* parent) : QWidget(parent), m_route(route)
{
    setObjectName(QStringLiteral("SnapSheetView"));
    ElevatedSurfaceTheme::install(this);
    const auto& o = route->options();
    m_model = new SheetModel({o.detents, o.fitsContent, o.resizeContentForKeyboard, o.initiallyExpanded}, route,
                             route->animation(), this);
    m_scrollController = std::make_shared<SheetScrollController>(m_model, o.initialScrollOffset);
    m_surface = new SheetSurface(this);
    m_holder = new LayerWidget(m_surface, "SheetContent");
    m_display = displayCornersOf(parent);

    // The scopes the content reads.
    provideSheet(m_holder, SheetType::bottomSheet);
    // A scope holds a plain value, so the cornersChanged connection below has to push each new one
    // into it.
    new SheetCornersScope(m_holder, m_model->corners());
    SheetOverhangScope::install(m_holder, m_model->liftValue(), o.fitsContent);
    SheetDismissScope::install(m_holder, route->dismissHandler());
    // The content may keep the factory longer than the view lives; it then gets a null controller.
    QPointer<SnapSheetView> self(this);
    auto make = std::make_shared<const std::function<std::shared_ptr<PageScrollController>(double)>>(
        [self](double offset) -> std::shared_ptr<PageScrollController> {
            if (!self)
                return nullptr;
            return self->createScrollController(offset);
        });
    new SheetScrollScope(m_holder, SheetScrollScopeData{make});
    // The host check makes sure the scope found is the one on this holder and not one belonging to
    // an outer sheet.
    connect(m_model, &SheetModel::cornersChanged, this, [this] {
        if (auto* scope = SheetCornersScope::nearestOf(m_holder); scope && scope->host() == m_holder)
            scope->setValue(m_model->corners());
    });

    // The builder runs after the scopes are installed, because the content may read them while it
    // is being built.
    if (route->m_builder)
        m_holder->setChild(route->m_builder(m_holder, m_scrollController));

    connect(m_model, &SheetModel::changed, this, &SnapSheetView::relayout);
    connect(route->animation(), &Animation::valueChanged, this, &SnapSheetView::place);
    connect(coverAnimationOf(route), &Animation::valueChanged, this, &SnapSheetView::place);
    connect(route->coverReach(), &Animation::valueChanged, this, &SnapSheetView::place);
    // Filtering at the application shows events before the widgets inside the content get them,
    // including widgets added later. The filter must then pick out its own events itself.
    qApp->installEventFilter(this);
}

SnapSheetView::~SnapSheetView()
{
    qApp->removeEventFilter(this);
    m_model->dispose();
}

std::shared_ptr<SheetScrollController> SnapSheetView::createScrollController(double initialScrollOffset)
{
    // A sheet that fits its content hands its own controller to the content's lists.
    if (m_route && m_route->options().fitsContent && initialScrollOffset == m_scrollController->initialScrollOffset())
        return m_scrollController;
    // A list with another starting offset gets its own controller, but it drives the same model,
    // so its drags still move this sheet.
    return std::make_shared<SheetScrollController>(m_model, initialScrollOffset);
}

SheetPlacement SnapSheetView::placement() const
{
    SheetPlacementInput in;
    in.viewWidth = width();
    in.viewHeight = height();
    in.sheetHeight = m_sheetHeight;
    in.firstStop = m_model->minHeight();
    in.keyboard = m_model->keyboard();
    in.presentation = m_route ? m_route->presentationValue() : 1.0;
    // Arrival is remembered: once the sheet has reached 1.0 it counts as arrived even while a drag
    // pulls the presentation lower.
    in.arrived = m_arrived || in.presentation >= 1.0;
    in.floatDegree = m_model->floatDegree();
    in.cover = m_route ? coverAnimationOf(m_route)->value() : 0.0;
    in.coverReach = m_route ? m_route->coverReach()->value() : 0.0;
    in.reach = m_model->reach();
    return sheetPlacement(in);
}

// Returns a height from 0 to room. With a room of 500, a hint of 300 gives 300, a hint of 700
// gives 500 and a hint of -1 gives 500. A height-for-width child is asked first, since its hint
// ignores the real width.
double SnapSheetView::naturalContentHeight(double width, double room) const
{
    QWidget* child = m_holder->child();
    if (!child)
        return 0.0;
    const int w = int(std::lround(width));
    if (child->hasHeightForWidth())
        return std::clamp(double(child->heightForWidth(w)), 0.0, room);
    // A content that gives no height of its own (no layout, no hint) fills the room: taken at its
    // word, the sheet would rise with nothing in it.
    const int hint = child->sizeHint().height();
    return hint < 0 ? room : std::clamp(double(hint), 0.0, room);
}

// The holder gets the full limit plus slack, the child its own height when the sheet fits its
// content. With limit 500, no slack and a natural height of 320, the holder is 500 tall, the child
// 320, and the model is told 320.
void SnapSheetView::layoutContent(double limit)
{
    // Measured at the drawn width, which is narrower while the sheet floats; wrapped text would
    // otherwise get the wrong height.
    const double w = width() * placement().scale;
    const double l = limit + m_model->slackFor(limit);
    // A measurement the model is waiting for is answered first, within the room it asked about,
    // which can differ from the current limit.
    if (auto room = m_model->takePendingMeasure())
        m_model->measured(naturalContentHeight(w, *room), *room);
    const double h = m_model->fitsContent() ? naturalContentHeight(w, l) : l;
    m_holder->setGeometry(0, 0, int(std::lround(w)), int(std::ceil(l)));
    if (QWidget* child = m_holder->child())
        child->setGeometry(0, 0, int(std::lround(w)), int(std::ceil(h)));
    m_model->setContentHeight(m_holder->child() ? h : l);
}

void SnapSheetView::relayout()
{
    // The model may report a change while it is being laid out, and that signal leads back here;
    // the flag stops the recursion. An empty view has nothing to lay out.
    if (m_inLayout || width() <= 0 || height() <= 0)
        return;
    m_inLayout = true;
    m_display = displayCornersOf(parentWidget());
    double limit = m_model->beginLayout(height(), width(), 0.0);
    const double h = m_model->height();
    m_sheetHeight = h;
    if (m_holder->child())
        layoutContent(limit);
    // The first pass can make the model lift its limit. The content is then laid out a second
    // time, once, with the new one.
    if (m_holder->child() && m_model->releaseLimit()) {
        limit = m_model->layoutLimit();
        layoutContent(limit);
    }
    if (m_model->fitsContent()) {
        m_model->fitContent();
        const double h2 = m_model->height();
        // The fitted height is taken if the content was laid out with enough room for it. With h
        // 600 and limit 700, an h2 of 320 is used, while an h2 of 720 leaves 600 in place.
        if (h2 != h && h2 <= limit)
            m_sheetHeight = h2;
    }
    m_model->endLayout(m_display);
    // Tells the sheet below how far this one reaches; its view listens to that value and places
    // itself again.
    if (m_route && m_route->previousSheet())
        m_route->previousSheet()->coverReach()->setValue(m_model->reach());
    m_inLayout = false;
    place();
}

// Moves and masks without asking the model for a new layout, so it is cheap enough for each tick.
// When the sheet is wholly out of view the mask becomes a single pixel, because Qt takes an empty
// region as no mask and the whole view would then catch hits.
void SnapSheetView::place()
{
    if (!m_route)
        return;
    if (m_route->presentationValue() >= 1.0)
        m_arrived = true;
    const SheetPlacement pl = placement();
    // Rounds outwards to whole pixels, so a fractional edge is not cut off.
    const QRect r = pl.rect(width()).toAlignedRect();
    static_cast<SheetSurface*>(m_surface)->setCorners(floatingSheetRadius(m_display, pl.floatDegree));
    m_surface->setGeometry(r);
    // The content follows the drawn width (the sheet narrows as it floats).
    if (m_holder->width() != r.width()) {
        // Widths change here but heights stay as the last layout set them, so narrowing does not
        // start a new layout.
        QWidget* child = m_holder->child();
        const int childHeight = child ? child->height() : 0;
        m_holder->resize(r.width(), m_holder->height());
        if (child)
            child->resize(r.width(), childHeight);
    }
    // Hits outside the visible sheet fall through to the barrier.
    setMask(QRegion(r.intersected(rect()).isEmpty() ? QRect(0, 0, 1, 1) : r));
    // Both factors count: a covering sheet halfway up with a reach of 0.8 gives 0.4.
    const double covered = coverAnimationOf(m_route)->value() * m_route->coverReach()->value();
    for (SheetDragHandle* handle : m_surface->findChildren<SheetDragHandle*>())
        handle->setCovered(covered);
}

void SnapSheetView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    relayout();
}

void SnapSheetView::handlePointerSignal(double dy, Duration timeStamp)
{
    if (dy == 0)
        return;
    const auto previous = m_lastSignal;
    // The time is stored even for steps that are then ignored, so a burst keeps extending itself.
    // Steps at 0, 300, 600 and 900 ms move the sheet once; the next to count comes at 1400 ms or
    // later.
    m_lastSignal = timeStamp;
    if (previous && timeStamp - *previous < Duration(kWheelPauseMs * 1000))
        return;
    m_model->settleTowards(dy);
}

QAbstractScrollArea* SnapSheetView::sheetListAt(QWidget* target) const
{
    // Areas not bound to this model are passed over, so a list of the sheet is still found from
    // inside a nested scroll area.
    for (QWidget* w = target; w && w != m_surface; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && SheetScrollController::modelOf(area) == m_model)
            return area;
    }
    return nullptr;
}

bool SnapSheetView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest && watched == m_holder) {
        // The content asked for another height (a page pushed in a sheet that fits its content).
        QPointer<SnapSheetView> self(this);
        // Queued so the layout runs after the current event is finished, not in the middle of it.
        QMetaObject::invokeMethod(this, [self] { if (self) self->relayout(); }, Qt::QueuedConnection);
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::Wheel)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application, so anything outside the surface is let through. The
    // flag lets the made-up release sent during a drag pass without being read as the user's.
    if (m_cancelling || !w || !m_route || (w != m_surface && !m_surface->isAncestorOf(w)))
        return false;
    if (type == QEvent::Wheel)
        return handleWheel(w, event);
    return handleMouse(w, event);
}

bool SnapSheetView::handleWheel(QWidget* target, QEvent* event)
{
    if (event == m_lastWheel)
        return false; // the same step travelling up to a parent
    m_lastWheel = event;
    auto* we = static_cast<QWheelEvent*>(event);
    // Qt reports scrolling up as positive, so the sign is turned. Pixel deltas win when present;
    // otherwise the angle, given in eighths of a degree, is converted: a notch of -120 gives 15.
    const double dy = !we->pixelDelta().isNull() ? -we->pixelDelta().y() : -we->angleDelta().y() / 8.0;
    if (dy == 0)
        return false;
    if (QAbstractScrollArea* list = sheetListAt(target)) {
        // The model decides from its own state and the list's position. Returning true swallows
        // the step, so the list does not scroll as well; a step left to the content goes on to the
        // list.
        switch (sheetWheelClaim(*m_model, dy, scrollStateOf(list))) {
        case SheetWheelClaim::ignored:
            return true;
        case SheetWheelClaim::sheet:
            // A reversed list counts its direction the other way round, so the sign is turned back
            // for the sheet.
            m_model->settleTowards(scrollStateOf(list).reversed ? -dy : dy);
            return true;
        case SheetWheelClaim::content:
            return false;
        }
    }
    if (snapSheetInnerScrollWants(target, m_surface, dy))
        return false;
    // Steps outside the sheet's own lists go through the burst pause.
    const auto now = kolven::runtime::Scheduler::instance().now();
    handlePointerSignal(dy, std::chrono::duration_cast<Duration>(now));
    return true;
}

bool SnapSheetView::handleMouse(QWidget* target, QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF pos = me->globalPosition();
    // Qt gives milliseconds; seconds make the velocity below pixels per second.
    const double t = double(me->timestamp()) / 1000.0;
    if (event->type() == QEvent::MouseButtonPress) {
        if (me->button() != Qt::LeftButton)
            return false;
        m_model->fingerDown();
        Gesture g;
        g.down = g.last = pos;
        g.lastTime = t;
        g.target = target;
        // The list is chosen at the press and kept for the whole gesture, even if the pointer
        // later leaves it.
        g.list = sheetListAt(target);
        if (g.list)
            g.content.emplace(m_model, scrollStateOf(g.list));
        g.rejected = snapSheetControlClaims(target, m_surface);
        m_gesture = std::move(g);
        // The press is not swallowed, so a button under the pointer still works if no drag
        // follows.
        return false;
    }
    if (!m_gesture)
        return false;
    Gesture& g = *m_gesture;
    if (event->type() == QEvent::MouseMove) {
        if (!(me->buttons() & Qt::LeftButton))
            return false;
        if (!g.dragging) {
            if (g.rejected)
                return false;
            const QPointF moved = pos - g.down;
            if (std::abs(moved.y()) < kSheetDragSlop)
                return false;
            // A mainly sideways move, such as 10 across and 7 down, or one an inner area can still
            // use, is turned down until the next press. The y is negated because a finger moving
            // up scrolls down.
            if (std::abs(moved.x()) > std::abs(moved.y()) ||
                (!g.list && snapSheetInnerScrollWants(target, m_surface, -moved.y()))) {
                g.rejected = true;
                return false;
            }
            g.dragging = true;
            // Take the press from the control under the pointer: it sees a release far away.
            if (g.target) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6),
                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                // sendEvent comes straight back through the application filter. Without the flag
                // the release would reset m_gesture while g still refers to it.
                m_cancelling = true;
                QCoreApplication::sendEvent(g.target, &cancel);
                m_cancelling = false;
            }
            // The first step is measured from the press point, so the slop is not lost: a press at
            // y 100 and a first accepted move at 93 give dy -7.
            g.last = g.down;
        }
        const double dy = pos.y() - g.last.y();
        const double dt = t - g.lastTime;
        // Two moves with the same timestamp keep the earlier velocity instead of dividing by zero.
        if (dt > 0)
            g.velocity = dy / dt;
        g.last = pos;
        g.lastTime = t;
        if (g.content && g.list) {
            // The drag helper moves the sheet as needed and returns the part left for the list. A
            // finger moving down lowers the scroll value, hence the subtraction.
            const double scroll = g.content->update(dy, scrollStateOf(g.list));
            if (scroll != 0) {
                QScrollBar* bar = g.list->verticalScrollBar();
                bar->setValue(bar->value() - int(std::lround(scroll)));
            }
        } else {
            // The model counts upward movement as positive, while screen y grows downwards.
            m_model->dragBy(-dy, true);
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const bool dragging = g.dragging;
        // A pointer that rested before lifting carries no fling.
        const double velocity = t - g.lastTime > 0.1 ? 0.0 : g.velocity;
        // Moved out first because the reset destroys the gesture and leaves g dangling. From here
        // on the local copies are used.
        std::optional<SheetContentDrag> content = std::move(g.content);
        m_gesture.reset();
        // A press that did not become a drag lets its release through, so the control can complete
        // its click.
        if (!dragging)
            return false;
        if (content)
            content->end(velocity);
        else
            m_model->dragEnd(-velocity);
        return true;
    }
    return false;
}

} // namespace vantor_ui
