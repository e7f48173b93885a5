#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/simulation.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace vantor_ui {

// Holds a pushed route's entrance through the frame that first builds and lays out its page:
// the controller's ticker is muted from the push to the end of that frame (or until the page's
// arrival holds are released, at most 200 ms), and the motion then starts one frame in, so no
// time is lost. UI thread only.
class DeferredPush final {
public:
    static constexpr Duration kHoldLimit = Duration(200'000);

    explicit DeferredPush(Route* route);
    ~DeferredPush();
    DeferredPush(const DeferredPush&) = delete;
    DeferredPush& operator=(const DeferredPush&) = delete;

    // Around the push of the next layer: begin() mutes and opens for holds (false when the push
    // is not deferred: no controller, or its ticker already muted), end() schedules the release.
    bool begin();
    void end();

    [[nodiscard]] bool takesHolds() const { return m_takesHolds; }
    [[nodiscard]] bool holding() const { return m_holding; }
    [[nodiscard]] int pendingHolds() const;
    // One display frame while the held run's first tick is due, then zero.
    [[nodiscard]] std::shared_ptr<double> offsetSeconds() const { return m_offset; }

    // Registered by ArrivalHold; completing the token releases it.
    struct Hold {
        bool done = false;
        std::function<void()> onDone;
        void complete()
        {
            if (done)
                return;
            done = true;
            if (onDone)
                onDone();
        }
    };
    void addHold(std::shared_ptr<Hold> hold);

private:
    void endOfFirstFrame();
    void waitForHolds();
    void release();

    QPointer<Route> m_route;
    bool m_takesHolds = true; // holds of the page built with the route count too
    bool m_holding = false;
    bool m_muted = false;
    int m_generation = 0;
    std::vector<std::shared_ptr<Hold>> m_holds;
    std::shared_ptr<double> m_offset = std::make_shared<double>(0.0);
    std::uint64_t m_limitTimer = 0;
};

// Shifts a simulation's clock by a shared offset (the deferred push's one frame).
class ShiftedSimulation final : public Simulation {
public:
    ShiftedSimulation(std::shared_ptr<const Simulation> inner, std::shared_ptr<double> offset);
    double x(double t) const override { return m_inner->x(t + *m_offset); }
    double dx(double t) const override { return m_inner->dx(t + *m_offset); }
    bool isDone(double t) const override { return m_inner->isDone(t + *m_offset); }
    std::optional<double> finalValue() const override { return m_inner->finalValue(); }

private:
    std::shared_ptr<const Simulation> m_inner;
    std::shared_ptr<double> m_offset;
};

// A linear run from start to end over a duration (the fade route's timed entrance as a
// simulation, so the deferred push can shift it).
class LinearSimulation final : public Simulation {
public:
    LinearSimulation(double start, double end, double seconds);
    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override { return t >= m_seconds; }
    std::optional<double> finalValue() const override { return m_end; }

private:
    double m_start;
    double m_end;
    double m_seconds;
};

// The deferred push of a route, when it has one.
[[nodiscard]] DeferredPush* deferredPushOf(Route* route);
// Installs on the route's host what the kit's arrival holds and arrival checks read
// (RouteArrivalScope): arriving while any route carrying the host moves, holds on the entrance.
void installRouteArrival(Route* route);

} // namespace vantor_ui
