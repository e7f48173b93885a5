#pragma once

#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/theme/theme_data.h"

#include <QWidget>

#include <cstdint>

namespace kolven::manager {

// The colour the start-up screens' themes are seeded from.
inline constexpr std::uint32_t kStartupSeed = 0xFF007AFF;

struct StartupThemes {
    vantor_ui::ThemeDataRef light;
    vantor_ui::ThemeDataRef dark;
};
// The light and dark theme seeded from a colour, made once for the start-up screens (the last
// seed asked for is kept). One thread at a time: the UI thread, or a thread it waits for.
[[nodiscard]] const StartupThemes& startupThemes(std::uint32_t seed);

// The root of the start-up screens: the kit's root element holding one page, with a light and a
// dark theme seeded from a colour and the theme mode following the system, the supported locales
// with the system's choosing, no text-scale clamp, no glass and no emoji font. UI thread only.
[[nodiscard]] vantor_ui::VantorApp* buildStartupRoot(std::uint32_t seed, QWidget* page);

// The scheme of the kit's theme above a widget (a light scheme of the default seed without one).
[[nodiscard]] vantor_ui::ColorScheme startupSchemeOf(QWidget* widget);

// The glyph of "Clear data": a bin.
[[nodiscard]] const vantor_ui::Glyph& clearDataGlyph();
// The warning glyph of the error badge: a triangle with an exclamation mark.
[[nodiscard]] const vantor_ui::Glyph& warningGlyph();

} // namespace kolven::manager
