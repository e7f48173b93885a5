#include "providers/ip_quality_state.h"

#include "config/request.h"
#include "database/caches.h"
#include "platform/engine/method_channel.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/wall_clock.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

#include <QStringList>

namespace kolven::providers {

namespace {

// The build's own lifetime: it goes when its state is discarded (rebuild or disposal), so a late
// result of a replaced build touches nothing.
runtime::ScopeRef ipQualityBuildScope(reactive::Ref& ref)
{
    auto scope = std::make_shared<runtime::LifetimeScope>();
    ref.onDispose([scope] { scope->dropAll(); });
    return scope->ref();
}

void ipQualityLogCacheFailure(const QString& label, const std::exception& e)
{
    runtime::logWarning(QStringLiteral("ip quality ") + label + QStringLiteral(" failed: ") + runtime::errorText(e));
}

// The optional cache steps: a failure (also one thrown before the step's task starts) is logged
// and counts as a miss, or is ignored.
QCoro::Task<std::optional<database::IpQualityRecord>> ipQualityTryRead(std::function<QCoro::Task<std::optional<database::IpQualityRecord>>()> read)
{
    try {
        co_return co_await read();
    } catch (const std::exception& e) {
        ipQualityLogCacheFailure(QStringLiteral("read"), e);
    }
    co_return std::nullopt;
}

QCoro::Task<void> ipQualityTryWrite(std::function<QCoro::Task<void>()> write)
{
    try {
        co_await write();
    } catch (const std::exception& e) {
        ipQualityLogCacheFailure(QStringLiteral("write"), e);
    }
}

// A timer that lives as long as the build's state: cancelled when the member rebuilds or goes.
void ipQualityArmTimer(reactive::Ref& ref, std::chrono::milliseconds delay, std::function<void()> fn)
{
    auto timer = std::make_shared<runtime::Timer>();
    timer->start(std::max(delay, std::chrono::milliseconds(0)), std::move(fn));
    ref.onDispose([timer] { timer->cancel(); });
}

// Keeps the member until the assessment is too old, then invalidates it: a watched member
// rebuilds as a refresh (from the network), an unwatched one is disposed.
void ipQualityExpireAt(reactive::Ref& ref, const runtime::ScopeRef& build, const QDateTime& at)
{
    if (build.isGone() || !ref.mounted())
        return;
    auto link = std::make_shared<reactive::KeepAliveLink>(ref.keepAlive());
    const auto left = std::chrono::milliseconds(at.toMSecsSinceEpoch() - runtime::Scheduler::instance().wallClockMs());
    reactive::Ref* self = &ref;
    ipQualityArmTimer(ref, left, build.bind([self, link] { self->invalidateSelf(); }));
}

} // namespace

std::shared_ptr<const IpQualityServices> defaultIpQualityServices(reactive::Ref& ref)
{
    auto services = std::make_shared<IpQualityServices>();
    services->lookup = [](QString ip, std::shared_ptr<config::CancelToken> cancel) {
        return config::lookupIpQuality(config::Request::instance().plainClient(), std::move(ip), std::move(cancel));
    };
    database::AppDatabase* database = ref.watch(appDatabaseProvider);
    services->fresh = [database](QString ip, std::chrono::milliseconds maxAge) {
        return database::cachedIpQuality(*database, ip, maxAge);
    };
    services->put = [database](models::IpQuality quality, QDateTime checkedAt, std::chrono::milliseconds maxAge) {
        return database::storeIpQuality(*database, quality, checkedAt, maxAge);
    };
    return services;
}

QString ipQualityFailureLine(const QString& ip, const config::IpQualityLookupException& failure)
{
    QStringList parts;
    for (const auto& [source, status] : failure.failures())
        parts << config::ipQualitySourceDisplayName(source) + QLatin1Char(' ') + config::kIpQualitySourceStatusNames.text(status);
    return QStringLiteral("ip quality lookup failed for ") + ip + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QCoro::Task<models::IpQuality> ipQuality(reactive::Ref& ref, QString ip)
{
    const auto maxAge = ref.read(ipQualityMaxAgeProvider);
    const auto services = ref.read(ipQualityServicesProvider);
    const runtime::ScopeRef build = ipQualityBuildScope(ref);
    const bool refresh = ref.isRefresh();

    if (!refresh) {
        const auto record = co_await ipQualityTryRead([&services, &ip, maxAge] { return services->fresh(ip, maxAge); });
        if (record) {
            ipQualityExpireAt(ref, build, record->checkedAt.addMSecs(maxAge.count()));
            co_return record->quality;
        }
    }
    if (build.isGone())
        throw reactive::StateError("ip quality member of " + ip.toStdString() + " was replaced before its lookup");

    auto cancel = std::make_shared<config::CancelToken>();
    ref.onDispose([cancel] { cancel->cancel(); });
    try {
        models::IpQuality quality = co_await services->lookup(ip, cancel);
        const QDateTime now = runtime::currentDateTime();
        co_await ipQualityTryWrite([&services, &quality, &now, maxAge] { return services->put(quality, now, maxAge); });
        ipQualityExpireAt(ref, build, now.addMSecs(maxAge.count()));
        co_return quality;
    } catch (const config::IpQualityLookupException& e) {
        if (!build.isGone() && ref.mounted()) {
            runtime::logWarning(ipQualityFailureLine(ip, e));
            // Every source failed: keep the error for the cooldown, so a screen that comes back
            // soon shows it instead of asking the sources again.
            auto link = std::make_shared<reactive::KeepAliveLink>(ref.keepAlive());
            ipQualityArmTimer(ref, ref.read(ipQualityFailureCooldownProvider), [link] { link->close(); });
        }
        throw;
    }
}

// ---- location permission ---------------------------------------------------------------------

QString toString(WifiSsidPermission permission)
{
    static constexpr models::EnumNames<WifiSsidPermission, 3> names {{"granted", "denied", "permanentlyDenied"}};
    return models::enumText("WifiSsidPermission", names, permission);
}

std::shared_ptr<const WifiPermissionGate> grantingWifiPermissionGate()
{
    auto gate = std::make_shared<WifiPermissionGate>();
    const auto granted = []() -> QCoro::Task<WifiSsidPermission> { co_return WifiSsidPermission::granted; };
    gate->check = granted;
    gate->request = granted;
    return gate;
}

QCoro::Task<void> LocationPermissions::refresh()
{
    if (ref().read(safeModeProvider))
        co_return;
    const auto gate = ref().read(wifiPermissionGateProvider);
    WifiSsidPermission checked = WifiSsidPermission::denied;
    try {
        checked = co_await gate->check();
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("checkPermission error ") + runtime::errorText(e));
        co_return;
    }
    if (!mounted())
        co_return;
    // A refusal for good is not downgraded by a check; a grant always wins.
    if (checked == WifiSsidPermission::granted || state() != WifiSsidPermission::permanentlyDenied)
        setState(checked);
    if (ref().read(excludeSSIDsProvider).isEmpty()) {
        m_askedSinceExclusions = false;
        co_return;
    }
    if (checked != WifiSsidPermission::denied || m_askedSinceExclusions)
        co_return;
    try {
        const auto result = co_await request();
        m_askedSinceExclusions = result.has_value();
    } catch (const engine::ChannelException& e) {
        runtime::logWarning(QStringLiteral("requestPermission error ") + runtime::errorText(e));
    }
}

void LocationPermissions::foregroundReturned()
{
    if (ref().read(initProvider))
        (void)refresh();
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request()
{
    if (m_requesting)
        co_return std::nullopt;
    m_requesting = true;
    const auto gate = ref().read(wifiPermissionGateProvider);
    WifiSsidPermission answered = WifiSsidPermission::denied;
    try {
        answered = co_await gate->request();
    } catch (...) {
        m_requesting = false;
        throw;
    }
    m_requesting = false;
    if (mounted())
        setState(answered);
    co_return answered;
}

} // namespace kolven::providers
