/*
 * Finds the text style, icon theme and text scale that apply at a widget. Each lookup takes the
 * value of the nearest scope and falls back to the theme, or to 1 for the scale. Merging lays the
 * set fields of a second value over the one found. Results are copies, so a caller has to ask
 * again to see a later change.
 */
#include "vantor_ui/surfaces/content_style.h"

#include "vantor_ui/runtime/assign.h"
#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

namespace vantor_ui {

TextStyle mergeTextStyle(const TextStyle& a, const TextStyle& b)
{
    // Fields are copied one by one, so a new field of TextStyle has to be added here too or b's
    // value is dropped.
    TextStyle out = a;
    overlay(out.color, b.color);
    overlay(out.decorationColor, b.decorationColor);
    overlay(out.fontFamily, b.fontFamily);
    overlay(out.fontFamilyFallback, b.fontFamilyFallback);
    overlay(out.fontSize, b.fontSize);
    overlay(out.height, b.height);
    overlay(out.fontWeight, b.fontWeight);
    overlay(out.letterSpacing, b.letterSpacing);
    // An empty list counts as unset, so b can replace a's features but cannot clear them.
    if (!b.fontFeatures.isEmpty())
        out.fontFeatures = b.fontFeatures;
    return out;
}

DefaultTextStyle::ScopeType* DefaultTextStyle::install(QWidget* host, const TextStyle& style)
{
    return installScope<ScopeType>(host, style);
}

TextStyle DefaultTextStyle::of(QWidget* context, bool listen)
{
    if (auto s = ScopeType::maybeOf(context, listen))
        return *s;
    return Theme::of(context, listen)->bodyTextStyle();
}

TextStyle DefaultTextStyle::merged(QWidget* context, const TextStyle& other)
{
    return mergeTextStyle(of(context), other);
}

IconTheme::ScopeType* IconTheme::install(QWidget* host, const IconThemeData& data)
{
    return installScope<ScopeType>(host, data);
}

IconThemeData IconTheme::of(QWidget* context, bool listen)
{
    if (auto s = ScopeType::maybeOf(context, listen))
        return *s;
    return Theme::of(context, listen)->iconTheme();
}

namespace {
IconThemeData overlaid(IconThemeData out, const IconThemeData& d)
{
    overlay(out.color, d.color);
    overlay(out.opacity, d.opacity);
    overlay(out.size, d.size);
    overlay(out.fill, d.fill);
    return out;
}
} // namespace

IconThemeData IconTheme::merged(QWidget* context, const IconThemeData& d)
{
    return overlaid(of(context), d);
}

std::optional<IconThemeData> IconTheme::above(QWidget* context, bool listen)
{
    return ScopeType::maybeAbove(context, listen);
}

// The search starts above the context. A widget that installs its merged theme on itself would
// otherwise read its own result back and lay d over it again.
IconThemeData IconTheme::mergedAbove(QWidget* context, const IconThemeData& d)
{
    if (auto around = above(context))
        return overlaid(*around, d);
    return overlaid(Theme::of(context)->iconTheme(), d);
}

// A scope may be absent or may hold a null measurer; both are tested and both give 1.
double textScaleOf(QWidget* context)
{
    // Widgets are measured before they are placed; until then they stand at scale 1.
    if (auto m = MeasureScope::ScopeType::maybeOf(context))
        if (*m)
            return (*m)->textScale();
    return 1.0;
}

} // namespace vantor_ui
