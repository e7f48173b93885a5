#pragma once

#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/theme/theme_data.h"

#include <QFont>

class QWidget;

namespace kolven::ui {

// Lighter text: the style's colour at 60 % (toLighter) or 80 % (toLight); no colour stays none.
[[nodiscard]] vantor_ui::TextStyle toLighter(const vantor_ui::TextStyle& style);
[[nodiscard]] vantor_ui::TextStyle toLight(const vantor_ui::TextStyle& style);
// The monospaced face of configuration texts, rule payloads, record details and editors.
[[nodiscard]] vantor_ui::TextStyle toJetBrainsMono(const vantor_ui::TextStyle& style);
// The font of bodies, dumps and text editors: the footnote size in JetBrains Mono, falling back
// to any monospaced face, at the context's text scale.
[[nodiscard]] QFont monoFontOf(QWidget* context);
// A text field for a whole file or module: many lines, filling its place, no autocorrection.
// The caller sets the font (monoFontOf) once the field has its context.
[[nodiscard]] vantor_ui::TextField::Options codeFieldOptions(vantor_ui::TextEditingController* controller,
                                                             bool readOnly);

} // namespace kolven::ui
