/*
 * Supplies fixed sample data for the dashboard and proxies screens and loads it into a provider
 * container. The override functions replace whole providers, and the prepare functions then write
 * state through the notifiers. For the dashboard a last step sets figures directly on cards, so it
 * needs a view that has already been built. The proxies functions share one sample value, which
 * keeps node names, delays, groups and the profile's selections in agreement. Flags for running
 * and for sorting by delay choose between variants of the same screen.
 */
#include "screen_samples.h"
#include "platform/runtime/wall_clock.h"

#include "database/profile_notifiers.h"
#include "providers/dashboard_probes.h"
#include "providers/ip_quality_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/connection_stats_card.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/memory_info_card.h"

#include <algorithm>
#include <cmath>

namespace gallery {

using namespace kolven;
using models::DashboardWidget;
using models::GroupType;

// The id of 1 must equal the one that `dashboardSampleOverrides()` gives as the current profile,
// or the sample would not be the selected one.
kolven::models::Profile sampleProfile()
{
    auto profile = kolven::models::Profile::normal(QStringLiteral("Tokyo Premium"), QStringLiteral("https://example.com/sub"));
    profile.id = 1;
    profile.type = kolven::models::ProfileType::url;
    // Both times are set relative to the current time, so the update is always two hours old and
    // the expiry 23 days ahead, whatever the date.
    profile.lastUpdateDate = kolven::runtime::currentDateTime().addSecs(-2 * 3600);
    kolven::models::SubscriptionInfo info;
    // The LL suffix makes the product 64-bit; 3 × 1024³ would already overflow a 32-bit int.
    // Together upload and download use 46 of the 100 GiB.
    info.upload = 3LL * 1024 * 1024 * 1024;
    info.download = 43LL * 1024 * 1024 * 1024;
    info.total = 100LL * 1024 * 1024 * 1024;
    info.expire = kolven::runtime::currentDateTime().addDays(23).toSecsSinceEpoch();
    profile.subscriptionInfo = info;
    return profile;
}

// Replaces the address quality services with stand-alone functions, so the card gets its answer
// without a database or a network.
kolven::reactive::Override sampleIpQuality()
{
    auto services = std::make_shared<providers::IpQualityServices>();
    // This coroutine captures nothing and takes the address by value, so its frame owns all that
    // it uses even after the caller has moved on.
    services->fresh = [](QString ip, std::chrono::milliseconds) -> QCoro::Task<std::optional<kolven::database::IpQualityRecord>> {
        kolven::models::IpQuality q;
        q.ip = ip;
        if (ip.startsWith(QStringLiteral("203."))) {
            q.type = kolven::models::IpType::residential;
            q.organization = QStringLiteral("Example Telecom Japan");
        } else {
            q.type = kolven::models::IpType::hosting;
            q.asn = 64500;
        }
        co_return kolven::database::IpQualityRecord {ip, q, kolven::runtime::currentDateTime()};
    };
    // Reaching this means that `fresh` was bypassed, as it returns a record for any address.
    services->lookup = [](QString, std::shared_ptr<kolven::config::CancelToken>) -> QCoro::Task<kolven::models::IpQuality> {
        throw std::runtime_error("the gallery looks nothing up");
        // Never reached, but it must stay: the keyword makes the lambda a coroutine, so the
        // exception is kept in the task and raised where it is awaited. Without it the throw would
        // leave the call itself.
        co_return kolven::models::IpQuality {};
    };
    services->put = [](kolven::models::IpQuality, QDateTime, std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    return providers::ipQualityServicesProvider.overrideWithValue(std::shared_ptr<const providers::IpQualityServices>(std::move(services)));
}

std::vector<QString> dashboardCutsAllowed()
{
    return {QStringLiteral("liveConnections"), QStringLiteral("recentRequests"), QStringLiteral("dnsQueries"),
            QStringLiteral("ipOrganization")};
}

std::vector<reactive::Override> dashboardSampleOverrides()
{
    return {database::profilesProvider.overrideWithValue({sampleProfile()}),
            providers::currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)), sampleIpQuality()};
}

// Call it on a container that was built with `dashboardSampleOverrides()`. `running` switches the
// whole set of values together, so that proxy, address, services and traffic tell the same story.
void prepareDashboardSample(reactive::ProviderContainer& c, bool running)
{
    // Works on a copy of the current settings and replaces just the widget list, so the other
    // settings keep their values.
    auto settings = c.read(providers::appSettingProvider);
    // `finishDashboardSample()` looks up the connection and memory cards from this list; if one is
    // taken out, its figures are skipped.
    settings.dashboardWidgets = {DashboardWidget::currentOutbound, DashboardWidget::networkSpeed,
                                 DashboardWidget::outboundMode, DashboardWidget::vpnButton,
                                 DashboardWidget::networkTakeover, DashboardWidget::intranetIp,
                                 DashboardWidget::serviceStatus, DashboardWidget::profiles,
                                 DashboardWidget::proxyGroups, DashboardWidget::connectionStats,
                                 DashboardWidget::memoryInfo};
    c.read(providers::appSettingProvider.notifier())->setState(settings);
    c.read(providers::localIpProvider.notifier())->setState(QStringLiteral("192.168.1.20"));
    // The updates change single fields and return the rest as it was. Tun stays off in both
    // states; LAN access, the system proxy and the VPN switch follow `running`.
    c.read(providers::patchClashConfigProvider.notifier())->update([running](kolven::models::PatchClashConfig p) {
        p.allowLan = running;
        p.tun.enable = false;
        return p;
    });
    c.read(providers::networkSettingProvider.notifier())->update([running](kolven::models::NetworkProps n) {
        n.systemProxy = running;
        return n;
    });
    c.read(providers::vpnSettingProvider.notifier())->update([running](kolven::models::VpnProps v) {
        v.enable = running;
        return v;
    });

    providers::RoutedProbeState<QString, kolven::models::IpInfo> ip;
    // The address prefix also decides what the quality stub answers, so changing it here changes
    // the network type shown.
    ip.entries.set(QString(), {kolven::models::ProbePhase::fresh,
                               kolven::models::IpInfo {running ? QStringLiteral("203.0.113.48") : QStringLiteral("198.51.100.7"),
                                                      running ? QStringLiteral("JP") : QStringLiteral("DE")},
                               std::nullopt});
    c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);

    providers::RoutedProbeState<kolven::config::ServiceTarget, kolven::models::ServiceCheck> services;
    kolven::models::ServiceCheck google;
    google.status = kolven::models::ServiceProbeStatus::available;
    google.delay = running ? 128 : 64;
    services.entries.set(kolven::config::ServiceTarget::google, {kolven::models::ProbePhase::fresh, google, std::nullopt});
    kolven::models::ServiceCheck github;
    // Status and probe phase have to change together: when stopped, this service is a timeout in a
    // failed phase, while the other one stays available. The delay of 96 is set in both cases.
    github.status = running ? kolven::models::ServiceProbeStatus::available : kolven::models::ServiceProbeStatus::timeout;
    github.delay = 96;
    services.entries.set(kolven::config::ServiceTarget::github,
                         {running ? kolven::models::ProbePhase::fresh : kolven::models::ProbePhase::failed, github, std::nullopt});
    c.read(providers::serviceStatusProvider.notifier())->setState(services);

    // These values are written only for the running state; when stopped, the providers keep what
    // the container started with.
    if (running) {
        // The run time is in milliseconds: 3 h 25 min 9 s is 12,309 s, stored as 12,309,000.
        c.read(providers::runTimeProvider.notifier())->setState(qint64(3 * 3600 + 25 * 60 + 9) * 1000);
        auto traffics = c.read(providers::trafficsProvider.notifier());
        // Two sine waves of different period give curves that look alive yet repeat exactly on
        // each run. Neither value can go negative: the first stays between 8,000 and 68,000
        // through `abs`, the second is at least 120,000 because 1 + sin is never below zero. The
        // first sample is 8,000 and 1,020,000.
        for (int i = 0; i < 30; ++i)
            traffics->addTraffic({std::abs(std::sin(i * 0.5)) * 60'000 + 8'000,
                                  (1.0 + std::sin(i * 0.35)) * 900'000 + 120'000 + (i % 4) * 80'000});
        c.read(providers::totalTrafficProvider.notifier())->setState({412.0 * 1024 * 1024, 3.4 * 1024 * 1024 * 1024});
        std::vector<kolven::models::Group> groups;
        for (const char* name : {"Proxy", "Auto select", "Streaming", "Telegram", "Fallback", "Apple"}) {
            kolven::models::Group g;
            g.name = QString::fromLatin1(name);
            g.hidden = false;
            groups.push_back(g);
        }
        // The provider takes a shared pointer to a const list, so the groups are copied into one
        // and not altered afterwards.
        c.read(providers::groupsProvider.notifier())->setState(
            std::make_shared<const std::vector<kolven::models::Group>>(groups));
        c.read(providers::requestCountProvider.notifier())->setState(1284);
        c.read(providers::dnsQueryCountProvider.notifier())->setState(356);
    }
}

// Sets figures on the cards themselves instead of through providers. The casts give null for a
// card that is absent or of another type, and that step is then left out.
void finishDashboardSample(views::dashboard::DashboardView* view, bool running)
{
    if (running)
        if (auto* stats = dynamic_cast<views::dashboard::ConnectionStatsCard*>(view->card(DashboardWidget::connectionStats)))
            stats->showConnectionCount(42);
    // Stopped, the card would read this process's own memory, which differs from run to run.
    if (auto* memory = dynamic_cast<views::dashboard::MemoryInfo*>(view->card(DashboardWidget::memoryInfo))) {
        // Stays empty when stopped, so the snapshot is resolved from the 118 MiB figure alone;
        // running adds the core's 96 MiB resident and 41 MiB heap to 212 MiB.
        std::optional<kolven::models::CoreMemoryStats> core;
        if (running) {
            core.emplace();
            core->rss = 96LL * 1024 * 1024;
            core->heapInuse = 41LL * 1024 * 1024;
        }
        memory->showSnapshot(views::dashboard::MemorySnapshot::resolve(core, (running ? 212LL : 118LL) * 1024 * 1024));
    }
}

namespace {

// Two small inline icons, as subscriptions ship them.
QString proxiesPageIcon(const char* colour, const char* shape)
{
    // `shape` must end inside an open single-quoted attribute with its tag unclosed, because the
    // code here adds the closing quote, the fill and the end of the tag. For the circle, the text
    // stops right after the radius 9.
    const QByteArray svg = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>") + shape
        + "' fill='" + colour + "'/></svg>";
    // Base64 spares escaping the quotes, angle brackets and the # of the colour in the data URL.
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}

} // namespace

// `byDelay` fixes the node order inside the groups. Pass the same value to
// `prepareProxiesSample()`, so that the style's sort type agrees with it.
ProxiesSample proxiesSample(bool byDelay)
{
    static const char* flags[] = {"🇭🇰", "🇯🇵", "🇸🇬", "🇺🇸", "🇹🇼", "🇰🇷"};
    static const char* regions[] = {"Hong Kong", "Tokyo", "Singapore", "Los Angeles", "Taipei", "Seoul"};
    static const char* types[] = {"Shadowsocks", "VMess", "Trojan", "Hysteria2", "VLESS"};
    // Delays are stored under the default configuration's test URL, taken from the model so that
    // the key follows that default.
    const QString url = models::PatchClashConfig{}.testUrl;
    ProxiesSample f;
    std::vector<models::Proxy> nodes;
    // Regions repeat every six nodes and types every five. Ordinary delays follow 40 + (i × 37)
    // mod 260, between 40 and 299: index 0 gives 40, index 8 gives 76. Index 7 gets no entry at
    // all, which is how an untested node is expressed.
    for (int i = 0; i < 18; ++i) {
        // The two-digit number keeps names unique though regions repeat, which matters because
        // delays are looked up by name. Index 0 ends in "Hong Kong 01", and index 4 gets a long
        // suffix to test a wide name.
        const QString name = QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(flags[i % 6]), QString::fromLatin1(regions[i % 6]))
                                 .arg(i + 1, 2, 10, QLatin1Char('0'))
            + (i == 4 ? QStringLiteral(" IPLC Premium Dedicated Line") : QString());
        nodes.push_back(models::Proxy{name, QString::fromLatin1(types[i % 5]), std::nullopt, std::nullopt});
        // Most tested, a few slow, one timed out, one failed, one untested.
        if (i != 7)
            f.delays[url][name] = i == 3 ? -1 : i == 11 ? -2 : i == 5 ? 812 : 40 + (i * 37) % 260;
    }
    auto sorted = nodes;
    if (byDelay) {
        // Maps delays to an ascending sort key: measured nodes by their delay, then untested ones
        // at 1,000,000, then failures. As -1 becomes 2,000,001 and -2 becomes 2,000,002, the order
        // ends with 812, the untested node, index 3 and index 11.
        auto key = [&](const models::Proxy& p) {
            const auto it = f.delays[url].find(p.name);
            const qint64 d = it == f.delays[url].end() || !it->second ? 0 : *it->second;
            return d > 0 ? d : d == 0 ? 1'000'000 : 2'000'000 - d;
        };
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    } else {
        // Names begin with flag characters, so the comparison goes by the flags' country codes:
        // the Seoul nodes (KR) come before Singapore (SG), and Los Angeles (US) comes last.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }
    auto group = [](QString name, GroupType type, std::vector<models::Proxy> all, QString now, QString icon) {
        models::Group g;
        g.name = std::move(name);
        g.type = type;
        g.all = std::move(all);
        g.now = std::move(now);
        g.hidden = false;
        g.icon = std::move(icon);
        return g;
    };
    const QString globe = proxiesPageIcon("#3b82f6", "<circle cx='12' cy='12' r='9");
    const QString bolt = proxiesPageIcon("#f59e0b", "<path d='M13 2 4 14h7l-1 8 9-12h-7z");
    f.groups.push_back(group(QStringLiteral("Proxy"), GroupType::Selector,
                             {models::Proxy{"Auto", "URLTest", std::nullopt, std::nullopt},
                              models::Proxy{"DIRECT", "Direct", std::nullopt, std::nullopt}},
                             QStringLiteral("Auto"), globe));
    // Adds the first ten of the 18 sorted nodes after Auto and DIRECT, for twelve entries. The
    // order chosen above therefore also decides which nodes appear in this group.
    f.groups.back().all.insert(f.groups.back().all.end(), sorted.begin(), sorted.begin() + 10);
    f.groups.push_back(group(QStringLiteral("Auto"), GroupType::URLTest, sorted, sorted[2].name, bolt));
    f.groups.push_back(group(QStringLiteral("Streaming 🎬"), GroupType::Selector, sorted, sorted[0].name, QString()));
    f.groups.push_back(group(QStringLiteral("Fallback"), GroupType::Fallback, sorted, sorted[1].name, QString()));
    // Names no current node, unlike the other groups.
    f.groups.push_back(group(QStringLiteral("Balance"), GroupType::LoadBalance, sorted, QString(), QString()));
    f.profile = models::Profile::normal(QStringLiteral("Gallery"));
    f.profile.id = 1;
    // The group names here and in the maps below are keys and must match the names given to the
    // groups above exactly.
    f.profile.currentGroupName = QStringLiteral("Proxy");
    f.profile.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("Auto"));
    // The profile's stored choice for Auto is the sixth node, while the group itself reports the
    // third as current, so the two differ on purpose of the data, not by index error.
    f.profile.selectedMap.insert(QStringLiteral("Auto"), sorted[5].name);
    f.profile.unfoldSet.insert(QStringLiteral("Proxy"));
    f.profile.unfoldSet.insert(QStringLiteral("Auto"));
    return f;
}

std::vector<reactive::Override> proxiesSampleOverrides(const ProxiesSample& sample)
{
    return {providers::currentProfileProvider.overrideWithValue(std::optional<models::Profile>(sample.profile))};
}

// `style` is taken by value, so setting its sort type leaves the caller's copy alone.
void prepareProxiesSample(reactive::ProviderContainer& c, const ProxiesSample& sample, models::ProxiesStyleProps style,
                          bool byDelay)
{
    style.sortType = byDelay ? models::ProxiesSortType::delay : models::ProxiesSortType::name;
    c.read(providers::proxiesStyleSettingProvider.notifier())->setState(style);
    // Groups and delays are copied out of the sample, which can therefore be reused for another
    // container.
    c.read(providers::groupsProvider.notifier())->setState(std::make_shared<const std::vector<models::Group>>(sample.groups));
    c.read(providers::delayDataSourceProvider.notifier())->setState(providers::DelayTable(sample.delays));
}

} // namespace gallery
