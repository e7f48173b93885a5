#pragma once

#include "models/config_json.h"
#include "models/override_keys.h"

#include <qcoro/qcorotask.h>

namespace kolven::models {

enum class TunStack { gvisor, system, mixed, mips };
inline constexpr EnumNames<TunStack, 4> kTunStackNames { { "gvisor", "system", "mixed", "mips" } };

// The application's TUN switch and device, with the route lists of the VPN routes.
struct Tun {
    static constexpr TunStack kDefaultStack = TunStack::mixed;

    bool enable = false;
    QString device = QStringLiteral("KOLVEN");
    TunStack stack = kDefaultStack;
    QStringList routeAddress;
    qint64 mtu = 9000;
    QString congestionController = QStringLiteral("cubic");
    QStringList routeExcludeAddress;

    static Tun fromJson(const Json& json);
    // The default for null, else fromJson with value-by-value salvage ("tun config").
    static Tun safeFormJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    // The TUN block for the core: enable, device, stack and auto-route.
    [[nodiscard]] Json coreJson() const;
    [[nodiscard]] QStringList excludedRoutes(bool bypassPrivate) const;
    // The routes of the VPN interface: route addresses minus the excluded ranges, per family.
    [[nodiscard]] QCoro::Task<QStringList> vpnRouteAddress(bool bypassPrivate) const;

    friend bool operator==(const Tun&, const Tun&) = default;
};

// The core's detailed TUN options as override values.
struct ProfileTun {
    qint64 mtu = 9000;
    QString congestionController = QStringLiteral("cubic");
    bool strictRoute = false;
    QStringList routeAddress;
    QStringList routeExcludeAddress;
    QStringList dnsHijack { QStringLiteral("any:53") };
    qint64 udpTimeout = 300;
    bool disableIcmpForwarding = false;
    bool gso = false;
    QStringList includeInterface;
    QStringList excludeInterface;
    std::vector<qint64> includeUid;
    std::vector<qint64> excludeUid;
    std::vector<qint64> excludeSrcPort;
    std::vector<qint64> excludeDstPort;

    static ProfileTun fromJson(const Json& json);
    // fromJson with value-by-value salvage ("tun override").
    static ProfileTun safeFromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] Json overrideJson(const KeySet<TunOverrideKey>& keys) const;

    friend bool operator==(const ProfileTun&, const ProfileTun&) = default;
};

// The 11 private ranges kept out of the TUN when the private-route bypass is on.
[[nodiscard]] const QStringList& privateRanges();

[[nodiscard]] qint64 mtuFromJson(qint64 mtu);
[[nodiscard]] KeySet<TunOverrideKey> tunOverrideKeysFromJson(const Json& list);

// Turns the TUN section of a document written before the TUN override existed into one.
[[nodiscard]] Json withLegacyTunOverride(const Json& settings);

} // namespace kolven::models
