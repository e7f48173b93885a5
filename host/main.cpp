#include <QApplication>

#include "app/app_entry.h"
#include "app_delegate.h"
#include "font_warm_up.h"
#include "host_plugins.h"

int main(int argc, char** argv)
{
    kolven::host::FontWarmUp fonts;
    kolven::host::prepareProcess(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KOLVEN"));
    QApplication::setOrganizationName(QStringLiteral("KOLVEN"));
    QApplication::setApplicationVersion(QStringLiteral(KOLVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kolven"));
    kolven::host::registerHostPlugins();
    kolven::host::AppDelegate::install();
    // The first screen measures its text as it is built.
    fonts.join();
    return kolven::app::runApp();
}
