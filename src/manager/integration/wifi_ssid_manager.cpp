/*
 * Asks the platform for the Wi-Fi name and its permission, with one channel call per request and
 * no state kept between them. Both permission calls pass their answer through the same decoder,
 * which throws on anything it does not know.
 */
#include "manager/integration/wifi_ssid_manager.h"

#include "platform/engine/method_channel.h"

namespace kolven::manager::integration {

namespace {

engine::MethodChannel wifiSsidChannel()
{
    return engine::MethodChannel(QString::fromLatin1(WifiSsidManager::kChannel));
}

WifiSsidPermission decodeWifiPermission(const engine::Value& answer)
{
    // No answer counts as a refusal, not as an error.
    if (answer.isNull())
        return WifiSsidPermission::denied;
    if (answer.isInt()) {
        // These numbers are the contract with the native side and do not depend on the order of
        // the enum. An answer of 3, or one that is not an integer, ends in the exception below.
        switch (answer.toInt()) {
        case 0: return WifiSsidPermission::granted;
        case 1: return WifiSsidPermission::denied;
        case 2: return WifiSsidPermission::permanentlyDenied;
        default: break;
        }
    }
    throw engine::ChannelException(QStringLiteral("INVALID_PERMISSION_STATE"),
                                   QStringLiteral("Native wifi_ssid returned an invalid permission state."), answer);
}

} // namespace

WifiSsidManager& WifiSsidManager::instance()
{
    static WifiSsidManager manager;
    return manager;
}

QCoro::Task<std::optional<QString>> WifiSsidManager::getSsid() const
{
    // A named local lives in the coroutine frame, so the channel outlasts the wait for the answer.
    const engine::MethodChannel channel = wifiSsidChannel();
    const engine::Value answer = co_await channel.invokeMethod(QStringLiteral("getSsid"));
    // Null becomes none, so callers can tell a missing name from a text.
    if (answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission() const
{
    const engine::MethodChannel channel = wifiSsidChannel();
    co_return decodeWifiPermission(co_await channel.invokeMethod(QStringLiteral("checkPermission")));
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission() const
{
    const engine::MethodChannel channel = wifiSsidChannel();
    co_return decodeWifiPermission(co_await channel.invokeMethod(QStringLiteral("requestPermission")));
}

} // namespace kolven::manager::integration
