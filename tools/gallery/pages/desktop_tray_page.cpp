// Desktop: the status-bar menu as the host draws it from the tray channel's item maps, built
// from a profile with groups; the open group submenu beside it.
#include "gallery.h"

#include "l10n/app_localizations.h"
#include "manager/desktop/app_tray.h"
#include "manager/desktop/desktop_actions.h"
#include "tray_menu_item_view.h"
#include "tray_plugin.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"


namespace {

using namespace kolven;

// Fills in names only, so a proxy's other fields keep their defaults. Delays and the current
// choice reach the menu separately, through the maps built in trayGalleryDescription().
models::Group trayGalleryGroup(const QString& name, const QStringList& proxies)
{
    models::Group g;
    g.name = name;
    for (const QString& p : proxies) {
        models::Proxy proxy;
        proxy.name = p;
        g.all.push_back(proxy);
    }
    return g;
}

manager::desktop::TraySpec trayGalleryDescription()
{
    // Static, so the object the description is made from is still alive after this function
    // returns and the menus are built.
    static manager::desktop::DesktopActions actions;
    models::TrayState state;
    state.isStart = true;
    state.tunEnable = true;
    state.showTrayTitle = true;
    // "Streaming" lists "Proxy", the name of the first group, so one group is a member of another.
    // "Osaka & Kobe" carries an ampersand, which Qt menus read as a shortcut marker unless it is
    // doubled.
    state.groups = std::make_shared<const std::vector<models::Group>>(std::vector<models::Group>{trayGalleryGroup(QStringLiteral("Proxy"), {QStringLiteral("Tokyo 01"), QStringLiteral("Osaka & Kobe"),
                                                                QStringLiteral("Singapore 03"), QStringLiteral("Frankfurt")}),
                    trayGalleryGroup(QStringLiteral("Streaming"), {QStringLiteral("Proxy"), QStringLiteral("DIRECT")}),
                    trayGalleryGroup(QStringLiteral("Auto"), {QStringLiteral("Tokyo 01"), QStringLiteral("Singapore 03")})});
    // The key is a group name and the value has to match one of that group's proxies to the
    // letter. The other two groups get no entry.
    state.selectedNames[QStringLiteral("Proxy")] = QStringLiteral("Osaka & Kobe");
    models::HotKeyAction start;
    start.action = models::HotAction::start;
    start.key = 0x70016; // S
    start.modifiers = {models::KeyboardModifier::control, models::KeyboardModifier::alt};
    state.hotKeys[models::HotAction::start] = start;
    // Covers different cases in one group: two positive values, a -1, and "Frankfurt" with no
    // entry.
    const manager::desktop::TrayDelays delays{{QStringLiteral("Proxy"), {{QStringLiteral("Tokyo 01"), 132},
                                                                {QStringLiteral("Osaka & Kobe"), 86},
                                                                {QStringLiteral("Singapore 03"), -1}}}};
    return manager::desktop::AppTray::describe(state, delays, actions);
}

// The two menus laid out as the desktop shows them.
class TrayMenuStage final : public vantor_ui::KitWidget {
public:
    TrayMenuStage()
    {
        const manager::desktop::EncodedTray encoded = manager::desktop::TrayCodec::encode(trayGalleryDescription());
        m_menu = embed(new host::TrayMenu(encoded.menu, [](qint64) { }));
        // Index 9 must be an entry that holds "items". A change to the entries before it has to
        // move this index together with the two uses of actions().at(9).
        m_submenu = embed(new host::TrayMenu(encoded.menu[9].find(QStringLiteral("items"))->toList(), [](qint64) { }));
        m_menu->setActiveAction(m_menu->actions().at(9));
    }

protected:
    void scopeChanged(const QByteArray& key) override
    {
        KitWidget::scopeChanged(key);
        applyScheme();
    }
    void showEvent(QShowEvent* e) override
    {
        applyScheme();
        KitWidget::showEvent(e);
    }

private:
    host::TrayMenu* embed(host::TrayMenu* menu)
    {
        menu->setParent(this);
        // Turns the menu from a popup window into a plain child painted inside the stage. It
        // follows setParent(), which resets the window flags itself.
        menu->setWindowFlags(Qt::Widget);
        return menu;
    }
    // The submenu opens beside its entry, as the desktop places it.
    void place()
    {
        // Both menus get their size first, because the submenu's position is worked out from the
        // main menu's width and entry geometry.
        m_menu->resize(m_menu->sizeHint());
        m_submenu->resize(m_submenu->sizeHint());
        m_menu->move(0, 0);
        const QRect entry = m_menu->actionGeometry(m_menu->actions().at(9));
        m_submenu->move(m_menu->width() + host::TrayMenuItemView::metrics().submenuGap, entry.top() - host::TrayMenuItemView::metrics().menuMargin);
    }
    // The menus take the look the kit publishes for menus outside the window, as in the app.
    void applyScheme()
    {
        // The look is published before the menus adopt it, and place() comes last because a new
        // look can change their size hints.
        vantor_ui::publishMenuLook(*vantor_ui::Theme::of(this));
        m_menu->adoptApplicationLook();
        m_submenu->adoptApplicationLook();
        place();
    }

    host::TrayMenu* m_menu = nullptr;
    host::TrayMenu* m_submenu = nullptr;
};

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Desktop"),
                  .id = QStringLiteral("desktop-tray-menu"),
                  .title = QStringLiteral("Status-bar menu"),
                  .size = {600, 540},
                  .states = gallery::kRestOnly,
                  .make = [](const gallery::Shot&) { return new TrayMenuStage(); }});
});

} // namespace
