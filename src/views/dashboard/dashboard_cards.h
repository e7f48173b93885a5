#pragma once

#include "platform/reactive/provider_container.h"
#include "views/dashboard/dashboard_widget.h"

class QWidget;

namespace kolven::views::dashboard {

// The default card of a kind, as the dashboard and the card editor show it.
[[nodiscard]] QWidget* buildDashboardCard(reactive::ProviderContainer& container, DashboardWidget kind,
                                          QWidget* parent = nullptr);

} // namespace kolven::views::dashboard
