#pragma once

// The sample state the screen pictures are made from, shared by the screens' own pictures and
// the home that shows them as its pages.

#include "models/group.h"
#include "models/profile.h"
#include "models/theme_props.h"
#include "platform/reactive/provider_container.h"
#include "providers/delay_state.h"

#include <vector>

namespace kolven::views::dashboard {
class DashboardView;
} // namespace kolven::views::dashboard

namespace gallery {

// A subscription profile with traffic used and an expiry date.
[[nodiscard]] kolven::models::Profile sampleProfile();
// IP quality from a cache that answers at once, never from the network.
[[nodiscard]] kolven::reactive::Override sampleIpQuality();

// The dashboard: the profile, every card shown, the proxy running or stopped.
[[nodiscard]] std::vector<kolven::reactive::Override> dashboardSampleOverrides();
void prepareDashboardSample(kolven::reactive::ProviderContainer& container, bool running);
// What the cards show of a running core once they exist (connections, memory).
void finishDashboardSample(kolven::views::dashboard::DashboardView* view, bool running);
// The message keys of the dashboard's texts that give way by design: the connection figures
// share their card's width equally, and the organisation takes what the run time leaves.
[[nodiscard]] std::vector<QString> dashboardCutsAllowed();

// The node list: five groups of eighteen nodes, most tested, sorted by name or by delay.
struct ProxiesSample {
    std::vector<kolven::models::Group> groups;
    kolven::models::DelayMap delays;
    kolven::models::Profile profile;
};
[[nodiscard]] ProxiesSample proxiesSample(bool byDelay);
[[nodiscard]] std::vector<kolven::reactive::Override> proxiesSampleOverrides(const ProxiesSample& sample);
void prepareProxiesSample(kolven::reactive::ProviderContainer& container, const ProxiesSample& sample,
                          kolven::models::ProxiesStyleProps style, bool byDelay);

} // namespace gallery
