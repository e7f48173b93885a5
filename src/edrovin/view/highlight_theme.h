#pragma once

#include "edrovin/syntax_highlighter.h"
#include "edrovin/syntax_language.h"

namespace vantor_ui {
struct ColorScheme;
} // namespace vantor_ui

namespace kolven::edrovin {

// The published Atom One themes (dark or light), keyed by highlight class.
[[nodiscard]] HighlightTheme atomOneTheme(bool dark);

// The editor's highlight theme in the kit's look: Atom One for the scheme's brightness, the
// classes the editor's languages use mapped onto it, and "root" in the scheme's onSurface text
// on its surface.
[[nodiscard]] HighlightTheme editorHighlightTheme(const vantor_ui::ColorScheme& scheme, SyntaxLanguage language);

} // namespace kolven::edrovin
