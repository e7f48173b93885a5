/*
 * Turns a step of the type scale into a full text style. The step indexes a constant table, the
 * size found there picks the theme's display or body style as the base, and the table's numbers
 * are laid over a copy of it. The overloads taking a widget look up its theme and pass on to those
 * taking theme data. Table, name list and enum are matched by position alone, so a step added or
 * moved in one must change in all three.
 */
#include "vantor_ui/theme/app_text_style.h"

#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/enum_name.h"

namespace vantor_ui {

namespace {
constexpr std::array<AppTextStyleSpec, kAppTextStyleCount> kSpecs{{
    {40, 44, 400, 700},
    {34, 41, 400, 700},
    {28, 34, 400, 700},
    {24, 30, 600, 700},
    {22, 28, 400, 700},
    {20, 25, 400, 600},
    {17, 22, 600, 600},
    {17, 22, 400, 600},
    {16, 21, 400, 600},
    {15, 20, 400, 600},
    {13, 18, 400, 600},
    {12, 16, 400, 600},
    {11, 13, 400, 600},
}};
constexpr double kDisplayFrom = 20.0; // title3

TextStyle applyTo(const TextStyle& base, double size, double lineHeight, int weight)
{
    TextStyle s = base;
    s.fontSize = size;
    // The height is a multiple of the font size, not pixels: body's 22 over 17 gives about 1.294.
    s.height = lineHeight / size;
    s.fontWeight = weight;
    s.letterSpacing = 0.0;
    return s;
}
} // namespace

const AppTextStyleSpec& specOf(AppTextStyle s)
{
    return kSpecs[static_cast<std::size_t>(s)];
}

QString appTextStyleName(AppTextStyle s)
{
    static const char* const names[] = {"display",  "largeTitle", "title1",   "pageTitle", "title2",
                                        "title3",   "headline",   "body",     "callout",   "subheadline",
                                        "footnote", "caption1",   "caption2"};
    return enumName(s, names, QLatin1String("AppTextStyle."));
}

const std::array<AppTextStyle, kAppTextStyleCount>& allAppTextStyles()
{
    static const std::array<AppTextStyle, kAppTextStyleCount> all = [] {
        std::array<AppTextStyle, kAppTextStyleCount> a{};
        // The cast relies on the enumerators running from 0 without gaps.
        for (int i = 0; i < kAppTextStyleCount; ++i)
            a[i] = static_cast<AppTextStyle>(i);
        return a;
    }();
    return all;
}

TextStyle textStyleOf(AppTextStyle s, const ThemeData& theme, bool emphasized)
{
    const AppTextStyleSpec& spec = specOf(s);
    // The bound is inclusive: title3 at 20 takes the display base, headline at 17 the body base.
    const TextStyle& base = spec.size >= kDisplayFrom ? theme.displayTextStyle() : theme.bodyTextStyle();
    return applyTo(base, spec.size, spec.lineHeight, emphasized ? spec.emphasized : spec.regular);
}

TextStyle textStyleOf(AppTextStyle s, QWidget* context, bool emphasized)
{
    return textStyleOf(s, *Theme::of(context), emphasized);
}

TextStyle customTextStyle(const ThemeData& theme, double lineHeight, double size, int weight)
{
    const TextStyle& base = size >= kDisplayFrom ? theme.displayTextStyle() : theme.bodyTextStyle();
    return applyTo(base, size, lineHeight, weight);
}

TextStyle customTextStyle(QWidget* context, double lineHeight, double size, int weight)
{
    return customTextStyle(*Theme::of(context), lineHeight, size, weight);
}

TextStyle toTabular(TextStyle s)
{
    // Replaces the whole feature list, so features set on the style before are dropped.
    s.fontFeatures = {QStringLiteral("tnum")};
    return s;
}

} // namespace vantor_ui
