/*
 * Delays a widget's updates until the routes around it stop moving. RouteMotion collects the
 * animations and navigators that count as motion; RouteMotionHold listens to their signals, keeps
 * one pending update and tries to release it on each signal. Release is direct when the frame
 * clock is idle, else it goes through settle(), which waits for a frame and for the remaining
 * frame callbacks. A generation counter lets a later settle or an applied update cancel a wait
 * already under way.
 */
#include "vantor_ui/routes/route_motion_hold.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/runtime/frame_clock.h"

namespace vantor_ui {

namespace {
std::function<Animation*(const QWidget*)>& sheetCoverReader()
{
    // Created on first use, so a reader can be installed before this file's other statics would be
    // ready.
    static std::function<Animation*(const QWidget*)> reader;
    return reader;
}
} // namespace

void setSheetCoverReader(std::function<Animation*(const QWidget*)> reader)
{
    sheetCoverReader() = std::move(reader);
}

RouteMotion::RouteMotion(const QWidget* context)
{
    for (Route* r : routesCarrying(context)) {
        if (r->controller())
            m_animations.emplace_back(r->animation());
        m_animations.emplace_back(r->secondaryAnimation());
        if (r->navigator())
            m_navigators.emplace_back(r->navigator());
    }
    // Last, the sheet covering the page's outer route, if any.
    if (const auto& reader = sheetCoverReader())
        if (Animation* cover = reader(context))
            m_animations.emplace_back(cover);
}

bool RouteMotion::isMoving() const
{
    for (const auto& a : m_animations)
        if (a && a->isAnimating())
            return true;
    for (const auto& n : m_navigators)
        if (n && n->userGestureInProgress())
            return true;
    return false;
}

bool RouteMotion::isUnderway() const
{
    for (const auto& a : m_animations)
        if (a && a->isAnimating() && a->value() > 0.0)
            return true;
    for (const auto& n : m_navigators)
        if (n && n->userGestureInProgress())
            return true;
    return false;
}

bool isRouteMoving(const QWidget* context)
{
    return RouteMotion(context).isMoving();
}

QCoro::Task<void> whenNothingAnimates(int besides)
{
    const auto start = kolven::runtime::Scheduler::instance().now();
    while (static_cast<int>(FrameClock::instance().transientCallbackCount()) > besides) {
        // The limit runs from the call, not from each frame, so a ticker that never stops cannot
        // hold the caller for good.
        if (kolven::runtime::Scheduler::instance().now() - start >= kolven::runtime::Millis(500))
            co_return;
        // The frame and the timer complete the same future, and whichever comes first resumes the
        // loop. At 480 ms the timer gets the remaining 20 ms.
        RouteFuture frame;
        FrameClock::instance().addEndOfFrameCallback([frame] { frame.complete(std::nullopt); });
        // The end of the 500 ms counts too, should no frame come.
        const auto left = kolven::runtime::Millis(500) - (kolven::runtime::Scheduler::instance().now() - start);
        const auto timer = kolven::runtime::Scheduler::instance().singleShot(left, [frame] { frame.complete(std::nullopt); });
        co_await frame;
        kolven::runtime::Scheduler::instance().cancel(timer);
    }
}

RouteMotionHold::RouteMotionHold(QWidget* owner) : QObject(owner), m_owner(owner)
{
    dependenciesChanged();
}

RouteMotionHold::~RouteMotionHold()
{
    detach();
    m_held = nullptr;
}

void RouteMotionHold::dependenciesChanged()
{
    Route* r = Route::of(m_owner);
    // Staying on the same route keeps the existing connections. The m_motion test lets the first
    // call through even when there is no route, as both pointers are then null.
    if (m_motion && r == m_route)
        return;
    detach();
    m_route = r;
    m_motion = std::make_unique<RouteMotion>(m_owner);
    for (const auto& a : m_motion->animations()) {
        if (a)
            m_connections.push_back(connect(a, &Animation::statusChanged, this, [this] { releaseHeld(); }));
    }
    for (const auto& n : m_motion->navigators()) {
        if (n)
            m_connections.push_back(connect(n, &Navigator::userGestureChanged, this, [this] { releaseHeld(); }));
    }
}

void RouteMotionHold::detach()
{
    for (auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_motion.reset();
}

void RouteMotionHold::updateWhenRouteSettled(std::function<void()> update)
{
    runOrHold(std::move(update), m_motion && m_motion->isMoving());
}

void RouteMotionHold::showFirstContent(std::function<void()> update)
{
    runOrHold(std::move(update), m_motion && m_motion->isUnderway());
}

void RouteMotionHold::runOrHold(std::function<void()> update, bool moving)
{
    // While settling, a new update is held even though nothing moves, so it replaces the waiting
    // one instead of running ahead of it. An update that runs now also discards the older held
    // one, which would otherwise overwrite newer content later.
    if (!m_settling && !moving) {
        m_held = nullptr;
        if (update)
            update();
        return;
    }
    m_held = std::move(update);
}

void RouteMotionHold::releaseHeld()
{
    // One signal may end one motion while another still runs; the update then waits for a later
    // signal.
    if (!m_owner || (m_motion && m_motion->isMoving()))
        return;
    if (FrameClock::instance().phase() == FrameClock::Phase::idle && FrameClock::instance().transientCallbackCount() == 0) {
        applyHeld();
        return;
    }
    settle();
}

QCoro::Task<void> RouteMotionHold::settle()
{
    const int g = ++m_generation;
    m_settling = true;
    RouteFuture frame;
    FrameClock::instance().addEndOfFrameCallback([frame] { frame.complete(std::nullopt); });
    co_await m_scope.guard(frame);
    co_await m_scope.guard(whenNothingAnimates());
    // If a second signal raises the generation from 1 to 2 during the wait, the first run stops
    // here and leaves m_settling set for the second.
    if (m_generation != g || !m_owner)
        co_return;
    m_settling = false;
    // Motion may have begun again during the wait; the update then stays held until the next
    // signal releases it.
    if (!m_motion || !m_motion->isMoving())
        applyHeld();
}

void RouteMotionHold::applyHeld()
{
    ++m_generation;
    m_settling = false;
    if (!m_held)
        return;
    // Taken out before the call, so the update may itself hold a new one without losing it. The
    // explicit null is needed because a moved-from std::function has an unspecified state.
    auto update = std::move(m_held);
    m_held = nullptr;
    update();
}

} // namespace vantor_ui
