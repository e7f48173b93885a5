#pragma once

#include "models/dns.h"
#include "models/ntp.h"
#include "models/proxy_provider_options.h"
#include "models/sniffer.h"
#include "models/tun.h"

namespace kolven::models {

// One profile's overrides of the core configuration, each section with its overridden keys.
struct ProfileOverrides {
    Dns dns;
    KeySet<DnsOverrideKey> dnsOverrideKeys;
    Ntp ntp;
    KeySet<NtpOverrideKey> ntpOverrideKeys;
    Sniffer sniffer;
    KeySet<SnifferOverrideKey> snifferOverrideKeys;
    ProfileTun tun;
    KeySet<TunOverrideKey> tunOverrideKeys;
    TextMap<ProxyProviderOptions> proxyProviders;

    static ProfileOverrides fromJson(const Json& json);
    // fromJson with value-by-value salvage ("profile overrides").
    static ProfileOverrides safeFromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;

    // This record's TUN laid over the application-wide TUN override.
    [[nodiscard]] ProfileOverrides overAppTun(const ProfileTun& appTun, const KeySet<TunOverrideKey>& appKeys) const;

    [[nodiscard]] bool customDnsEnabled() const;
    [[nodiscard]] bool customNtpEnabled() const;
    [[nodiscard]] bool customSnifferEnabled() const;

    friend bool operator==(const ProfileOverrides&, const ProfileOverrides&) = default;
};

} // namespace kolven::models
