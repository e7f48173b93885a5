/*
 * Keeps routes in m_history, bottom first, and shows each through a RouteHost in one stacked
 * layout. A push installs the route, marks it active, appends it and runs its controller forward.
 * A pop marks it inactive at once but normally leaves it in the history until its reverse
 * animation reports dismissed; finishRoute then takes it out and schedules its deletion. The
 * history can therefore hold routes on their way out, which currentRoute() and routes() skip.
 * Changes to the history are followed by updateNextLinks() and updateStacking(), and an
 * application-wide event filter keeps focus and shortcuts from pages below the top modal route.
 */
#include "vantor_ui/routes/navigator.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"
#include "vantor_ui/routes/deferred_push.h"
#include "vantor_ui/routes/proxy_animation.h"
#include "vantor_ui/runtime/assign.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QShortcutEvent>
#include <QStackedLayout>

#include <algorithm>

namespace vantor_ui {

// ---------------------------------------------------------------------------------------------
// RouteFuture

RouteFuture::RouteFuture() : m_state(std::make_shared<State>()) {}

// Already completed, so a callback given to whenDone() runs at once.
RouteFuture RouteFuture::none()
{
    RouteFuture f;
    f.complete(std::nullopt);
    return f;
}

// On a completed future fn runs inside this call; otherwise it waits for complete(). Callers must
// be ready for both.
void RouteFuture::whenDone(std::function<void(const std::optional<std::any>&)> fn) const
{
    if (m_state->done) {
        fn(m_state->result);
        return;
    }
    m_state->listeners.push_back(std::move(fn));
}

// The first completion wins. After popRoute has delivered a result, the std::nullopt sent by
// ~Route changes nothing.
void RouteFuture::complete(std::optional<std::any> result) const
{
    if (m_state->done)
        return;
    m_state->done = true;
    // An empty std::any counts as no result, so listeners need to test only the optional.
    if (result && !result->has_value())
        result.reset();
    m_state->result = std::move(result);
    // The list is moved out before the calls, with done and the result already set: a listener
    // that calls whenDone() again is served directly and does not grow the vector being walked.
    auto listeners = std::move(m_state->listeners);
    m_state->listeners.clear();
    for (auto& fn : listeners)
        fn(m_state->result);
}

void RouteFuture::await_suspend(std::coroutine_handle<> h) const
{
    // Resumed as a microtask, never inside the navigator's own bookkeeping.
    m_state->listeners.push_back([h](const std::optional<std::any>&) {
        kolven::runtime::Scheduler::instance().microtask([h] { h.resume(); });
    });
}

// ---------------------------------------------------------------------------------------------
// LocalHistoryEntry

LocalHistoryEntry::LocalHistoryEntry(std::function<void()> onRemove, bool impliesAppBarDismissal)
    : m_onRemove(std::move(onRemove)), m_impliesAppBarDismissal(impliesAppBarDismissal)
{
}

// Leaves the route's list so no dangling pointer stays there. This way m_onRemove is not called;
// only Route::didPop calls it.
LocalHistoryEntry::~LocalHistoryEntry()
{
    remove();
}

void LocalHistoryEntry::remove()
{
    if (m_route)
        m_route->removeLocalHistoryEntry(this);
}

// ---------------------------------------------------------------------------------------------
// Route

Route::Route(QObject* parent) : QObject(parent)
{
    // Present from construction, so a page can bind to it before any route lies above; later only
    // its parent animation is switched.
    m_secondary = new ProxyAnimation(0.0, this);
}

Route::~Route()
{
    // The entries are not owned here and may outlive the route. Clearing m_route keeps their later
    // remove() from reaching a deleted one.
    for (LocalHistoryEntry* e : m_localHistory)
        e->m_route = nullptr;
    // Whoever still waits gets std::nullopt; futures completed earlier ignore this.
    m_popped.complete(std::nullopt);
    m_completed.complete(std::nullopt);
    if (m_host)
        delete m_host.data();
}

bool Route::canTransitionTo(const Route*) const
{
    return true;
}

bool Route::canTransitionFrom(const Route*) const
{
    return true;
}

QWidget* Route::buildTransition(QWidget*, QWidget* page)
{
    return page;
}

QWidget* Route::buildBarrier(QWidget*)
{
    if (!isModal())
        return nullptr;
    // Held weakly, so a tap that arrives after the route is gone does nothing.
    QPointer<Route> self(this);
    return new ModalBarrier(barrierColor(), barrierDismissible(), barrierLabel(), [self] {
        if (self)
            self->onBarrierDismiss();
    });
}

// Goes through maybePop(), so pop scopes can refuse. The isCurrent() test drops taps on a barrier
// whose route is already leaving or lies below another.
void Route::onBarrierDismiss()
{
    if (m_navigator && isCurrent())
        m_navigator->maybePop();
}

std::unique_ptr<AnimationController> Route::createAnimationController()
{
    auto c = std::make_unique<AnimationController>(transitionDuration());
    c->setReverseDuration(reverseTransitionDuration());
    return c;
}

// The order matters: buildPage and buildTransition may ask for animation(), which is a constant
// dismissed one until the controller exists, and m_host must be there as the page's context so
// that Route::of() finds this route.
void Route::install()
{
    m_controller = createAnimationController();
    connect(m_controller.get(), &Animation::statusChanged, this, [this](AnimationStatus s) {
        // Dismissed while inactive means the exit animation has ended. Any other status change
        // only redoes the stacking, for instance to hide the routes below once this one has
        // arrived.
        if (s == AnimationStatus::dismissed && !m_active && m_navigator)
            m_navigator->finishRoute(this);
        else if (m_navigator)
            m_navigator->updateStacking();
    });
    m_host = new RouteHost(this, m_navigator);
    installRouteArrival(this);
    QWidget* page = buildPage(m_host);
    m_page = page;
    QWidget* content = buildTransition(m_host, page);
    m_host->setBarrier(buildBarrier(m_host));
    m_host->setContent(content);
}

TickerFuture Route::didPush()
{
    return m_controller->forward();
}

// Jumps to the end value, so the route appears without a transition.
void Route::didAdd()
{
    m_controller->setValue(m_controller->upperBound());
}

// The newest local history entry is served first and uses up the pop: false tells popRoute to keep
// the route. With no entry left, the exit animation starts and true is returned.
bool Route::didPop(const std::any&)
{
    if (!m_localHistory.empty()) {
        LocalHistoryEntry* entry = m_localHistory.back();
        m_localHistory.pop_back();
        // Cleared before the callback, so an entry that removes or destroys itself there does not
        // come back to this list.
        entry->m_route = nullptr;
        emit stateChanged();
        if (entry->m_onRemove)
            entry->m_onRemove();
        return false;
    }
    m_controller->reverse();
    return true;
}

void Route::didChangeNext(Route* next)
{
    // Both routes must agree before this one moves along with the next. Otherwise the secondary
    // animation has no parent and the route above slides over a page that does not follow it.
    const bool coordinates = next && next->m_controller && canTransitionTo(next) && next->canTransitionFrom(this);
    m_secondary->setParentAnimation(coordinates ? next->animation() : nullptr);
    emit nextRouteChanged();
    emit stateChanged();
}

void Route::didPopNext(Route*) {}

// Lets go of the next route's animation, which may be deleted before this route. The controller is
// stopped but kept, as animation() can still be asked for until the route is deleted.
void Route::dispose()
{
    m_disposed = true;
    m_secondary->setParentAnimation(nullptr);
    if (m_controller)
        m_controller->stop();
}

// False as soon as the route is popped, even while it is still animating out.
bool Route::isCurrent() const
{
    return m_navigator && m_navigator->currentRoute() == this;
}

// Counts active routes only: with history [A leaving, B], B is the first.
bool Route::isFirst() const
{
    if (!m_navigator)
        return false;
    const auto active = m_navigator->routes();
    return !active.empty() && active.front() == this;
}

Animation* Route::animation() const
{
    return m_controller ? static_cast<Animation*>(m_controller.get()) : ConstantAnimation::alwaysDismissed();
}

Animation* Route::secondaryAnimation() const
{
    return m_secondary;
}

// Unlike isFirst(), this walks the whole history, so the neighbour may be a route that is already
// leaving.
Route* Route::nextRoute() const
{
    if (!m_navigator)
        return nullptr;
    const auto& h = m_navigator->history();
    auto it = std::find(h.begin(), h.end(), this);
    if (it == h.end() || ++it == h.end())
        return nullptr;
    return *it;
}

Route* Route::previousRoute() const
{
    if (!m_navigator)
        return nullptr;
    const auto& h = m_navigator->history();
    auto it = std::find(h.begin(), h.end(), this);
    if (it == h.end() || it == h.begin())
        return nullptr;
    return *(it - 1);
}

// An entry belongs to one route at a time. Adding it to the same route again keeps its place in
// the order; adding it to another moves it there.
void Route::addLocalHistoryEntry(LocalHistoryEntry* entry)
{
    if (!entry || entry->m_route == this)
        return;
    if (entry->m_route)
        entry->m_route->removeLocalHistoryEntry(entry);
    entry->m_route = this;
    m_localHistory.push_back(entry);
    emit stateChanged();
}

void Route::removeLocalHistoryEntry(LocalHistoryEntry* entry)
{
    auto it = std::find(m_localHistory.begin(), m_localHistory.end(), entry);
    if (it == m_localHistory.end())
        return;
    m_localHistory.erase(it);
    entry->m_route = nullptr;
    emit stateChanged();
}

// Null and duplicates are ignored, so a scope is asked once per pop.
void Route::addPopScope(const PopScopeEntry* scope)
{
    if (scope && std::find(m_popScopes.begin(), m_popScopes.end(), scope) == m_popScopes.end())
        m_popScopes.push_back(scope);
}

void Route::removePopScope(const PopScopeEntry* scope)
{
    m_popScopes.erase(std::remove(m_popScopes.begin(), m_popScopes.end(), scope), m_popScopes.end());
}

// The tests run in order of precedence. A pop the route serves itself is allowed even on the first
// route and past a refusing scope; then one refusing scope is enough to block; only then does the
// first route bubble, leaving the pop to the caller.
RoutePopDisposition Route::popDisposition() const
{
    if (willHandlePopInternally())
        return RoutePopDisposition::pop;
    for (const PopScopeEntry* s : m_popScopes) {
        if (s->canPop && !s->canPop())
            return RoutePopDisposition::doNotPop;
    }
    return isFirst() ? RoutePopDisposition::bubble : RoutePopDisposition::pop;
}

void Route::notifyPopInvoked(bool didPop)
{
    // Walks a copy and checks that each scope is still registered, because a callback may add or
    // remove scopes, including ones not yet reached.
    const auto scopes = m_popScopes;
    for (const PopScopeEntry* s : scopes) {
        if (std::find(m_popScopes.begin(), m_popScopes.end(), s) != m_popScopes.end() && s->onPopInvoked)
            s->onPopInvoked(didPop);
    }
}

// The search starts at context itself, so a RouteHost passed in finds its own route. With nested
// hosts the nearest one wins.
Route* Route::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<const RouteHost*>(w))
            return host->route();
    }
    return nullptr;
}

// Deletes at once, whereas finishRoute defers it; used when the navigator itself goes away.
void Route::destroyHost()
{
    if (m_host)
        delete m_host.data();
}

void Route::setOffstage(bool offstage)
{
    if (assignIfChanged(m_offstage, offstage))
        emit stateChanged();
}

void Route::attach(Navigator* navigator)
{
    m_navigator = navigator;
    setParent(navigator);
}

void Route::setActive(bool active)
{
    if (assignIfChanged(m_active, active))
        emit stateChanged();
}

// Leaves the old route before joining the new one, so m_entry is registered with one route at
// most. Null just unregisters it.
void PopScopeBinding::setRoute(Route* route)
{
    if (route == m_route)
        return;
    if (m_route)
        m_route->removePopScope(&m_entry);
    m_route = route;
    if (route)
        route->addPopScope(&m_entry);
}

// ---------------------------------------------------------------------------------------------
// RouteHost and barrier

RouteHost::RouteHost(Route* route, QWidget* parent) : QWidget(parent), m_route(route)
{
    setObjectName(QStringLiteral("RouteHost"));
    setFocusPolicy(Qt::NoFocus);
}

void RouteHost::setBarrier(QWidget* barrier)
{
    m_barrier = barrier;
    placeLayer(barrier, Stack::below);
}

void RouteHost::setContent(QWidget* content)
{
    m_content = content;
    placeLayer(content, Stack::above);
}

void RouteHost::placeLayer(QWidget* layer, Stack stack)
{
    if (!layer)
        return;
    // Moving a widget to a new parent hides it, hence the show() at the end.
    layer->setParent(this);
    layer->setGeometry(rect());
    if (stack == Stack::below)
        layer->lower();
    else
        layer->raise();
    layer->show();
}

void RouteHost::resizeEvent(QResizeEvent*)
{
    if (m_barrier)
        m_barrier->setGeometry(rect());
    if (m_content)
        m_content->setGeometry(rect());
}

// Escape arrives here when the focused widget inside leaves the key unhandled. It is accepted even
// if a pop scope refuses, so it does not travel on to widgets further up.
void RouteHost::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && m_route && m_route->navigator() && m_route->isCurrent()) {
        m_route->navigator()->maybePop();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

TapBarrier::TapBarrier(QString label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    if (!label.isEmpty())
        setAccessibleName(label);
}

// Accepted so that the press does not propagate to the parent and the release comes back here.
void TapBarrier::mousePressEvent(QMouseEvent* e)
{
    m_pressed = true;
    e->accept();
}

void TapBarrier::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (!m_pressed)
        return;
    m_pressed = false;
    // A press dragged off the barrier before release does not count as a tap.
    if (rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}

// When not dismissible the callback is null, yet the barrier still takes the presses and so
// shields the page below.
ModalBarrier::ModalBarrier(std::optional<Color> color, bool dismissible, QString label,
                           std::function<void()> onDismiss, QWidget* parent)
    : TapBarrier(std::move(label), dismissible ? std::move(onDismiss) : nullptr, parent), m_color(color),
      m_dismissible(dismissible)
{
    setObjectName(QStringLiteral("ModalBarrier"));
}

void ModalBarrier::setColor(std::optional<Color> color)
{
    if (assignIfChanged(m_color, color))
        update();
}

void ModalBarrier::paintEvent(QPaintEvent*)
{
    if (!m_color || m_color->isTransparent())
        return;
    QPainter p(this);
    p.fillRect(rect(), m_color->toQColor());
}

// ---------------------------------------------------------------------------------------------
// Navigator

Navigator::Navigator(QWidget* parent) : QWidget(parent), m_layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("Navigator"));
    // StackAll keeps all hosts visible together; the default mode would show just the current one
    // and hide the page under a dialog or a running transition.
    m_layout->setStackingMode(QStackedLayout::StackAll);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Installed on the application, since focus and shortcut events go to widgets and actions deep
    // inside the pages.
    qApp->installEventFilter(this);
}

Navigator::~Navigator()
{
    qApp->removeEventFilter(this);
    const auto routes = m_history;
    // Emptied first, so listeners and callbacks run below find no current route, and finishRoute()
    // returns early instead of handling a route that is being deleted here.
    m_history.clear();
    for (Route* r : routes) {
        r->setActive(false);
        r->m_popped.complete(std::nullopt);
        if (!r->m_disposed)
            r->dispose();
        r->m_completed.complete(std::nullopt);
        r->destroyHost();
        delete r;
    }
}

// Without root the nearest navigator is returned; with root the walk goes on to the top and the
// outermost one wins. The context itself counts.
Navigator* Navigator::maybeOf(const QWidget* context, bool root)
{
    Navigator* found = nullptr;
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* n = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            found = n;
            if (!root)
                return n;
        }
    }
    return found;
}

Navigator* Navigator::of(const QWidget* context, bool root)
{
    Navigator* n = maybeOf(context, root);
    if (!n)
        kolven::runtime::logWarning(QStringLiteral("no navigator above the context; nothing is pushed"));
    return n;
}

void Navigator::install(Route* route)
{
    // Attached first, because Route::install parents the host to m_navigator.
    route->attach(this);
    route->install();
    if (RouteHost* host = route->host()) {
        m_layout->addWidget(host);
        host->setGeometry(rect()); // laid out at once: its first frame may snapshot it
        host->show();
    }
}

RouteFuture Navigator::pushRoute(Route* route)
{
    if (!route)
        return {};
    if (route->takesFocus()) {
        // Remembered before the page is built, as building it may move the focus. A focus in
        // another window is not recorded and so not restored on pop.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window())
            route->m_focusBefore = focus;
    }
    install(route);
    // Active and in the history before didPush(), so that isCurrent() holds when the animation
    // starts and the route below is already linked to it.
    route->setActive(true);
    m_history.push_back(route);
    updateNextLinks();
    updateStacking();
    RouteFuture popped = route->popped();
    route->didPush();
    if (route->takesFocus() && route->host()) {
        RouteHost* host = route->host();
        QWidget* target = host->focusProxy() ? host->focusProxy() : nullptr;
        if (!target) {
            // The focus chain is a ring, so the walk ends on returning to the host. It takes the
            // first enabled, visible descendant that accepts Tab focus; a focus proxy set on the
            // host goes before it.
            for (QWidget* w = host->nextInFocusChain(); w && w != host; w = w->nextInFocusChain()) {
                if (host->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(host) &&
                    (w->focusPolicy() & Qt::TabFocus)) {
                    target = w;
                    break;
                }
            }
        }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        else {
            // Nothing focusable: take the focus off the covered page so its keys stay quiet.
            host->setFocusPolicy(Qt::StrongFocus);
            host->setFocus(Qt::OtherFocusReason);
        }
    }
    emit routesChanged();
    return popped;
}

// Places a route without animation and, unlike pushRoute, without moving the focus or returning a
// future.
void Navigator::addRoute(Route* route)
{
    if (!route)
        return;
    install(route);
    route->setActive(true);
    m_history.push_back(route);
    route->didAdd();
    updateNextLinks();
    updateStacking();
    emit routesChanged();
}

// Does not ask popDisposition(): pop scopes cannot refuse, and even the first route goes.
// maybePop() is the call that respects them.
bool Navigator::pop(std::any result)
{
    Route* top = currentRoute();
    if (!top)
        return false;
    return popRoute(top, std::move(result));
}

bool Navigator::maybePop(std::any result)
{
    Route* top = currentRoute();
    if (!top)
        return false;
    switch (top->popDisposition()) {
    // Scopes are not notified here: nothing was refused, and the caller may pass the request on.
    case RoutePopDisposition::bubble:
        return false;
    case RoutePopDisposition::doNotPop:
        top->notifyPopInvoked(false);
        return false;
    case RoutePopDisposition::pop:
        break;
    }
    // popRoute runs callbacks and completes futures, any of which may delete the route.
    QPointer<Route> guard(top);
    const bool done = popRoute(top, std::move(result));
    if (guard)
        guard->notifyPopInvoked(done);
    return done;
}

// True means the pop was consumed, not that the route left: when a local history entry took it,
// the route stays and result is dropped. False is for a null, inactive or foreign route, which
// also makes a second pop of a leaving route harmless.
bool Navigator::popRoute(Route* route, std::any result)
{
    if (!route || !route->isActive() || route->navigator() != this)
        return false;
    if (!route->didPop(result))
        return true; // a local history entry was served; the route stays
    route->setActive(false);
    route->m_wasPopped = true;
    route->m_popped.complete(std::move(result));
    // The route is still in the history here, so its predecessor can be found.
    if (Route* previous = route->previousRoute())
        previous->didPopNext(route);
    // Must precede the focus step: restoreFocus() skips invisible widgets, and this pass is what
    // shows the page below again. The focus is also left alone if another modal route still covers
    // the old widget.
    updateStacking();
    if (route->m_focusBefore && !isCoveredByModal(route->m_focusBefore))
        restoreFocus(route->m_focusBefore);
    emit routesChanged();
    // If reverse() finished at once within didPop, the status listener saw the route still active
    // and did not finish it, so that happens here. A second call would find the route gone from
    // the history and return.
    if (route->m_controller && route->m_controller->isDismissed())
        finishRoute(route);
    return true;
}

// Takes a route out from anywhere in the history with no exit animation and no didPop(), so local
// history entries cannot hold it back. Its popped future completes without a result.
void Navigator::removeRoute(Route* route)
{
    if (!route || route->navigator() != this || !contains(route))
        return;
    const bool wasActive = route->isActive();
    route->setActive(false);
    route->m_popped.complete(std::nullopt);
    if (wasActive && route->m_focusBefore)
        restoreFocus(route->m_focusBefore);
    finishRoute(route);
}

void Navigator::finishRoute(Route* route)
{
    auto it = std::find(m_history.begin(), m_history.end(), route);
    if (it == m_history.end())
        return;
    // Erased before dispose(), so a nested call triggered from there returns at the test above.
    m_history.erase(it);
    if (!route->m_disposed)
        route->dispose();
    if (RouteHost* host = route->host()) {
        // Hidden now, as deletion waits for the event loop. Both host and route use deleteLater()
        // because this can run inside a signal of the route's own controller.
        host->hide();
        m_layout->removeWidget(host);
        host->deleteLater();
    }
    updateNextLinks();
    updateStacking();
    route->m_completed.complete(std::nullopt);
    route->deleteLater();
    emit routesChanged();
}

// Pushing C on [A, B] calls didChangeNext(C) on B alone; A keeps its link to B and hears nothing.
void Navigator::updateNextLinks()
{
    for (std::size_t i = 0; i < m_history.size(); ++i) {
        Route* r = m_history[i];
        Route* next = i + 1 < m_history.size() ? m_history[i + 1] : nullptr;
        if (r->m_disposed)
            continue;
        // Only a change of the route above is announced.
        Animation* wanted = nullptr;
        if (next && next->m_controller && r->canTransitionTo(next) && next->canTransitionFrom(r))
            wanted = next->animation();
        // m_linkedAny records that a route was above, so its loss is announced even when
        // m_linkedNext already reads null.
        if (r->m_linkedNext != next || (!next && r->m_linkedAny)) {
            r->m_linkedNext = next;
            r->m_linkedAny = next != nullptr;
            r->didChangeNext(next);
        } else if (r->m_secondary->parentAnimation() != wanted) {
            // Same route above, but its animation or the consent of either side has changed: the
            // parent is swapped without an announcement.
            r->m_secondary->setParentAnimation(wanted);
        }
    }
}

void Navigator::updateStacking()
{
    // Hosts stack in history order; routes fully covered by an opaque route that has arrived are
    // hidden, so they cost no painting.
    bool covered = false;
    for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
        Route* r = *it;
        RouteHost* host = r->host();
        if (!host)
            continue;
        host->setVisible(!covered);
        // With [A, B, C], where B is opaque and at rest and C is a see-through dialog, C covers
        // nothing, B stays visible and A is hidden. A popped B is inactive and no longer covers,
        // so A shows during the exit; the same holds while B's secondary animation runs.
        if (r->isActive() && r->opaque() && r->m_controller && r->m_controller->isCompleted() &&
            r->secondaryAnimation()->isDismissed())
            covered = true;
    }
    // Raised from bottom to top, so the last route ends up highest, and the overlay after that.
    for (Route* r : m_history) {
        if (r->host())
            r->host()->raise();
    }
    if (m_overlay)
        m_overlay->raise();
}

namespace {
// The navigator's overlay: as large as the navigator, above its routes, transparent to pointers.
class NavigatorOverlayLayer final : public QWidget {
public:
    explicit NavigatorOverlayLayer(QWidget* navigator) : QWidget(navigator)
    {
        setObjectName(QStringLiteral("NavigatorOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The overlay is not in the stacked layout, so it follows the navigator's size by watching
        // its resize events.
        navigator->installEventFilter(this);
        setGeometry(navigator->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
};
} // namespace

// Created on first use; from then on each stacking pass lifts it above the routes again.
QWidget* Navigator::overlay()
{
    if (!m_overlay) {
        m_overlay = new NavigatorOverlayLayer(this);
        m_overlay->show();
        m_overlay->raise();
    }
    return m_overlay;
}

void Navigator::restoreFocus(const QPointer<QWidget>& widget)
{
    if (!widget)
        return;
    QPointer<QWidget> w = widget;
    // The page under a popped route may be shown again only by the stacking pass above.
    if (w->isVisible() && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

// A single route still counts as poppable while it can serve the pop itself.
bool Navigator::canPop() const
{
    const auto active = routes();
    if (active.empty())
        return false;
    return active.size() > 1 || active.back()->willHandlePopInternally();
}

Route* Navigator::currentRoute() const
{
    for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
        if ((*it)->isActive())
            return *it;
    }
    return nullptr;
}

std::vector<Route*> Navigator::routes() const
{
    std::vector<Route*> out;
    for (Route* r : m_history) {
        if (r->isActive())
            out.push_back(r);
    }
    return out;
}

bool Navigator::contains(const Route* route) const
{
    return std::find(m_history.begin(), m_history.end(), route) != m_history.end();
}

// Gestures may overlap, so they are counted: two starts and two stops emit true once and false
// once. A stop without a start is ignored and cannot push the count below zero.
void Navigator::didStartUserGesture()
{
    if (++m_gestureDepth == 1)
        emit userGestureChanged(true);
}

void Navigator::didStopUserGesture()
{
    if (m_gestureDepth == 0)
        return;
    if (--m_gestureDepth == 0)
        emit userGestureChanged(false);
}

// Works through the whole history, so transitions of routes already leaving are muted or resumed
// too.
void Navigator::setTickerEnabled(bool enabled)
{
    if (!assignIfChanged(m_tickerEnabled, enabled))
        return;
    for (Route* r : m_history) {
        if (r->m_controller)
            r->m_controller->setTickerMuted(!enabled);
    }
    emit tickerModeChanged(enabled);
}

QSize Navigator::sizeHint() const
{
    return QSize(400, 600);
}

// Skips leaving and non-modal routes, so the focus trap is lifted as soon as a dialog is popped,
// before its animation ends.
RouteHost* Navigator::topModalHost() const
{
    for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
        Route* r = *it;
        if (r->isActive() && r->isModal() && r->host())
            return r->host();
    }
    return nullptr;
}

// With [A, dialog, menu] and a non-modal menu, the dialog is the top modal route: widgets in A are
// covered, those in the dialog or the menu are not. Widgets outside this navigator are not covered
// either.
bool Navigator::isCoveredByModal(const QWidget* widget) const
{
    if (!widget || !isAncestorOf(widget))
        return false;
    RouteHost* top = topModalHost();
    if (!top || top->isAncestorOf(widget))
        return false;
    // Covered when it lies in the host of a route below the top modal one.
    bool belowTop = false;
    for (auto it = m_history.rbegin(); it != m_history.rend(); ++it) {
        RouteHost* host = (*it)->host();
        if (host == top) {
            belowTop = true;
            continue;
        }
        if (belowTop && host && host->isAncestorOf(widget))
            return true;
    }
    return false;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && isCoveredByModal(w)) {
            // The focus trap: keys stay with the top modal route.
            RouteHost* top = topModalHost();
            QWidget* target = nullptr;
            for (QWidget* c = top->nextInFocusChain(); c && c != top; c = c->nextInFocusChain()) {
                if (top->isAncestorOf(c) && c->isEnabled() && c->isVisibleTo(top) && (c->focusPolicy() & Qt::TabFocus)) {
                    target = c;
                    break;
                }
            }
            // A modal page with nothing to focus takes the keys on its host, where Escape still
            // works.
            if (!target) {
                top->setFocusPolicy(Qt::StrongFocus);
                target = top;
            }
            QPointer<QWidget> t(target);
            // Deferred, since moving the focus while FocusIn is being delivered would nest one
            // focus change in another. The target may be gone by then, hence the weak pointer.
            kolven::runtime::Scheduler::instance().microtask([t] {
                if (t)
                    t->setFocus(Qt::OtherFocusReason);
            });
        }
        break;
    }
    case QEvent::Shortcut: {
        // Shortcuts of pages under a modal route do not fire.
        QWidget* owner = nullptr;
        if (auto* sc = qobject_cast<QShortcut*>(watched))
            owner = qobject_cast<QWidget*>(sc->parent());
        else if (auto* action = qobject_cast<QAction*>(watched))
            owner = qobject_cast<QWidget*>(action->parent());
        // Returning true swallows the event, so the covered page's shortcut or action is not
        // triggered. The owner is the parent widget; without one the event passes.
        if (owner && isCoveredByModal(owner))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Here mounted means having a navigator at or above the context; null is not mounted.
bool isMounted(const QWidget* context)
{
    return context && Navigator::maybeOf(context) != nullptr;
}

} // namespace vantor_ui
