#pragma once

#include "vantor_ui/runtime/scope.h"

#include <QPointer>

namespace vantor_ui {

// What the routes carrying a widget tell about its arrival: whether any of them is still
// arriving, and holds on their entrance. The routes install it; without one nothing arrives and
// holds do nothing.
class RouteArrival {
public:
    virtual ~RouteArrival() = default;
    [[nodiscard]] virtual bool arriving() const = 0;
    virtual void hold() = 0;
    virtual void release() = 0;
};
struct RouteArrivalTag {};
using RouteArrivalScope = Scope<RouteArrival*, RouteArrivalTag>;

// True while a route that carries the context is offstage or animating in.
[[nodiscard]] bool isRouteArriving(QWidget* context);

// One pending hold on the entrance of the routes carrying a widget, released once: when asked,
// or when the holder goes.
class ArrivalHold final {
public:
    ArrivalHold(QWidget* context, bool released);
    ~ArrivalHold();
    ArrivalHold(const ArrivalHold&) = delete;
    ArrivalHold& operator=(const ArrivalHold&) = delete;
    void release();
    [[nodiscard]] bool holding() const { return m_holding; }

private:
    RouteArrival* m_route = nullptr;
    bool m_holding = false;
};

} // namespace vantor_ui
