#pragma once

#include <QtCore/qglobal.h>

namespace kolven::app {

// Entry of the application library. The host has created the QApplication and registered
// its channels; this runs the start sequence and the event loop and returns the exit code.
Q_DECL_EXPORT int runApp();

} // namespace kolven::app
