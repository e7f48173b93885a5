#include "views/dashboard/dashboard_card.h"

#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_density.h"

namespace kolven::views::dashboard {

DashboardCard::DashboardCard(Args args, QWidget* content, QWidget* parent)
    : PressSurface(PressSurface::Args {}, nullptr, parent), m_args(std::move(args))
{
    setAccessibleName(m_args.semanticLabel);
    setChild(content);
    setArgs(build());
}

void DashboardCard::setOnTap(std::function<void()> onTap)
{
    m_args.onTap = std::move(onTap);
    setArgs(build());
}

void DashboardCard::contextChanged()
{
    setArgs(build());
}

vantor_ui::PressSurface::Args DashboardCard::build()
{
    const auto palette = DashboardColors::of(this);
    const DashboardDensity density = DashboardDensityScope::of(this);
    PressSurface::Args a;
    a.color = palette.card;
    a.shape = vantor_ui::AppShape::all(dashboardCardRadius(density));
    a.padding = m_args.insets.value_or(dashboardCardInsets(density));
    a.shadow = Shadow {kElevation, palette.cardShadow, kShadowMargin};
    a.onPressed = m_args.onTap;
    return a;
}

} // namespace kolven::views::dashboard
