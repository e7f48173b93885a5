/*
 * Finds the route arrival through the context's scope, either to ask whether it is still arriving
 * or to take one hold on it.
 */
#include "vantor_ui/surfaces/arrival.h"

namespace vantor_ui {

bool isRouteArriving(QWidget* context)
{
    RouteArrival* r = RouteArrivalScope::of(context, nullptr, false);
    return r && r->arriving();
}

ArrivalHold::ArrivalHold(QWidget* context, bool released)
{
    if (released)
        return;
    m_route = RouteArrivalScope::of(context, nullptr, false);
    if (m_route) {
        m_route->hold();
        m_holding = true;
    }
}

ArrivalHold::~ArrivalHold()
{
    release();
}

void ArrivalHold::release()
{
    if (!m_holding)
        return;
    // Cleared first, so the destructor running after an explicit release() does not release the
    // route twice.
    m_holding = false;
    if (m_route)
        m_route->release();
}

} // namespace vantor_ui
