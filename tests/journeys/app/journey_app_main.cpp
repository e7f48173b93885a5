// The application exactly as host/main.cpp starts it, with the journey agent inside so a
// journey test can look at the window and give it a user's input.
#include "journey_agent.h"

#include "app/app_entry.h"
#include "app_delegate.h"
#include "font_warm_up.h"
#include "host_plugins.h"

#include <QApplication>

int main(int argc, char** argv)
{
    kolven::host::FontWarmUp fonts;
    kolven::host::prepareProcess(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KOLVEN"));
    QApplication::setOrganizationName(QStringLiteral("KOLVEN"));
    QApplication::setApplicationVersion(QStringLiteral(KOLVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("kolven"));
    fonts.continueWith(kolven::app::warmUpFonts);
    kolven::host::registerHostPlugins();
    kolven::host::AppDelegate::install();
    kolven::journeys::JourneyAgent::installFromEnvironment();
    const int code = kolven::app::runApp([&fonts] { fonts.join(); });
    fonts.join();
    return code;
}
