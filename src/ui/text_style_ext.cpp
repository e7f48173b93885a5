#include "ui/text_style_ext.h"

#include "vantor_ui/color/color_scheme.h"

namespace kolven::ui {

vantor_ui::TextStyle toLighter(const vantor_ui::TextStyle& style)
{
    vantor_ui::TextStyle out = style;
    if (out.color)
        out.color = vantor_ui::ColorExtension::opacity60(*out.color);
    return out;
}

vantor_ui::TextStyle toLight(const vantor_ui::TextStyle& style)
{
    vantor_ui::TextStyle out = style;
    if (out.color)
        out.color = vantor_ui::ColorExtension::opacity80(*out.color);
    return out;
}

vantor_ui::TextStyle toJetBrainsMono(const vantor_ui::TextStyle& style)
{
    vantor_ui::TextStyle out = style;
    out.fontFamily = QStringLiteral("JetBrainsMono");
    return out;
}

} // namespace kolven::ui
