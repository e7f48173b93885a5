#include "vantor_ui/surfaces/content_style.h"

#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

namespace vantor_ui {

namespace {
template <class S, class T>
S* installOn(QWidget* host, T value)
{
    auto* existing = S::nearestOf(host);
    if (existing && existing->host() == host) {
        existing->setValue(std::move(value));
        return existing;
    }
    return new S(host, std::move(value));
}
} // namespace

TextStyle mergeTextStyle(const TextStyle& a, const TextStyle& b)
{
    TextStyle out = a;
    if (b.color)
        out.color = b.color;
    if (b.decorationColor)
        out.decorationColor = b.decorationColor;
    if (b.fontFamily)
        out.fontFamily = b.fontFamily;
    if (b.fontFamilyFallback)
        out.fontFamilyFallback = b.fontFamilyFallback;
    if (b.fontSize)
        out.fontSize = b.fontSize;
    if (b.height)
        out.height = b.height;
    if (b.fontWeight)
        out.fontWeight = b.fontWeight;
    if (b.letterSpacing)
        out.letterSpacing = b.letterSpacing;
    if (!b.fontFeatures.isEmpty())
        out.fontFeatures = b.fontFeatures;
    return out;
}

DefaultTextStyle::ScopeType* DefaultTextStyle::install(QWidget* host, const TextStyle& style)
{
    return installOn<ScopeType>(host, style);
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
    return installOn<ScopeType>(host, data);
}

IconThemeData IconTheme::of(QWidget* context, bool listen)
{
    if (auto s = ScopeType::maybeOf(context, listen))
        return *s;
    return Theme::of(context, listen)->iconTheme();
}

IconThemeData IconTheme::merged(QWidget* context, const IconThemeData& d)
{
    IconThemeData out = of(context);
    if (d.color)
        out.color = d.color;
    if (d.opacity)
        out.opacity = d.opacity;
    if (d.size)
        out.size = d.size;
    if (d.fill)
        out.fill = d.fill;
    return out;
}

double textScaleOf(QWidget* context)
{
    // Widgets are measured before they are placed; until then they stand at scale 1.
    if (auto m = MeasureScope::ScopeType::maybeOf(context))
        if (*m)
            return (*m)->textScale();
    return 1.0;
}

} // namespace vantor_ui
