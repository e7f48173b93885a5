/*
 * Wraps a content widget in a pressable, shadowed surface and keeps its look in step with theme
 * and density. The constructor, a changed tap and a context change all go through build(), which
 * derives a full set of surface arguments from m_args and the widget's current scopes. The two
 * size functions read the padding back from those arguments, so measuring follows the insets that
 * build() chose.
 */
#include "views/dashboard/dashboard_card.h"

#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_density.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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

int DashboardCard::heightForWidth(int width) const
{
    const QWidget* c = child();
    if (!c || c->isHidden() || !c->hasHeightForWidth())
        return PressSurface::heightForWidth(width);
    const QMarginsF padding = PressSurface::args().padding;
    const double room = 2 * kShadowMargin;
    // The shadow room is 6 on both sides: at width 300 with side insets of 20, the content is
    // measured at 300 - 12 - 40 = 248.
    const int inner = int(std::lround(width - room - padding.left() - padding.right()));
    return int(std::ceil(c->heightForWidth(std::max(0, inner)) + padding.top() + padding.bottom() + room));
}

QSize DashboardCard::minimumSizeHint() const
{
    const QWidget* c = child();
    // A default QSize is -1 by -1, so without visible content both sides are clamped to 0 below
    // and only the padding and shadow room remain.
    const QSize content = c && !c->isHidden() ? c->minimumSizeHint().expandedTo(c->minimumSize()) : QSize();
    const QMarginsF padding = PressSurface::args().padding;
    const double room = 2 * kShadowMargin;
    return QSize(int(std::ceil(std::max(0, content.width()) + padding.left() + padding.right() + room)),
                 int(std::ceil(std::max(0, content.height()) + padding.top() + padding.bottom() + room)));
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

QVBoxLayout* dashboardCardColumn(QWidget* content, int gap)
{
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    return column;
}

DashboardCard* fillWithCard(QWidget* host, DashboardCard* card)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    return card;
}

} // namespace kolven::views::dashboard
