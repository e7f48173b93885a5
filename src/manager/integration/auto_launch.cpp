/*
 * Reads and changes the launch-at-login setting by messages to the host. Nothing is cached: each
 * path starts with isEnable(), so a change made outside the application is noticed at the next
 * call. A set message goes out only if the answer differs from the wanted value.
 */
#include "manager/integration/auto_launch.h"

#include "platform/engine/method_channel.h"
#include "util/message_exception.h"

namespace kolven::manager::integration {

namespace {

engine::MethodChannel launchChannel()
{
    return engine::MethodChannel(QStringLiteral("launch_at_startup"));
}

} // namespace

AutoLaunch& AutoLaunch::instance()
{
    static AutoLaunch autoLaunch;
    return autoLaunch;
}

QCoro::Task<bool> AutoLaunch::isEnable() const
{
    const engine::MethodChannel channel = launchChannel();
    const engine::Value answer = co_await channel.invokeMethod(QStringLiteral("launchAtStartupIsEnabled"));
    // A missing or non-boolean answer throws instead of counting as disabled, so setEnabled() and
    // updateStatus() do not act on an unknown state.
    if (!answer.isBool())
        throw util::MessageException(QStringLiteral("launchAtStartupIsEnabled gave no answer"));
    co_return answer.toBool();
}

QCoro::Task<bool> AutoLaunch::setEnabled(bool value) const
{
    if (co_await isEnable() != value) {
        const engine::MethodChannel channel = launchChannel();
        (void)co_await channel.invokeMethod(QStringLiteral("launchAtStartupSetEnabled"),
                                            engine::Value(engine::ValueMap{{engine::Value(QStringLiteral("setEnabledValue")), engine::Value(value)}}));
    }
    // True also when nothing had to be sent; the host's reply is not looked at.
    co_return true;
}

QCoro::Task<bool> AutoLaunch::enable() const
{
    return setEnabled(true);
}

QCoro::Task<bool> AutoLaunch::disable() const
{
    return setEnabled(false);
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted) const
{
    if (co_await isEnable() == wanted)
        co_return;
    // Not awaited: updateStatus() can finish before the host has made the change.
    if (wanted)
        (void)enable();
    else
        (void)disable();
}

} // namespace kolven::manager::integration
