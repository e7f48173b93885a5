/*
 * Derives what the tray shows from the application's providers. trayState gathers settings, run
 * state, the shown groups with their chosen proxies and the usable hot keys; trayDelays maps shown
 * groups to their members' last delays. Both are provider functions, so whatever they watch
 * decides when they run again. Both go by the currently shown groups and key their results by
 * group name, which is how the two are matched up later.
 */
#include "manager/desktop/desktop_state.h"

#include "providers/core_config_state.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

namespace kolven::manager::desktop {

using models::Group;

namespace {

// Only these four modifiers count; a hot key carrying others alone is treated as having none.
bool hasTrayModifier(const models::HotKeyAction& hotKey)
{
    using models::KeyboardModifier;
    for (KeyboardModifier m : {KeyboardModifier::control, KeyboardModifier::alt, KeyboardModifier::shift,
                               KeyboardModifier::meta}) {
        if (hotKey.modifiers.contains(m))
            return true;
    }
    return false;
}

} // namespace

QString selectedProxyNameOf(const Group& group, const std::optional<QString>& stored)
{
    return group.getCurrentSelectedName(stored.value_or(QString()));
}

models::TrayState trayState(reactive::Ref& ref)
{
    using namespace providers;
    models::TrayState s;
    const models::PatchClashConfig patch = ref.watch(patchClashConfigProvider);
    const models::AppSettingProps app = ref.watch(appSettingProvider);
    s.mode = patch.mode;
    s.port = patch.mixedPort;
    s.tunEnable = patch.tun.enable;
    s.systemProxy = ref.watch(networkSettingProvider).systemProxy;
    s.autoLaunch = app.autoLaunch;
    s.monochromeTrayIcon = app.monochromeTrayIcon;
    s.showTrayTitle = app.showTrayTitle;
    s.isStart = ref.watch(isStartProvider);
    // The suspend flag is consulted only after a start, so a stopped state is never marked
    // suspended as well.
    s.suspended = s.isStart && ref.watch(suspendProvider);
    s.safeMode = ref.watch(safeModeProvider);
    // The shown groups' own list, shared; the choices come from the full groups, which carry them.
    s.groups = ref.watch(currentGroupsStateProvider).value;
    if (const std::optional<models::Profile> profile = ref.watch(currentProfileProvider)) {
        for (const auto& [group, proxy] : profile->selectedMap)
            s.selectedMap[group] = proxy;
    }
    const GroupList full = ref.watch(groupsProvider);
    for (const Group& g : *s.groups) {
        // Falls back to the shown group when the full list has no group of that name.
        const Group* reported = models::getGroup(full, g.name);
        auto stored = s.selectedMap.find(g.name);
        const QString selected = selectedProxyNameOf(reported ? *reported : g, stored == s.selectedMap.end()
                                                                                   ? std::nullopt
                                                                                   : std::optional<QString>(stored->second));
        // Groups without a selection get no entry, so a lookup miss means none is chosen.
        if (!selected.isEmpty())
            s.selectedNames[g.name] = selected;
    }
    const auto failures = ref.watch(hotKeyFailuresProvider);
    for (const models::HotKeyAction& hotKey : ref.watch(hotKeyActionsProvider)) {
        // A hint needs a key, at least one modifier and no recorded failure for its action.
        if (!hotKey.key || !hasTrayModifier(hotKey) || failures.contains(hotKey.action))
            continue;
        s.hotKeys[hotKey.action] = hotKey;
    }
    return s;
}

TrayDelays trayDelays(reactive::Ref& ref)
{
    using namespace providers;
    TrayDelays out;
    // A view of the shared table: no copy per recompute.
    const DelayTable source = ref.watch(delayDataSourceProvider);
    // Returning here leaves settings and groups unwatched, so their changes cause no recompute
    // until delays exist.
    if (source.empty())
        return out;
    const models::PatchClashConfig patch = ref.watch(patchClashConfigProvider);
    const GroupList shown = ref.watch(currentGroupsStateProvider).value;
    for (const Group& g : *shown) {
        // Delays are looked up by test URL: the group's own when it is set and not empty, else the
        // configured one.
        const QString url = g.testUrl && !g.testUrl->isEmpty() ? *g.testUrl : patch.testUrl;
        auto byUrl = source.find(url);
        if (byUrl == source.end())
            continue;
        std::map<QString, qint64> delays;
        for (const models::Proxy& p : g.all) {
            auto d = byUrl->second.find(p.name);
            // Skips missing, null and zero delays but keeps negative ones: A 120, B 0, C -1
            // becomes A 120, C -1.
            if (d != byUrl->second.end() && d->second && *d->second != 0)
                delays[p.name] = *d->second;
        }
        if (!delays.empty())
            out[g.name] = std::move(delays);
    }
    return out;
}

} // namespace kolven::manager::desktop
