#pragma once

#include "manager/desktop/desktop_state.h"
#include "manager/desktop/tray.h"
#include "models/dns_query.h"
#include "models/hot_key_action.h"
#include "models/view_states.h"
#include "util/platform_info.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace kolven::reactive {
class ProviderContainer;
} // namespace kolven::reactive

namespace kolven::manager::desktop {

class DesktopActions;

// Hot keys in the desktop's symbol style: modifier symbols then the key, no separator (⌃⌥⇧K).
class ShortcutLabels final {
public:
    [[nodiscard]] static QString key(qint64 hidUsage, const util::PlatformInfo& platform = util::PlatformInfo::current());
    [[nodiscard]] static QString text(const models::OrderedSet<models::KeyboardModifier>& modifiers, qint64 hidUsage,
                                      const util::PlatformInfo& platform = util::PlatformInfo::current());
};

// The delay text of a menu entry: none without a delay, the number above 0, "Timeout" for -1,
// "Failed" otherwise.

// Turns the state into the status-bar item: icon, tool tip, title and menu, handed to the tray
// client, which sends nothing for an unchanged description. One per process; UI thread only.
class AppTray final {
public:
    // A group submenu lists at most this many proxies, then a "More" entry that opens the
    // proxies page: a profile of 20 groups of 300 proxies stays quick to build, send and open.
    static constexpr int kMaxSubmenuProxies = 40;

    [[nodiscard]] static AppTray& instance();

    [[nodiscard]] static QString getTrayIcon(bool running, bool monochrome, bool safeMode, bool tunEnable);
    [[nodiscard]] static TraySpec describe(const models::TrayState& state, const TrayDelays& delays,
                                            DesktopActions& actions);

    // Builds the description from the state and shows it, then applies the title. Nothing after
    // shutdown.
    QCoro::Task<void> update(reactive::ProviderContainer& container, DesktopActions& actions,
                             models::Traffic traffic, models::TrayState state);
    QCoro::Task<void> updateTitle(bool showTrayTitle, models::Traffic traffic);
    // One way: no later update reaches the host.
    void shutdown() { m_shutdown = true; }
    [[nodiscard]] bool isShutdown() const { return m_shutdown; }

private:
    AppTray() = default;
    bool m_shutdown = false;
};

} // namespace kolven::manager::desktop
