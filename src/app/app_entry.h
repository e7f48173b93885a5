#pragma once

#include <QtCore/qglobal.h>

#include <functional>

namespace kolven::app {

// Fills the toolkit's font database and the fallback families of the start-up screen's text.
// For a thread of the host's own once the application object exists, while the UI thread goes
// on with the start; runApp's awaitFonts waits for that thread.
Q_DECL_EXPORT void warmUpFonts();

// Entry of the application library. The host has created the QApplication and registered
// its channels; this runs the start sequence and the event loop and returns the exit code.
// awaitFonts (when given) is called once, before the first text is measured.
Q_DECL_EXPORT int runApp(const std::function<void()>& awaitFonts = {});

} // namespace kolven::app
