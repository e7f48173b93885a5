#include "manager/desktop/desktop_state.h"

#include "providers/core_config_state.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

namespace kolven::manager::desktop {

using models::Group;

namespace {

const QString kGlobalGroupName = QStringLiteral("GLOBAL");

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

std::vector<Group> currentGroupsOf(models::Mode mode, const std::vector<Group>& groups)
{
    std::vector<Group> out;
    if (mode == models::Mode::direct)
        return out;
    for (const Group& g : groups) {
        const bool global = g.name == kGlobalGroupName;
        if (mode == models::Mode::global ? global : (!global && !g.hidden.value_or(false)))
            out.push_back(g);
    }
    return out;
}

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
    s.suspended = s.isStart && ref.watch(suspendProvider);
    s.safeMode = ref.watch(safeModeProvider);
    const GroupList groups = ref.watch(groupsProvider);
    if (groups)
        s.groups = currentGroupsOf(s.mode, *groups);
    if (const std::optional<models::Profile> profile = ref.watch(currentProfileProvider)) {
        for (const auto& [group, proxy] : profile->selectedMap)
            s.selectedMap[group] = proxy;
    }
    const auto failures = ref.watch(hotKeyFailuresProvider);
    for (const models::HotKeyAction& hotKey : ref.watch(hotKeyActionsProvider)) {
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
    if (source.empty())
        return out;
    const models::PatchClashConfig patch = ref.watch(patchClashConfigProvider);
    const GroupList groups = ref.watch(groupsProvider);
    if (!groups)
        return out;
    for (const Group& g : currentGroupsOf(patch.mode, *groups)) {
        const QString url = g.testUrl && !g.testUrl->isEmpty() ? *g.testUrl : patch.testUrl;
        auto byUrl = source.find(url);
        if (byUrl == source.end())
            continue;
        std::map<QString, qint64> delays;
        for (const models::Proxy& p : g.all) {
            auto d = byUrl->second.find(p.name);
            if (d != byUrl->second.end() && d->second && *d->second != 0)
                delays[p.name] = *d->second;
        }
        if (!delays.empty())
            out[g.name] = std::move(delays);
    }
    return out;
}

} // namespace kolven::manager::desktop
