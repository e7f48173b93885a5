#pragma once

#include "models/dns.h"
#include "models/ntp.h"
#include "models/sniffer.h"
#include "models/tun.h"
#include "views/settings/override_spec.h"

namespace kolven::views::settings {

// The four overridable sections of the core configuration.
[[nodiscard]] const OverrideSpec<models::DnsOverrideKey, models::Dns>& dnsOverrideSpec();
[[nodiscard]] const OverrideSpec<models::TunOverrideKey, models::ProfileTun>& tunOverrideSpec();
[[nodiscard]] const OverrideSpec<models::NtpOverrideKey, models::Ntp>& ntpOverrideSpec();
[[nodiscard]] const OverrideSpec<models::SnifferOverrideKey, models::Sniffer>& snifferOverrideSpec();

// The sniff destination of a protocol: not set (the sniffer's own), on or off.
enum class SniffDestination { inherit, enabled, disabled };
[[nodiscard]] SniffDestination sniffDestinationOf(const models::SnifferConfig& config);
[[nodiscard]] models::SnifferConfig withSniffDestination(models::SnifferConfig config, SniffDestination destination);
[[nodiscard]] QString sniffDestinationLabel(SniffDestination destination, const l10n::AppLocalizations& l10n);
[[nodiscard]] QString sniffProtocolName(models::SnifferOverrideKey key);
// A protocol's ports as its row and its page read them: "Default" without any, else the count.
[[nodiscard]] QString sniffPortsText(const l10n::AppLocalizations& l10n, const QStringList& ports);

} // namespace kolven::views::settings
