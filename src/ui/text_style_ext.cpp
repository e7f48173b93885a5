/*
 * Derives text styles and a monospaced font from given styles, and sets up the options of a code
 * editor field. The style functions change a copy and leave their argument as it is; monoFontOf()
 * builds on toJetBrainsMono().
 */
#include "ui/text_style_ext.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/surfaces/content_style.h"

namespace kolven::ui {

vantor_ui::TextStyle toLighter(const vantor_ui::TextStyle& style)
{
    vantor_ui::TextStyle out = style;
    // An unset colour must not be dereferenced, so such a style passes through unchanged.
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

QFont monoFontOf(QWidget* context)
{
    vantor_ui::TextStyle style = toJetBrainsMono(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, context));
    // Further names to try in order: the spelling with a space, then the generic family.
    style.fontFamilyFallback = QStringList{QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")};
    QFont f = style.toFont(vantor_ui::textScaleOf(context));
    // Steers Qt's font matching to a monospaced substitute when no named family is found.
    f.setStyleHint(QFont::Monospace);
    return f;
}

vantor_ui::TextField::Options codeFieldOptions(vantor_ui::TextEditingController* controller, bool readOnly)
{
    vantor_ui::TextField::Options o;
    o.controller = controller;
    o.keyboardType = vantor_ui::KeyboardType::multiline;
    // No line limit, to go with expands: the field's place sets its height, not the number of
    // lines.
    o.maxLines = std::nullopt;
    o.expands = true;
    o.readOnly = readOnly;
    o.autocorrect = false;
    o.enableSuggestions = false;
    return o;
}

} // namespace kolven::ui
