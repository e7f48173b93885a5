#include "views/settings/settings_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

#include <numbers>

namespace kolven::views::settings {

const vantor_ui::Glyph& wifiGlyph()
{
    using vantor_ui::GlyphArc;
    using vantor_ui::GlyphRole;
    constexpr double start = -3 * std::numbers::pi / 4;
    constexpr double sweep = std::numbers::pi / 2;
    static const vantor_ui::Glyph g(QStringLiteral("settings-wifi"),
                                    {std::make_shared<GlyphArc>(GlyphRole::body, 12, 19, 14, start, sweep),
                                     std::make_shared<GlyphArc>(GlyphRole::body, 12, 19, 9.5, start, sweep),
                                     std::make_shared<GlyphArc>(GlyphRole::detail, 12, 19, 5, start, sweep),
                                     std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::detail, 12, 19, 1.2, true)});
    return g;
}

const vantor_ui::Glyph& helpGlyph()
{
    static const vantor_ui::Glyph g(
        QStringLiteral("settings-help"),
        {std::make_shared<vantor_ui::GlyphCircle>(vantor_ui::GlyphRole::body, 12, 12, 8.5),
         vantor_ui::linePath(QStringLiteral("M9.6 9.6 C9.6 8.2 10.7 7.3 12 7.3 C13.3 7.3 14.4 8.2 14.4 9.5 C14.4 11.4 12 11.6 12 13.6")),
         std::make_shared<vantor_ui::GlyphCircle>(vantor_ui::GlyphRole::detail, 12, 16.6, 0.9, true)});
    return g;
}

} // namespace kolven::views::settings
