#include "gallery.h"

#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/dashboard_probes.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/connection_stats_card.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/memory_info_card.h"

#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

namespace providers = kolven::providers;
namespace views = kolven::views;
using kolven::models::DashboardWidget;

kolven::models::Profile galleryProfile()
{
    auto profile = kolven::models::Profile::normal(QStringLiteral("Tokyo Premium"), QStringLiteral("https://example.com/sub"));
    profile.id = 1;
    profile.type = kolven::models::ProfileType::url;
    profile.lastUpdateDate = QDateTime::currentDateTime().addSecs(-2 * 3600);
    kolven::models::SubscriptionInfo info;
    info.upload = 3LL * 1024 * 1024 * 1024;
    info.download = 43LL * 1024 * 1024 * 1024;
    info.total = 100LL * 1024 * 1024 * 1024;
    info.expire = QDateTime::currentDateTime().addDays(23).toSecsSinceEpoch();
    profile.subscriptionInfo = info;
    return profile;
}

// The dashboard over its own state, with every card shown, the proxy running or stopped.
class DashboardShot final : public QWidget {
public:
    explicit DashboardShot(bool running)
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>(std::vector<kolven::reactive::Override> {
              kolven::db::profilesProvider.overrideWithValue({galleryProfile()}),
              providers::currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
          }))
    {
        // English unless the gallery was asked for a locale.
        if (!kolven::l10n::AppLocalizations::current())
            kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        auto& c = *m_container;
        auto settings = c.read(providers::appSettingProvider);
        settings.dashboardWidgets = {DashboardWidget::currentOutbound, DashboardWidget::networkSpeed,
                                     DashboardWidget::outboundMode, DashboardWidget::vpnButton,
                                     DashboardWidget::networkTakeover, DashboardWidget::intranetIp,
                                     DashboardWidget::serviceStatus, DashboardWidget::profiles,
                                     DashboardWidget::proxyGroups, DashboardWidget::connectionStats,
                                     DashboardWidget::memoryInfo};
        c.read(providers::appSettingProvider.notifier())->setState(settings);
        c.read(providers::localIpProvider.notifier())->setState(QStringLiteral("192.168.1.20"));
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
        ip.entries.set(QString(), {kolven::models::ProbePhase::fresh,
                                   kolven::models::IpInfo {running ? QStringLiteral("203.0.113.48") : QStringLiteral("198.51.100.7"),
                                                          running ? QStringLiteral("JP") : QStringLiteral("DE")},
                                   std::nullopt});
        c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);

        providers::RoutedProbeState<kolven::common::ServiceTarget, kolven::models::ServiceCheck> services;
        kolven::models::ServiceCheck google;
        google.status = kolven::models::ServiceProbeStatus::available;
        google.delay = running ? 128 : 64;
        services.entries.set(kolven::common::ServiceTarget::google, {kolven::models::ProbePhase::fresh, google, std::nullopt});
        kolven::models::ServiceCheck github;
        github.status = running ? kolven::models::ServiceProbeStatus::available : kolven::models::ServiceProbeStatus::timeout;
        github.delay = 96;
        services.entries.set(kolven::common::ServiceTarget::github,
                             {running ? kolven::models::ProbePhase::fresh : kolven::models::ProbePhase::failed, github, std::nullopt});
        c.read(providers::serviceStatusProvider.notifier())->setState(services);

        if (running) {
            c.read(providers::runTimeProvider.notifier())->setState(qint64(3 * 3600 + 25 * 60 + 9) * 1000);
            auto traffics = c.read(providers::trafficsProvider.notifier());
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
            c.read(providers::groupsProvider.notifier())->setState(
                std::make_shared<const std::vector<kolven::models::Group>>(groups));
            c.read(providers::requestCountProvider.notifier())->setState(1284);
            c.read(providers::dnsQueryCountProvider.notifier())->setState(356);
        }

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new views::DashboardView(c, this, views::SupportPlatform::macOS);
        layout->addWidget(m_view);
        if (running) {
            if (auto* stats = dynamic_cast<views::ConnectionStatsCard*>(m_view->card(DashboardWidget::connectionStats)))
                stats->showConnectionCount(42);
            if (auto* memory = dynamic_cast<views::MemoryInfo*>(m_view->card(DashboardWidget::memoryInfo))) {
                kolven::models::CoreMemoryStats core;
                core.rss = 96LL * 1024 * 1024;
                core.heapInuse = 41LL * 1024 * 1024;
                memory->showSnapshot(views::MemorySnapshot::resolve(core, 212LL * 1024 * 1024));
            }
        }
    }
    ~DashboardShot() override { delete m_view; }

private:
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    views::DashboardView* m_view = nullptr;
};

const gallery::Registrar dashboardRegistrar([] {
    for (const bool running : {true, false}) {
        gallery::add({.page = QStringLiteral("Dashboard"),
                      .id = running ? QStringLiteral("dashboard-running") : QStringLiteral("dashboard-stopped"),
                      .title = running ? QStringLiteral("Dashboard: every card, running")
                                       : QStringLiteral("Dashboard: every card, stopped"),
                      .size = {1180, 1080},
                      .make = [running](const gallery::Shot&) { return new DashboardShot(running); },
                      .variants = {{QStringLiteral("narrow"), {420, 2200}}},
                      .fullBleed = true});
    }
});

} // namespace
