#pragma once

#include "platform/engine/method_channel.h"
#include "tray_menu.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::host {

// The icon an icon map describes, one pixmap per scale sent; null when none is readable.
[[nodiscard]] QIcon trayIconFromMap(const engine::Value& iconMap);

// The host's end of the "tray" channel on this desktop: a QSystemTrayIcon (a status-notifier
// item) and a QMenu. The title, which has no place beside the icon here, is the tool tip.
// A click on the icon asks the library, which answers with "openMenu". Main thread only.
class TrayPlugin final : public QObject {
    Q_OBJECT
public:
    static TrayPlugin* registerOn(engine::ChannelRegistry& registry);
    [[nodiscard]] static TrayPlugin* instance();

    explicit TrayPlugin(engine::ChannelRegistry& registry);
    ~TrayPlugin() override;

    [[nodiscard]] QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    [[nodiscard]] TrayMenu* menu() const { return m_menu.get(); }
    [[nodiscard]] const QString& title() const { return m_title; }

    void handle(const engine::MethodCall& call, const engine::MethodResult& result);

    bool show(const engine::Value& arguments);
    bool setTitle(const engine::Value& arguments);
    void hide();
    bool openMenu();

private:
    void applyToolTip();
    void applyPendingMenu();

    engine::MethodChannel m_channel;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<TrayMenu> m_menu;
    std::optional<engine::ValueList> m_pendingMenu; // came while the menu was open
    QString m_title;
    QString m_toolTip;
};

} // namespace kolven::host
