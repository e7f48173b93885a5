#pragma once

#include <QWidget>

namespace kolven::manager {

// The panel's start-up screen in its least form: the product's name on the application's
// surface while the start sequence runs, so the window never shows empty.
[[nodiscard]] QWidget* buildXBoardStartupApp();

} // namespace kolven::manager
