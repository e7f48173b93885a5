/*
 * Holds the fixed facts about each card kind, such as its platforms, label and glyph, and the list
 * operations that decide which kinds are shown, offered and stored. A kind can be shown when the
 * platform supports it and the available list contains it; shownWidgets, addableWidgets and
 * keepingUnavailableWidgets all rest on this pair of tests. The list functions leave their inputs
 * alone and return new lists.
 */
#include "views/dashboard/dashboard_widget.h"

#include "l10n/app_localizations.h"
#include "util/platform_info.h"
#include "views/dashboard/dashboard_glyphs.h"

#include <algorithm>

namespace kolven::views::dashboard {

namespace {

using W = DashboardWidget;

bool containsKind(const DashboardWidgets& list, W kind)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

} // namespace

const std::vector<SupportPlatform>& supportPlatformsOf(DashboardWidget kind)
{
    // The lists are static, so the returned reference stays valid after the call.
    static const std::vector<SupportPlatform> kEverywhere {SupportPlatform::windows, SupportPlatform::macOS,
                                                           SupportPlatform::linuxOS, SupportPlatform::android};
    // The VPN switch drives a system VPN profile, which only these platforms offer.
    static const std::vector<SupportPlatform> kVpn {SupportPlatform::macOS, SupportPlatform::android};
    return kind == W::vpnButton ? kVpn : kEverywhere;
}

bool supportsPlatform(DashboardWidget kind, SupportPlatform platform)
{
    const auto& list = supportPlatformsOf(kind);
    return std::find(list.begin(), list.end(), platform) != list.end();
}

SupportPlatform runningPlatform()
{
    return util::PlatformInfo::current().name == QStringLiteral("macos") ? SupportPlatform::macOS
                                                                         : SupportPlatform::linuxOS;
}

const std::vector<DashboardWidget>& allDashboardWidgets()
{
    // The dashboard view passes this list as the available kinds, so a kind missing here is
    // filtered out there even when it is stored.
    static const std::vector<W> kAll {W::currentOutbound, W::networkSpeed, W::outboundMode, W::vpnButton,
                                      W::networkTakeover, W::serviceStatus, W::profiles, W::proxyGroups,
                                      W::connectionStats, W::intranetIp, W::memoryInfo};
    return kAll;
}

namespace DashboardWidgetView {

QString label(DashboardWidget kind)
{
    const auto t = l10n::currentAppLocalizations();
    // There is no default branch, so a compiler that checks enum switches can report a new kind
    // without a label. The empty string after the switch covers values outside the enum.
    switch (kind) {
    case W::currentOutbound: return t.status();
    case W::networkSpeed: return t.networkSpeed();
    case W::outboundMode: return t.outboundMode();
    case W::vpnButton: return QStringLiteral("VPN");
    case W::networkTakeover: return t.networkTakeover();
    case W::serviceStatus: return t.serviceStatus();
    case W::profiles: return t.profile();
    case W::proxyGroups: return t.proxyGroup();
    case W::connectionStats: return t.connectionStats();
    case W::intranetIp: return t.intranetIP();
    case W::memoryInfo: return t.memoryInfo();
    }
    return {};
}

QString description(DashboardWidget kind)
{
    return kind == W::currentOutbound ? l10n::currentAppLocalizations().currentOutboundDesc() : QString();
}

const vantor_ui::Glyph& glyph(DashboardWidget kind)
{
    switch (kind) {
    case W::currentOutbound: return DashboardGlyphs::status();
    case W::networkSpeed: return DashboardGlyphs::gauge();
    case W::outboundMode: return DashboardGlyphs::mode();
    case W::vpnButton: return DashboardGlyphs::shield();
    case W::networkTakeover: return DashboardGlyphs::takeover();
    case W::serviceStatus: return DashboardGlyphs::shield();
    case W::profiles: return DashboardGlyphs::profile();
    case W::proxyGroups: return DashboardGlyphs::groups();
    case W::connectionStats: return DashboardGlyphs::stats();
    case W::intranetIp: return DashboardGlyphs::lan();
    case W::memoryInfo: return DashboardGlyphs::memory();
    }
    // A reference must name an existing glyph, so a value outside the enum gets the status one.
    return DashboardGlyphs::status();
}

} // namespace DashboardWidgetView

DashboardWidgets uniqueWidgets(const DashboardWidgets& widgets)
{
    DashboardWidgets out;
    for (W w : widgets)
        if (!containsKind(out, w))
            out.push_back(w);
    return out;
}

// On Linux, with all kinds available, take stored {profiles, vpnButton, memoryInfo} and shown
// {memoryInfo, profiles}. Finding profiles at index 1 sets insertAt to 2, so vpnButton goes in
// there and the result is {memoryInfo, profiles, vpnButton}.
DashboardWidgets keepingUnavailableWidgets(const DashboardWidgets& stored, const DashboardWidgets& shown,
                                           SupportPlatform platform, const DashboardWidgets& available)
{
    DashboardWidgets result = uniqueWidgets(shown);
    // Zero puts an unavailable kind at the front when no kind stored before it is still in the
    // list.
    std::size_t insertAt = 0;
    for (W kind : uniqueWidgets(stored)) {
        const bool showable = supportsPlatform(kind, platform) && containsKind(available, kind);
        if (!showable) {
            if (containsKind(result, kind))
                continue;
            result.insert(result.begin() + std::ptrdiff_t(insertAt), kind);
            // Stepping past the new entry keeps several unavailable kinds in a row in their stored
            // order.
            ++insertAt;
            continue;
        }
        const auto it = std::find(result.begin(), result.end(), kind);
        // For a removed kind insertAt stays put, so an unavailable kind that followed it attaches
        // to the nearest earlier one still present.
        if (it != result.end())
            insertAt = std::size_t(it - result.begin()) + 1;
    }
    return result;
}

DashboardWidgets addableWidgets(const DashboardWidgets& available, const DashboardWidgets& shown,
                                SupportPlatform platform)
{
    DashboardWidgets out;
    // The check against out drops repeats within the available list itself.
    for (W kind : available)
        if (supportsPlatform(kind, platform) && !containsKind(shown, kind) && !containsKind(out, kind))
            out.push_back(kind);
    return out;
}

DashboardWidgets shownWidgets(const DashboardWidgets& stored, SupportPlatform platform,
                              const DashboardWidgets& available)
{
    DashboardWidgets out;
    // The order comes from the stored list; the available list only filters.
    for (W kind : uniqueWidgets(stored))
        if (supportsPlatform(kind, platform) && containsKind(available, kind))
            out.push_back(kind);
    return out;
}

} // namespace kolven::views::dashboard
