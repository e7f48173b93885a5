#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kolven::util {

using Uint128 = unsigned __int128;

// An IPv4 (bits 32) or IPv6 (bits 128) address as its big-endian integer value.
struct IpAddress {
    Uint128 value = 0;
    int bits = 32;
    bool operator==(const IpAddress&) const = default;
};

// Strict address syntax: IPv4 only as four decimal parts 0-255 without leading zeros (no "127.1",
// no "0x7f.0.0.1"); IPv6 in the standard text forms, optionally ending in a dotted IPv4 part; no
// zone, no blanks.
[[nodiscard]] std::optional<IpAddress> parseIpAddress(const QString& text);
// Dotted IPv4; IPv6 in lower-case compressed form (the longest run of two or more zero groups
// becomes "::").
[[nodiscard]] QString formatIpAddress(const IpAddress& address);

// The included CIDR blocks minus the excluded ones, as the fewest blocks: IPv4 first, then IPv6,
// each ascending. A family with no valid included entry counts as wholly included. Invalid entries
// are ignored. Pure; callers run it off the UI thread (subtractCidrsTask).
[[nodiscard]] QStringList subtractCidrs(const QStringList& included, const QStringList& excluded);

// The settings forms' check before a CIDR is saved.
[[nodiscard]] bool isCidr(const QString& text);

} // namespace kolven::util
