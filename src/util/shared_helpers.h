#pragma once

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <vector>

namespace kolven::util {

// One network interface as the local-address rules see it.
struct InterfaceInfo {
    QString name;
    std::vector<QHostAddress> addresses;
};

[[nodiscard]] bool includesIPv4(const InterfaceInfo& i);
// Lower-cased name contains "wlan" or "wi-fi", or is exactly "en0" or "eth0".
[[nodiscard]] bool isWifi(const InterfaceInfo& i);

// The machine's interfaces; replaceable so tests can give their own listing.
using InterfaceLister = std::function<std::vector<InterfaceInfo>(bool includeLoopback)>;
void setInterfaceListerForTesting(InterfaceLister lister);
[[nodiscard]] std::vector<InterfaceInfo> listNetworkInterfaces(bool includeLoopback = false);

// The preferred local address: Wi-Fi interfaces first, then those with IPv4; within the chosen
// interface IPv4 first. Empty when no interface has an address.
[[nodiscard]] QString getLocalIpAddress();

// Input filters of text fields, as functions from the typed text to the accepted text.
namespace TextInputLimits {
[[nodiscard]] QString limit(const QString& text, int n);
[[nodiscard]] QString digitsOnly(const QString& text, int n);
// Names that rules and group lists separate with commas: commas removed, then cut.
[[nodiscard]] QString policyName(const QString& text, int n);
} // namespace TextInputLimits

// Matches one emoji at a time: a flag, a keycap, or an emoji with modifiers and joiner sequences.
[[nodiscard]] const QRegularExpression& emojiPattern();

// floor((width + spacing) / (item + spacing)) clamped to 1..3.
[[nodiscard]] int getProfilesColumns(double availableWidth, double itemWidth, double spacing);
enum class ProxiesLayout { loose, standard, tight };
[[nodiscard]] int getProxiesColumns(ProxiesLayout layout, double width);

// Height of the window's header strip, in logical pixels.
inline constexpr double kHeaderHeight = 28;

// Which colour role a delay shows in: negative error, below 600 success, else warning.
enum class DelayColorRole { error, success, warning };
[[nodiscard]] DelayColorRole delayColorRole(int delayMs);

} // namespace kolven::util
