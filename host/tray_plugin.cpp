#include "tray_plugin.h"

#include <QBuffer>
#include <QCursor>
#include <QImageReader>
#include <QPixmap>

namespace kolven::host {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

namespace {

TrayPlugin*& trayPluginSlot()
{
    static TrayPlugin* slot = nullptr;
    return slot;
}

QString trayMapText(const Value& map, const char* key)
{
    const Value* v = map.find(QString::fromLatin1(key));
    return v && v->isString() ? v->toString() : QString();
}

// A PNG is decoded by the reader's own handler, without detection: otherwise the reader loads
// every image plug-in to ask each whether the bytes (or the format's name) are also its own.
QPixmap pixmapOf(QByteArray data)
{
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (data.startsWith(kPngSignature)) {
        QBuffer buffer(&data);
        QImageReader reader(&buffer, "png");
        reader.setAutoDetectImageFormat(false);
        if (const QImage image = reader.read(); !image.isNull())
            return QPixmap::fromImage(image);
    }
    QPixmap pixmap;
    (void)pixmap.loadFromData(data);
    return pixmap;
}

} // namespace

QIcon trayIconFromMap(const Value& iconMap)
{
    QIcon icon;
    const Value* reps = iconMap.find(QStringLiteral("reps"));
    if (!reps || !reps->isList())
        return icon;
    for (const Value& rep : reps->toList()) {
        const Value* bytes = rep.find(QStringLiteral("bytes"));
        if (!bytes || !bytes->isString())
            continue;
        const QByteArray data = QByteArray::fromBase64(bytes->toString().toLatin1());
        QPixmap pixmap = data.isEmpty() ? QPixmap() : pixmapOf(data);
        if (pixmap.isNull())
            continue;
        const Value* scale = rep.find(QStringLiteral("scale"));
        pixmap.setDevicePixelRatio(scale ? std::max(1.0, scale->toDouble(1.0)) : 1.0);
        icon.addPixmap(pixmap);
    }
    return icon;
}

TrayPlugin* TrayPlugin::registerOn(engine::ChannelRegistry& registry)
{
    delete trayPluginSlot();
    trayPluginSlot() = new TrayPlugin(registry);
    return trayPluginSlot();
}

TrayPlugin* TrayPlugin::instance()
{
    return trayPluginSlot();
}

TrayPlugin::TrayPlugin(engine::ChannelRegistry& registry) : m_channel(QStringLiteral("tray"), &registry)
{
    QPointer<TrayPlugin> self = this;
    m_channel.setMethodCallHandler([self](const engine::MethodCall& call, engine::MethodResult result) {
        if (self)
            self->handle(call, result);
        else
            result.notImplemented();
    });
}

TrayPlugin::~TrayPlugin()
{
    m_channel.setMethodCallHandler(nullptr);
    if (trayPluginSlot() == this)
        trayPluginSlot() = nullptr;
}

void TrayPlugin::handle(const engine::MethodCall& call, const engine::MethodResult& result)
{
    const Value args = call.arguments.isMap() ? call.arguments : Value();
    if (call.method == QLatin1String("show"))
        result.success(show(args));
    else if (call.method == QLatin1String("setTitle"))
        result.success(setTitle(args));
    else if (call.method == QLatin1String("hide")) {
        hide();
        result.success(true);
    } else if (call.method == QLatin1String("openMenu"))
        result.success(openMenu());
    else
        result.notImplemented();
}

bool TrayPlugin::show(const Value& arguments)
{
    if (!arguments.isMap())
        return false;
    if (!m_statusItem) {
        m_statusItem = std::make_unique<QSystemTrayIcon>();
        QPointer<TrayPlugin> self = this;
        connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [self](QSystemTrayIcon::ActivationReason reason) {
            if (self && reason != QSystemTrayIcon::Context)
                self->m_channel.sendEvent(QStringLiteral("onMenuRequested"));
        });
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            qInfo("no system tray on this desktop; the status item stays hidden");
    }
    if (const Value* iconMap = arguments.find(QStringLiteral("icon")); iconMap && iconMap->isMap()) {
        const QIcon icon = trayIconFromMap(*iconMap);
        if (icon.isNull())
            return false;
        m_statusItem->setIcon(icon);
    }
    m_title = trayMapText(arguments, "title");
    m_toolTip = trayMapText(arguments, "toolTip");
    applyToolTip();
    if (const Value* menu = arguments.find(QStringLiteral("menu")); menu && menu->isList()) {
        if (!m_menu) {
            QPointer<TrayPlugin> self = this;
            m_menu = std::make_unique<TrayMenu>(menu->toList(), [self](qint64 id) {
                if (self)
                    self->m_channel.sendEvent(QStringLiteral("onMenuItemSelected"), ValueMap{{"id", id}});
            });
            // Once closed, an open menu takes the entries that came while it was open; after the
            // chosen entry has answered, which happens once the menu has begun to hide.
            connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
                QMetaObject::invokeMethod(this, [this] { applyPendingMenu(); }, Qt::QueuedConnection);
            });
            // A status-notifier item exports its context menu: one menu object for the item's
            // whole life, so a host hears each change of it (a replaced object it would not).
            m_statusItem->setContextMenu(m_menu.get());
        } else if (m_menu->isVisible()) {
            // An open menu keeps its entries, so the one under the pointer still answers.
            m_pendingMenu = menu->toList();
        } else {
            m_pendingMenu.reset();
            m_menu->rebuild(menu->toList());
        }
    }
    m_statusItem->show();
    return true;
}

void TrayPlugin::applyPendingMenu()
{
    if (!m_menu || !m_pendingMenu || m_menu->isVisible())
        return;
    const ValueList items = std::move(*m_pendingMenu);
    m_pendingMenu.reset();
    m_menu->rebuild(items);
}

void TrayPlugin::applyToolTip()
{
    if (!m_statusItem)
        return;
    // The traffic lines have no place beside the icon on this desktop: they are the tool tip.
    m_statusItem->setToolTip(m_title.isEmpty() ? m_toolTip : m_title);
}

bool TrayPlugin::setTitle(const Value& arguments)
{
    if (!m_statusItem)
        return false;
    m_title = arguments.isMap() ? trayMapText(arguments, "title") : QString();
    applyToolTip();
    return true;
}

void TrayPlugin::hide()
{
    if (m_statusItem) {
        m_statusItem->setContextMenu(nullptr);
        m_statusItem->hide();
    }
    m_statusItem.reset();
    m_menu.reset();
    m_pendingMenu.reset();
}

bool TrayPlugin::openMenu()
{
    if (!m_statusItem || !m_menu)
        return false;
    m_menu->popup(QCursor::pos());
    return true;
}

} // namespace kolven::host
