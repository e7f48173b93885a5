#pragma once

#include "providers/ip_quality_state.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace kolven::manager::integration {

using WifiSsidPermission = providers::WifiSsidPermission;

// The library's client of the "wifi_ssid" channel: the current Wi-Fi network's name and the
// permission the platform asks for it. Channel errors reach the caller. UI thread only.
class WifiSsidManager final {
public:
    static constexpr const char* kChannel = "wifi_ssid";

    [[nodiscard]] static WifiSsidManager& instance();

    [[nodiscard]] QCoro::Task<std::optional<QString>> getSsid() const;
    [[nodiscard]] QCoro::Task<WifiSsidPermission> checkPermission() const;
    [[nodiscard]] QCoro::Task<WifiSsidPermission> requestPermission() const;
};

[[nodiscard]] inline WifiSsidManager& wifiSsidManager()
{
    return WifiSsidManager::instance();
}

} // namespace kolven::manager::integration
