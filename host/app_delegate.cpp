#include "app_delegate.h"

#include "window_plugin.h"

#include <QEvent>
#include <QGuiApplication>

namespace kolven::host {

AppDelegate* AppDelegate::install()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* delegate = new AppDelegate();
    delegate->setParent(app);
    app->installEventFilter(delegate);
    return delegate;
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop's quit request (session end, a quit from the shell) arrives as a Quit event
    // on the application object; the library's own exit ends the process directly.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        if (WindowPlugin* plugin = WindowPlugin::instance())
            plugin->handleShouldTerminate();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kolven::host
