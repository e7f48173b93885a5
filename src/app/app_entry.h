#pragma once

#include <QtCore/qglobal.h>

namespace kolven::app {

// Entry of the application library. The host has created the QApplication and registered
// its channels; this runs the application and returns the process exit code.
Q_DECL_EXPORT int runApp();

} // namespace kolven::app
