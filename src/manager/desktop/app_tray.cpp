/*
 * Turns the application's tray state into a complete description of the status-bar item and hands
 * it to the tray client. An update reads the delays, lets describe() build icon, tool tip and menu
 * in one pass, shows the result and then sets the title. The menu entries hold callbacks into
 * DesktopActions that run long after the description was built, so the actions object has to
 * outlive the menu. Once the shutdown flag is set, update() and updateTitle() return without
 * touching the host.
 */
#include "manager/desktop/app_tray.h"

#include "manager/desktop/desktop_actions.h"
#include "manager/desktop/window.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "platform/reactive/provider_container.h"
#include "util/format.h"

namespace kolven::manager::desktop {

using models::HotAction;
using models::TrayState;

namespace {

// Yields no hint when the action has no hot key or its hot key has no key set, so the entry is
// shown without a shortcut.
std::optional<QString> trayHintOf(const TrayState& state, HotAction action)
{
    auto it = state.hotKeys.find(action);
    if (it == state.hotKeys.end() || !it->second.key)
        return std::nullopt;
    return ShortcutLabels::text(it->second.modifiers, *it->second.key);
}

// Builds one group's submenu, whose own hint is the delay of the selected proxy. A null delays
// pointer means there are no delays for the group, and its entries then get the text for an absent
// delay.
TrayMenuItem groupSubmenu(const models::Group& group, const QString& selected, const std::map<QString, qint64>* delays,
                          DesktopActions& actions, const l10n::AppLocalizations& l10n)
{
    auto delayOf = [delays](const QString& proxy) -> std::optional<qint64> {
        if (!delays)
            return std::nullopt;
        auto it = delays->find(proxy);
        return it == delays->end() ? std::nullopt : std::optional<qint64>(it->second);
    };
    const QString groupName = group.name;
    // The callback copies both names, because the group and proxy references may be gone by the
    // time the entry is chosen.
    auto entryOf = [&](const models::Proxy& proxy) {
        const QString proxyName = proxy.name;
        return TrayMenuItem::choice(proxy.name, proxy.name == selected,
                                      [&actions, groupName, proxyName] { actions.changeProxy(groupName, proxyName); },
                                      l10n::delayText(delayOf(proxy.name)));
    };
    std::vector<TrayMenuItem> children;
    const int total = int(group.all.size());
    const int shown = std::min(total, AppTray::kMaxSubmenuProxies);
    children.reserve(std::size_t(shown) + 2);
    bool selectedShown = false;
    for (int i = 0; i < shown; ++i) {
        selectedShown = selectedShown || group.all[std::size_t(i)].name == selected;
        children.push_back(entryOf(group.all[std::size_t(i)]));
    }
    if (total > shown) {
        // The chosen proxy keeps its check mark in view even when it lies beyond the cut.
        if (!selectedShown) {
            for (int i = shown; i < total; ++i) {
                if (group.all[std::size_t(i)].name == selected) {
                    // Replaces the last listed entry instead of adding one, so the count stays at
                    // 40 and the hidden number below stays right: of 300 proxies with number 200
                    // chosen, entry 40 gives way and the hint reads +260.
                    children.back() = entryOf(group.all[std::size_t(i)]);
                    break;
                }
            }
        }
        children.push_back(TrayMenuItem::separator());
        children.push_back(TrayMenuItem::action(
            l10n.more(), [&actions, groupName] { actions.openProxiesPage(groupName); },
            QStringLiteral("+%1").arg(total - shown)));
    }
    return TrayMenuItem::submenu(group.name, std::move(children), l10n::delayText(delayOf(selected)));
}

} // namespace

// Asks the shared key table first, then falls back to ranges of USB HID keyboard usages. Each
// range is contiguous, so the offset from its first code gives the label: 0x7000E is 10 past
// 0x70004 and yields K.
QString ShortcutLabels::key(qint64 code, const util::PlatformInfo& platform)
{
    const QString known = util::keyLabel(std::uint32_t(code), platform);
    if (!known.isEmpty())
        return known;
    if (code >= 0x70004 && code <= 0x7001D)
        return QString(QChar(char16_t(u'A' + (code - 0x70004))));
    if (code >= 0x7001E && code <= 0x70026)
        return QString::number(code - 0x7001E + 1);
    // HID places 0 after 9, so it can't join the range above, whose formula would label it 10.
    if (code == 0x70027)
        return QStringLiteral("0");
    if (code >= 0x7003A && code <= 0x70045)
        return QStringLiteral("F%1").arg(code - 0x7003A + 1);
    // F13 to F24 form a separate block: 0x70068 gives F13 and 0x70073, 11 further on, gives F24.
    if (code >= 0x70068 && code <= 0x70073)
        return QStringLiteral("F%1").arg(code - 0x70068 + 13);
    if (code >= 0x70059 && code <= 0x70061)
        return QStringLiteral("Num %1").arg(code - 0x70059 + 1);
    if (code == 0x70062)
        return QStringLiteral("Num 0");
    return QStringLiteral("0x") + QString::number(code, 16);
}

QString ShortcutLabels::text(const models::OrderedSet<models::KeyboardModifier>& modifiers, qint64 hidUsage,
                             const util::PlatformInfo& platform)
{
    std::set<util::KeyModifier> mods;
    // The cast goes by number, so both enums must give a modifier the same value. The set drops
    // duplicates and fixes the order, whatever order the modifiers were stored in.
    for (models::KeyboardModifier m : modifiers)
        mods.insert(util::KeyModifier(int(m)));
    return util::modifierParts(mods, platform) + key(hidUsage, platform);
}


AppTray& AppTray::instance()
{
    static AppTray* tray = new AppTray();
    return *tray;
}

QString AppTray::getTrayIcon(bool running, bool monochrome, bool safeMode, bool tunEnable)
{
    // The first match decides: safe mode beats monochrome, and monochrome or not running beats
    // TUN. Running with TUN in colour gives unix/status_3.png; the same in monochrome gives
    // macos/status_1.png.
    int number = 2;
    if (safeMode)
        number = 4;
    else if (monochrome || !running)
        number = 1;
    else if (tunEnable)
        number = 3;
    const QString dir = monochrome ? QStringLiteral("assets/images/tray/macos") : QStringLiteral("assets/images/tray/unix");
    return dir + QStringLiteral("/status_%1.png").arg(number);
}

TraySpec AppTray::describe(const TrayState& state, const TrayDelays& delays, DesktopActions& actions)
{
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    // A suspended run counts as not running for the icon, while the menu below goes by isStart
    // alone and still offers Stop.
    const bool running = state.isStart && !state.suspended;
    TraySpec tray;
    tray.icon.asset = getTrayIcon(running, state.monochromeTrayIcon, state.safeMode, state.tunEnable);
    tray.icon.isTemplate = state.monochromeTrayIcon;
    tray.icon.size = 18;
    tray.toolTip = state.safeMode ? l10n.safeModeAppTitle(QStringLiteral("KOLVEN")) : QStringLiteral("KOLVEN");

    std::vector<TrayMenuItem>& menu = tray.menu;
    DesktopActions* a = &actions;
    menu.push_back(TrayMenuItem::action(l10n.show(), [] { (void)Window::instance().show(); }, trayHintOf(state, HotAction::view)));
    // An action, not a checkbox that is always off: a status-notifier host would draw an empty box.
    menu.push_back(TrayMenuItem::action(state.isStart ? l10n.stop() : l10n.start(), [a] { a->toggleRunning(); },
                                        trayHintOf(state, HotAction::start)));
    menu.push_back(TrayMenuItem::checkbox(l10n.speedStatistics(), state.showTrayTitle, [a] { a->updateSpeedStatistics(); }));
    menu.push_back(TrayMenuItem::checkbox(l10n.monochromeIcon(), state.monochromeTrayIcon,
                                          [a] { a->updateMonochromeTrayIcon(); }));
    menu.push_back(TrayMenuItem::separator());
    const std::pair<models::Mode, HotAction> modes[] = {{models::Mode::rule, HotAction::ruleMode},
                                                        {models::Mode::global, HotAction::globalMode},
                                                        {models::Mode::direct, HotAction::directMode}};
    for (const auto& [mode, hot] : modes) {
        const QString label = mode == models::Mode::rule ? l10n.ruleMode() : mode == models::Mode::global ? l10n.global() : l10n.direct();
        const models::Mode m = mode;
        menu.push_back(TrayMenuItem::choice(label, state.mode == mode, [a, m] { a->changeMode(m); }, trayHintOf(state, hot)));
    }
    menu.push_back(TrayMenuItem::separator());
    if (state.groups && !state.groups->empty()) {
        for (const models::Group& g : *state.groups) {
            auto selected = state.selectedNames.find(g.name);
            auto d = delays.find(g.name);
            menu.push_back(groupSubmenu(g, selected == state.selectedNames.end() ? QString() : selected->second,
                                        d == delays.end() ? nullptr : &d->second, actions, l10n));
        }
        // The shared list, not a copy of every member: it is only read when the entry is chosen.
        menu.push_back(TrayMenuItem::action(l10n.actionDelayTest(), [a, groups = state.groups] { a->delayTestGroups(*groups); },
                                            trayHintOf(state, HotAction::delayTest)));
        menu.push_back(TrayMenuItem::separator());
    }
    if (state.isStart) {
        menu.push_back(TrayMenuItem::checkbox(l10n.tun(), state.tunEnable, [a] { a->updateTun(); }, trayHintOf(state, HotAction::tun)));
        // No system-proxy entry: under unified proxy control (always, on this desktop too) the
        // system proxy follows the run state.
        menu.push_back(TrayMenuItem::separator());
    }
    menu.push_back(TrayMenuItem::checkbox(l10n.autoLaunch(), state.autoLaunch, [a] { a->updateAutoLaunch(); }));
    menu.push_back(TrayMenuItem::action(l10n.copyEnvVar(), [a] { a->copyProxyEnv(); }, trayHintOf(state, HotAction::copyEnv)));
    menu.push_back(TrayMenuItem::separator());
    menu.push_back(TrayMenuItem::action(l10n.exit(), [a] { (void)a->handleExit(); }, trayHintOf(state, HotAction::exit)));
    return tray;
}

QCoro::Task<void> AppTray::update(reactive::ProviderContainer& container, DesktopActions& actions,
                                  models::Traffic traffic, TrayState state)
{
    if (m_shutdown)
        co_return;
    // Read, not watched: a later delay change reaches the menu only through another update.
    const TrayDelays delays = container.read(trayDelaysProvider);
    co_await Tray::instance().show(describe(state, delays, actions));
    // updateTitle() tests the flag again, which covers a shutdown that happens while show() is
    // still pending.
    co_await updateTitle(state.showTrayTitle, traffic);
}

QCoro::Task<void> AppTray::updateTitle(bool showTrayTitle, models::Traffic traffic)
{
    if (m_shutdown)
        co_return;
    // With the speed display off, an empty title replaces whatever an earlier update set.
    co_await Tray::instance().setTitle(showTrayTitle ? traffic.trayTitle() : QString());
}

} // namespace kolven::manager::desktop
