/*
 * Gives card metrics that ignore the density passed in, and keeps a density and scale in a scope
 * on a host widget for the widgets below it; without such a scope they get mobile and 1.0.
 */
#include "views/dashboard/dashboard_density.h"

#include "vantor_ui/runtime/scope.h"

namespace kolven::views::dashboard {

namespace {

struct DensityTag {};
using DensityScopeType = vantor_ui::Scope<DashboardDensityScope::Value, DensityTag>;

} // namespace

double dashboardCardRadius(DashboardDensity)
{
    return kDashboardCardRadius;
}

QMarginsF dashboardCardInsets(DashboardDensity)
{
    return {20, 18, 20, 18};
}

void DashboardDensityScope::install(QWidget* host, Value value)
{
    // The nearest scope may belong to an ancestor; only one on this very host is updated.
    if (auto* existing = DensityScopeType::nearestOf(host); existing && existing->host() == host) {
        existing->setValue(value);
        return;
    }
    new DensityScopeType(host, value);
}

DashboardDensity DashboardDensityScope::of(QWidget* context)
{
    return DensityScopeType::of(context, Value {}).density;
}

double DashboardDensityScope::scaleOf(QWidget* context)
{
    return DensityScopeType::of(context, Value {}).scale;
}

} // namespace kolven::views::dashboard
