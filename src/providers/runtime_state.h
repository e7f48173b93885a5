#pragma once

#include "util/fixed_list.h"
#include "core/core_handler_interface.h"
#include "l10n/l10n_labels.h"
#include "l10n/locale.h"
#include "models/core_results.h"
#include "models/dns_query.h"
#include "models/group.h"
#include "models/hot_key_action.h"
#include "models/tracker_info.h"
#include "platform/reactive/providers.h"
#include "providers/core_status.h"
#include "providers/runtime_records.h"
#include "providers/state_tags.h"
#include "providers/value_notifier.h"
#include "util/brightness.h"

#include <QSizeF>
#include <QString>

#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::providers {

// A bounded ring of the newest items: every append publishes a new version over the shared
// backing list, so every append notifies and no item is copied.
template<typename Item, std::size_t Capacity>
class Ring : public reactive::Notifier<util::FixedList<Item>> {
public:
    static constexpr std::size_t kCapacity = Capacity;
    using List = util::FixedList<Item>;

    List build(reactive::Ref&) override { return List(Capacity); }
    // Ignored once this notifier is no longer attached to its provider.
    void add(Item item)
    {
        if (!this->mounted())
            return;
        List ring = this->state();
        this->setState(ring.append(std::move(item)));
    }
};

// Connection records, with the counters of "requestTraffic" events merged in.
class Requests final : public Ring<models::TrackerInfo, 2000> {
public:
    // Connection id to (download, upload); a missing counter keeps the record's own.
    using TrafficUpdate = std::map<QString, std::pair<std::optional<qint64>, std::optional<qint64>>>;
    void updateTraffic(const TrafficUpdate& update);
};

class DnsQueries final : public Ring<models::DnsQuery, 3000> { };

class Traffics final : public Ring<models::Traffic, 30> {
public:
    void addTraffic(models::Traffic t) { add(std::move(t)); }
    // Publishes an empty ring; the previous ring value stays intact for whoever holds it.
    void clear();
};

class RequestCount final : public ValueNotifier<int> { };
class DnsQueryCount final : public ValueNotifier<int> { };
class TotalTraffic final : public ValueNotifier<models::Traffic> { };
class RunTime final : public ValueNotifier<std::optional<qint64>> { };
class Init final : public ValueNotifier<bool> { };
class Version final : public ValueNotifier<int> { };
class ViewSize final : public ValueNotifier<QSizeF> { };
class SideWidth final : public ValueNotifier<double> { };
class LocalIp final : public ValueNotifier<std::optional<QString>> { };
class CurrentSSID final : public ValueNotifier<std::optional<QString>> { };
class HotKeyRecording final : public ValueNotifier<bool> { };
class HotKeyFailures final : public ValueNotifier<std::map<models::HotAction, QString>> { };
class WindowBlur final : public ValueNotifier<std::optional<double>> { };

class AppVisible final : public reactive::Notifier<bool> {
public:
    bool build(reactive::Ref&) override { return true; }
};

class SystemBrightness final : public reactive::Notifier<util::Brightness> {
public:
    util::Brightness build(reactive::Ref&) override { return util::Brightness::dark; }
};

// The locale whose messages are loaded; a newer request supersedes an older one.
class LoadedLocale final : public ValueNotifier<std::optional<l10n::Locale>> { };
// The application update download; none when there is none or it failed or was cancelled.
class UpdateDownloadState final : public ValueNotifier<std::optional<UpdateDownload>> { };
// Seeded at start, otherwise unused on the desktop.
class Packages final : public ValueNotifier<std::vector<Package>> { };
class SystemUiOverlayStyleState final : public ValueNotifier<SystemUiOverlayStyle> { };
// Whether TUN has been authorised since start; the setup action writes it.
class AuthorizedTunEnable final : public reactive::Notifier<TunAuthorizationState> {
public:
    TunAuthorizationState build(reactive::Ref&) override { return TunAuthorizationState::none; }
};

// The page shown.
class CurrentPageLabel final : public reactive::Notifier<l10n::PageLabel> {
public:
    l10n::PageLabel build(reactive::Ref&) override { return l10n::PageLabel::dashboard; }
    void toProfiles() { setState(l10n::PageLabel::profiles); }
};

// The proxy groups as the proxies view shows them; the list is shared and compared by identity,
// so a refresh publishes a new list.
using models::GroupList;
class Groups final : public reactive::Notifier<GroupList> {
public:
    GroupList build(reactive::Ref&) override { return std::make_shared<const std::vector<models::Group>>(); }
};

class Providers final : public reactive::Notifier<std::vector<models::ExternalProvider>> {
public:
    std::vector<models::ExternalProvider> build(reactive::Ref&) override { return {}; }
    // Replaces the list by the core's; a failure reaches the caller and leaves the list.
    QCoro::Task<void> syncProviders();
    // Replaces the entry of the same name; nothing for none or an unknown name.
    void setProvider(std::optional<models::ExternalProvider> provider);
};

// The number of the core's current connections as last read from it, by whichever read came
// last: the dashboard's count poll or the live connections list. Both show it, so the figure
// never lags behind the list open over it. 0 while the core is not connected.
class LiveConnectionCount final : public reactive::Notifier<int> {
public:
    int build(reactive::Ref&) override { return 0; }
    void heard(int count) { setState(count); }
};

inline const reactive::NotifierProvider<LiveConnectionCount> liveConnectionCountProvider{
    "liveConnectionCountProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Requests> requestsProvider{"requestsProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<DnsQueries> dnsQueriesProvider{"dnsQueriesProvider",
                                                                       reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<DnsQueryCount> dnsQueryCountProvider{"dnsQueryCountProvider",
                                                                             reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<RequestCount> requestCountProvider{"requestCountProvider",
                                                                           reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Traffics> trafficsProvider{"trafficsProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<TotalTraffic> totalTrafficProvider{"totalTrafficProvider",
                                                                           reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Providers> providersProvider{"providersProvider",
                                                                     reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Groups> groupsProvider{"groupsProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<RunTime> runTimeProvider{"runTimeProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Init> initProvider{"initProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Version> versionProvider{"versionProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<ViewSize> viewSizeProvider{"viewSizeProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<SideWidth> sideWidthProvider{"sideWidthProvider",
                                                                     reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<AppVisible> appVisibleProvider{"appVisibleProvider",
                                                                       reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<LocalIp> localIpProvider{"localIpProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<SystemBrightness> systemBrightnessProvider{"systemBrightnessProvider",
                                                                                   reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<CurrentSSID> currentSSIDProvider{"currentSSIDProvider",
                                                                         reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<HotKeyRecording> hotKeyRecordingProvider{"hotKeyRecordingProvider",
                                                                                 reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<HotKeyFailures> hotKeyFailuresProvider{"hotKeyFailuresProvider",
                                                                               reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<WindowBlur> windowBlurProvider{"windowBlurProvider",
                                                                       reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<LoadedLocale> loadedLocaleProvider{"loadedLocaleProvider",
                                                                           reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<UpdateDownloadState> updateDownloadStateProvider{
    "updateDownloadStateProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<CurrentPageLabel> currentPageLabelProvider{"currentPageLabelProvider",
                                                                                   reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<Packages> packagesProvider{"packagesProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider{
    "systemUiOverlayStyleStateProvider", reactive::Lifetime::keepAlive};
inline const reactive::NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider{
    "authorizedTunEnableProvider", reactive::Lifetime::keepAlive};

// The core controller as the providers and actions call it. Fails until the start sequence
// overrides it with the process-wide controller.
inline const reactive::Provider<std::shared_ptr<core::CoreHandlerInterface>> coreHandlerProvider{
    "coreHandlerProvider",
    [](reactive::Ref&) -> std::shared_ptr<core::CoreHandlerInterface> {
        throw reactive::StateError("coreHandlerProvider must be overridden before it is read");
    },
    reactive::Lifetime::keepAlive};

[[nodiscard]] ViewMode viewModeForWidth(double width);

inline const reactive::Provider<double> viewWidthProvider{
    "viewWidthProvider", [](reactive::Ref& ref) {
        return ref.watch(viewSizeProvider.select([](const QSizeF& s) { return s.width(); }));
    },
    reactive::Lifetime::keepAlive};
inline const reactive::Provider<ViewMode> viewModeProvider{
    "viewModeProvider", [](reactive::Ref& ref) { return viewModeForWidth(ref.watch(viewWidthProvider)); },
    reactive::Lifetime::keepAlive};
inline const reactive::Provider<bool> isMobileViewProvider{
    "isMobileViewProvider", [](reactive::Ref& ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; },
    reactive::Lifetime::keepAlive};
// No path of this system turns safe mode on.
inline const reactive::Provider<bool> safeModeProvider{"safeModeProvider", [](reactive::Ref&) { return false; },
                                                       reactive::Lifetime::keepAlive};

// A full setup: new empty log, request and DNS rings and both counters at 0.
void resetRuntimeRings(reactive::ProviderContainer& c);

} // namespace kolven::providers
