/*
 * Moves full-window pages as cards: a route drives an animation with a spring, and a widget turns
 * the animation's value into the card's place, scrim, shadow and picture. Route callbacks start
 * the runs through settleTo, and each value or status change goes to CardTransition, which places
 * its child again and repaints. A covered page follows the route above through its secondary
 * animation and through a proxy for that route's overdrag. The snapshot policy decides whether the
 * live child or a picture of it moves, so it runs again on status, gesture and neighbour changes.
 * Fading pages and a still root page sit beside the cards as plain routes.
 */
#include "vantor_ui/routes/page_transition.h"

#include "vantor_ui/routes/navigator_resizable.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/routes/card_layers.h"
#include "vantor_ui/routes/deferred_push.h"
#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/routes/keyboard_inset_hold.h"
#include "vantor_ui/routes/proxy_animation.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/assign.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace vantor_ui {

namespace {
// One flag for the whole process, not a counter: after two calls that set it, a single clearing
// call turns it off.
bool g_measuringAtRest = false;

struct DisplayRadiusTag {};
using DisplayRadiusScope = Scope<double, DisplayRadiusTag>;

// Ties go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5) alone
// would give -2.
double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Black at falling strength, from alpha 0.04 * 0.5 = 0.02 at the card's edge down to 0. paintEvent
// pairs these six entries with six gradient stops by index, so both lists must keep the same
// length.
const std::vector<QColor>& cardShadowColors()
{
    static const std::vector<QColor> colors = [] {
        std::vector<QColor> out;
        for (double w : {0.5, 0.3085, 0.1587, 0.0668, 0.0228, 0.0})
            out.push_back(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.04 * w)));
        return out;
    }();
    return colors;
}
} // namespace

bool measuringAtRest()
{
    return g_measuringAtRest;
}

void detail::setMeasuringAtRest(bool on)
{
    g_measuringAtRest = on;
}

const SpringDescription& pushSpring()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(300), 0.0);
    return s;
}

// Shared by the running spring and by settlingTimeOf, so a computed duration ends by the same
// measure as the motion itself.
Tolerance cardSpringTolerance()
{
    return Tolerance{0.001, 0.001, 0.01};
}

std::chrono::milliseconds settlingTimeOf(const SpringDescription& spring, double velocity)
{
    return settlingTime(spring, velocity, cardSpringTolerance());
}

// The 9.0 is the speed settleTo gives a full run from 0 to 1 by default, so the nominal duration
// matches that run. Changing the factor in one place only would let the two drift apart.
Duration cardTransitionDuration()
{
    static const Duration d = std::chrono::duration_cast<Duration>(settlingTimeOf(pushSpring(), 9.0));
    return d;
}

// The share of its size a page loses when fully receded. A width of 400 gives 34.667 / 400 =
// 0.0867; a width of 100 would give 0.347 and is capped just below 0.2. A width of zero or less
// takes the cap instead of dividing. For t from 0 to 1 the scale therefore stays above 0.8, which
// keeps the division in unrecededRect sound.
double recededShrinkOf(QSizeF size)
{
    const double maxShrink = 1.0 - 0.8;
    if (size.width() <= 0)
        return std::nextafter(maxShrink, 0.0);
    return std::min(34.667 / size.width(), std::nextafter(maxShrink, 0.0));
}

// Scales about the centre of size, not of rect, so parts of a page recede together with it. With
// width 400 and t = 1 the factor is 0.9133, and the page's left edge goes from 0 to 200 - 200 *
// 0.9133 = 17.33.
QRectF recededRect(const QRectF& rect, QSizeF size, double t)
{
    const double f = 1.0 - recededShrinkOf(size) * t;
    const double cx = size.width() / 2.0;
    const double cy = size.height() / 2.0;
    return QRectF(QPointF(cx + (rect.left() - cx) * f, cy + (rect.top() - cy) * f),
                  QPointF(cx + (rect.right() - cx) * f, cy + (rect.bottom() - cy) * f));
}

// The inverse of recededRect; it gives back the original rectangle only with the same size and t.
QRectF unrecededRect(const QRectF& rect, QSizeF size, double t)
{
    const double f = 1.0 / (1.0 - recededShrinkOf(size) * t);
    const double cx = size.width() / 2.0;
    const double cy = size.height() / 2.0;
    return QRectF(QPointF(cx + (rect.left() - cx) * f, cy + (rect.top() - cy) * f),
                  QPointF(cx + (rect.right() - cx) * f, cy + (rect.bottom() - cy) * f));
}

double displayRadiusOf(QWidget* context)
{
    return DisplayRadiusScope::of(context, 0.0, false);
}

// ---------------------------------------------------------------------------------------------

ArrivingSimulation::ArrivingSimulation(std::shared_ptr<const Simulation> inner, double target)
    : Simulation(inner->tolerance()), m_inner(std::move(inner)), m_target(target), m_start(m_inner->x(0.0))
{
}

double ArrivingSimulation::x(double t) const
{
    return m_inner->x(t);
}

double ArrivingSimulation::dx(double t) const
{
    return m_inner->dx(t);
}

bool ArrivingSimulation::isDone(double t) const
{
    if (m_inner->isDone(t))
        return true;
    // Without a side to come from, the product below would be zero at once and cut off a run that
    // starts on its target with some velocity, so only the inner simulation decides.
    if (m_start == m_target)
        return false;
    return (m_inner->x(t) - m_target) * (m_start - m_target) <= 0;
}

// ---------------------------------------------------------------------------------------------
// CardTransition

namespace {
// Draws the scrim above the live page (the transition itself paints below its child).
class CardScrim final : public QWidget {
public:
    explicit CardScrim(CardTransition* owner) : QWidget(owner), m_owner(owner)
    {
        // The scrim covers the whole page, so without this it would take the clicks meant for the
        // page below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double alpha = m_owner->scrimAlpha();
        if (alpha <= 0)
            return;
        QPainter p(this);
        const QRectF all(rect());
        paintInsideCard(p, all, 0.0, all, CardFill::of(QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha))));
    }

private:
    CardTransition* m_owner;
};
} // namespace

CardTransition::CardTransition(Args args, QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("CardTransition"));
    if (child)
        child->setParent(this);
    auto* scrim = new CardScrim(this);
    scrim->setObjectName(QStringLiteral("CardScrim"));
    scrim->raise();
    // The theme is looked up from the widget's place in the tree. A transition built without a
    // parent gets its colours later, when event() sees the parent change.
    if (parent)
        readScheme();
    setArgs(std::move(args));
}

CardTransition::~CardTransition()
{
    for (auto& c : m_connections)
        disconnect(c);
}

// Status is followed as well for the two animations moving() asks about, since a status can change
// while the value stays put. An overdrag only adds to the position, so its value is enough. A null
// animation is skipped.
void CardTransition::listen(Animation* a, bool statusToo)
{
    if (!a)
        return;
    m_connections.push_back(connect(a, &Animation::valueChanged, this, &CardTransition::onChanged));
    if (statusToo)
        m_connections.push_back(connect(a, &Animation::statusChanged, this, [this] { onChanged(); }));
}

// The old connections go first, so a replaced animation can no longer move this card. The closing
// onChanged places the child from the new values without waiting for a tick.
void CardTransition::setArgs(Args args)
{
    for (auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_args = std::move(args);
    listen(m_args.animation, true);
    listen(m_args.secondaryAnimation, true);
    listen(m_args.overdrag, false);
    listen(m_args.coveringOverdrag, false);
    onChanged();
}

void CardTransition::setColors(Color surface, Color backdrop, bool shadow)
{
    m_surface = surface;
    m_backdrop = backdrop;
    m_shadow = shadow;
    update();
}

void CardTransition::readScheme()
{
    const ColorScheme& s = Theme::of(this)->colorScheme();
    setColors(colorOf(SurfaceLevel::page, s), s.surfaceContainerLowest, !s.isDark());
}

bool CardTransition::event(QEvent* e)
{
    if (e->type() == ScopeChangedEvent::eventType() || e->type() == QEvent::ParentChange)
        readScheme();
    return QWidget::event(e);
}

// At rest means fully arrived and not covered at all. A missing own animation counts as arrived
// and a missing secondary one as dismissed. A page that lies fully covered still counts as moving
// and keeps its card drawing.
bool CardTransition::moving() const
{
    const bool completed = !m_args.animation || m_args.animation->isCompleted();
    const bool dismissed = !m_args.secondaryAnimation || m_args.secondaryAnimation->isDismissed();
    return !(completed && dismissed);
}

double CardTransition::covered() const
{
    const double s = m_args.secondaryAnimation ? m_args.secondaryAnimation->value() : 0.0;
    const double o = m_args.coveringOverdrag ? m_args.coveringOverdrag->value() : 0.0;
    return s + o;
}

// The card's rectangle in this widget. With width 400 and v = 0.75 it sits 100 to the right;
// arrived and fully covered by a sliding card it sits 0.3 * 400 = 120 to the left. A receding page
// shrinks in place instead and ignores the covering overdrag. The offset is rounded to whole
// device pixels before it is mirrored for right-to-left, so both directions use the same steps.
QRectF CardTransition::cardRect() const
{
    const double w = width();
    const double h = height();
    const double v = m_args.animation ? m_args.animation->value() : 1.0;
    const double over = m_args.overdrag ? m_args.overdrag->value() : 0.0;
    const bool recedes = m_args.recedes && m_args.recedes();
    const double c = covered();
    const double a = recedes ? 0.0 : 0.3 * w * c;
    const double dpr = m_dpr > 0 ? m_dpr : devicePixelRatioF();
    double dx = roundHalfAway(((1.0 - v - over) * w - a) * dpr) / dpr;
    if (layoutDirection() == Qt::RightToLeft)
        dx = -dx;
    QRectF card(0, 0, w, h);
    if (recedes)
        card = recededRect(card, QSizeF(w, h), m_args.secondaryAnimation ? m_args.secondaryAnimation->value() : 0.0);
    return card.translated(dx, 0);
}

// Grows with the cover up to 0.15 for a receding page and 0.1 for a sliding one; half covered and
// receding gives 0.075. The cap matters because the overdrag is added to the cover.
double CardTransition::scrimAlpha() const
{
    const double c = covered();
    if (c <= 0 || !moving())
        return 0.0;
    const bool recedes = m_args.recedes && m_args.recedes();
    return (recedes ? 0.15 : 0.1) * std::min(c, 1.0);
}

// Belongs to a card that is itself arriving or leaving. One that has arrived and is only being
// covered casts none.
bool CardTransition::drawsShadow() const
{
    return m_shadow && moving() && m_args.animation && !m_args.animation->isCompleted();
}

void CardTransition::setSnapshotAllowed(bool allowed)
{
    if (!assignIfChanged(m_snapshotAllowed, allowed))
        return;
    if (!allowed)
        dropSnapshot();
    placeChild();
    update();
}

void CardTransition::dropSnapshot()
{
    m_snapshot = QPixmap();
}

void CardTransition::takeSnapshot()
{
    if (!m_child || width() <= 0 || height() <= 0)
        return;
    const double dpr = m_dpr > 0 ? m_dpr : devicePixelRatioF();
    m_child->resize(size());
    QPixmap pm(QSize(std::ceil(width() * dpr), std::ceil(height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    m_child->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    m_snapshot = pm;
    ++m_snapshotCount;
}

void CardTransition::onChanged()
{
    placeChild();
    update();
    // The scrim is a widget of its own and is repainted separately. Only direct children are
    // searched, because a page may hold another transition with a scrim of the same name.
    if (auto* scrim = findChild<QWidget*>(QStringLiteral("CardScrim"), Qt::FindDirectChildrenOnly))
        scrim->update();
}

// Puts the live child in one of three places: over the whole widget at rest, far outside while a
// picture stands in for it, or at the card's position when no picture is allowed or could be
// taken. The scrim is raised on each pass so that it stays above the child.
void CardTransition::placeChild()
{
    if (!m_child)
        return;
    if (auto* scrim = findChild<QWidget*>(QStringLiteral("CardScrim"), Qt::FindDirectChildrenOnly)) {
        scrim->setGeometry(rect());
        scrim->raise();
    }
    if (!moving()) {
        m_snapshot = QPixmap();
        m_child->setGeometry(rect());
        return;
    }
    if (m_snapshotAllowed) {
        if (m_snapshot.isNull())
            takeSnapshot();
        if (!m_snapshot.isNull()) {
            // Out of sight but alive: it keeps its focus and state while the snapshot moves.
            m_child->setGeometry(QRect(QPoint(width() * 4 + 10000, 0), size()));
            return;
        }
    }
    // Only the position follows the card here, rounded to whole logical pixels, and the size stays
    // full. Scaling is seen through the picture, which is drawn into the card's rectangle.
    const QRectF card = cardRect();
    m_child->setGeometry(QRect(QPoint(std::lround(card.left()), std::lround(card.top())), size()));
}

void CardTransition::resizeEvent(QResizeEvent*)
{
    // The picture has the old size; dropping it makes placeChild take a new one if it is still
    // needed.
    if (!m_snapshot.isNull())
        m_snapshot = QPixmap();
    placeChild();
}

void CardTransition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF box = rect();
    if (!moving()) {
        if (!m_args.settledFill.isTransparent())
            p.fillRect(box, m_args.settledFill.toQColor());
        return;
    }
    const bool recedes = m_args.recedes && m_args.recedes();
    const bool completed = m_args.animation && m_args.animation->isCompleted();
    const double c = covered();
    const QRectF card = cardRect();
    const double radius = m_args.radius;
    // Fills what the covered card no longer reaches. A receding page gets its own surface colour
    // all round. A sliding one gets the backdrop only beside the card and behind its rounded
    // corners, each part overlapping by 1 so no seam shows. With width 400 and the card 120 to the
    // left, the right strip runs from 279 to 400 and the left one is clipped away.
    if (c > 0 && completed) {
        if (recedes) {
            p.fillRect(box, m_surface.toQColor());
        } else {
            const QColor back = m_backdrop.toQColor();
            const double r1 = radius + 1.0;
            const QRectF parts[] = {
                QRectF(QPointF(box.left(), box.top()), QPointF(card.left() + 1.0, box.bottom())),
                QRectF(QPointF(card.right() - 1.0, box.top()), QPointF(box.right(), box.bottom())),
                QRectF(card.topLeft(), QSizeF(r1, r1)),
                QRectF(QPointF(card.right() - r1, card.top()), QSizeF(r1, r1)),
                QRectF(QPointF(card.left(), card.bottom() - r1), QSizeF(r1, r1)),
                QRectF(QPointF(card.right() - r1, card.bottom() - r1), QSizeF(r1, r1)),
            };
            for (const QRectF& part : parts) {
                const QRectF clipped = part.intersected(box);
                if (!clipped.isEmpty())
                    p.fillRect(clipped, back);
            }
        }
    }
    if (drawsShadow()) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double top = card.top() + radius;
        const double bottom = card.bottom() - radius;
        // The shadow stands beside the straight part of the leading edge, 36 wide, and is left out
        // when the two corner radii use up the card's height.
        if (bottom > top) {
            const double edge = rtl ? card.right() : card.left();
            const double outer = rtl ? edge + 36.0 : edge - 36.0;
            QLinearGradient g(QPointF(edge, 0), QPointF(outer, 0));
            const auto& colors = cardShadowColors();
            const double stops[] = {0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 1.0};
            for (int i = 0; i < 6; ++i)
                g.setColorAt(stops[i], colors[i]);
            p.fillRect(QRectF(QPointF(std::min(edge, outer), top), QPointF(std::max(edge, outer), bottom)), g);
        }
    }
    // A receding page that has arrived is drawn with square corners, as its surroundings carry the
    // same surface colour.
    const bool clip = radius > 0 && !(recedes && completed);
    const QRectF body = alignedToDevicePixels(p, card);
    const QColor surface = m_surface.toQColor();
    // Smoothing is needed only when the card is scaled; an unscaled card lies on whole device
    // pixels.
    p.setRenderHint(QPainter::SmoothPixmapTransform, card.width() != box.width());
    paintInsideCard(p, body, clip ? radius : 0.0, box, CardFill::of(surface));
    if (showsSnapshot())
        paintInsideCard(p, body, clip ? radius : 0.0, box, CardFill::of(m_snapshot, card));
}

// ---------------------------------------------------------------------------------------------
// CardRoute

CardRoute::CardRoute(Features features, QObject* parent) : Route(parent)
{
    // Both features are optional, and a null pointer means the route lacks them, so the other
    // methods test before use.
    if (features.dragBack)
        m_dragBack = std::make_unique<DragBack>(this);
    if (features.deferredPush)
        m_deferred = std::make_unique<DeferredPush>(this);
    // Transitions keep a pointer to this one object for life, while didChangeNext swaps the
    // animation behind it as the route above changes.
    m_coveringOverdrag = new ProxyAnimation(0.0, this);
}

CardRoute::~CardRoute()
{
    // The widgets go first, because the transition among them holds a plain pointer to the drag
    // back's overdrag.
    destroyHost();
    // The drag back is a child QObject; release it before the route's own members go.
    m_dragBack.reset();
}

Color CardRoute::settledFillOf(QWidget*)
{
    return Color{};
}

std::unique_ptr<AnimationController> CardRoute::createAnimationController()
{
    auto c = std::make_unique<AnimationController>(transitionDuration());
    c->setReverseDuration(reverseTransitionDuration());
    return c;
}

// Starts a spring from the current value. Without a velocity the speed is nine times the distance
// left, so 0 to 1 starts at 9 and 0.4 to 0 at -3.6. While a deferred push is holding, the spring
// is shifted in time first and wrapped for arrival last, so the arrival test sees the shifted
// values. A target of exactly 1.0 runs forward and any other runs back.
TickerFuture CardRoute::settleTo(double target, std::optional<double> velocity)
{
    AnimationController* c = controller();
    const double v = velocity.value_or((target - c->value()) * 9.0);
    std::shared_ptr<const Simulation> spring =
        std::make_shared<SpringSimulation>(pushSpring(), c->value(), target, v, cardSpringTolerance(), true);
    if (m_deferred && m_deferred->holding())
        spring = std::make_shared<ShiftedSimulation>(spring, m_deferred->offsetSeconds());
    auto arriving = std::make_shared<ArrivingSimulation>(spring, target);
    return target == 1.0 ? c->animateWith(arriving) : c->animateBackWith(arriving);
}

// Switches at the start of a motion in either direction: going forward any value above 0 counts as
// come, while going back 0.99 already counts as gone. A null animation has not come.
bool CardRoute::hasCome(const Animation* a)
{
    if (!a)
        return false;
    switch (a->status()) {
    case AnimationStatus::dismissed:
        return false;
    case AnimationStatus::forward:
        return a->value() > 0.0;
    case AnimationStatus::reverse:
        return a->value() == 1.0;
    case AnimationStatus::completed:
        return true;
    }
    return false;
}

BarItems CardRoute::computeBarItems() const
{
    Animation* secondary = secondaryAnimation();
    // Holds for as long as a card is over a receding page, even when that card rests fully open,
    // and passes on the value the card itself reports for uncovering.
    if (m_recedes && !secondary->isDismissed()) {
        std::optional<double> tracking;
        if (m_nextCard)
            tracking = m_nextCard->barItemsUncovering();
        return BarItems{true, true, !hasCome(secondary), tracking};
    }
    const bool moving = animation()->isAnimating() || secondary->isAnimating();
    return BarItems{false, moving, hasCome(animation()) && !hasCome(secondary), std::nullopt};
}

void CardRoute::updateBarItems()
{
    // Runs on each animation tick, so listeners hear of it only when the computed items differ.
    const BarItems items = computeBarItems();
    if (assignIfChanged(m_barItems, items))
        emit barItemsChanged();
}

double CardRoute::coveringOverdrag() const
{
    return m_coveringOverdrag->value();
}

Animation* CardRoute::coveringOverdragAnimation() const
{
    return m_coveringOverdrag;
}

Animation* CardRoute::overdragAnimation() const
{
    return m_dragBack ? m_dragBack->overdrag() : ConstantAnimation::alwaysDismissed();
}

// Decides whether a picture may stand in for the page, first match first. A receding page uses one
// while it has arrived and its cover is moving. A sliding page uses one while being covered,
// unless the user is dragging. Otherwise the page's own motion counts, if the route allows it: on
// the way back, or forward during a gesture. The transition is told only of a change.
bool CardRoute::runSnapshotPolicy()
{
    const bool g = navigator() && navigator()->userGestureInProgress();
    Animation* own = animation();
    Animation* secondary = secondaryAnimation();
    bool allowed = false;
    if (m_recedes) {
        allowed = own->isCompleted() && secondary->isAnimating();
    } else if (secondary->status() == AnimationStatus::forward && !g) {
        allowed = true;
    } else if (snapshotsOwnMotion()) {
        if (own->status() == AnimationStatus::reverse)
            allowed = true;
        else if (own->status() == AnimationStatus::forward)
            allowed = g;
    }
    if (allowed != m_snapshotAllowed) {
        m_snapshotAllowed = allowed;
        if (m_transition)
            m_transition->setSnapshotAllowed(allowed);
    }
    return allowed;
}

void CardRoute::retakeSnapshot()
{
    if (!m_snapshotAllowed)
        return;
    // Going through off drops the old picture. Asking the policy alone would find nothing changed
    // and keep a picture taken under the former neighbour.
    m_snapshotAllowed = false;
    if (m_transition)
        m_transition->setSnapshotAllowed(false);
    runSnapshotPolicy();
}

// A transition for a route beneath this one: its own animation is fixed as complete, so only the
// given animation and the overdrag of the card above move it. The recedes callback guards against
// the route being gone, since the widget may outlive it.
CardTransition* CardRoute::coveredTransition(QWidget* context, Animation* anim, QWidget* child)
{
    CardTransition::Args args;
    args.animation = ConstantAnimation::alwaysComplete();
    args.secondaryAnimation = anim;
    args.overdrag = nullptr;
    args.coveringOverdrag = m_coveringOverdrag;
    args.radius = displayRadiusOf(context);
    args.settledFill = Color{};
    QPointer<CardRoute> self(this);
    args.recedes = [self] { return self && self->m_recedes; };
    return new CardTransition(args, child);
}

bool CardRoute::canTransitionTo(const Route* next) const
{
    return qobject_cast<const CardRoute*>(next) != nullptr;
}

QWidget* CardRoute::buildTransition(QWidget* context, QWidget* page)
{
    // In a resizable navigator the page reports its natural size after each layout.
    if (m_sizes)
        page = new ContentBoundary(this, m_sizes, page);
    // From the inside out the layers are the page, the size boundary if there is one, the card
    // transition and the drag detector if there is one. The detector is what gets returned, while
    // m_transition keeps pointing at the card within.
    CardTransition::Args args;
    args.animation = animation();
    args.secondaryAnimation = secondaryAnimation();
    args.overdrag = m_dragBack ? m_dragBack->overdrag() : nullptr;
    args.coveringOverdrag = m_coveringOverdrag;
    args.radius = cardRadiusOf(context);
    args.settledFill = settledFillOf(context);
    QPointer<CardRoute> self(this);
    args.recedes = [self] { return self && self->m_recedes; };
    m_transition = new CardTransition(args, page);
    runSnapshotPolicy();
    if (m_dragBack)
        return m_dragBack->detector(m_transition);
    return m_transition;
}

void CardRoute::install()
{
    m_sizes = navigator() ? RouteSizes::of(navigator()) : nullptr;
    if (m_sizes)
        m_sizes->didInstall(this);
    Route::install();
    if (m_sizes && m_dragBack) {
        connect(m_dragBack.get(), &DragBack::draggingChanged, this, [this](bool dragging) {
            // dispose() clears m_sizes while this connection may still be alive, so it is tested
            // on each signal.
            if (!m_sizes)
                return;
            if (dragging)
                m_sizes->didStartDragBack(this);
            else
                m_sizes->didEndDragBack(this);
        });
    }
    // A value change can affect only the bar items, so the snapshot policy is left out of the
    // per-frame path and runs on status changes.
    connect(animation(), &Animation::valueChanged, this, &CardRoute::updateBarItems);
    connect(secondaryAnimation(), &Animation::valueChanged, this, &CardRoute::updateBarItems);
    connect(animation(), &Animation::statusChanged, this, &CardRoute::statusChanged);
    connect(secondaryAnimation(), &Animation::statusChanged, this, &CardRoute::statusChanged);
    connect(this, &CardRoute::recedesChanged, this, [this] {
        runSnapshotPolicy();
        updateBarItems();
    });
    if (navigator())
        connect(navigator(), &Navigator::userGestureChanged, this, [this] { runSnapshotPolicy(); });
}

void CardRoute::statusChanged()
{
    runSnapshotPolicy();
    updateBarItems();
}

TickerFuture CardRoute::didPush()
{
    // begin() has to come before settleTo, which asks whether the push is holding and by how much
    // to shift the spring, and end() after it. The future of the base push is dropped, as the
    // spring started here is the run the caller waits for.
    const bool held = m_deferred && m_deferred->begin();
    Route::didPush();
    TickerFuture f = settleTo(1.0);
    if (held)
        m_deferred->end();
    if (m_sizes) {
        m_sizes->didChangePrevious(this, previousRoute());
        m_sizes->didPush(this);
    }
    return f;
}

RouteSizes* CardRoute::routeSizes() const
{
    return m_sizes;
}

void CardRoute::didAdd()
{
    Route::didAdd();
    if (m_sizes) {
        m_sizes->didChangePrevious(this, previousRoute());
        m_sizes->didAdd(this);
    }
}

bool CardRoute::didPop(const std::any& result)
{
    AnimationController* c = controller();
    // Read before the base call, which may alter the controller's run. A card popped halfway
    // through its entrance then turns round from its present speed instead of jumping to the
    // default one.
    std::optional<double> velocity;
    if (c && c->isRunning())
        velocity = c->velocity();
    if (!Route::didPop(result))
        return false;
    // During a drag back the drag itself finishes the motion, so no second run is started over it.
    const bool dragging = m_dragBack && m_dragBack->dragging();
    if (!dragging && c && !c->isDismissed())
        settleTo(0.0, velocity);
    return true;
}

void CardRoute::didChangeNext(Route* next)
{
    // A route that is no longer active lets go of its neighbour: the proxy loses its parent and no
    // further card is tracked.
    if (!isActive())
        next = nullptr;
    auto* card = qobject_cast<CardRoute*>(next);
    m_nextCard = card;
    Animation* overdrag = nullptr;
    if (card && card->m_dragBack)
        overdrag = card->m_dragBack->overdrag();
    else if (auto* fade = qobject_cast<FadePageRoute*>(next); fade && fade->dragBack())
        overdrag = fade->dragBack()->overdrag();
    m_coveringOverdrag->setParentAnimation(overdrag);
    // Only a card can change how this page yields. With no next card the last mode stays, so a
    // page that receded also comes back by growing.
    if (card && card->recedesBelow() != m_recedes) {
        m_recedes = card->recedesBelow();
        emit recedesChanged();
    }
    Route::didChangeNext(next);
    retakeSnapshot();
    if (m_sizes)
        m_sizes->didChangeNext(this, next);
}

void CardRoute::didPopNext(Route* next)
{
    Route::didPopNext(next);
    retakeSnapshot();
    if (m_sizes)
        m_sizes->uncover(this, next);
}

void CardRoute::dispose()
{
    // The order matters: the animations are cut off first so the teardown causes no updates, the
    // proxy lets go of the other route's overdrag, and the drag is aborted while m_sizes is still
    // set. The base disposal comes last.
    disconnect(animation(), nullptr, this, nullptr);
    disconnect(secondaryAnimation(), nullptr, this, nullptr);
    m_coveringOverdrag->setParentAnimation(nullptr);
    if (m_dragBack)
        m_dragBack->abort();
    if (m_sizes)
        m_sizes->didDispose(this);
    m_sizes = nullptr;
    Route::dispose();
}

// ---------------------------------------------------------------------------------------------

CardPageRoute::CardPageRoute(Builder builder, QObject* parent)
    : CardRoute(Features{true, true}, parent), m_builder(std::move(builder))
{
}

QWidget* CardPageRoute::buildPage(QWidget* context)
{
    return new KeyboardInsetHold(m_builder ? m_builder(context) : new QWidget());
}

Color CardPageRoute::settledFillOf(QWidget* context)
{
    return colorOf(SurfaceLevel::page, Theme::of(context)->colorScheme());
}

// Built with neither feature, so there is no drag back and a push is never held. Unlike
// CardPageRoute it adds no keyboard hold and keeps the transparent settled fill.
HomeRoute::HomeRoute(Builder builder, QObject* parent)
    : CardRoute(Features{false, false}, parent), m_builder(std::move(builder))
{
}

QWidget* HomeRoute::buildPage(QWidget* context)
{
    return m_builder ? m_builder(context) : new QWidget();
}

void HomeRoute::didAdd()
{
    CardRoute::didAdd();
}

// ---------------------------------------------------------------------------------------------

namespace {
// Fades the page with the route's animation, or slides it while it is dragged back.
class FadeView final : public QWidget {
public:
    FadeView(FadePageRoute* route, QWidget* page) : m_route(route), m_page(page)
    {
        page->setParent(this);
        m_effect = new QGraphicsOpacityEffect(this);
        page->setGraphicsEffect(m_effect);
        connect(route->animation(), &Animation::valueChanged, this, [this] { sync(); });
        connect(route->animation(), &Animation::statusChanged, this, [this] { sync(); });
        // The start or end of a drag switches between sliding and fading even when the value has
        // not moved.
        if (route->dragBack())
            connect(route->dragBack(), &DragBack::draggingChanged, this, [this] { sync(); });
        sync();
    }
    // The same value means two things. At 0.75 and width 400 a dragged page is opaque and shifted
    // by 100, while otherwise it stays in place at opacity 0.75. Right-to-left mirrors the shift.
    void sync()
    {
        if (!m_route || !m_page)
            return;
        const bool dragging = m_route->dragBack() && m_route->dragBack()->dragging();
        const double v = m_route->animation()->value();
        const double opacity = dragging ? 1.0 : std::clamp(v, 0.0, 1.0);
        // The effect costs an offscreen pass: only while the page is see-through.
        m_effect->setEnabled(opacity < 1.0);
        m_effect->setOpacity(opacity);
        double dx = dragging ? (1.0 - v) * width() : 0.0;
        if (layoutDirection() == Qt::RightToLeft)
            dx = -dx;
        m_page->setGeometry(QRect(QPoint(std::lround(dx), 0), size()));
    }

protected:
    void resizeEvent(QResizeEvent*) override { sync(); }

private:
    QPointer<FadePageRoute> m_route;
    QPointer<QWidget> m_page;
    QGraphicsOpacityEffect* m_effect;
};
} // namespace

FadePageRoute::FadePageRoute(Builder builder, QObject* parent) : Route(parent), m_builder(std::move(builder))
{
    m_dragBack = std::make_unique<DragBack>(this);
    m_deferred = std::make_unique<DeferredPush>(this);
}

FadePageRoute::~FadePageRoute()
{
    destroyHost();
    m_dragBack.reset();
}

QWidget* FadePageRoute::buildPage(QWidget* context)
{
    return new KeyboardInsetHold(m_builder ? m_builder(context) : new QWidget());
}

std::unique_ptr<AnimationController> FadePageRoute::createAnimationController()
{
    auto c = std::make_unique<AnimationController>(transitionDuration());
    c->setReverseDuration(reverseTransitionDuration());
    return c;
}

QWidget* FadePageRoute::buildTransition(QWidget*, QWidget* page)
{
    auto* view = new FadeView(this, page);
    m_view = view;
    return m_dragBack->detector(view);
}

void FadePageRoute::install()
{
    Route::install();
}

TickerFuture FadePageRoute::didPush()
{
    // As in CardRoute, begin() comes before the run and end() after it. Only a held push builds
    // its own simulation, a straight line from the current value to 1 shifted by the held time;
    // otherwise the base route runs its timed animation.
    const bool held = m_deferred->begin();
    AnimationController* c = controller();
    TickerFuture f;
    if (held) {
        // The timed fade as a simulation, so the held frame can be made up.
        const double secs = seconds(motionDuration(transitionDuration()));
        std::shared_ptr<const Simulation> sim = std::make_shared<LinearSimulation>(c->value(), 1.0, secs);
        sim = std::make_shared<ShiftedSimulation>(sim, m_deferred->offsetSeconds());
        f = c->animateWith(sim);
        m_deferred->end();
    } else {
        f = Route::didPush();
    }
    return f;
}

// Repeats the opacity rule of FadeView::sync; the two must change together or callers would see a
// value other than the one drawn.
double FadePageRoute::pageOpacity() const
{
    if (m_dragBack && m_dragBack->dragging())
        return 1.0;
    return std::clamp(animation()->value(), 0.0, 1.0);
}

void FadePageRoute::dispose()
{
    if (m_dragBack)
        m_dragBack->abort();
    Route::dispose();
}

// ---------------------------------------------------------------------------------------------

RootPageRoute::RootPageRoute(QWidget* child, QObject* parent) : Route(parent), m_child(child) {}

QWidget* RootPageRoute::buildPage(QWidget*)
{
    auto* holder = new LayerWidget(nullptr, "RootPage");
    // Remembered so that setChild can swap the content of a page already built. Its cast relies on
    // a LayerWidget being stored here.
    m_holder = holder;
    if (m_child)
        holder->setChild(m_child);
    return holder;
}

bool RootPageRoute::canTransitionTo(const Route* next) const
{
    // Card routes hand the route beneath a covered transition that adds nothing: a root page
    // stays still while a card page slides over it.
    Q_UNUSED(next);
    return false;
}

void RootPageRoute::setChild(QWidget* child)
{
    // Setting the same child again does nothing. Before the page is built there is no holder, so a
    // new child is only detached from its parent and waits in m_child for buildPage.
    if (!assignIfChanged(m_child, child))
        return;
    if (auto* holder = static_cast<LayerWidget*>(m_holder.data()))
        holder->setChild(child); // the previous view goes with it
    else if (child)
        child->setParent(nullptr);
}

} // namespace vantor_ui
