#pragma once

#include <QImage>

namespace kolven::manager {

// The application's logo at a size in logical pixels: the shipped icon, else the drawn mark.
// Below the screens, so the start-up splash draws the same logo as the window.
[[nodiscard]] QImage renderAppLogo(double size, double devicePixelRatio);

// Draws the logo ahead, on any thread; the next renderAppLogo of the same size and ratio takes
// that picture instead of drawing it again.
void prepareAppLogo(double size, double devicePixelRatio);

} // namespace kolven::manager
