#include "views/dashboard/dashboard_openers.h"

namespace kolven::views {

DashboardOpeners& dashboardOpeners()
{
    static DashboardOpeners openers;
    return openers;
}

} // namespace kolven::views
