#pragma once

#include "platform/engine/method_channel.h"
#include "providers/serial_task_scheduler.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager::desktop {

// One entry of the status-bar menu: an action, a checkbox, a submenu or a separator. Values
// only; the menu builder makes a fresh set on every rebuild.
struct TrayMenuItem {
    enum class Kind { action, checkbox, submenu, separator };

    Kind kind = Kind::separator;
    QString label;
    std::optional<QString> detail; // a short right-aligned text: a shortcut or a delay
    bool enabled = true;
    bool checked = false; // checkboxes
    // A checkbox that is one choice among its neighbours (drawn with a radio mark).
    bool exclusive = false;
    std::function<void()> onSelected; // actions (required) and checkboxes (optional)
    std::vector<TrayMenuItem> items; // submenus

    [[nodiscard]] static TrayMenuItem action(QString label, std::function<void()> onSelected,
                                             std::optional<QString> detail = std::nullopt);
    [[nodiscard]] static TrayMenuItem checkbox(QString label, bool checked, std::function<void()> onSelected,
                                               std::optional<QString> detail = std::nullopt);
    // A checkbox of a set of which one is chosen: the mode, the proxy of a group.
    [[nodiscard]] static TrayMenuItem choice(QString label, bool checked, std::function<void()> onSelected,
                                             std::optional<QString> detail = std::nullopt);
    [[nodiscard]] static TrayMenuItem submenu(QString label, std::vector<TrayMenuItem> items,
                                              std::optional<QString> detail = std::nullopt);
    [[nodiscard]] static TrayMenuItem separator();
};

struct TrayIcon {
    QString asset; // asset key of the scale-1 image
    bool isTemplate = false;
    int size = 18;
    // Where the image stands relative to the title; the application always uses leading.
    QString position = QStringLiteral("leading");
};

struct TraySpec {
    TrayIcon icon;
    QString toolTip;
    std::vector<TrayMenuItem> menu;
};

// A description in its wire form, with every item at every depth under the id it received.
struct EncodedTray {
    QString toolTip;
    engine::ValueList menu;
    std::shared_ptr<const std::vector<TrayMenuItem>> root; // keeps the items of `items` alive
    std::map<std::int64_t, const TrayMenuItem*> items;
    QString json; // equal descriptions give equal texts; never sent
};

// Turns a description into the channel's item maps; ids run in pre-order from 1024, separators
// and submenus included, so an identical structure always gets identical ids.
class TrayCodec final {
public:
    static constexpr std::int64_t kFirstId = 1024;
    [[nodiscard]] static EncodedTray encode(const TraySpec& tray);
    [[nodiscard]] static EncodedTray encode(TraySpec&& tray);
};

// Loads one asset file: its bytes, or none when the asset does not exist. Other failures throw.
using TrayAssetLoader = std::function<std::optional<QByteArray>(const QString& key)>;

// The asset key of one scale of an icon: the key itself at 1.0, else "<dir>/<s>x/<file>".
[[nodiscard]] QString trayAssetVariant(const QString& key, double scale);

// The library's client of the "tray" channel. Channel operations run one at a time in call
// order; a failed one fails only its own caller. One per process; UI thread only.
class Tray final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "tray";

    [[nodiscard]] static Tray& instance();
    Tray();
    ~Tray() override;

    // Sends the description unless it equals the one the host last accepted.
    QCoro::Task<void> show(TraySpec tray);
    // Lines separated by "\n"; empty for none. Bursts send at most the newest text.
    QCoro::Task<void> setTitle(QString title);
    QCoro::Task<void> openMenu();

    // Reads the icon files; the default reads the assets beside the executable.
    void setAssetLoader(TrayAssetLoader loader) { m_loader = std::move(loader); }

    [[nodiscard]] bool isVisible() const { return m_visible; }

    // Listens on the process registry as it is now, forgetting the one listened to before; for
    // tests that replace the registry (a replaced registry may reuse the old one's address).
    void rebind();

    // The host's call on this channel; public for the channel listener and tests.
    void handleMethodCall(const engine::MethodCall& call);

signals:
    void menuRequested();
    void menuItemSelected();

private:
    QCoro::Task<void> doShow(TraySpec tray);
    QCoro::Task<void> applyTitle();
    [[nodiscard]] engine::Value iconMap(const TrayIcon& icon) const;
    void bindChannel();

    engine::MethodChannel m_channel{QString::fromLatin1(kChannel)};
    const engine::ChannelRegistry* m_boundRegistry = nullptr; // compared, never followed
    QMetaObject::Connection m_channelConnection;
    TrayAssetLoader m_loader;
    providers::SerialTaskScheduler m_queue;
    std::shared_ptr<const std::vector<TrayMenuItem>> m_root;
    std::map<std::int64_t, const TrayMenuItem*> m_items;
    std::optional<QString> m_lastJson;
    QString m_title;
    QString m_pendingTitle;
    bool m_visible = false;
};

} // namespace kolven::manager::desktop
