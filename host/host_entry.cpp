/*
 * Carries a run from process settings to exit code: application object, font thread's follow-up
 * work, plug-ins, optional hook, then runApp. The font thread is joined after runApp returns,
 * whether or not the callback handed to runApp was used.
 */
#include "launch_entry.h"

#include "app/app_entry.h"
#include "app_delegate.h"
#include "host_plugins.h"

#include <QApplication>

extern "C" int kolven_host_main(int argc, char** argv, const KolvenFontThread* fonts, void (*beforeRun)())
{
    // Must precede QApplication, which reads the shared-GL-context attribute as it is constructed.
    kolven::host::prepareProcess(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KOLVEN"));
    QApplication::setOrganizationName(QStringLiteral("KOLVEN"));
    QApplication::setApplicationVersion(QStringLiteral(KOLVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kolven"));
    // Once the configuration is loaded, the font thread fills the toolkit's database as well.
    fonts->continueWith(fonts->thread, kolven::app::warmUpFonts);
    kolven::host::registerHostPlugins();
    kolven::host::AppDelegate::install();
    if (beforeRun)
        beforeRun();
    const int code = kolven::app::runApp([fonts] { fonts->join(fonts->thread); });
    fonts->join(fonts->thread);
    return code;
}
