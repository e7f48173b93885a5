/*
 * Registers the dashboard's gallery shots: the whole view, its sheets, the status card, the
 * profile preview and the update popover. Each entry's make function fills a provider container
 * with sample state, through overrides or notifiers, and then builds the real widget over it.
 * Apart from the preview, which uses one static container, each shot owns its container and
 * deletes its widgets before that container goes. State must be in place before a widget is built.
 * A few samples also write to the process-wide globalState(), which no container isolates.
 */
#include "gallery.h"
#include "platform/runtime/wall_clock.h"
#include "screen_samples.h"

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
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/ip_quality_sheet.h"
#include "views/dashboard/profile_preview_page.h"
#include "views/editor/open_editor.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "views/dashboard/profiles_sheet.h"
#include "views/dashboard/service_status_sheet.h"
#include "views/dashboard/start_toggle.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/glass/glass_host.h"
#include "views/dashboard/profile_detail_sheet.h"
#include "views/dashboard/update_popover.h"
#include "vantor_ui/controls/button.h"

#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <memory>

namespace {

namespace providers = kolven::providers;
namespace views = kolven::views;
using kolven::models::DashboardWidget;

// IP quality for the sheet's shots: a full answer with flags, one that never comes, or a
// lookup in which every source failed.
kolven::reactive::Override galleryIpQualitySheet(const QString& state)
{
    // The struct is filled in while still mutable and is shared as const at the end. The
    // override's shared pointer keeps these closures alive, which matters because a coroutine
    // lambda reads its captures from the closure object, not from its own frame.
    auto services = std::make_shared<providers::IpQualityServices>();
    services->fresh = [state](QString ip, std::chrono::milliseconds) -> QCoro::Task<std::optional<kolven::database::IpQualityRecord>> {
        // Only "result" finds a record here. "loading" and "failed" both get nullopt, so the
        // outcome of those two shots is decided by lookup below.
        if (state != QStringLiteral("result"))
            co_return std::nullopt;
        kolven::models::IpQuality q;
        // The record repeats whichever address was asked for, so it matches the sheet's address
        // without that address being written down a second time here.
        q.ip = ip;
        q.source = kolven::models::IpQualitySource::ipApiIs;
        q.type = kolven::models::IpType::hosting;
        q.organization = QStringLiteral("Example Cloud Tokyo");
        // This number comes from the range reserved for documentation, so the sample points at no
        // real network.
        q.asn = 64500;
        q.isVpn = true;
        q.isProxy = true;
        // Stamped with the current time, so the record's age is close to zero. The age limit
        // passed in as the second parameter is ignored.
        co_return kolven::database::IpQualityRecord {ip, q, kolven::runtime::currentDateTime()};
    };
    services->lookup = [state](QString, std::shared_ptr<kolven::config::CancelToken>) -> QCoro::Task<kolven::models::IpQuality> {
        // The state is read before the coroutine suspends, and no capture is touched after it
        // resumes. The wait is a timer, so the event loop stays free to paint the sheet in its
        // loading look. A lookup that did run the full hour would end in the same exception as
        // "failed".
        if (state == QStringLiteral("loading")) {
            // Never answers within the shot.
            co_await QCoro::sleepFor(std::chrono::hours(1));
        }
        using kolven::config::IpQualitySourceStatus;
        using kolven::models::IpQualitySource;
        // The failure travels as an exception carrying one status per source. Three different
        // reasons are used, so the failed shots have a timeout, a rate limit and an address
        // mismatch to show side by side.
        throw kolven::config::IpQualityLookupException({{IpQualitySource::identMe, IpQualitySourceStatus::timeout},
                                                        {IpQualitySource::ipApiCom, IpQualitySourceStatus::rateLimited},
                                                        {IpQualitySource::ipApiIs, IpQualitySourceStatus::ipMismatch}});
        co_return kolven::models::IpQuality {};
    };
    // Storing a result does nothing and finishes at once, so taking a shot leaves no record behind
    // for the next one.
    services->put = [](kolven::models::IpQuality, QDateTime, std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    // The provider's value is a pointer to const services, so the mutable pointer is converted
    // explicitly as it is moved in. After this the closures can no longer be swapped.
    return providers::ipQualityServicesProvider.overrideWithValue(std::shared_ptr<const providers::IpQualityServices>(std::move(services)));
}

// The dashboard over its own state, with every card shown, the proxy running or stopped.
class DashboardShot final : public QWidget {
public:
    // The container is created in the initializer list, before the body runs, because both the
    // sample preparation and the view take a reference to it.
    DashboardShot(bool running, QSize size)
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>(gallery::dashboardSampleOverrides()))
    {
        // The scope goes on this widget before the view exists, so the view is constructed under a
        // parent that already carries the shot's size.
        gallery::installViewScope(this, size);
        // The sample is prepared before the view is constructed, so the view's first read of the
        // container already sees the running or stopped state. The matching finish call below
        // needs the view itself and therefore comes last.
        gallery::prepareDashboardSample(*m_container, running);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new views::dashboard::DashboardView(*m_container, this, views::dashboard::SupportPlatform::macOS);
        layout->addWidget(m_view);
        gallery::finishDashboardSample(m_view, running);
    }
    // The view has to go first. Members are destroyed after this body, and child widgets only
    // later, in the base class destructor. Left to its parent, the view would still exist while
    // the container it refers to was already gone. Deleting it here also takes it off the parent's
    // child list, so it is not deleted twice.
    ~DashboardShot() override { delete m_view; }

private:
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    views::dashboard::DashboardView* m_view = nullptr;
};

// A sheet's panel on its own, over a container of its own.
class DashboardSheetShot final : public QWidget {
public:
    using Build = std::function<QWidget*(kolven::reactive::ProviderContainer&)>;
    using Decorate = std::function<void(views::dashboard::DashboardSheetPanel*, QWidget* body, kolven::reactive::ProviderContainer&)>;
    // All the callbacks run inside this constructor and none is stored, so taking them by
    // reference is enough even for temporaries. The title and decorate are used only when framed
    // is true; an unframed shot passes an empty title, which is never read.
    DashboardSheetShot(const std::function<void(kolven::reactive::ProviderContainer&)>& prepare, const QString& title,
                       const Build& build, std::vector<kolven::reactive::Override> overrides = {}, bool framed = true,
                       const Decorate& decorate = {})
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>(std::move(overrides)))
    {
        // Runs before build in both branches, so the widget is constructed over finished sample
        // state and does not have to react to a change afterwards.
        prepare(*m_container);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (framed) {
            // The body pointer is kept so that decorate can be handed the very widget build
            // returned, next to the panel around it.
            QWidget* body = build(*m_container);
            auto* panel = new views::dashboard::DashboardSheetPanel(title, body, this);
            // Decorate is optional: an empty std::function tests false, whereas calling one would
            // throw. It runs after the panel is constructed because it may add header actions to
            // it.
            if (decorate)
                decorate(panel, body, *m_container);
            m_panel = panel;
        } else {
            // Without a frame the built widget itself is what the destructor deletes, so build
            // must return a single root widget. It may be created without a parent, as it gets one
            // on the next line.
            m_panel = build(*m_container);
            m_panel->setParent(this);
            // Replaces the zero margins set above, since no panel surrounds the widget here. A
            // shot 520 wide leaves 520 - 2 * 16 = 488 for the card.
            layout->setContentsMargins(16, 16, 16, 16);
        }
        layout->addWidget(m_panel);
    }
    ~DashboardSheetShot() override
    {
        // Deleted by hand for the same reason as in DashboardShot: the container member would
        // otherwise be destroyed before the child widgets that refer to it.
        delete m_panel;
        // These counts live in the process-wide state, outside the container, so destroying the
        // container does not clear them. The profile detail shot sets them, and without this reset
        // they would carry over into shots made later. The reset runs for every sheet shot,
        // including those that never set the counts.
        providers::globalState().appliedCounts.reset();
    }

private:
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    QWidget* m_panel = nullptr;
};

// The entries are only described here. Widgets are built when a make function is called, so what a
// make function needs from outside is captured by value or computed inside it.
const gallery::Registrar dashboardRegistrar([] {
    // Adds two entries that share sizes and variants. Only the running one asks for the extra text
    // scales and for every language; the stopped one passes an empty scale list and false, which
    // keeps the number of images down.
    for (const bool running : {true, false}) {
        gallery::add({.page = QStringLiteral("Dashboard"),
                      .id = running ? QStringLiteral("dashboard-running") : QStringLiteral("dashboard-stopped"),
                      .title = running ? QStringLiteral("Dashboard: every card, running")
                                       : QStringLiteral("Dashboard: every card, stopped"),
                      .size = {1280, 800},
                      .make = [running](const gallery::Shot& shot) { return new DashboardShot(running, shot.size); },
                      .variants = {{QStringLiteral("narrow"), {420, 800}},
                                   {QStringLiteral("wide-all"), {1280, 1080}},
                                   {QStringLiteral("narrow-all"), {420, 2300}}},
                      .fullBleed = true,
                      .textScales = running ? gallery::kTextScaleEnds : std::vector<double>{},
                      .everyLanguage = running,
                      .cutsAllowed = gallery::dashboardCutsAllowed()});
    }
    // The outbound-mode guide, global mode current; with TUN where proxy control is unified.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-mode-guide"),
                  .title = QStringLiteral("Dashboard: outbound mode guide"),
                  .size = {440, 600},
                  .make = [](const gallery::Shot& shot) {
                      // Only the "no-tun" variant turns this off. The default shot and the
                      // "narrow" and "wide" variants all show the unified form.
                      const bool unified = shot.variant != QStringLiteral("no-tun");
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              // The update function receives the current configuration, changes
                              // the mode and returns it, so every other field keeps its default.
                              c.read(providers::patchClashConfigProvider.notifier())->update([](kolven::models::PatchClashConfig p) {
                                  p.mode = kolven::models::Mode::global;
                                  return p;
                              });
                          },
                          kolven::l10n::currentAppLocalizations().xboardOutboundModeHelp(),
                          [unified](kolven::reactive::ProviderContainer& c) { return new views::dashboard::OutboundModeHelp(c, unified); });
                  },
                  // Wide: each explanation stands at its own width, centred.
                  .variants = {{QStringLiteral("no-tun"), {440, 440}}, {QStringLiteral("narrow"), {360, 700}},
                               {QStringLiteral("wide"), {720, 480}}},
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
                              // Both update times are set relative to the current time, one hour
                              // and two days back. The ages shown therefore stay the same whenever
                              // the shot is taken, which a fixed date would not allow.
                              sub.updateAt = kolven::runtime::currentDateTime().addSecs(-3600);
                              kolven::models::ExternalProvider rules;
                              rules.name = QStringLiteral("Ad block");
                              rules.type = QStringLiteral("Rule");
                              rules.vehicleType = QStringLiteral("HTTP");
                              rules.count = 18'204;
                              rules.updateAt = kolven::runtime::currentDateTime().addDays(-2);
                              c.read(providers::providersProvider.notifier())->setState({sub, rules});
                              // Goes to the process-wide state because the counts are not held by
                              // a provider. The destructor of DashboardSheetShot clears them
                              // again.
                              providers::globalState().appliedCounts = providers::AppliedCounts {8, 136, 2417};
                          },
                          gallery::sampleProfile().realLabel(),
                          [](kolven::reactive::ProviderContainer& c) { return new views::dashboard::ProfileDetailSheet(c); },
                          {kolven::database::profilesProvider.overrideWithValue({gallery::sampleProfile()}),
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
                              // An IPv6 address from the documentation range. It has 28 characters
                              // against 12 for the IPv4 sample used in other shots, so this card
                              // also shows how a long address fits, most tightly in the 380 wide
                              // variant.
                              ip.entries.set(QString(), {kolven::models::ProbePhase::fresh,
                                                         kolven::models::IpInfo {QStringLiteral("2001:db8:85a3::8a2e:370:7334"), QStringLiteral("JP")},
                                                         std::nullopt});
                              c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);
                          },
                          QString(),
                          [](kolven::reactive::ProviderContainer& c) {
                              // The title is fixed text handed to the card, so the node's name
                              // does not depend on any state in the container. The tap handler is
                              // set but does nothing.
                              return new views::dashboard::CurrentOutboundCard(
                                  c, {.title = QStringLiteral("🇯🇵 Tokyo 03 · IPLC"), .onTap = [] {}, .connectionLabels = true});
                          },
                          {gallery::sampleIpQuality()}, false);
                  },
                  .variants = {{QStringLiteral("narrow"), {380, 240}}},
                  .fullBleed = true});
    // The IP quality sheet of the outbound address: a full answer (also with addresses hidden),
    // a lookup still running, and one in which every source failed.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-ip-quality"),
                  .title = QStringLiteral("Dashboard: IP quality sheet"),
                  .size = {440, 860},
                  .make = [](const gallery::Shot& shot) {
                      // Matching by prefix lets one state serve several sizes: "failed-narrow"
                      // gives "failed", just as "failed" does. The default shot and "hidden" match
                      // neither prefix and get "result". A new variant that should load or fail
                      // must therefore start with that word.
                      const QString state = shot.variant.startsWith(QStringLiteral("loading")) ? QStringLiteral("loading")
                                            : shot.variant.startsWith(QStringLiteral("failed")) ? QStringLiteral("failed")
                                                                                                : QStringLiteral("result");
                      const bool hidden = shot.variant == QStringLiteral("hidden");
                      return new DashboardSheetShot(
                          [hidden](kolven::reactive::ProviderContainer& c) {
                              // The flag is written in both directions, so the shots with a
                              // visible address do not rely on the setting's default.
                              c.read(providers::appSettingProvider.notifier())->update([hidden](kolven::models::AppSettingProps a) {
                                  a.hideIp = hidden;
                                  return a;
                              });
                          },
                          kolven::l10n::currentAppLocalizations().outboundIp(),
                          [](kolven::reactive::ProviderContainer& c) {
                              return new views::dashboard::IpQualityDetail(c, QStringLiteral("203.0.113.48"));
                          },
                          {galleryIpQualitySheet(state)}, true,
                          [](views::dashboard::DashboardSheetPanel* panel, QWidget* body, kolven::reactive::ProviderContainer&) {
                              // The cast is unchecked and holds only because the build function
                              // above returns an IpQualityDetail and the constructor passes that
                              // same pointer on. If build ever wraps the detail in another widget,
                              // this line has to change with it.
                              auto* detail = static_cast<views::dashboard::IpQualityDetail*>(body);
                              auto* retry = panel->addAction(views::dashboard::DashboardGlyphs::refresh(),
                                                             kolven::l10n::currentAppLocalizations().ipQualityRetry(),
                                                             [detail] { detail->retry(); });
                              // The detail was built before this callback existed, so its loading
                              // may have begun already and no change would be reported for it. The
                              // button is set once from the present state, and the handler on the
                              // next line follows every later change.
                              panel->setActionBusy(retry, detail->loading());
                              detail->onLoadingChanged = [panel, retry](bool loading) { panel->setActionBusy(retry, loading); };
                          });
                  },
                  .variants = {{QStringLiteral("hidden"), {440, 860}},
                               {QStringLiteral("loading"), {440, 860}},
                               {QStringLiteral("failed"), {440, 760}},
                               {QStringLiteral("failed-narrow"), {360, 760}}},
                  .fullBleed = true,
                  .textsFit = true});
    // The service status sheet: the exit IP of each check in its quality's colour, or the node's
    // name until its address is known.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-service-sheet"),
                  .title = QStringLiteral("Dashboard: service status sheet"),
                  .size = {440, 560},
                  .make = [](const gallery::Shot&) {
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              using kolven::config::ServiceTarget;
                              using kolven::models::ServiceProbeStatus;
                              // Works on a copy of the settings and writes it back whole below, so
                              // fields not touched here keep their values.
                              auto settings = c.read(providers::appSettingProvider);
                              // Four services shown, the rest switched off.
                              settings.serviceOrder = {QStringLiteral("google"), QStringLiteral("github"), QStringLiteral("youtube"),
                                                       QStringLiteral("chatgpt")};
                              // Emptied first so that the list holds exactly the nine ids added
                              // below, whatever the defaults switch off. A service added to the
                              // application later needs its id in the loop too, or it will not be
                              // switched off in this shot.
                              settings.disabledServices.clear();
                              for (const char* off : {"claude", "gemini", "netflix", "disney-plus", "prime-video", "spotify",
                                                      "tiktok", "discord", "bilibili"})
                                  settings.disabledServices << QString::fromLatin1(off);
                              c.read(providers::appSettingProvider.notifier())->setState(settings);
                              providers::RoutedProbeState<ServiceTarget, kolven::models::ServiceCheck> services;
                              // Builds one check result whose chain holds a single node. That node
                              // name is what links a service to the exit addresses set further
                              // down.
                              auto check = [](ServiceProbeStatus status, qint64 delay, const char* node, const char* region) {
                                  kolven::models::ServiceCheck k;
                                  k.status = status;
                                  k.delay = delay;
                                  k.chains = {QString::fromUtf8(node)};
                                  k.region = QString::fromLatin1(region);
                                  return k;
                              };
                              services.entries.set(ServiceTarget::google, {kolven::models::ProbePhase::fresh,
                                                                           check(ServiceProbeStatus::available, 128, "Tokyo 03", "JP"), std::nullopt});
                              services.entries.set(ServiceTarget::github, {kolven::models::ProbePhase::fresh,
                                                                           check(ServiceProbeStatus::available, 96, "Tokyo 03", "JP"), std::nullopt});
                              services.entries.set(ServiceTarget::youtube, {kolven::models::ProbePhase::fresh,
                                                                            check(ServiceProbeStatus::available, 210, "Frankfurt 01", "DE"), std::nullopt});
                              // The failure is given twice, as the probe's phase and as the
                              // check's own status, since the two are separate fields. The delay
                              // is 0 because a timeout measured nothing. Node and region are still
                              // filled in.
                              services.entries.set(ServiceTarget::chatgpt, {kolven::models::ProbePhase::failed,
                                                                            check(ServiceProbeStatus::timeout, 0, "Frankfurt 01", "DE"), std::nullopt});
                              c.read(providers::serviceStatusProvider.notifier())->setState(services);
                              providers::RoutedProbeState<QString, kolven::models::IpInfo> ips;
                              // Addresses are keyed by node name, and only "Tokyo 03" has one.
                              // Google and GitHub run through that node and can show its address,
                              // while YouTube and ChatGPT run through "Frankfurt 01", which has no
                              // entry, so they show the node's name. The key must match the chain
                              // names above exactly.
                              ips.entries.set(QStringLiteral("Tokyo 03"), {kolven::models::ProbePhase::fresh,
                                                                           kolven::models::IpInfo {QStringLiteral("203.0.113.48"), QStringLiteral("JP")},
                                                                           std::nullopt});
                              c.read(providers::outboundIpProbeProvider.notifier())->setState(ips);
                          },
                          kolven::l10n::currentAppLocalizations().serviceStatus(),
                          [](kolven::reactive::ProviderContainer& c) { return new views::dashboard::ServiceStatusSheet(c); },
                          {gallery::sampleIpQuality()});
                  },
                  .variants = {{QStringLiteral("narrow"), {360, 560}}},
                  .fullBleed = true,
                  .textsFit = true});
    // Managing the services: every service in its order, those the card has room for marked, the
    // switched-off ones dimmed.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-service-manage"),
                  .title = QStringLiteral("Dashboard: managing the services"),
                  .size = {440, 960},
                  .make = [](const gallery::Shot&) {
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              auto settings = c.read(providers::appSettingProvider);
                              // Names only three services, so the shot also covers those missing
                              // from the saved order. The two switched off on the next line are
                              // among the missing ones.
                              settings.serviceOrder = {QStringLiteral("github"), QStringLiteral("google"), QStringLiteral("chatgpt")};
                              settings.disabledServices = {QStringLiteral("netflix"), QStringLiteral("tiktok")};
                              c.read(providers::appSettingProvider.notifier())->setState(settings);
                          },
                          kolven::l10n::currentAppLocalizations().serviceManage(),
                          [](kolven::reactive::ProviderContainer& c) { return new views::dashboard::ServiceManageView(c); });
                  },
                  .variants = {{QStringLiteral("narrow"), {360, 960}}},
                  .fullBleed = true,
                  .textsFit = true});
    // The profiles to choose from, the current one marked.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-profiles-sheet"),
                  .title = QStringLiteral("Dashboard: profiles sheet"),
                  .size = {440, 360},
                  .make = [](const gallery::Shot&) {
                      // The profiles are built here, outside the shot's callbacks, because they go
                      // in through the overrides and must exist before the container does.
                      auto home = gallery::sampleProfile();
                      auto local = kolven::models::Profile::normal(QStringLiteral("Home lab"), QString());
                      // The ids are set by hand to 2 and 3, so they differ from each other and
                      // from 1, the id chosen as current below.
                      local.id = 2;
                      local.type = kolven::models::ProfileType::file;
                      local.lastUpdateDate = kolven::runtime::currentDateTime().addDays(-3);
                      auto custom = kolven::models::Profile::normal(QStringLiteral("My rules"), QString());
                      custom.id = 3;
                      custom.type = kolven::models::ProfileType::custom;
                      return new DashboardSheetShot(
                          [](kolven::reactive::ProviderContainer& c) {
                              // The current id is set as ordinary state here, while the detail
                              // shot fixes it with an override. Either way it is in place before
                              // the list is built.
                              c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
                          },
                          kolven::l10n::currentAppLocalizations().profiles(),
                          [](kolven::reactive::ProviderContainer& c) { return new views::dashboard::ProfilesSheetList(c); },
                          {kolven::database::profilesProvider.overrideWithValue({home, local, custom})});
                  },
                  .variants = {{QStringLiteral("narrow"), {360, 360}}},
                  .fullBleed = true});
    // A profile's runtime configuration, read-only.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-profile-preview"),
                  .title = QStringLiteral("Dashboard: runtime configuration preview"),
                  .size = {440, 560},
                  .make = [](const gallery::Shot& shot) {
                      // The editor's text lives in the native rope.
                      if (!kolven::velkar::VelkarLib::isInitialized())
                          kolven::runtime::blockOn(kolven::velkar::VelkarLib::init());
                      // The page is returned without a DashboardSheetShot around it, so nothing
                      // else would keep a container alive for it. A static one is created on the
                      // first call, lives until the program ends and is shared by the default and
                      // the narrow shot. Anything written to it would therefore show in later
                      // shots.
                      static kolven::reactive::ProviderContainer container;
                      // The text is a small configuration whose names agree with each other: the
                      // rule sends everything to the group "Proxy", which offers "Tokyo 03" and
                      // DIRECT. Indentation matters in YAML, so the leading spaces inside these
                      // strings have to stay.
                      auto* page = new views::dashboard::ProfilePreviewPage(
                          container, gallery::sampleProfile(),
                          views::editor::textLoader(QStringLiteral(
                              "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\n"
                              "external-controller: ''\ndns:\n  enable: true\n  ipv6: false\n"
                              "  enhanced-mode: fake-ip\n  nameserver:\n    - https://1.1.1.1/dns-query\n"
                              "proxies:\n  - name: Tokyo 03\n    type: trojan\n    server: tokyo03.example.com\n"
                              "    port: 443\nproxy-groups:\n  - name: Proxy\n    type: select\n"
                              "    proxies: [Tokyo 03, DIRECT]\nrules:\n  - MATCH,Proxy\n")));
                      // The page stands in the application's window, under its view facts.
                      gallery::installViewScope(page, shot.size);
                      return page;
                  },
                  .variants = {{QStringLiteral("narrow"), {360, 560}}},
                  .fullBleed = true});
    // The status card where the kit's glass is on: the toggle's face is glass over the card's
    // shape, running and stopped.
    gallery::add({.page = QStringLiteral("Dashboard"),
                  .id = QStringLiteral("dashboard-glass-toggle"),
                  .title = QStringLiteral("Dashboard: status card with the glass toggle"),
                  .size = {460, 240},
                  .make = [](const gallery::Shot& shot) {
                      // A prefix match again: the default and "narrow" shots are running, and only
                      // names that start with "stopped" are not.
                      const bool running = !shot.variant.startsWith(QStringLiteral("stopped"));
                      auto* root = new DashboardSheetShot(
                          [running](kolven::reactive::ProviderContainer& c) {
                              providers::RoutedProbeState<QString, kolven::models::IpInfo> ip;
                              ip.entries.set(QString(), {kolven::models::ProbePhase::fresh,
                                                         kolven::models::IpInfo {QStringLiteral("203.0.113.48"), QStringLiteral("JP")},
                                                         std::nullopt});
                              c.read(providers::outboundIpProbeProvider.notifier())->setState(ip);
                              // 3 hours, 25 minutes and 9 seconds are 10800 + 1500 + 9 = 12309
                              // seconds, stored as 12309000 milliseconds. The stopped shot leaves
                              // the run time at its initial value instead of writing a zero.
                              if (running)
                                  c.read(providers::runTimeProvider.notifier())->setState(qint64(3 * 3600 + 25 * 60 + 9) * 1000);
                          },
                          QString(),
                          [](kolven::reactive::ProviderContainer& c) { return new views::dashboard::CurrentOutboundCard(c); },
                          {kolven::database::profilesProvider.overrideWithValue({gallery::sampleProfile()}), gallery::sampleIpQuality()}, false);
                      // The glass is installed on the finished shot from outside, because the
                      // constructor of DashboardSheetShot knows nothing of it and the other shots
                      // do without. Both calls take the root widget, so they can only follow its
                      // construction.
                      vantor_ui::LiquidGlassScope::install(root, vantor_ui::LiquidGlassQuality::standard);
                      // The host is given the shot's own pixel ratio, which can differ from that
                      // of the screen the gallery runs on.
                      vantor_ui::GlassHost::install(root)->setDevicePixelRatio(shot.devicePixelRatio);
                      return root;
                  },
                  .variants = {{QStringLiteral("stopped"), {460, 240}}, {QStringLiteral("narrow"), {380, 240}}},
                  .fullBleed = true});
    // The update popover: downloading, asking before it stops, and ready to install.
    for (const char* state : {"downloading", "confirm", "ready"}) {
        // One entry per state, with the state's name as the end of the id, so "ready" becomes
        // "dashboard-update-ready". The make function captures the name as a QString of its own,
        // which the nested callbacks copy in turn.
        gallery::add({.page = QStringLiteral("Dashboard"),
                      .id = QStringLiteral("dashboard-update-") + QLatin1String(state),
                      .title = QStringLiteral("Dashboard: update popover, ") + QLatin1String(state),
                      // The popover at its full width and height, inside the shot's and the stage's margins.
                      .size = {400, 420},
                      .make = [state = QString::fromLatin1(state)](const gallery::Shot&) {
                          return new DashboardSheetShot(
                              [state](kolven::reactive::ProviderContainer& c) {
                                  // The installed version lives in the process-wide state, not in
                                  // the container. It is lower than the v1.4.0 offered below, so
                                  // the sample reads as a real upgrade.
                                  providers::globalState().packageInfo.version = QStringLiteral("1.3.2");
                                  auto s = c.read(providers::updateDownloadStateProvider.notifier());
                                  // "downloading" and "confirm" share the other branch and start
                                  // from the same state, 41 of 96 MiB or about 43 percent. They
                                  // differ only in the click made further down.
                                  if (state == QStringLiteral("ready"))
                                      s->setState(providers::UpdateReady {QStringLiteral("v1.4.0"), QStringLiteral("/tmp/KOLVEN-update.deb"), QString()});
                                  else
                                      s->setState(providers::UpdateDownloading {QStringLiteral("v1.4.0"), 41LL * 1024 * 1024, 96LL * 1024 * 1024});
                              },
                              QString(),
                              [state](kolven::reactive::ProviderContainer& c) {
                                  // Created without a parent, since the shot's constructor adopts
                                  // it. It holds the button and the popover together, because
                                  // build can return only one widget. Its side margins of 20 add
                                  // to the shot's 16, so a width of 400 leaves 400 - 2 * 36 = 328
                                  // for the popover.
                                  auto* stage = new QWidget;
                                  auto* column = new QVBoxLayout(stage);
                                  column->setContentsMargins(20, 16, 20, 20);
                                  column->setSpacing(16);
                                  auto* pill = new views::dashboard::UpdateProgressButton(c);
                                  column->addWidget(pill, 0, Qt::AlignRight);
                                  auto* popover = new views::dashboard::UpdatePopover(c);
                                  // A fixed size keeps the layout from squeezing or stretching the
                                  // popover, so the three states can be compared at equal size.
                                  // The constants are cast because the call takes whole pixels.
                                  popover->setFixedSize(int(views::dashboard::UpdatePopover::kMaxWidth), int(views::dashboard::UpdatePopover::kHeight));
                                  column->addWidget(popover, 0, Qt::AlignHCenter);
                                  column->addStretch();
                                  // The question is reached by pressing the popover's first
                                  // button, as a user would, instead of setting a state for it.
                                  // This depends on the order of the buttons: if another one came
                                  // first, the shot would show something else. With no buttons the
                                  // click is skipped and the popover stays as it was built.
                                  if (state == QStringLiteral("confirm") && !popover->buttons().empty())
                                      popover->buttons()[0]->click();
                                  return stage;
                              },
                              {}, false);
                      },
                      .fullBleed = true,
                  .textsFit = true});
    }
});

} // namespace
