/*
 * Maps a dashboard card kind to a newly built widget, handing it the container and parent together
 * with the flags or counts that make up the default form of that card.
 */
#include "views/dashboard/dashboard_cards.h"

#include "views/dashboard/connection_stats_card.h"
#include "views/dashboard/current_outbound_card.h"
#include "views/dashboard/intranet_ip_card.h"
#include "views/dashboard/memory_info_card.h"
#include "views/dashboard/mode_cards.h"
#include "views/dashboard/network_speed_card.h"
#include "views/dashboard/profiles_card.h"
#include "views/dashboard/proxy_groups_card.h"
#include "views/dashboard/service_status_card.h"

namespace kolven::views::dashboard {

// With a parent, Qt deletes the card along with it; without one, the caller owns the result.
QWidget* buildDashboardCard(reactive::ProviderContainer& container, DashboardWidget kind, QWidget* parent)
{
    using W = DashboardWidget;
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // without a card. A value outside the listed kinds ends in nullptr.
    switch (kind) {
    case W::currentOutbound: return new CurrentOutboundCard(container, {}, parent);
    case W::networkSpeed: return new NetworkSpeedCard(container, true, parent);
    case W::outboundMode: return new OutboundModeCard(container, false, parent);
    case W::vpnButton: return new VpnCard(container, parent);
    case W::networkTakeover: return new NetworkTakeoverCard(container, parent);
    case W::serviceStatus: return new ServiceStatusCard(container, 2, parent);
    case W::profiles: return new ProfilesCard(container, true, parent);
    case W::proxyGroups: return new ProxyGroupsCard(container, parent);
    case W::connectionStats: return new ConnectionStatsCard(container, true, parent);
    case W::intranetIp: return new IntranetIpCard(container, parent);
    case W::memoryInfo: return new MemoryInfo(container, parent);
    }
    return nullptr;
}

} // namespace kolven::views::dashboard
