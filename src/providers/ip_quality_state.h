#pragma once

#include "config/http_client.h"
#include "config/ip_quality_lookup.h"
#include "database/icon_rows.h"
#include "models/ip_quality.h"
#include "platform/reactive/providers.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::providers {

// ---- IP quality ----------------------------------------------------------------------------

inline const reactive::Provider<std::chrono::milliseconds> ipQualityMaxAgeProvider{
    "ipQualityMaxAgeProvider", [](reactive::Ref&) { return std::chrono::milliseconds(std::chrono::hours(72)); },
    reactive::Lifetime::keepAlive};
inline const reactive::Provider<std::chrono::milliseconds> ipQualityFailureCooldownProvider{
    "ipQualityFailureCooldownProvider", [](reactive::Ref&) { return std::chrono::milliseconds(std::chrono::minutes(5)); },
    reactive::Lifetime::keepAlive};

// Where the assessments come from and where they are kept. The default asks the public sources
// through the plain client and caches in the application database; tests replace it.
struct IpQualityServices {
    using Lookup = std::function<QCoro::Task<models::IpQuality>(QString ip, std::shared_ptr<config::CancelToken> cancel)>;
    using Fresh = std::function<QCoro::Task<std::optional<database::IpQualityRecord>>(QString ip, std::chrono::milliseconds maxAge)>;
    using Put = std::function<QCoro::Task<void>(models::IpQuality quality, QDateTime checkedAt,
                                                std::chrono::milliseconds maxAge)>;
    Lookup lookup;
    Fresh fresh;
    Put put;
};
[[nodiscard]] std::shared_ptr<const IpQualityServices> defaultIpQualityServices(reactive::Ref& ref);
inline const reactive::Provider<std::shared_ptr<const IpQualityServices>> ipQualityServicesProvider{
    "ipQualityServicesProvider", defaultIpQualityServices, reactive::Lifetime::keepAlive};

// The assessment of one address: from the cache while younger than the max age, else looked up
// and stored. A member holding a fresh value stays alive until it expires, then rebuilds from the
// network while watched; a lookup in which every source failed keeps its error for the failure
// cooldown. Invalidating a member (a refresh) goes to the network without reading the cache.
[[nodiscard]] QCoro::Task<models::IpQuality> ipQuality(reactive::Ref& ref, QString ip);
inline const reactive::FutureFamily<models::IpQuality, QString> ipQualityProvider{"ipQualityProvider", ipQuality};

// "ip quality lookup failed for <ip>: <source> <status>, ..." as the warning logs it.
[[nodiscard]] QString ipQualityFailureLine(const QString& ip, const config::IpQualityLookupException& failure);

// ---- location permission ---------------------------------------------------------------------

// The permission the platform wants before it tells the Wi-Fi network's name.
enum class WifiSsidPermission { granted, denied, permanentlyDenied };
[[nodiscard]] QString toString(WifiSsidPermission permission); // "WifiSsidPermission.granted", ...

// The platform's check and request of that permission. NetworkManager gives the name without
// one, so the default (Linux) answers granted to both; a host that asks installs its own.
struct WifiPermissionGate {
    std::function<QCoro::Task<WifiSsidPermission>()> check;
    std::function<QCoro::Task<WifiSsidPermission>()> request;
};
[[nodiscard]] std::shared_ptr<const WifiPermissionGate> grantingWifiPermissionGate();
inline const reactive::Provider<std::shared_ptr<const WifiPermissionGate>> wifiPermissionGateProvider{
    "wifiPermissionGateProvider", [](reactive::Ref&) { return grantingWifiPermissionGate(); },
    reactive::Lifetime::keepAlive};

// The location permission that reading the Wi-Fi name needs; asked for once while Wi-Fi
// networks are excluded. UI thread only.
class LocationPermissions final : public reactive::Notifier<WifiSsidPermission> {
public:
    WifiSsidPermission build(reactive::Ref&) override { return WifiSsidPermission::denied; }

    // After start-up has marked the application initialised and on each return to the foreground.
    QCoro::Task<void> refresh();
    // The application came back to the foreground: a refresh once start-up has marked it
    // initialised (start-up runs the first one itself).
    void foregroundReturned();
    // None when a request is already under way.
    QCoro::Task<std::optional<WifiSsidPermission>> request();

private:
    bool m_requesting = false;
    bool m_askedSinceExclusions = false;
};

inline const reactive::NotifierProvider<LocationPermissions> locationPermissionsProvider{
    "locationPermissionsProvider", reactive::Lifetime::keepAlive};

} // namespace kolven::providers
