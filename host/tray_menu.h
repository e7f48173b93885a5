#pragma once

#include "platform/engine/method_channel.h"

#include <QMenu>

#include <functional>

namespace kolven::host {

// Builds the status-bar menu from the "tray" channel's item maps, every label as plain text,
// and draws its entries itself (TrayMenuItemView) on a rounded card. Colours and font are the
// application's menu palette and font, which the UI kit publishes for the QMenu class; they are
// taken again each time the menu opens, so it follows the theme. A status-notifier host draws
// the exported model instead, so that model carries what its look needs: choices in exclusive
// groups (radio marks), plain entries with no box, details after a tab in the label. Choosing an entry calls onSelect with its id. Main thread only.
class TrayMenu final : public QMenu {
    Q_OBJECT
public:
    TrayMenu(const engine::ValueList& items, std::function<void(qint64)> onSelect, QWidget* parent = nullptr);

    // Takes the application's current menu palette and font, for this menu and its submenus.
    void adoptApplicationLook();

    // Replaces every entry with the given ones; the menu object stays the same.
    void rebuild(const engine::ValueList& items);

private:
    std::function<void(qint64)> m_onSelect;
};

} // namespace kolven::host
