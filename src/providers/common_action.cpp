/*
 * Moves traffic figures from the core into providers and flips a few user settings. The switches
 * go through providers found in container(), so the only state kept in the action is the guard of
 * updateTraffic. The traffic path starts two reads side by side, waits for both, then writes only
 * what is still wanted. The callbacks wrap the switches for callers that need a plain function.
 */
#include "providers/common_action.h"

#include "core/core_errors.h"
#include "providers/core_config_state.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "platform/runtime/common_print.h"

namespace kolven::providers {

namespace {

QCoro::Task<std::optional<models::Traffic>> readTrafficOnce(std::shared_ptr<core::CoreHandlerInterface> handler, bool total,
                                                        bool onlyProxy)
{
    try {
        co_return total ? co_await handler->getTotalTraffic(onlyProxy) : co_await handler->getTraffic(onlyProxy);
    } catch (...) {
        // A failed core call ends here as a logged nullopt, so awaiting the shared futures in
        // updateTraffic needs no try of its own.
        const auto e = std::current_exception();
        runtime::CommonPrint::instance().log(QStringLiteral("updateTraffic error: ") + runtime::errorText(e),
                                          core::coreFailureLogLevel(e));
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> CommonAction::updateTraffic()
{
    if (m_trafficReading)
        co_return;
    m_trafficReading = true;
    // Clears the guard on every way out, early co_return and exception alike; a flag left set
    // would make later calls return at once.
    struct Clear {
        bool* flag;
        ~Clear() { *flag = false; }
    } clear{&m_trafficReading};
    const bool onlyProxy = container().read(appSettingProvider).onlyStatisticsProxy;
    auto handler = core();
    // Both asked at once; one failing does not cost the other.
    auto current = core::share(readTrafficOnce(handler, false, onlyProxy));
    auto total = core::share(readTrafficOnce(handler, true, onlyProxy));
    const std::optional<models::Traffic> currentValue = co_await current.future();
    const std::optional<models::Traffic> totalValue = co_await total.future();
    // The action may have been disposed during the awaits, so this check comes before the
    // container is touched again.
    if (!mounted())
        co_return;
    // A read that lands after a stop is dropped: the stop has emptied the figures already.
    if (!container().read(isStartProvider))
        co_return;
    // The current figure is added to those kept, while the total replaces the old one; a failed
    // read leaves its provider as it was.
    if (currentValue)
        container().read(trafficsProvider.notifier())->addTraffic(*currentValue);
    if (totalValue)
        container().read(totalTrafficProvider.notifier())->setState(*totalValue);
}

void CommonAction::toggleRunning()
{
    const bool target = !container().read(isStartProvider);
    // Initialising is asked for only by a start while initProvider is still false; a stop never
    // asks for it.
    const bool initialize = target && !container().read(initProvider);
    auto setup = container().read(setupActionProvider.notifier());
    auto run = [setup, target, initialize] { return setup->setRunning(target, initialize); };
    (void)globalState().safeRun(run);
}

void CommonAction::updateMode()
{
    container().read(patchClashConfigProvider.notifier())->update([](models::PatchClashConfig c) {
        // Cycles rule, global, direct and back to rule, so three calls restore the mode.
        switch (c.mode) {
        case models::Mode::rule:
            c.mode = models::Mode::global;
            break;
        case models::Mode::global:
            c.mode = models::Mode::direct;
            break;
        case models::Mode::direct:
            c.mode = models::Mode::rule;
            break;
        }
        return c;
    });
}

void CommonAction::updateSpeedStatistics()
{
    container().read(appSettingProvider.notifier())->update([](models::AppSettingProps a) {
        a.showTrayTitle = !a.showTrayTitle;
        return a;
    });
}

void CommonAction::updateMonochromeTrayIcon()
{
    container().read(appSettingProvider.notifier())->update([](models::AppSettingProps a) {
        a.monochromeTrayIcon = !a.monochromeTrayIcon;
        return a;
    });
}

std::function<void()> CommonAction::toggleRunningCallback()
{
    // Captures this without owning it, so the callback must not outlive the action; the two
    // callbacks below are bound the same way.
    return [this] { toggleRunning(); };
}

std::function<void()> CommonAction::speedStatisticsCallback()
{
    return [this] { updateSpeedStatistics(); };
}

std::function<void()> CommonAction::monochromeTrayIconCallback()
{
    return [this] { updateMonochromeTrayIcon(); };
}

} // namespace kolven::providers
