/*
 * Holds a route's entrance still while its page is first built, then starts it one frame in.
 * begin() mutes the controller's ticker, end() waits for the end of the frame, and release()
 * unmutes at once or after the outstanding holds. The shared offset set there moves the clock of
 * any ShiftedSimulation built on it. RouteArrivalOfRoute feeds the holds in, handing one token to
 * each carrying route that still accepts them.
 */
#include "vantor_ui/routes/deferred_push.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/frame_clock.h"

#include "vantor_ui/surfaces/arrival.h"

namespace vantor_ui {

namespace {
DeferredPush* deferredPushOfRouteImpl(Route* route)
{
    if (auto* card = qobject_cast<CardRoute*>(route))
        return card->deferredPush();
    if (auto* fade = qobject_cast<FadePageRoute*>(route))
        return fade->deferredPush();
    return nullptr;
}
} // namespace

DeferredPush* deferredPushOf(Route* route)
{
    return deferredPushOfRouteImpl(route);
}

DeferredPush::DeferredPush(Route* route) : m_route(route) {}

// The timer's callback captures this, so it must not outlive the object.
DeferredPush::~DeferredPush()
{
    if (m_limitTimer)
        kolven::runtime::Scheduler::instance().cancel(m_limitTimer);
}

bool DeferredPush::begin()
{
    AnimationController* c = m_route ? m_route->controller() : nullptr;
    Navigator* nav = m_route ? m_route->navigator() : nullptr;
    // Nothing to defer: holds gathered so far are dropped with their callbacks, and since
    // m_holding is not set here, an end() after a first failed begin() does nothing.
    if (!c || !nav || !nav->tickerEnabled()) {
        m_takesHolds = false;
        for (auto& h : m_holds)
            h->onDone = nullptr;
        m_holds.clear();
        return false;
    }
    c->setTickerMuted(true);
    m_muted = true;
    m_holding = true;
    m_takesHolds = true;
    *m_offset = 0.0;
    return true;
}

void DeferredPush::end()
{
    if (!m_holding)
        return;
    // A newer end() makes callbacks of earlier ones stale. They test route before m_generation
    // because that read goes through this, which relies on the object living as long as its route.
    const int generation = ++m_generation;
    QPointer<Route> route = m_route;
    FrameClock::instance().addEndOfFrameCallback([this, route, generation] {
        if (!route || generation != m_generation)
            return;
        endOfFirstFrame();
    });
}

int DeferredPush::pendingHolds() const
{
    int n = 0;
    for (const auto& h : m_holds)
        n += h->done ? 0 : 1;
    return n;
}

void DeferredPush::addHold(std::shared_ptr<Hold> hold)
{
    if (!m_takesHolds || !hold)
        return;
    m_holds.push_back(std::move(hold));
}

void DeferredPush::endOfFirstFrame()
{
    // From here on addHold ignores new holds, so late content cannot prolong the wait.
    m_takesHolds = false;
    if (pendingHolds() == 0) {
        release();
        return;
    }
    waitForHolds();
}

void DeferredPush::waitForHolds()
{
    QPointer<Route> route = m_route;
    const int generation = m_generation;
    // Runs at each completion, and the last one releases: with two holds pending, the first leaves
    // one and returns, the second leaves none.
    auto check = [this, route, generation] {
        if (!route || generation != m_generation || !m_holding)
            return;
        if (pendingHolds() == 0)
            release();
    };
    for (auto& h : m_holds) {
        if (!h->done)
            h->onDone = check;
    }
    // The limit counts from the end of the first frame, not from the push, and releases even with
    // holds still pending.
    m_limitTimer = kolven::runtime::Scheduler::instance().singleShot(
        std::chrono::duration_cast<kolven::runtime::Millis>(kHoldLimit), [this, route, generation] {
            if (!route || generation != m_generation)
                return;
            // Zeroed first, so release() does not cancel the timer that is just firing.
            m_limitTimer = 0;
            if (m_holding)
                release();
        });
}

void DeferredPush::release()
{
    if (m_limitTimer) {
        kolven::runtime::Scheduler::instance().cancel(m_limitTimer);
        m_limitTimer = 0;
    }
    for (auto& h : m_holds)
        h->onDone = nullptr;
    m_holds.clear();
    m_holding = false;
    Navigator* nav = m_route ? m_route->navigator() : nullptr;
    AnimationController* c = m_route ? m_route->controller() : nullptr;
    if (!c)
        return;
    // The held run starts one frame in, as if it had moved in the frame that was held.
    *m_offset = seconds(frameIntervalOf(nav));
    // Falls back to about one 60 Hz frame when the navigator gives no usable interval.
    if (*m_offset <= 0.0)
        *m_offset = seconds(Duration(16'666));
    m_muted = false;
    // The ticker stays muted if the navigator's own ticker has been disabled meanwhile or the
    // navigator is gone.
    c->setTickerMuted(!(nav && nav->tickerEnabled()));
}

// inner must not be null. The base is initialised before the members, so the tolerance is read
// before inner is moved from.
ShiftedSimulation::ShiftedSimulation(std::shared_ptr<const Simulation> inner, std::shared_ptr<double> offset)
    : Simulation(inner->tolerance()), m_inner(std::move(inner)), m_offset(std::move(offset))
{
}

// The tiny floor keeps a zero duration from dividing by zero; such a run is at its end almost at
// once.
LinearSimulation::LinearSimulation(double start, double end, double seconds)
    : m_start(start), m_end(end), m_seconds(std::max(seconds, 1e-9))
{
}

// Clamped at both ends: from 0 to 1 over 0.3 s, t = 0.15 gives 0.5, a negative t gives 0, and t
// from 0.3 on gives exactly 1.
double LinearSimulation::x(double t) const
{
    if (t >= m_seconds)
        return m_end;
    return m_start + (m_end - m_start) * std::max(t, 0.0) / m_seconds;
}

double LinearSimulation::dx(double t) const
{
    return t >= m_seconds ? 0.0 : (m_end - m_start) / m_seconds;
}

// ---------------------------------------------------------------------------------------------

namespace {
// What the kit's arrival holds see of the routes carrying a widget.
class RouteArrivalOfRoute final : public QObject, public RouteArrival {
public:
    explicit RouteArrivalOfRoute(Route* route) : QObject(route), m_route(route) {}
    bool arriving() const override
    {
        if (!m_route || !m_route->host())
            return false;
        for (Route* r : routesCarrying(m_route->host())) {
            if (r->isOffstage() || r->animation()->isAnimating())
                return true;
        }
        return false;
    }
    void hold() override
    {
        // Every route carrying the widget that still takes holds waits for it.
        auto token = std::make_shared<DeferredPush::Hold>();
        bool held = false;
        if (m_route && m_route->host()) {
            for (Route* r : routesCarrying(m_route->host())) {
                DeferredPush* d = deferredPushOf(r);
                if (d && d->takesHolds()) {
                    d->addHold(token);
                    held = true;
                }
            }
        }
        // Kept only if some route took it. The token is shared, so completing it once counts for
        // every route that holds it.
        if (held)
            m_tokens.push_back(token);
    }
    void release() override
    {
        // Tokens are interchangeable: each call completes the oldest one outstanding, whichever
        // caller asked for it.
        for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it) {
            if (!(*it)->done) {
                auto token = *it;
                // Removed before completing, since complete() can start the entrance from inside
                // this call; the local copy keeps the token alive.
                m_tokens.erase(it);
                token->complete();
                return;
            }
        }
    }

private:
    QPointer<Route> m_route;
    std::vector<std::shared_ptr<DeferredPush::Hold>> m_tokens;
};
} // namespace

void installRouteArrival(Route* route)
{
    if (!route || !route->host())
        return;
    auto* arrival = new RouteArrivalOfRoute(route);
    // nearestOf may find a scope belonging to another host, so only one sitting on this very host
    // is reused; otherwise the route gets its own.
    RouteArrivalScope* scope = RouteArrivalScope::nearestOf(route->host());
    if (scope && scope->host() == route->host())
        scope->setValue(arrival);
    else
        new RouteArrivalScope(route->host(), arrival);
}

} // namespace vantor_ui
