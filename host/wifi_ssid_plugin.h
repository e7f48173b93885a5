#pragma once

#include <QString>

#include <optional>

namespace kolven::engine {
class ChannelRegistry;
} // namespace kolven::engine

namespace kolven::host {

// Whether NetworkManager can be asked at all: a system bus on which it is registered.
[[nodiscard]] bool wifiSsidReachable();
// The SSID of the Wi-Fi network NetworkManager reports active (the access point of the first
// activated wireless connection); none without NetworkManager, Wi-Fi or a network. Blocks on
// the system bus: call it off the main thread.
[[nodiscard]] std::optional<QString> readActiveWifiSsid();

// The host half of "wifi_ssid" over NetworkManager. The desktop asks no permission for the
// name, so both permission methods answer 0 (granted); getSsid fails with "unavailable" when
// NetworkManager cannot be reached, so a caller can tell that from no Wi-Fi. Names are read one at a time on a
// private thread and answered on the main thread.
void registerWifiSsidPlugin(engine::ChannelRegistry& registry);

} // namespace kolven::host
