#pragma once

#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <optional>

namespace vantor_ui {
class Card;
class TextLabel;
} // namespace vantor_ui

namespace kolven::views::profiles {

// What a card's menu item does; the menu only names them.
enum class ProfileMenuAction { edit, rename, runtimeConfig, extend, sync, more, copyLink, qrcode, exportFile, del };
struct ProfileMenuEntry {
    ProfileMenuAction action;
    std::vector<ProfileMenuEntry> children; // the More submenu
};
// The menu of a profile in order: custom Edit, Rename, Runtime config, Delete; file Edit, Extend,
// More (Runtime config, Export file), Delete; url Edit, Extend, Sync, More (Runtime config, Copy
// link, QR code, Export file), Delete.
[[nodiscard]] std::vector<ProfileMenuEntry> profileMenuEntries(models::ProfileType type);

// The fixed height of every card: one headline line + 4 + one footnote line + 20.
[[nodiscard]] double profileItemHeight(QWidget* context);

// One profile card of the profiles grid: its kind or usage, its name with the expiry, the last
// update (or a custom profile's group count), the selection badge, and the per-profile menu on
// a secondary click (none while the profile updates). UI thread only.
class ProfileItem final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    ProfileItem(reactive::ProviderContainer& container, models::Profile profile, std::optional<qint64> currentId,
                std::function<void(qint64)> onSelect, QWidget* parent = nullptr);

    [[nodiscard]] const models::Profile& profile() const { return m_profile; }
    [[nodiscard]] bool isSelected() const { return m_currentId == m_profile.id; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString subtitleText() const;
    // The menu the card opens now: empty while the profile updates.
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> menuItems();
    void openMenu(QPointF at);

    // The per-profile actions, as the menu runs them.
    void edit();
    void extend();
    void rename();
    void sync();
    void copyLink();
    void showQrCode();
    void exportFile();
    void deleteProfile();
    void previewConfig();

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void rebuild();

    reactive::ProviderContainer& m_container;
    models::Profile m_profile;
    std::optional<qint64> m_currentId;
    std::function<void(qint64)> m_onSelect;
    bool m_busy = false;
    std::optional<std::int64_t> m_groupsCount;
    vantor_ui::Card* m_card = nullptr;
    QWidget* m_trailing = nullptr;
    runtime::LifetimeScope m_scope;
};

} // namespace kolven::views::profiles
