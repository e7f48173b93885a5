#include <QApplication>

#include "app/app_entry.h"
#include "app_delegate.h"
#include "font_warm_up.h"
#include "host_plugins.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
    // Every thread allocates from the one heap: an arena per thread kept a few hundred
    // kilobytes of pages for the little that each of the idle workers holds.
#if defined(__GLIBC__)
    (void)mallopt(M_ARENA_MAX, 1);
#endif
    kolven::host::FontWarmUp fonts;
    kolven::host::prepareProcess(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KOLVEN"));
    QApplication::setOrganizationName(QStringLiteral("KOLVEN"));
    QApplication::setApplicationVersion(QStringLiteral(KOLVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kolven"));
    // Once the configuration is loaded, the font thread fills the toolkit's database as well.
    fonts.continueWith(kolven::app::warmUpFonts);
    kolven::host::registerHostPlugins();
    kolven::host::AppDelegate::install();
    const int code = kolven::app::runApp([&fonts] { fonts.join(); });
    fonts.join();
    return code;
}
