/*
 * Hands each connectivity report to the application's handler and keeps the current SSID in the
 * state. A report, or the excluded list becoming empty or filled, starts updateSsid(), which
 * clears the name or reads it asynchronously. Reads can overlap, so each takes a number from
 * m_ssidGeneration, and publishSsid() drops results that are no longer the newest.
 */
#include "manager/integration/connectivity_manager.h"

#include "manager/integration/wifi_ssid_manager.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

#include <algorithm>

namespace kolven::manager::integration {

using namespace kolven::providers;

ConnectivityManager::ConnectivityManager(reactive::ProviderContainer& container, Handler onConnectivityChanged,
                                         ConnectivityMonitor& monitor, SsidReader readSsid, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_onConnectivityChanged(std::move(onConnectivityChanged))
    , m_readSsid(readSsid ? std::move(readSsid) : SsidReader([] { return wifiSsidManager().getSsid(); }))
{
    // Connected before monitor.start() below, so the first report finds its receiver.
    connect(&monitor, &ConnectivityMonitor::changed, this,
            [this](const std::vector<ConnectivityKind>& kinds) { handleResults(kinds); });
    // Going from one excluded name to two leaves the selected value true, so only a switch between
    // empty and filled matters here.
    m_subscriptions.push_back(m_container.listen(
        excludeSSIDsProvider.select([](const QStringList& excluded) { return !excluded.isEmpty(); }),
        [this](const bool&) { (void)updateSsid(); }));
    // The Wi-Fi name needs no permission on this desktop; the host always grants it.
    monitor.start();
}

ConnectivityManager::~ConnectivityManager() = default;

void ConnectivityManager::handleResults(const std::vector<ConnectivityKind>& results)
{
    // Set before updateSsid(), which tests it at once. One wifi entry is enough, as in [wifi,
    // vpn].
    m_isWifi = std::find(results.begin(), results.end(), ConnectivityKind::wifi) != results.end();
    (void)updateSsid();
    if (m_onConnectivityChanged)
        m_onConnectivityChanged(results);
}

QCoro::Task<void> ConnectivityManager::updateSsid()
{
    // Counted up before the early exit too, so clearing the name also outdates a read still under
    // way.
    const int generation = ++m_ssidGeneration;
    if (!m_isWifi || m_container.read(safeModeProvider) || m_container.read(excludeSSIDsProvider).isEmpty()) {
        publishSsid(generation, std::nullopt);
        co_return;
    }
    std::optional<QString> ssid;
    std::exception_ptr failure;
    try {
        ssid = co_await m_scope.guard(m_readSsid());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        runtime::logWarning(QStringLiteral("Unable to read the Wi-Fi SSID: ") + runtime::errorText(failure));
        // A failed read clears the name, so that of an earlier network does not linger.
        publishSsid(generation, std::nullopt);
        co_return;
    }
    if (publishSsid(generation, ssid))
        runtime::logInfo(QStringLiteral("Wi-fi SSID: ") + ssid.value_or(QStringLiteral("null")));
}

bool ConnectivityManager::publishSsid(int generation, std::optional<QString> ssid)
{
    // If reads 4 and 5 overlap and 5 ends first, 5 is published; 4 then finds the counter at 5 and
    // is dropped.
    if (generation != m_ssidGeneration)
        return false;
    m_container.read(currentSSIDProvider.notifier())->setState(std::move(ssid));
    return true;
}

} // namespace kolven::manager::integration
