/*
 * Gathers small rules for choosing a local address, filtering typed text, laying out columns and
 * grading delays. The address path runs from the interface listing, real or substituted, through
 * two stable sorts to the first address found. The lister is the only state that can be replaced,
 * and a mutex guards it; the other helpers work from their arguments or a constant pattern.
 */
#include "util/shared_helpers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kolven::util {

namespace {
std::mutex g_listerMutex;
InterfaceLister g_lister;

std::vector<InterfaceInfo> systemInterfaces(bool includeLoopback)
{
    std::vector<InterfaceInfo> out;
    for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
        if (!includeLoopback && ni.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        InterfaceInfo info{ni.name(), {}};
        for (const QNetworkAddressEntry& e : ni.addressEntries())
            if (includeLoopback || !e.ip().isLoopback())
                info.addresses.push_back(e.ip());
        // An interface left without addresses is still listed; getLocalIpAddress() skips it later.
        out.push_back(std::move(info));
    }
    return out;
}
} // namespace

bool includesIPv4(const InterfaceInfo& i)
{
    return std::any_of(i.addresses.begin(), i.addresses.end(),
                       [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
}

bool isWifi(const InterfaceInfo& i)
{
    const QString n = i.name.toLower();
    return n.contains(QStringLiteral("wlan")) || n.contains(QStringLiteral("wi-fi")) || n == QStringLiteral("en0")
        || n == QStringLiteral("eth0");
}

void setInterfaceListerForTesting(InterfaceLister lister)
{
    std::lock_guard lock(g_listerMutex);
    g_lister = std::move(lister);
}

std::vector<InterfaceInfo> listNetworkInterfaces(bool includeLoopback)
{
    InterfaceLister lister;
    {
        // The lister is copied under the lock and called outside it, so a slow lister blocks
        // nobody and one that calls setInterfaceListerForTesting() does not deadlock. An empty
        // lister selects the system listing.
        std::lock_guard lock(g_listerMutex);
        lister = g_lister;
    }
    return lister ? lister(includeLoopback) : systemInterfaces(includeLoopback);
}

QString getLocalIpAddress()
{
    auto interfaces = listNetworkInterfaces(false);
    // The Wi-Fi name outranks IPv4: an IPv6-only wlan0 comes before an IPv4 eth1. Ties keep the
    // listing order because the sort is stable.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const InterfaceInfo& a, const InterfaceInfo& b) {
        if (isWifi(a) != isWifi(b))
            return isWifi(a);
        return includesIPv4(a) && !includesIPv4(b);
    });
    for (auto& i : interfaces) {
        if (i.addresses.empty())
            continue;
        std::stable_sort(i.addresses.begin(), i.addresses.end(), [](const QHostAddress& a, const QHostAddress& b) {
            return a.protocol() == QAbstractSocket::IPv4Protocol && b.protocol() != QAbstractSocket::IPv4Protocol;
        });
        QHostAddress first = i.addresses.front();
        // The scope is cleared so that fe80::1%en0 is returned as fe80::1.
        first.setScopeId(QString());
        return first.toString();
    }
    return {};
}

namespace TextInputLimits {
QString limit(const QString& text, int n)
{
    // QString::left returns the whole text for a negative length, so the length is raised to 0
    // first.
    return text.left(std::max(0, n));
}

QString digitsOnly(const QString& text, int n)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // The cut comes after filtering, so "a1b2c3" with n = 2 gives "12".
    return limit(digits, n);
}

QString policyName(const QString& text, int n)
{
    QString s = text;
    s.remove(QLatin1Char(','));
    return limit(s, n);
}
} // namespace TextInputLimits

// The first branch takes exactly two regional indicators, so four in a row give two matches. A
// chain joined by U+200D is one match because the last group repeats.
const QRegularExpression& emojiPattern()
{
    // Emoji characters other than # * and digits; modifiers: skin tones, VS16 with an optional
    // keycap mark, or a tag sequence.
    static const QRegularExpression re(QStringLiteral(
        "(?:[\\x{1F1E6}-\\x{1F1FF}]{2})"
        "|(?:[#*0-9]\\x{FE0F}?\\x{20E3})"
        "|(?:(?![#*0-9])\\p{Extended_Pictographic}"
        "(?:[\\x{1F3FB}-\\x{1F3FF}]|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?"
        "(?:\\x{200D}(?![#*0-9])\\p{Extended_Pictographic}"
        "(?:[\\x{1F3FB}-\\x{1F3FF}]|\\x{FE0F}\\x{20E3}?|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?)*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

int getProfilesColumns(double availableWidth, double itemWidth, double spacing)
{
    // The last column needs no spacing after it, hence the extra spacing on the width: 900 wide
    // with items of 280 and spacing 16 gives 916 / 296, so 3 columns.
    const double denom = itemWidth + spacing;
    if (denom <= 0)
        return 1;
    const int c = int(std::floor((availableWidth + spacing) / denom));
    return std::clamp(c, 1, 3);
}

int getProxiesColumns(ProxiesLayout layout, double width)
{
    // Width 800 gives 3.2, rounded up to 4: loose shows 3, standard 4 and tight 5. The minimum of
    // 2 keeps loose at one column or more.
    const int c = std::max(2, int(std::ceil(width / 250.0)));
    switch (layout) {
    case ProxiesLayout::loose: return c - 1;
    case ProxiesLayout::standard: return c;
    case ProxiesLayout::tight: return c + 1;
    }
    return c;
}

DelayColorRole delayColorRole(int delayMs)
{
    if (delayMs < 0)
        return DelayColorRole::error;
    // Zero counts as success, and 600 is already a warning.
    return delayMs < 600 ? DelayColorRole::success : DelayColorRole::warning;
}

} // namespace kolven::util
