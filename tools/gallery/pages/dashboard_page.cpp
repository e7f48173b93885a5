#include "gallery.h"

#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/dashboard_probes.h"
#include "providers/global_state.h"
#include "providers/ip_quality_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/connection_stats_card.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/dashboard_sheet.h"
#include "views/dashboard/memory_info_card.h"
#include "views/dashboard/outbound_mode_help.h"
#include "views/dashboard/current_outbound_card.h"
#include "views/dashboard/profile_detail_sheet.h"
#include "views/dashboard/update_popover.h"
#include "vantor_ui/controls/button.h"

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

// IP quality from a cache that answers at once, never from the network.
kolven::reactive::Override galleryIpQuality()
{
    auto services = std::make_shared<providers::IpQualityServices>();
    services->fresh = [](QString ip, std::chrono::milliseconds) -> QCoro::Task<std::optional<kolven::db::IpQualityRecord>> {
        kolven::models::IpQuality q;
        q.ip = ip;
        if (ip.startsWith(QStringLiteral("203."))) {
            q.type = kolven::models::IpType::residential;
            q.organization = QStringLiteral("Example Telecom Japan");
        } else {
            q.type = kolven::models::IpType::hosting;
            q.asn = 64500;
        }
        co_return kolven::db::IpQualityRecord {ip, q, QDateTime::currentDateTime()};
    };
    services->lookup = [](QString, std::shared_ptr<kolven::common::CancelToken>) -> QCoro::Task<kolven::models::IpQuality> {
        throw std::runtime_error("the gallery looks nothing up");
        co_return kolven::models::IpQuality {};
    };
    services->put = [](kolven::models::IpQuality, QDateTime, std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    return providers::ipQualityServicesProvider.overrideWithValue(std::shared_ptr<const providers::IpQualityServices>(std::move(services)));
}

// The dashboard over its own state, with every card shown, the proxy running or stopped.
class DashboardShot final : public QWidget {
public:
    explicit DashboardShot(bool running)
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>(std::vector<kolven::reactive::Override> {
              kolven::db::profilesProvider.overrideWithValue({galleryProfile()}),
              providers::currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1)),
              galleryIpQuality(),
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

// A sheet's panel on its own, over a container of its own.
class DashboardSheetShot final : public QWidget {
public:
    using Build = std::function<QWidget*(kolven::reactive::ProviderContainer&)>;
    DashboardSheetShot(const std::function<void(kolven::reactive::ProviderContainer&)>& prepare, const QString& title,
                       const Build& build, std::vector<kolven::reactive::Override> overrides = {}, bool framed = true)
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>(std::move(overrides)))
    {
        if (!kolven::l10n::AppLocalizations::current())
            kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
        prepare(*m_container);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (framed) {
            m_panel = new views::DashboardSheetPanel(title, build(*m_container), this);
        } else {
            m_panel = build(*m_container);
            m_panel->setParent(this);
            layout->setContentsMargins(16, 16, 16, 16);
        }
        layout->addWidget(m_panel);
    }
    ~DashboardSheetShot() override
    {
        delete m_panel;
        providers::globalState().appliedCounts.reset();
    }

private:
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    QWidget* m_panel = nullptr;
};

const gallery::Registrar dashboardRegistrar([] {
    for (const bool running : {true, false}) {
        gallery::add({.page = QStringLiteral("Dashboard"),
                      .id = running ? QStringLiteral("dashboard-running") : QStringLiteral("dashboard-stopped"),
                      .title = running ? QStringLiteral("Dashboard: every card, running")
                                       : QStringLiteral("Dashboard: every card, stopped"),
                      .size = {1280, 800},
                      .make = [running](const gallery::Shot&) { return new DashboardShot(running); },
                      .variants = {{QStringLiteral("narrow"), {420, 800}},
                                   {QStringLiteral("wide-all"), {1280, 1080}},
                                   {QStringLiteral("narrow-all"), {420, 2300}}},
                      .fullBleed = true});
    }
    // The outbound-mode guide, global mode current; with TUN where proxy control is unified.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-mode-guide"),
                  .title = QStringLiteral("Dashboard: outbound mode guide"),
                  .size = {440, 600},
                  .make = [](const gallery::Shot& shot) {
                      const bool unified = shot.variant != QStringLiteral("no-tun");
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
                                  p.mode = kolven::models::Mode::global;
                                  return p;
                              });
                          },
                          kolven::l10n::currentAppLocalizations().xboardOutboundModeHelp(),
                          [unified](kolven::reactive::ProviderContainer& c) { return new views::OutboundModeHelp(c, unified); });
                  },
                  .variants = {{QStringLiteral("no-tun"), {440, 440}}, {QStringLiteral("narrow"), {360, 700}}},
                  .fullBleed = true});
    // The profile's detail sheet with counts and the core's external providers.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-profile-detail"),
                  .title = QStringLiteral("Dashboard: profile detail sheet"),
                  .size = {440, 760},
                  .make = [](const gallery::Shot&) {
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              kolven::models::ExternalProvider sub;
                              sub.name = QStringLiteral("Tokyo nodes");
                              sub.type = QStringLiteral("Proxy");
                              sub.vehicleType = QStringLiteral("HTTP");
                              sub.count = 24;
                              sub.updateAt = QDateTime::currentDateTime().addSecs(-3600);
                              kolven::models::ExternalProvider rules;
                              rules.name = QStringLiteral("Ad block");
                              rules.type = QStringLiteral("Rule");
                              rules.vehicleType = QStringLiteral("HTTP");
                              rules.count = 18'204;
                              rules.updateAt = QDateTime::currentDateTime().addDays(-2);
                              c.read(providers::providersProvider.notifier())->setState({sub, rules});
                              providers::globalState().appliedCounts = providers::AppliedCounts {8, 136, 2417};
                          },
                          galleryProfile().realLabel(),
                          [](kolven::reactive::ProviderContainer& c) { return new views::ProfileDetailSheet(c); },
                          {kolven::db::profilesProvider.overrideWithValue({galleryProfile()}),
                           providers::currentProfileIdProvider.overrideWithValue(std::optional<qint64>(1))});
                  },
                  .variants = {{QStringLiteral("narrow"), {360, 760}}},
                  .fullBleed = true});
    // The status card as the panel's home shows it: the node's name over the address.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-outbound-titled"),
                  .title = QStringLiteral("Dashboard: status card with the node's name"),
                  .size = {520, 240},
                  .make = [](const gallery::Shot&) {
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              providers::RoutedProbeState<QString, kolven::models::IpInfo> ip;
                              ip.entries.set(QString(), {kolven::models::ProbePhase::fresh,
                                                         kolven::models::IpInfo {QStringLiteral("2001:db8:85a3::8a2e:370:7334"), QStringLiteral("JP")},
                                                         std::nullopt});
                              c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);
                          },
                          QString(),
                          [](kolven::reactive::ProviderContainer& c) {
                              return new views::CurrentOutboundCard(
                                  c, {.title = QStringLiteral("🇯🇵 Tokyo 03 · IPLC"), .onTap = [] {}, .connectionLabels = true});
                          },
                          {galleryIpQuality()}, false);
                  },
                  .variants = {{QStringLiteral("narrow"), {380, 240}}},
                  .fullBleed = true});
    // The update popover: downloading, asking before it stops, and ready to install.
    for (const char* state : {"downloading", "confirm", "ready"}) {
        gallery::add({.page = QStringLiteral("Dashboard"),
                      .id = QStringLiteral("dashboard-update-") + QLatin1String(state),
                      .title = QStringLiteral("Dashboard: update popover, ") + QLatin1String(state),
                      // The popover at its full width and height, inside the shot's and the stage's margins.
                      .size = {400, 420},
                      .make = [state = QString::fromLatin1(state)](const gallery::Shot&) {
                          return new DashboardSheetShot(
                              [state](kolven::reactive::ProviderContainer& c) {
                                  providers::globalState().packageInfo.version = QStringLiteral("1.3.2");
                                  auto s = c.read(providers::updateDownloadStateProvider.notifier());
                                  if (state == QStringLiteral("ready"))
                                      s->setState(providers::UpdateReady {QStringLiteral("v1.4.0"), QStringLiteral("/tmp/KOLVEN-update.deb"), QString()});
                                  else
                                      s->setState(providers::UpdateDownloading {QStringLiteral("v1.4.0"), 41LL * 1024 * 1024, 96LL * 1024 * 1024});
                              },
                              QString(),
                              [state](kolven::reactive::ProviderContainer& c) {
                                  auto* stage = new QWidget;
                                  auto* column = new QVBoxLayout(stage);
                                  column->setContentsMargins(20, 16, 20, 20);
                                  column->setSpacing(16);
                                  auto* pill = new views::UpdateProgressButton(c);
                                  column->addWidget(pill, 0, Qt::AlignRight);
                                  auto* popover = new views::UpdatePopover(c);
                                  popover->setFixedSize(int(views::UpdatePopover::kMaxWidth), int(views::UpdatePopover::kHeight));
                                  column->addWidget(popover, 0, Qt::AlignHCenter);
                                  column->addStretch();
                                  if (state == QStringLiteral("confirm") && !popover->buttons().empty())
                                      popover->buttons()[0]->click();
                                  return stage;
                              },
                              {}, false);
                      },
                      .fullBleed = true});
    }
});

} // namespace
