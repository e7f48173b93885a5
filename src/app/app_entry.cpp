#include "app/app_entry.h"

#include <QApplication>
#include <QMainWindow>

namespace kolven::app {

int runApp()
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KOLVEN"));
    window.resize(848, 640);
    window.show();
    return QApplication::exec();
}

} // namespace kolven::app
