#pragma once

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/dynamic_scheme.h"

#include <QString>

#include <optional>

namespace vantor_ui {

enum class ColorStyle { vivid, tinted, soft, monochrome };
[[nodiscard]] QString colorStyleName(ColorStyle s); // "ColorStyle.vivid"
// The value name alone ("vivid"), as stored in settings; none for an unknown name.
[[nodiscard]] QString colorStyleKey(ColorStyle s);
[[nodiscard]] std::optional<ColorStyle> colorStyleFromKey(const QString& key);
[[nodiscard]] Variant variantOf(ColorStyle s);

// The kit's one way to make a scheme: a seed colour, a brightness and a style. Keeps the palettes
// of the last dynamic scheme, so the light and dark schemes of one seed share their work.
// UI thread only.
[[nodiscard]] ColorScheme seededColorScheme(Brightness brightness, const Color& seed,
                                            ColorStyle style = ColorStyle::vivid);

// The dynamic scheme behind the last call, for tests of the palette cache.
[[nodiscard]] DynamicSchemeRef lastDynamicSchemeForTesting();

} // namespace vantor_ui
