/*
 * Opens a popup out of the widget that was pressed and, when it closes, draws it back into that
 * widget. PopupAnchor turns a press into an AnchoredPopupRoute pushed on the popup navigator, and
 * one frame later takes a picture of its child and hides the child. The route builds a PopupLayer,
 * which computes the target rectangle, and inside it a PopupMorph, which paints every frame
 * between anchor and target from the route's animation value. While the animation runs, the morph
 * paints a picture of the content; the live content takes its place once the animation completes.
 * A drag that began on the anchor is handed on through the route's carried press. Actions picked
 * in the popup wait in the route until dispose when there is a source image.
 */
#include "vantor_ui/routes/popup.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/closing_point.h"
#include "vantor_ui/routes/card_layers.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/card_surface.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace vantor_ui {

namespace {
// A pulse over time: 0 at m = 0, exactly 1 at m = 1, then a decay towards 0. A larger k makes it
// narrower. The test for m > 0 also keeps pow away from a negative base with a fractional
// exponent, which would give NaN.
double bump(double m, double k)
{
    return m > 0 ? std::pow(m, k) * std::exp(k * (1.0 - m)) : 0.0;
}

// How far each side exceeds the other, so what remains of the rectangle once its largest circle is
// taken out: 100 x 40 gives (60, 0), a square gives (0, 0).
QPointF beyondRound(const QRectF& r)
{
    return QPointF(std::max(0.0, r.width() - r.height()), std::max(0.0, r.height() - r.width()));
}

double shortestSide(const QRectF& r)
{
    return std::min(r.width(), r.height());
}

QPointF lerpPoint(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

const SpringSimulation& openSpring()
{
    static const SpringSimulation s(SpringDescription{1.0, 400.0, 30.16}, 0.0, 1.0, 0.0);
    return s;
}

const SpringSimulation& cornerSpring()
{
    static const SpringSimulation s(SpringDescription{1.0, 324.0, 27.0}, 1.0, 0.0, 0.0);
    return s;
}

const SpringSimulation& dropSpring()
{
    static const SpringSimulation s(dropletSpring(), 0.0, 1.0, 0.0);
    return s;
}

// These turn the animation's value into seconds on the spring curves: value 0.5 while opening
// reads the springs at 0.225 s. At value 1 the morph switches to the target itself, so the springs
// need not have settled by then.
constexpr double kOpenSeconds = 0.45;
constexpr double kDismissSeconds = 0.5;

// One frame of the opening. The progress a is the raw spring value and is not clamped, so code
// that uses it as an opacity or colour weight clamps it first. The glyph, the picture of the
// anchor, is set only when there is an image.
struct Opening {
    std::optional<QRectF> glyph;
    QRectF shape;
    double a = 0.0;
    double radius = 0.0;
};

// The growing shape of an opening popup at t seconds, from the drop anchor D to the target T.
Opening openingOf(const QRectF& t, const QRectF& d, double secs, bool hasImage)
{
    Opening o;
    o.a = openSpring().x(secs);
    // The scale starts so that the target's width shrinks to 0.41 of the anchor's shorter side.
    // For an anchor of 100 x 40 and a target 200 wide that is 16.4 / 200 = 0.082. The lower bound
    // keeps an empty target from dividing by zero.
    const double c = lerp(0.41 * shortestSide(d) / std::max(t.width(), 1e-9), 1.0, o.a);
    // The unscaled height starts equal to the width, so the shape begins as a small circle and
    // only gains the target's proportions as a nears 1.
    const double e = lerp(t.width(), t.height(), o.a);
    const double dy = t.center().y() - d.center().y();
    // With an image the shape runs ahead vertically towards the target, furthest at 0.098 s. For a
    // distance of 100 the peak is 23 + 12.4 = 35.4; below a distance of 30 the first part shrinks
    // in proportion, so a popup level with its anchor does not hop.
    double g = 0.0;
    if (hasImage)
        g = (dy > 0 ? 1 : (dy < 0 ? -1 : 0)) * (std::min(std::abs(dy) / 30.0, 1.0) * 23.0 + 0.124 * std::abs(dy)) *
            bump(secs / 0.098, 3.3);
    // An elongated anchor adds its excess length to the circle and loses it as the popup grows. In
    // the 100 x 40 example the first shape is 16.4 + 60 = 76.4 wide and 16.4 high, a small pill.
    const QPointF r = beyondRound(d) * std::clamp(1.0 - o.a, 0.0, 1.0);
    const QPointF centre = lerpPoint(d.center(), t.center(), o.a) + QPointF(0, g);
    const double w = std::max(0.0, t.width() * c + r.x());
    const double h = std::max(0.0, e * c + r.y());
    o.shape = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    // The corners start to relax 0.07 s after the shape starts to grow; before that the spring is
    // read at 0 and stays at 1.
    const double corner = cornerSpring().x(std::max(0.0, secs - 0.07));
    // Half the unscaled height caps the radius, which gives the round start: for a target 200
    // wide, min(100, 96 + 24) = 100, times the scale. As the corner spring falls to 0 the radius
    // goes to 24, the value paintEvent uses for the shadow at rest.
    o.radius = std::max(0.0, std::min(e / 2, t.width() * 0.48 * corner + 24) * c);
    // The picture shrinks to a quarter of the anchor's size while it moves a quarter of the way to
    // the target's centre. That end point is kept inside the target by a margin of half the
    // shrunken longer side plus 36: an anchor of 100 x 40 gives 12.5 + 36 = 48.5.
    if (hasImage) {
        const double k = lerp(1.0, 0.25, o.a);
        const QSizeF size = d.size() * k;
        const double inset = std::max(d.width(), d.height()) * 0.25 / 2 + 28 + 8;
        const QRectF room = t.adjusted(inset, inset, -inset, -inset);
        QPointF aim = lerpPoint(d.center(), t.center(), 0.25);
        // A target smaller than twice the margin leaves no room, and std::clamp needs its lower
        // bound not above its upper one. The picture then aims for the target's centre.
        if (room.isValid() && !room.isEmpty())
            aim = QPointF(std::clamp(aim.x(), room.left(), room.right()), std::clamp(aim.y(), room.top(), room.bottom()));
        else
            aim = t.center();
        const QPointF c2 = lerpPoint(d.center(), aim, o.a);
        o.glyph = QRectF(c2.x() - size.width() / 2, c2.y() - size.height() / 2, size.width(), size.height());
    }
    return o;
}

// Maps the content's centre onto the target's centre at the given scale. QTransform applies the
// last call to a point first, so read the steps from the bottom: centre the content on the origin,
// scale, move to the target.
QTransform contentTransform(const QRectF& target, double scale, const QRectF& content)
{
    QTransform m;
    m.translate(target.center().x(), target.center().y());
    m.scale(scale, scale);
    m.translate(-content.center().x(), -content.center().y());
    return m;
}

// The outline of a rounded card in one fill of that colour, in pieces the painting thread fills.
void fillPopupCard(QPainter& p, const QRectF& rect, double radius, const CardFill& fill)
{
    const QRectF card = alignedToDevicePixels(p, rect);
    paintInsideCard(p, card, radius, card, fill);
}

void paintShadowsApprox(QPainter& p, const QRectF& rect, double radius, double strength, bool dark)
{
    if (strength <= 0)
        return;
    // Light menus share their fill with the cards below them: the shadow carries the edge.
    paintSoftShadow(p, rect, radius, (dark ? 0.22 : 0.16) * strength, 9.0, 6.0);
}
} // namespace

// ---------------------------------------------------------------------------------------------

double Span::transform(double t) const
{
    if (end == begin)
        return t >= end ? 1.0 : 0.0;
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

const SpringDescription& unfoldSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(420), 0.15);
    return s;
}

// The route connects changed to a repaint of the morph. That matters for the opening, where
// paintEvent draws nothing until the image is there.
void SourceImage::setImage(QImage image)
{
    m_image = std::move(image);
    emit changed();
}

// ---------------------------------------------------------------------------------------------
// The route's layer: the dismiss layer, the placement and the morph.

class PopupLayer final : public QWidget {
public:
    // A modal layer gets presses beside the popup itself. One that is not modal is masked to the
    // popup in place(), so it has to watch the events of the whole application to notice a press
    // elsewhere.
    explicit PopupLayer(AnchoredPopupRoute* route) : m_route(route)
    {
        setObjectName(QStringLiteral("PopupLayer"));
        if (!route->isModal()) {
            qApp->installEventFilter(this);
        }
    }
    ~PopupLayer() override { qApp->removeEventFilter(this); }

    // Measures the content, limits it to the room the delegate allows and hands the resulting
    // rectangle to the morph. It can be called at any time: it does nothing while the route has no
    // morph. The anchor is set before the target, because a changed target makes the morph lay
    // itself out at once.
    void place()
    {
        if (!m_route || !m_route->morph())
            return;
        PopupMorph* morph = m_route->morph();
        QWidget* content = morph->content();
        const MediaData media = MediaQuery::of(this, false);
        const QMarginsF insets = media.padding;
        PopupLayoutDelegate delegate(m_route->anchorRect(), insets, m_route->placement(), m_route->options().avoid,
                                     &m_route->pin());
        const QSizeF box = size();
        const QSizeF maxSize = delegate.maxChildSize(box);
        QSizeF want = content ? QSizeF(content->sizeHint()) : QSizeF();
        want = want.boundedTo(maxSize);
        const QPointF at = delegate.childOffset(box, want);
        morph->setGeometry(rect());
        morph->setAnchor(m_route->anchorRect());
        morph->setTarget(QRectF(at, want));
        if (!m_route->isModal()) {
            // Presses beside a popup that is not modal reach the page below.
            const QRegion region(morph->target().toAlignedRect());
            setMask(region);
            if (m_route->host())
                m_route->host()->setMask(region);
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The layer is placed at once with the anchor known so far. The resize may have moved the
        // anchor too, so its position is read again after the frame.
        if (m_route)
            m_route->scheduleSync();
        place();
    }
    bool event(QEvent* e) override
    {
        // The content's size hint may have changed, so the target is computed anew.
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        m_pressed = true;
    }
    // Only a release that follows a press on this layer dismisses, so a stray release does not
    // close the popup. Both events are accepted in either case and do not travel on to the parent.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        if (m_pressed && m_route && m_route->isModal())
            m_route->handleDismiss();
        m_pressed = false;
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Not modal: any press, trackpad gesture or wheel outside the popup closes it, and the
        // event still reaches what lies below.
        const std::optional<QPointF> global = closingPointOf(e);
        if (!global)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // An application filter sees events for every object, including ones that are not widgets
        // and widgets of other windows. Those do not close the popup.
        if (!w || !m_route || w->window() != window())
            return false;
        // The content and its descendants are tested as widgets, not by position, because during
        // the morph the live content stands far outside the target rectangle.
        if (m_route->morph() && (w == m_route->morph()->content() || m_route->morph()->content()->isAncestorOf(w)))
            return false;
        const QPointF local = mapFromGlobal(*global);
        if (m_route->morph() && m_route->morph()->target().contains(local))
            return false;
        QPointer<AnchoredPopupRoute> route = m_route;
        // Queued so that the route is not popped in the middle of the event being delivered. Qt
        // drops the call if this layer is destroyed first, and the pointer covers a route that
        // goes before then.
        QMetaObject::invokeMethod(this, [route] {
            if (route)
                route->handleDismiss();
        }, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<AnchoredPopupRoute> m_route;
    bool m_pressed = false;
};

AnchoredPopupRoute::AnchoredPopupRoute(AnchorRect anchorRect, QString barrierLabel, ContentBuilder builder,
                                       PopupPlacement placement, Options options, QObject* parent)
    : Route(parent), m_anchorRect(std::move(anchorRect)), m_barrierLabel(std::move(barrierLabel)),
      m_builder(std::move(builder)), m_placement(placement), m_options(std::move(options))
{
}

AnchoredPopupRoute::AnchoredPopupRoute(AnchorRect anchorRect, QString barrierLabel, ContentBuilder builder,
                                       PopupPlacement placement, QObject* parent)
    : AnchoredPopupRoute(std::move(anchorRect), std::move(barrierLabel), std::move(builder), placement, Options{}, parent)
{
}

AnchoredPopupRoute::~AnchoredPopupRoute()
{
    destroyHost();
}

// The longer exit belongs to PopupMorph::returnShape, which spreads the exit over kDismissSeconds.
// Change the two together, or the springs will run at another speed than intended.
Duration AnchoredPopupRoute::reverseTransitionDuration() const
{
    return m_options.sourceImage ? Duration(500'000) : Duration(200'000);
}

QWidget* AnchoredPopupRoute::buildPage(QWidget* context)
{
    // Read before the first layout so that the morph has an anchor to start from. Without an
    // answer the previous value stays.
    if (m_anchorRect) {
        if (auto r = m_anchorRect())
            m_anchor = *r;
    }
    const bool dark = Theme::of(context, false)->colorScheme().isDark();
    auto* scope = new LayerWidget(nullptr, "PopupSurface");
    // PopupScope::maybeOf finds the route through this property. It is set before the builder
    // runs, so the content can already look up its popup while it is being built.
    scope->setProperty("vantor.popupRoute", QVariant::fromValue<QObject*>(this));
    SurfaceScope::install(scope, dark ? SurfaceLevel::block : SurfaceLevel::card);
    if (m_builder)
        scope->setChild(m_builder(scope));
    return scope;
}

QWidget* AnchoredPopupRoute::buildTransition(QWidget* context, QWidget* page)
{
    auto* layer = new PopupLayer(this);
    m_layer = layer;
    if (m_options.elevated)
        ElevatedSurfaceTheme::install(layer);
    const ColorScheme& s = Theme::of(context, false)->colorScheme();
    PopupMorph::Args args;
    args.animation = animation();
    QPointer<AnchoredPopupRoute> self(this);
    // Asked on each paint rather than copied, so a change in the route shows in the next frame. If
    // the route is gone the card counts as present.
    args.platter = [self] { return self ? self->m_platter : true; };
    args.unfolded = [self] { return self && self->m_unfolded; };
    // A plain pointer into the route. The morph reads topCardIn through it when the exit starts,
    // so the route must still exist at that moment.
    args.surface = &m_surface;
    args.sourceColor = m_options.sourceColor;
    args.sourceImage = m_options.sourceImage;
    args.bareSource = m_options.bareSource;
    args.surfaceColor = colorOf(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card, s);
    if (LiquidGlassScope::of(context))
        args.glass = PopupGlass{LiquidGlassScope::qualityOf(context) == LiquidGlassQuality::standard};
    auto* morph = new PopupMorph(args, page, layer);
    morph->setColorsForPainting(args.surfaceColor, s.isDark());
    m_morph = morph;
    // Both signals are needed: the value drives the repaints, and the status decides when the card
    // goes away or comes back. dispose() cuts these connections.
    connect(animation(), &Animation::valueChanged, this, &AnchoredPopupRoute::updatePlatter);
    connect(animation(), &Animation::statusChanged, this, &AnchoredPopupRoute::updatePlatter);
    if (m_options.sourceImage)
        connect(m_options.sourceImage, &SourceImage::changed, morph, qOverload<>(&QWidget::update));
    scheduleSync();
    return layer;
}

QWidget* AnchoredPopupRoute::buildBarrier(QWidget* context)
{
    if (!isModal())
        return nullptr;
    // The dismiss layer above covers the whole route; the barrier only carries the label.
    auto* barrier = new ModalBarrier(std::nullopt, true, m_barrierLabel, {});
    Q_UNUSED(context);
    return barrier;
}

// Unfolded means the content draws its own cards. The shared card behind it is then dropped, and
// at rest the morph stops painting its shadow.
void AnchoredPopupRoute::setUnfolded(bool unfolded)
{
    if (!assignIfChanged(m_unfolded, unfolded))
        return;
    updatePlatter();
    if (m_morph)
        m_morph->update();
}

// Decides whether the shared card is painted behind the content. While opening it is there unless
// the content has unfolded, and once the opening completes it is off. On the way back it returns
// when there is a source image, since the card is what shrinks into the anchor; otherwise it stays
// as it was. The signal is sent only on a real change.
void AnchoredPopupRoute::updatePlatter()
{
    Animation* a = animation();
    bool platter = m_platter;
    if (a->status() != AnimationStatus::reverse)
        platter = a->isCompleted() ? false : !m_unfolded;
    else if (m_options.sourceImage)
        platter = true;
    if (platter != m_platter) {
        m_platter = platter;
        emit platterChanged();
    }
    if (m_morph)
        m_morph->update();
}

// Reads the anchor again after the frame, when its layout is done, and places the popup only if it
// moved. Requests made before then share one callback.
void AnchoredPopupRoute::scheduleSync()
{
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    QPointer<AnchoredPopupRoute> self(this);
    FrameClock::instance().addPostFrameCallback([self] {
        if (!self)
            return;
        // Cleared before the anchor is read, so a request made while the popup is being placed
        // schedules another round and is not lost.
        self->m_syncScheduled = false;
        if (!self->m_anchorRect)
            return;
        // An anchor that cannot be measured now, for example because it is not visible, gives no
        // value, and the popup stays where it was.
        if (auto r = self->m_anchorRect(); r && *r != self->m_anchor) {
            self->m_anchor = *r;
            if (self->m_layer)
                self->m_layer->place();
        }
    });
}

void AnchoredPopupRoute::relayoutPopup()
{
    if (m_layer)
        m_layer->place();
}

// The resting place of the popup, even while the morph is still moving; PopupMorph::currentRect
// gives the shape of the moment.
QRectF AnchoredPopupRoute::popupRect() const
{
    return m_morph ? m_morph->target() : QRectF();
}

bool AnchoredPopupRoute::didPop(const std::any& result)
{
    // A back step inside the popup is served by the base class and starts no exit, so the duration
    // stays untouched.
    if (hasLocalHistory())
        return Route::didPop(result);
    // The exit always lasts the base duration, however far the entrance had come.
    AnimationController* c = controller();
    // The run back from value v takes the share v of the set duration, so the duration is divided
    // by v. Popped at 0.4, a base of 200 ms is set to 500 ms, and 0.4 of that is 200 ms again. The
    // lower bound avoids a division by zero for a popup that has barely begun.
    const double v = std::max(c->value(), 0.001);
    c->setReverseDuration(std::chrono::duration_cast<Duration>(reverseTransitionDuration() * (1.0 / v)));
    return Route::didPop(result);
}

void AnchoredPopupRoute::dispose()
{
    // Cut first, so that signals sent while the base class takes the animation down do not reach
    // updatePlatter.
    disconnect(animation(), nullptr, this, nullptr);
    Route::dispose();
    // Picked actions run once the popup has returned into its anchor.
    auto picked = std::move(m_picked);
    m_picked.clear();
    for (auto& fn : picked) {
        if (fn)
            fn();
    }
}

// Runs the action now or keeps it for dispose(). It waits only when there is a source image, whose
// return into the anchor should be seen first, and only while the route has not completed. An
// empty action is ignored.
void AnchoredPopupRoute::runPicked(std::function<void()> action)
{
    if (!action)
        return;
    // A popup popped before its entrance began is disposed within the pop itself: a pick handed
    // over after that has no later turn to wait for.
    if (!m_options.sourceImage || completed().isDone()) {
        action();
        return;
    }
    m_picked.push_back(std::move(action));
}

void AnchoredPopupRoute::handleDismiss()
{
    // Does nothing unless this route is the current one, so a popup with another route above it
    // stays.
    if (navigator() && isCurrent())
        navigator()->popRoute(this);
}

// Walks up from the context itself to the nearest widget that carries the route property. The
// press and surface pointers in the result point into the route and are valid only as long as it
// lives; runPicked checks for that and runs the action at once if the route is gone.
std::optional<PopupScopeData> PopupScope::maybeOf(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        QObject* o = w->property("vantor.popupRoute").value<QObject*>();
        if (auto* route = qobject_cast<AnchoredPopupRoute*>(o)) {
            PopupScopeData d;
            d.route = route;
            d.carriedPress = &route->carriedPress();
            d.surface = &route->surface();
            QPointer<AnchoredPopupRoute> r(route);
            d.runPicked = [r](std::function<void()> fn) {
                if (r)
                    r->runPicked(std::move(fn));
                else if (fn)
                    fn();
            };
            return d;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// PopupMorph

PopupMorph::PopupMorph(Args args, QWidget* content, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_content(content)
{
    setObjectName(QStringLiteral("PopupMorph"));
    if (content)
        content->setParent(this);
    if (m_args.animation) {
        connect(m_args.animation, &Animation::valueChanged, this, [this] { place(); });
        connect(m_args.animation, &Animation::statusChanged, this, [this](AnimationStatus s) {
            // The exit needs the value it started from, because an interrupted opening turns back
            // from below 1. The value is also kept as a time on the opening curve, 0.5 giving
            // 0.225 s, so that returnShape can rebuild the exact shape on screen. A completed
            // opening keeps no time and starts from the full card.
            if (s == AnimationStatus::reverse) {
                m_reverseStart = m_args.animation->value();
                m_returnFrameT = m_args.animation->value() < 1.0 ? std::optional<double>(m_args.animation->value() * kOpenSeconds)
                                                                 : std::nullopt;
                // The content may name one of its cards as the one that returns into the anchor.
                // Without an answer the whole target returns.
                m_returnCard.reset();
                if (m_args.surface && m_args.surface->topCardIn)
                    m_returnCard = m_args.surface->topCardIn(m_content);
            }
            // Every change of status drops the picture, so the exit shows the content as it looks
            // now and not as it was when the popup opened.
            m_contentShot = QPixmap();
            place();
        });
    }
}

void PopupMorph::setColorsForPainting(Color surface, bool dark)
{
    m_args.surfaceColor = surface;
    m_dark = dark;
    update();
}

void PopupMorph::setTarget(QRectF target)
{
    // The picture was taken at the old size. It is dropped only when the target really changed, so
    // repeated placing costs no new rendering.
    if (!assignIfChanged(m_target, target))
        return;
    m_contentShot = QPixmap();
    place();
}

double PopupMorph::progress() const
{
    return m_args.animation ? m_args.animation->value() : 1.0;
}

// Only a completed animation counts as settled; a dismissed one does not. Without an animation the
// content simply stands in its target.
bool PopupMorph::settled() const
{
    return !m_args.animation || (m_args.animation->isCompleted());
}

// Puts either the live content or its picture in charge. It runs on every change of value, status
// or target, and takes a picture only when none is held.
void PopupMorph::place()
{
    if (!m_content)
        return;
    if (settled() || m_target.isEmpty()) {
        m_content->setGeometry(m_target.toAlignedRect());
        update();
        return;
    }
    // While morphing the content is drawn from one picture of it; the live content waits out of
    // sight (it keeps its state and a carried press can still reach it by position).
    if (m_contentShot.isNull() && m_target.width() > 0 && m_target.height() > 0) {
        const double dpr = m_dpr > 0 ? m_dpr : devicePixelRatioF();
        // Resized before rendering so that the picture shows the layout the content will have at
        // rest. The pixel size is rounded up, so a fractional size loses no edge: 100.5 wide at a
        // ratio of 1.5 needs 151 pixels.
        m_content->resize(m_target.size().toSize());
        QPixmap pm(QSize(std::ceil(m_target.width() * dpr), std::ceil(m_target.height() * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        m_content->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
        m_contentShot = pm;
        ++m_contentShots;
    }
    // Beyond the right edge at any layer width: a width of 400 gives x = 11600. The widget is
    // moved, not hidden, and keeps the target's size.
    m_content->setGeometry(QRect(QPoint(width() * 4 + 10000, 0), m_target.size().toSize()));
    update();
}

QRectF PopupMorph::currentRect() const
{
    const QRectF d = dropAnchor();
    const double v = progress();
    const bool reversing = m_args.animation && m_args.animation->status() == AnimationStatus::reverse;
    if (!reversing) {
        if (v >= 1.0)
            return m_target;
        return openingOf(m_target, d, v * kOpenSeconds, hasImage()).shape;
    }
    // The share of the exit that has passed, measured from where it began: started at 0.8 and now
    // at 0.2 gives 0.75. A start at 0 counts as finished instead of dividing by zero.
    const double q = m_reverseStart > 0 ? std::clamp(1.0 - v / m_reverseStart, 0.0, 1.0) : 1.0;
    if (!m_args.sourceImage) {
        // Without a source image the target shrinks around the anchor's centre: each corner ends
        // at 80 % of its distance from that point.
        const double k = Curves::easeOut()->transform(q);
        const double s = lerp(1.0, 0.8, k);
        const QPointF c = m_anchor.center();
        return QRectF(c + (m_target.topLeft() - c) * s, c + (m_target.bottomRight() - c) * s);
    }
    return returnShape(q * kDismissSeconds).shape;
}

// A bare source has no surface of its own, so the drop gets a margin around it: 40 x 20 becomes 64
// x 32.
QRectF PopupMorph::dropAnchor() const
{
    QRectF d = m_anchor;
    if (m_args.bareSource)
        d.adjust(-12, -6, 12, 6);
    return d;
}

bool PopupMorph::hasImage() const
{
    return m_args.sourceImage && m_args.sourceImage->hasImage();
}

// The shape x seconds into the exit, from the start shape b to the anchor d. An interrupted
// opening supplies b, its radius and its glyph from openingOf, so the exit continues without a
// jump. Otherwise b is the full card with radius 24, and the glyph starts at a quarter of its
// size, a quarter of the way from the anchor.
PopupMorph::ReturnShape PopupMorph::returnShape(double x) const
{
    ReturnShape out;
    const QRectF d = dropAnchor();
    const QRectF a = m_returnCard.value_or(m_target);
    std::optional<Opening> o;
    if (m_returnFrameT)
        o = openingOf(a, d, *m_returnFrameT, true);
    const QRectF b = o ? o->shape : a;
    const double r0 = o ? o->radius : 24.0;
    const QRectF g0 = o && o->glyph ? *o->glyph
                                    : QRectF(QPointF(), d.size() * 0.25).translated(lerpPoint(d.center(), b.center(), 0.25) -
                                                                                    QPointF(d.width() * 0.125, d.height() * 0.125));
    // Between 0.4 and 0.5 s what is left of the spring's swing is faded out, so that the shape
    // ends exactly on the anchor. With the spring at 1.04 and late at 0.5, dd becomes 1.02; with
    // late at 1 it is 1.
    const double late = Curves::easeIn()->transform(std::clamp((x - 0.4) / 0.1, 0.0, 1.0));
    double dd = dropSpring().x(x);
    dd = (dd - 1.0) * (1.0 - late) + 1.0;
    const double dy = b.center().y() - d.center().y();
    const double s = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    // The card at first hangs back, away from the anchor, while the glyph hurries towards it. For
    // a distance of 100 the card lags by at most 21, at 0.072 s, and the glyph leads by at most
    // 19, at 0.176 s. Both shifts lose their effect as late reaches 1.
    const double lag = std::min(0.21 * std::abs(dy), 22.0) * bump(x / 0.072, 2.4);
    const double lead = std::min(0.25 * std::abs(dy), 19.0) * bump(x / 0.176, 4.9);
    // The counterpart of the opening: the longer side shrinks to 0.41 of the anchor's shorter
    // side, the proportions go over to a square, and the anchor's excess length is added, so the
    // card ends as a small pill.
    const double z = lerp(1.0, 0.41 * shortestSide(d) / std::max({b.width(), b.height(), 1e-9}), dd);
    const QPointF r = beyondRound(d) * std::clamp(dd, 0.0, 1.0);
    const QPointF centre = lerpPoint(b.center(), d.center(), dd) + QPointF(0, s * lag * (1 - late));
    const double w = std::max(0.0, b.width() * z + r.x());
    const double h = std::max(0.0, lerp(b.height(), b.width(), dd) * z + r.y());
    out.shape = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    out.radius = std::max(0.0, lerp(r0, b.width() / 2, dd) * z);
    const QPointF gc = lerpPoint(g0.center(), d.center(), dd) - QPointF(0, s * lead * (1 - late));
    const QSizeF gs(lerp(g0.width(), d.width(), dd), lerp(g0.height(), d.height(), dd));
    out.glyph = QRectF(gc - QPointF(gs.width() / 2, gs.height() / 2), gs);
    // The content fades out within 0.1 s, starting from the opacity it had reached if the opening
    // was interrupted.
    const double p0 = o ? std::clamp(o->a, 0.0, 1.0) : 1.0;
    out.contentOpacity = p0 * (1.0 - Curves::easeOut()->transform(std::clamp(x / 0.1, 0.0, 1.0)));
    out.d = dd;
    out.content = a;
    return out;
}

void PopupMorph::paintEvent(QPaintEvent*)
{
    if (!m_args.animation || m_target.isEmpty())
        return;
    const double v = progress();
    const bool reversing = m_args.animation->status() == AnimationStatus::reverse;
    vantor_ui::SmoothPainter p(this);
    if (!reversing && v >= 1.0) {
        // At rest the live content draws itself; the shadow stays around it until the content
        // draws its own cards.
        if (!(m_args.unfolded && m_args.unfolded()))
            paintShadowsApprox(p, m_target, 24, 1.0, m_dark);
        return;
    }
    const QRectF d = dropAnchor();
    const Color surface = m_args.surfaceColor;
    const Color source = m_args.sourceColor;
    if (!reversing) {
        if (m_args.sourceImage && !hasImage())
            return; // the snapshot of the anchor is due next frame: nothing yet
        const double t = v * kOpenSeconds;
        const Opening o = openingOf(m_target, d, t, hasImage());
        const double scale = o.shape.width() / std::max(m_target.width(), 1e-9);
        const QTransform m = contentTransform(o.shape, scale, m_target);
        const bool platter = m_args.platter ? m_args.platter() : true;
        // Without the shared card only the content's picture is drawn, scaled by width alone so
        // that it keeps its proportions. The content brings its own cards, so neither shadow nor
        // fill is painted.
        if (!platter) {
            p.setTransform(m);
            if (!m_contentShot.isNull())
                p.drawPixmap(m_target, m_contentShot, QRectF(QPointF(), m_contentShot.deviceIndependentSize()));
            return;
        }
        // The spring can pass 1, while opacities and colour weights must stay within 0..1.
        const double pr = std::clamp(o.a, 0.0, 1.0);
        paintShadowsApprox(p, o.shape, o.radius, pr, m_dark);
        // With glass two layers cross over: the surface colour rises to an opacity of 0.92 below
        // while the source colour fades out on top. Without glass a single fill blends from one
        // colour to the other.
        const Color fill = m_args.glass ? source.withAlpha(source.a * (1 - pr)) : Color::lerp(source, surface, pr);
        if (m_args.glass)
            fillPopupCard(p, o.shape, o.radius, CardFill::of(Color::lerp(surface.withAlpha(0.0), surface.withAlpha(0.92), pr).toQColor()));
        fillPopupCard(p, o.shape, o.radius, CardFill::of(fill.toQColor()));
        if (hasImage() && o.glyph) {
            // The picture of the anchor is gone after the first quarter of the progress: at 0.1 it
            // still shows at 0.6, from 0.25 on it is not drawn.
            const double f = std::min(pr / 0.25, 1.0);
            if (1.0 - f > 0.0) {
                p.save();
                p.setOpacity(1.0 - f);
                p.drawImage(*o.glyph, m_args.sourceImage->image());
                p.restore();
            }
        }
        // The content's picture fades in over the fill and is cut to the rounded shape, which
        // while it is still low shows only part of it.
        if (pr > 0 && !m_contentShot.isNull()) {
            p.save();
            p.setOpacity(pr);
            const QRectF card = alignedToDevicePixels(p, o.shape);
            paintInsideCard(p, card, o.radius, card, CardFill::of(m_contentShot, m.mapRect(m_target)));
            p.restore();
        }
        return;
    }
    const double q = m_reverseStart > 0 ? std::clamp(1.0 - v / m_reverseStart, 0.0, 1.0) : 1.0;
    if (!m_args.sourceImage) {
        // Shrinks to 80 % towards the anchor while it fades.
        const double k = Curves::easeOut()->transform(q);
        const double s = lerp(1.0, 0.8, k);
        // The fixed point is kept inside the layer, so a popup whose anchor has moved out of view
        // still shrinks towards the nearest edge.
        const QPointF c(std::clamp(m_anchor.center().x(), 0.0, double(width())),
                        std::clamp(m_anchor.center().y(), 0.0, double(height())));
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
        p.setOpacity(1.0 - k);
        paintShadowsApprox(p, m_target, 24, 1.0, m_dark);
        if (!m_contentShot.isNull())
            p.drawPixmap(m_target, m_contentShot, QRectF(QPointF(), m_contentShot.deviceIndependentSize()));
        return;
    }
    if (!hasImage())
        return;
    const ReturnShape r = returnShape(q * kDismissSeconds);
    // The shadow fades as the card nears the anchor. Without glass it also waits for the content
    // to fade: a content opacity of 0.5 with n = 0.8 gives a strength of 0.4.
    const double n = std::clamp(1.0 - r.d, 0.0, 1.0);
    paintShadowsApprox(p, r.shape, r.radius, (m_args.glass ? 1.0 : 1.0 - r.contentOpacity) * n, m_dark);
    const Color fill = m_args.glass ? source.withAlpha(source.a * (1 - n)) : Color::lerp(surface, source, r.d);
    fillPopupCard(p, r.shape, r.radius, CardFill::of(fill.toQColor()));
    // The anchor's picture starts at 0.2 and is opaque after 0.47 s, shortly before the exit ends
    // and the real child is shown again.
    const double imageOpacity = lerp(0.2, 1.0, Curves::ease()->transform(std::clamp(q * kDismissSeconds / 0.47, 0.0, 1.0)));
    p.save();
    p.setOpacity(imageOpacity);
    p.drawImage(r.glyph, m_args.sourceImage->image());
    p.restore();
    if (r.contentOpacity > 0 && !m_contentShot.isNull()) {
        // The smaller ratio keeps the returning card within the shape in both directions. The
        // transform centres that card, while the whole picture of the content is drawn with it.
        const double s = std::min(r.shape.width() / std::max(r.content.width(), 1e-9),
                                  r.shape.height() / std::max(r.content.height(), 1e-9));
        p.save();
        p.setOpacity(r.contentOpacity);
        p.setTransform(contentTransform(r.shape, s, r.content), true);
        p.drawPixmap(m_target, m_contentShot, QRectF(QPointF(), m_contentShot.deviceIndependentSize()));
        p.restore();
    }
}

// ---------------------------------------------------------------------------------------------
// PopupAnchor

PopupAnchor::PopupAnchor(ChildBuilder builder, PopupBuilder popupBuilder, PopupPlacement placement, bool bareSource,
                         QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)), m_popupBuilder(std::move(popupBuilder)), m_placement(placement),
      m_bareSource(bareSource)
{
    setObjectName(QStringLiteral("PopupAnchor"));
    QPointer<PopupAnchor> self(this);
    // The child gets a way to open the popup itself. The guarded pointer makes a late call
    // harmless after this widget is gone.
    m_child = m_builder ? m_builder([self] {
        if (self)
            self->open();
    })
                        : nullptr;
    if (m_child) {
        m_child->setParent(this);
        // Mouse events go to the innermost widget, so the child and its descendants are all
        // watched.
        m_child->installEventFilter(this);
        for (QWidget* w : m_child->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
}

PopupAnchor::~PopupAnchor()
{
    // The image has no parent, so it is freed here. Deferring the deletion lets code that is using
    // it in the current event finish.
    if (m_sourceImage)
        m_sourceImage->deleteLater();
}

QSize PopupAnchor::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize PopupAnchor::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

void PopupAnchor::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

void PopupAnchor::paintEvent(QPaintEvent*) {}

// Searches level by level, so the press target nearest to the top decides and controls nested
// inside it do not count. A child with no press target never opens on a press.
bool PopupAnchor::targetEnabled() const
{
    if (!m_child)
        return false;
    std::vector<QWidget*> queue{m_child};
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.erase(queue.begin());
        if (auto* s = qobject_cast<PressSurface*>(w))
            return s->isInteractive() && s->isEnabled();
        if (auto* r = qobject_cast<PressRegion*>(w))
            return r->hasTapAction() && r->isEnabled();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->isEnabled();
        for (QObject* o : w->children()) {
            if (auto* c = qobject_cast<QWidget*>(o))
                queue.push_back(c);
        }
    }
    return false;
}

// False while a press is being carried or a popup is open, so one press cannot open a second
// popup.
bool PopupAnchor::canOpen() const
{
    return !m_carrying && !m_route && targetEnabled();
}

static bool insideScrollable(const QWidget* w)
{
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    }
    return false;
}

bool PopupAnchor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be under construction when this event arrives, so it is used only as
        // a QObject.
        if (auto* ce = static_cast<QChildEvent*>(event); ce->child()->isWidgetType())
            ce->child()->installEventFilter(this);
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const bool mouse = !me->pointingDevice() || me->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
    if (type == QEvent::MouseButtonPress) {
        // Only the primary button opens; the press opens at once (after 100 ms inside a
        // scrollable, where a drag may still go to the scroll).
        if (me->buttons() != Qt::LeftButton || !canOpen())
            return false;
        // Inside a scroll area the press is only remembered. A move beyond the slop, 1 for a mouse
        // and 18 otherwise, drops it; a release before that opens the popup from the remembered
        // point.
        if (insideScrollable(this)) {
            m_pendingPress = me->globalPosition();
            return false;
        }
        handlePress(me->globalPosition());
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (m_pendingPress) {
            if (QLineF(*m_pendingPress, me->globalPosition()).length() > (mouse ? 1.0 : 18.0))
                m_pendingPress.reset(); // the scroll takes it
            return false;
        }
        if (m_carrying)
            handleMove(me->globalPosition(), mouse);
        // Moves of a drag carried into the popup are consumed. Smaller moves still reach the
        // child.
        return m_carrying && m_dragging;
    }
    // Release.
    if (m_pendingPress) {
        // Opening here starts carrying, so the block below ends it again with the same release. No
        // drag has begun, so the popup just stays open.
        const QPointF at = *m_pendingPress;
        m_pendingPress.reset();
        if (canOpen())
            handlePress(at);
    }
    if (m_carrying) {
        // Read before handleRelease, which clears the flag. The release of a drag is consumed;
        // that of a plain press goes on to the child.
        const bool dragged = m_dragging;
        handleRelease(me->globalPosition());
        return dragged;
    }
    Q_UNUSED(watched);
    return false;
}

void PopupAnchor::handlePress(QPointF global)
{
    m_carrying = true;
    m_pressPosition = global;
    m_dragging = false;
    open();
}

// Once the pointer has left the slop the drag lasts until release, even if it comes back to the
// start. The content receives positions only if it has set slideCarried.
void PopupAnchor::handleMove(QPointF global, bool mouse)
{
    const double slop = mouse ? 1.0 : 18.0;
    if (!m_dragging && QLineF(m_pressPosition, global).length() > slop)
        m_dragging = true;
    if (m_dragging && m_route && m_route->carriedPress().slideCarried)
        m_route->carriedPress().slideCarried(global);
}

// Only a drag hands its end point to the content. A press released in place leaves the popup open
// for a separate choice.
void PopupAnchor::handleRelease(QPointF global)
{
    m_carrying = false;
    if (m_dragging && m_route && m_route->carriedPress().releaseCarried)
        m_route->carriedPress().releaseCarried(global);
    m_dragging = false;
}

void PopupAnchor::handleCancel()
{
    if (!m_carrying)
        return;
    m_carrying = false;
    if (m_route && m_route->carriedPress().cancelCarried)
        m_route->carriedPress().cancelCarried();
}

// The colour the morph starts from: the fill of the first surface found level by level. If that
// surface has no visible fill the search stops, so a surface further down does not stand in for
// it. Then glass gives a default Color, and without glass the usual card colour for the theme is
// used.
Color PopupAnchor::anchorSourceColor()
{
    std::vector<QWidget*> queue;
    if (m_child)
        queue.push_back(m_child);
    while (!queue.empty()) {
        QWidget* w = queue.front();
        queue.erase(queue.begin());
        std::optional<Color> found;
        bool stop = false;
        if (auto* s = qobject_cast<PressSurface*>(w)) {
            found = s->paintState().fill;
            stop = true;
        } else if (auto* s2 = qobject_cast<Surface*>(w)) {
            found = s2->args().color;
            stop = true;
        }
        if (stop) {
            if (found && found->a > 0)
                return *found;
            break;
        }
        for (QObject* o : w->children()) {
            if (auto* c = qobject_cast<QWidget*>(o))
                queue.push_back(c);
        }
    }
    if (LiquidGlassScope::of(this))
        return Color{};
    const ColorScheme& s = Theme::of(this, false)->colorScheme();
    return colorOf(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card, s);
}

// The anchor in the coordinates of the navigator that holds the popup. It gives no value while the
// widget has no size or is not visible; the route then keeps the last rectangle it had.
std::optional<QRectF> PopupAnchor::sourceRect() const
{
    // Where open() puts the popup: past a sheet's own pages navigator, whose pages stand offset
    // inside the sheet.
    Navigator* nav = popupNavigatorOf(this);
    if (!nav || width() <= 0 || height() <= 0 || !isVisible())
        return std::nullopt;
    const QPoint topLeft = mapTo(nav, QPoint(0, 0));
    return QRectF(topLeft, QSizeF(size()));
}

void PopupAnchor::setHidden(bool hidden)
{
    if (m_hidden == hidden || !m_child)
        return;
    m_hidden = hidden;
    // Setting another effect, or none, makes Qt delete the one installed before, so nothing has to
    // be kept for the way back.
    if (hidden) {
        // Still laid out and hit-testable, only not painted.
        auto* effect = new QGraphicsOpacityEffect(m_child);
        effect->setOpacity(0.0);
        m_child->setGraphicsEffect(effect);
    } else {
        m_child->setGraphicsEffect(nullptr);
    }
}

void PopupAnchor::open()
{
    // The press already opens the popup, and the child's own callback may ask again on release.
    // The route that is still set turns the second call into nothing.
    if (m_route)
        return;
    Navigator* nav = popupNavigatorOf(this);
    if (!nav)
        return;
    if (!m_sourceImage)
        m_sourceImage = new SourceImage();
    // Drops the picture of an earlier opening, so that the morph waits for a fresh one.
    m_sourceImage->release();
    AnchoredPopupRoute::Options options;
    options.bareSource = m_bareSource;
    options.elevated = ElevatedSurfaceTheme::isIn(this);
    options.sourceColor = m_bareSource ? Color{} : anchorSourceColor();
    options.sourceImage = m_sourceImage;
    QPointer<PopupAnchor> self(this);
    auto* route = new AnchoredPopupRoute(
        [self]() -> std::optional<QRectF> { return self ? self->sourceRect() : std::nullopt; },
        UiLocalizations::of(this)->close(), m_popupBuilder, m_placement, options);
    m_route = route;
    // At the end of the exit the real child takes over from its picture. The completion handler
    // below does the same, so the child also returns when that status is never sent; setHidden
    // ignores the second call.
    connect(route->animation(), &Animation::statusChanged, this, [self](AnimationStatus s) {
        if (self && s == AnimationStatus::dismissed)
            self->setHidden(false);
    });
    nav->pushRoute(route).whenDone([](const std::optional<std::any>&) {});
    QPointer<AnchoredPopupRoute> routePtr(route);
    route->completed().whenDone([self, routePtr](const std::optional<std::any>&) {
        if (!self)
            return;
        // Another route that has taken the place of this one meanwhile is left alone.
        if (self->m_route == routePtr || !self->m_route)
            self->m_route = nullptr;
        self->setHidden(false);
        if (self->m_sourceImage)
            self->m_sourceImage->release();
        self->m_carrying = false;
    });
    // The picture is taken after the frame, and only if the route is still active. A popup closed
    // before then must not hide the anchor.
    FrameClock::instance().addPostFrameCallback([self, routePtr] {
        if (self && routePtr && routePtr->isActive())
            self->captureSource();
    });
}

void PopupAnchor::captureSource()
{
    if (!m_child || width() <= 0 || height() <= 0 || !m_sourceImage)
        return;
    const double dpr = devicePixelRatioF();
    QImage image(QSize(std::ceil(width() * dpr), std::ceil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // Without the window background flag, parts the child does not paint stay transparent in the
    // picture.
    m_child->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    m_sourceImage->setImage(image);
    // Hidden only after the image has been handed over, so the morph has something to draw in the
    // child's place.
    setHidden(true);
}

} // namespace vantor_ui
