#include <QApplication>

#include <unistd.h>

#include "app/app_entry.h"
#include "app_delegate.h"
#include "host_plugins.h"

int main(int argc, char** argv)
{
    // The support chat's web engine shares its GL contexts with the window's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's own sandbox cannot start as root; a user's process keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KOLVEN"));
    QApplication::setOrganizationName(QStringLiteral("KOLVEN"));
    QApplication::setApplicationVersion(QStringLiteral(KOLVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kolven"));
    kolven::host::registerHostPlugins();
    kolven::host::AppDelegate::install();
    return kolven::app::runApp();
}
