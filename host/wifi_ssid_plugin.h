#pragma once

#include <QString>

#include <optional>

namespace kolven::engine {
class ChannelRegistry;
} // namespace kolven::engine

namespace kolven::host {

// The SSID of the Wi-Fi network NetworkManager reports active (the access point of the first
// activated wireless connection); none without NetworkManager, Wi-Fi or a network. Blocks on
// the system bus: call it off the main thread.
[[nodiscard]] std::optional<QString> readActiveWifiSsid();

// The host half of "wifi_ssid" over NetworkManager. The desktop asks no permission for the
// name, so both permission methods answer 0 (granted). Names are read one at a time on a
// private thread and answered on the main thread.
void registerWifiSsidPlugin(engine::ChannelRegistry& registry);

} // namespace kolven::host
