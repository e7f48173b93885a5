#pragma once

#include "models/group.h"
#include "platform/reactive/provider_container.h"
#include "providers/proxies_card_state.h"
#include "views/proxies/proxies_canvas.h"
#include "vantor_ui/routes/popup_menu.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace kolven::views::proxies {

// What selecting a proxy means for its group: Selector, URLTest and Fallback groups store the
// choice at once and send it to the core after the debounce; tapping the pinned member of a
// URLTest or Fallback group sends the empty name, which removes the pin. Other group types only
// show the warning banner. Returns whether a choice was made.
bool selectGroupProxy(reactive::ProviderContainer& container, const QString& groupName, models::GroupType groupType,
                      const QString& proxyName);

// The card's menu: Select (Selector groups) or Preferred (computed groups), then Delay test.
[[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> proxyCardMenuItems(reactive::ProviderContainer& container,
                                                                          const models::Group& group,
                                                                          const models::Proxy& proxy,
                                                                          const providers::CardStatus& status);

// Runs a task nobody waits for; a failure is logged, never thrown into an event handler.
void runProxiesTask(QCoro::Task<void> task, const QString& what);

// A snapshot of what the cards read, taken from the container now.
[[nodiscard]] providers::ProxiesSnapshot takeProxiesSnapshot(reactive::ProviderContainer& container);

// Keeps a canvas's snapshot current: selections, delays, phases, the settings' test URL and the
// groups under test, asked once after each burst of changes. Lives as long as owner.
void feedProxiesSnapshots(QObject* owner, reactive::ProviderContainer& container, ProxiesCanvas* canvas);

// Gives the canvas what its cards do (select, delay test, the menu) beside the group actions in
// callbacks.
void setProxyCardCallbacks(reactive::ProviderContainer& container, ProxiesCanvas* canvas,
                           ProxiesCanvas::Callbacks callbacks);

} // namespace kolven::views::proxies
