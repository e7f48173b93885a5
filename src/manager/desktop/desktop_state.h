#pragma once

#include "models/view_states.h"
#include "platform/reactive/providers.h"
#include "providers/value_notifier.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kolven::manager::desktop {

// Whether the main window is visible and not minimised; the window manager keeps it.
class DesktopWindowVisible final : public providers::ValueNotifier<bool> { };

inline const reactive::NotifierProvider<DesktopWindowVisible> desktopWindowVisibleProvider{
    "desktopWindowVisibleProvider", reactive::Lifetime::keepAlive};

// The name of the proxy a group uses: the stored choice when it names a member, else the
// group's current proxy.
[[nodiscard]] QString selectedProxyNameOf(const models::Group& group, const std::optional<QString>& stored);

[[nodiscard]] models::TrayState trayState(reactive::Ref& ref);

// Group name -> proxy name -> last delay; only non-zero delays, and no group without one.
using TrayDelays = std::map<QString, std::map<QString, qint64>>;
[[nodiscard]] TrayDelays trayDelays(reactive::Ref& ref);

inline const reactive::Provider<models::TrayState> trayStateProvider{"trayStateProvider", trayState};
inline const reactive::Provider<TrayDelays> trayDelaysProvider{"trayDelaysProvider", trayDelays};

} // namespace kolven::manager::desktop
