/*
 * Sizes a box to the page of a nested navigator and moves between page sizes in step with the
 * route animations. ContentBoundary measures its child and reports to RouteSizes, which keeps a
 * size per route and derives one value from them: the settled route's size, or an interpolation
 * driven by a route's animation. When that value changes, ResizableBox and its NavigatorResizable
 * ask for layout again, and wanted() turns it into pixels within the limit. The route callbacks
 * start an interpolation on a push, an uncovering or a drag back, and settle on the current route
 * at its end.
 */
#include "vantor_ui/routes/navigator_resizable.h"

#include "vantor_ui/runtime/animation.h"
#include "vantor_ui/runtime/assign.h"

#include <QEvent>
#include <algorithm>
#include <QResizeEvent>

#include <cmath>
#include <limits>
#include <memory>

namespace vantor_ui {

namespace {

// A missing route or animation counts as 0, so an interpolation without a driver rests at its
// begin. With offstageIsZero an offstage route counts as 0 too, whatever its animation says.
double routeProgressOf(const Route* route, bool offstageIsZero)
{
    if (!route || !route->animation())
        return 0.0;
    if (offstageIsZero && route->isOffstage())
        return 0.0;
    return route->animation()->value();
}

// Runs fn on each status change of the route's animation until fn returns true.
void onStatusUntil(Route* route, QObject* owner, std::function<bool(AnimationStatus)> fn)
{
    // The lambda must disconnect itself, but its connection exists only once connect() has
    // returned, so the two share it on the heap.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(route->animation(), &Animation::statusChanged, owner,
                                   [connection, fn = std::move(fn)](AnimationStatus s) {
                                       if (fn(s))
                                           QObject::disconnect(*connection);
                                   });
}

template <class Map>
auto findRouteEntry(Map& map, const Route* route)
{
    return std::find_if(map.begin(), map.end(), [route](const auto& e) { return e.first.data() == route; });
}

} // namespace

RouteSizes::RouteSizes(QObject* parent) : QObject(parent) {}

RouteSizes::~RouteSizes()
{
    stopTween();
}

// Stands for a size not measured yet: value() skips it, and ResizableBox::wanted() takes the whole
// limit for it.
QSizeF RouteSizes::infinite()
{
    const double inf = std::numeric_limits<double>::infinity();
    return QSizeF(inf, inf);
}

bool RouteSizes::isFinite(QSizeF s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height());
}

RouteSizes* RouteSizes::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* box = qobject_cast<const ResizableBox*>(w))
            return box->sizes();
    }
    return nullptr;
}

// The pointer leads into the list itself, so use it before an entry is added or dropped.
QSizeF* RouteSizes::entry(const Route* route)
{
    auto it = findRouteEntry(m_sizes, route);
    return it == m_sizes.end() ? nullptr : &it->second;
}

std::optional<QSizeF> RouteSizes::sizeOf(const Route* route) const
{
    auto it = std::find_if(m_sizes.begin(), m_sizes.end(), [route](const auto& e) { return e.first.data() == route; });
    // A destroyed route leaves a null key behind, which a null route would match, hence the check
    // on route as well.
    if (!route || it == m_sizes.end())
        return std::nullopt;
    return it->second;
}

// Linear at the driving route's progress: heights 200 and 400 at 0.25 give 250. Both ends are
// functions asked again at each read, so a page measured or resized during the transition takes
// effect at once. None while either end is unknown or infinite.
std::optional<QSizeF> RouteSizes::tweenValue() const
{
    if (!m_tween)
        return std::nullopt;
    const std::optional<QSizeF> b = m_tween->begin();
    if (!b || !isFinite(*b))
        return std::nullopt;
    const std::optional<QSizeF> e = m_tween->end();
    if (!e || !isFinite(*e))
        return std::nullopt;
    const double t = routeProgressOf(m_tween->route, m_tween->offstageIsZero);
    return QSizeF(b->width() + (e->width() - b->width()) * t, b->height() + (e->height() - b->height()) * t);
}

// Falls back to the last finite size it returned, so the box holds still while an incoming page is
// unmeasured. During an interpolation the settled route's size is not consulted, even if the
// interpolation has no value yet. The result is infinite only while no finite size has been read.
QSizeF RouteSizes::value() const
{
    const std::optional<QSizeF> candidate = m_tween ? tweenValue() : sizeOf(m_current);
    if (candidate && isFinite(*candidate)) {
        m_last = candidate;
        return *candidate;
    }
    return m_last.value_or(infinite());
}

void RouteSizes::stopTween()
{
    QObject::disconnect(m_tweenConnection);
    m_tween.reset();
}

void RouteSizes::interpolate(Tween tween)
{
    stopTween();
    // The number lets didEndDragBack tell whether the interpolation its drag started is still the
    // one in place.
    tween.id = ++m_tweenIds;
    if (tween.route && tween.route->animation())
        m_tweenConnection = connect(tween.route->animation(), &Animation::valueChanged, this, &RouteSizes::changed);
    m_tween = std::move(tween);
}

void RouteSizes::settle(Route* route)
{
    // Read before the switch: it is compared below, and reading it also stores the fallback in
    // case the new route is null or unmeasured.
    const QSizeF old = value();
    stopTween();
    m_current = route;
    if (value() != old)
        emit changed();
}

void RouteSizes::didInstall(Route* route)
{
    if (QSizeF* e = entry(route))
        *e = infinite();
    else
        m_sizes.emplace_back(route, infinite());
}

void RouteSizes::didPush(Route* route)
{
    if (!route || !route->animation())
        return;
    // A route that arrived without motion has no further progress to follow, so the box takes its
    // size directly.
    if (route->animation()->isCompleted()) {
        settle(route);
        return;
    }
    // The begin is frozen at what the box shows now, even in the middle of another transition,
    // while the end follows the new route's reported size.
    const QSizeF from = value();
    QPointer<RouteSizes> self(this);
    QPointer<Route> r(route);
    interpolate({.begin = [from] { return std::optional<QSizeF>(from); },
                 .end = [self, r]() -> std::optional<QSizeF> { return self && r ? self->sizeOf(r) : std::nullopt; },
                 .route = route});
    onStatusUntil(route, this, [self, r](AnimationStatus s) {
        if (!self || !r)
            return true;
        // Completion while offstage does not count as arrival, so listening goes on. A real
        // arrival ends it, but the box settles only if no other route has come on top meanwhile.
        if (s == AnimationStatus::completed && !r->isOffstage()) {
            if (r->isCurrent())
                self->settle(r);
            return true;
        }
        return s == AnimationStatus::dismissed;
    });
}

void RouteSizes::didAdd(Route* route)
{
    if (route && route->isCurrent())
        settle(route);
}

void RouteSizes::didReplace(Route* route, Route* old)
{
    // Only the route the box is settled on matters here. Without the first check a null old route
    // would match an empty m_current.
    if (old && old == m_current)
        settle(route);
}

void RouteSizes::didChangePrevious(Route* route, Route* previous)
{
    if (auto it = findRouteEntry(m_previous, route); it != m_previous.end())
        it->second = previous;
    else
        m_previous.emplace_back(route, previous);
}

void RouteSizes::didChangeNext(Route* route, Route* next)
{
    auto it = findRouteEntry(m_next, route);
    Route* oldNext = it == m_next.end() ? nullptr : it->second.data();
    // The route above is gone and this one is on top again. The old link has to be read before it
    // is overwritten below, since the walk up the chain starts from it.
    const bool removedAbove = !next && oldNext && route && route->isCurrent();
    Route* leaving = nullptr;
    if (removedAbove) {
        // The highest route of the old chain above that is still leaving.
        for (Route* r = oldNext; r;) {
            if (r->animation() && r->animation()->status() == AnimationStatus::reverse)
                leaving = r;
            auto n = findRouteEntry(m_next, r);
            r = n == m_next.end() ? nullptr : n->second.data();
        }
    }
    if (it != m_next.end())
        it->second = next;
    else
        m_next.emplace_back(route, next);
    if (removedAbove)
        uncover(route, leaving);
}

void RouteSizes::uncover(Route* route, Route* leaving)
{
    if (leaving && m_dragTween && m_dragRoute == leaving)
        return; // the drag's interpolation keeps running
    if (!route || !route->isCurrent())
        return;
    // Only a modal route still on its way out is followed. In other cases there is no exit to move
    // with, and the box settles at once.
    if (leaving && leaving->isModal() && leaving->animation() && !leaving->animation()->isDismissed()) {
        const double t0 = leaving->animation()->value();
        const QSizeF from = value();
        QPointer<RouteSizes> self(this);
        QPointer<Route> r(route);
        auto begin = [self, r]() -> std::optional<QSizeF> { return self && r ? self->sizeOf(r) : std::nullopt; };
        // An end chosen so that the interpolation at t0 is where the box is now: no jump when a
        // pop starts in the middle of a transition.
        auto end = [from, t0, begin]() -> std::optional<QSizeF> {
            if (t0 == 1.0)
                return from;
            const std::optional<QSizeF> b = begin();
            if (!b || !(t0 > 0))
                return std::nullopt;
            // Solves from = b * (1 - t0) + end * t0 for the end. With the box at 300, the
            // uncovered page at 200 and t0 at 0.5, the end is (300 - 100) / 0.5 = 400; progress
            // 0.5 then gives 300 again, and progress 0 gives 200.
            return QSizeF((from.width() - b->width() * (1 - t0)) / t0, (from.height() - b->height() * (1 - t0)) / t0);
        };
        interpolate({.begin = begin, .end = end, .route = leaving});
        onStatusUntil(leaving, this, [self, r](AnimationStatus s) {
            if (s != AnimationStatus::dismissed)
                return false;
            // Another route may have been pushed during the exit, and the size is then no longer
            // this route's to set.
            if (self && r && r->isCurrent())
                self->settle(r);
            return true;
        });
        return;
    }
    settle(route);
}

void RouteSizes::didStartDragBack(Route* route)
{
    auto it = findRouteEntry(m_previous, route);
    Route* previous = it == m_previous.end() ? nullptr : it->second.data();
    if (!previous)
        return;
    const QSizeF from = value();
    QPointer<RouteSizes> self(this);
    QPointer<Route> p(previous);
    // Progress falls from 1 towards 0 as the route is dragged away, so the page beneath is the
    // begin and the present size the end. The driving route's offstage state is ignored here.
    interpolate({.begin = [self, p]() -> std::optional<QSizeF> { return self && p ? self->sizeOf(p) : std::nullopt; },
                 .end = [from] { return std::optional<QSizeF>(from); },
                 .route = route,
                 .offstageIsZero = false});
    m_dragTween = m_tween->id;
    m_dragRoute = route;
}

void RouteSizes::didEndDragBack(Route* route)
{
    if (!route || m_dragRoute != route)
        return;
    const std::optional<int> dragTween = m_dragTween;
    m_dragTween.reset();
    m_dragRoute = nullptr;
    // If a push or another transition has replaced the drag's interpolation, that one now decides
    // the size and must not be cut short.
    if (!m_tween || !dragTween || m_tween->id != *dragTween)
        return;
    Route* now = nullptr;
    for (const auto& [r, size] : m_sizes) {
        if (r && r->isCurrent()) {
            now = r;
            break;
        }
    }
    settle(now);
}

void RouteSizes::didChangeContentSize(Route* route, QSizeF size)
{
    const QSizeF old = value();
    if (QSizeF* e = entry(route))
        *e = size;
    else
        m_sizes.emplace_back(route, size);
    const QSizeF now = value();
    // Sizes of covered routes are stored without a signal, as they do not move the value. The
    // sides are compared exactly because QSizeF's own comparison is tolerant.
    if (now.width() != old.width() || now.height() != old.height())
        emit changed();
}

void RouteSizes::didDispose(Route* route)
{
    auto drop = [route](auto& map) {
        // Entries whose route is already destroyed are swept out along with the disposed one.
        map.erase(std::remove_if(map.begin(), map.end(), [route](const auto& e) { return !e.first || e.first.data() == route; }),
                  map.end());
    };
    drop(m_sizes);
    drop(m_previous);
    drop(m_next);
    if (m_dragRoute == route) {
        m_dragRoute = nullptr;
        m_dragTween.reset();
    }
    if (m_current == route)
        m_current = nullptr;
}

// ---------------------------------------------------------------------------------------------

ResizableBox::ResizableBox(RouteSizes* sizes, QWidget* child, QWidget* parent)
    : QWidget(parent), m_sizes(sizes), m_child(child)
{
    setObjectName(QStringLiteral("ResizableBox"));
    if (m_child)
        m_child->setParent(this);
    connect(sizes, &RouteSizes::changed, this, [this] {
        updateGeometry();
        // The holder places the box by hand rather than through a layout, so it has to pass the
        // request on to its own parent's layout.
        if (auto* holder = qobject_cast<NavigatorResizable*>(parentWidget()))
            holder->updateGeometry();
    });
}

void ResizableBox::setLimit(QSize limit)
{
    if (!assignIfChanged(m_limit, limit))
        return;
    // The box's own size may stay the same under a new limit, so the child is laid out directly;
    // the handler does not use its event.
    resizeEvent(nullptr);
    updateGeometry();
}

// Rounds up so that no fraction of a page is cut, then caps at the limit: with a limit of 600,
// 240.2 gives 241 and 700 gives 600.
QSize ResizableBox::wanted() const
{
    const QSizeF v = m_sizes ? m_sizes->value() : RouteSizes::infinite();
    auto fit = [](double value, int limit) {
        if (!std::isfinite(value))
            return limit;
        return std::min(limit, static_cast<int>(std::ceil(std::max(0.0, value))));
    };
    return QSize(fit(v.width(), m_limit.width()), fit(v.height(), m_limit.height()));
}

void ResizableBox::resizeEvent(QResizeEvent*)
{
    // The navigator gets all the room allowed; what is taller than the box is cut at its edge.
    if (m_child) {
        // With a limit of 600 and a box of 250 the navigator stays 600 high, so its pages are not
        // laid out anew for each step of the box's height. Without a limit it follows the box.
        const int h = m_limit.height() < QWIDGETSIZE_MAX ? std::max(m_limit.height(), height()) : height();
        m_child->setGeometry(QRect(0, 0, width(), h));
        // The pages keep their size; only what of them shows changed.
        for (ContentBoundary* boundary : m_child->findChildren<ContentBoundary*>())
            boundary->placeChild();
    }
}

NavigatorResizable::NavigatorResizable(Navigator* navigator, QWidget* parent)
    : QWidget(parent), m_sizes(new RouteSizes(this)), m_navigator(navigator)
{
    setObjectName(QStringLiteral("NavigatorResizable"));
    // The box takes the navigator as its child, so the navigator is destroyed along with it.
    m_box = new ResizableBox(m_sizes, navigator, this);
}

void NavigatorResizable::resizeEvent(QResizeEvent*)
{
    m_box->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------

ContentBoundary::ContentBoundary(Route* route, RouteSizes* sizes, QWidget* child, QWidget* parent)
    : QWidget(parent), m_route(route), m_sizes(sizes), m_child(child)
{
    setObjectName(QStringLiteral("ContentBoundary"));
    if (m_child) {
        m_child->setParent(this);
        m_child->installEventFilter(this);
    }
}

namespace {

bool fillsItsRoom(const QWidget* w)
{
    // The flag is set for Expanding and MinimumExpanding, but not for Preferred or Ignored.
    return w->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag;
}

} // namespace

// The page's wanted size, capped by the boundary's own size once it has one. A boundary 400 wide
// with a hint of 250 gives 250, and a page with height for width is then asked for its height at
// 250. A missing hint width means the full width.
QSizeF ContentBoundary::natural() const
{
    if (!m_child)
        return QSizeF(0, 0);
    // A page that expands takes all the room it is given.
    if (fillsItsRoom(m_child) && height() > 0)
        return QSizeF(width(), height());
    const QSize hint = m_child->sizeHint().expandedTo(m_child->minimumSizeHint());
    const double w = width() > 0 ? std::min(width(), hint.width() > 0 ? hint.width() : width()) : hint.width();
    double h = hint.height();
    if (m_child->hasHeightForWidth() && width() > 0)
        h = m_child->heightForWidth(static_cast<int>(w));
    if (height() > 0)
        h = std::min<double>(h, height());
    return QSizeF(std::max(0.0, w), std::max(0.0, h));
}

QSize ContentBoundary::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void ContentBoundary::report()
{
    if (m_child && m_route && m_sizes)
        m_sizes->didChangeContentSize(m_route, natural());
}

bool ContentBoundary::event(QEvent* e)
{
    // A page covered by an opaque route hears nothing of its content; it reports again when shown.
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
        report();
    return QWidget::event(e);
}

bool ContentBoundary::eventFilter(QObject* watched, QEvent* e)
{
    // A page whose content grows or shrinks reports at its next layout.
    if (watched == m_child && e->type() == QEvent::LayoutRequest) {
        placeChild();
        report();
    }
    return QWidget::eventFilter(watched, e);
}

void ContentBoundary::placeChild()
{
    if (!m_child)
        return;
    // At its natural height, at least as tall as the box shows and at most the room: a page taller
    // than the box is cut at the box's edge rather than squeezed, and one that expands fills what
    // shows.
    const ResizableBox* box = nullptr;
    for (const QWidget* w = parentWidget(); w && !box; w = w->parentWidget())
        box = qobject_cast<const ResizableBox*>(w);
    const int shown = box ? std::min(box->height(), height()) : height();
    // With 600 of room and a box of 250, a page of 400 gets 400 and is cut, while a page of 100 is
    // stretched to 250. An expanding page gets 250 here, although natural() reports the full 600.
    const int natural = fillsItsRoom(m_child) ? shown : static_cast<int>(std::ceil(this->natural().height()));
    m_child->setGeometry(QRect(0, 0, width(), std::clamp(std::max(natural, shown), 0, std::max(height(), 0))));
}

void ContentBoundary::resizeEvent(QResizeEvent*)
{
    // Both steps depend on the room: the width can change the page's height, and the height caps
    // it.
    placeChild();
    report();
}

} // namespace vantor_ui
