/*
 * Gives each surface depth a background colour from the scheme and carries the depth down a widget
 * tree through a scope. A widget can read its depth with SurfaceScope::of, colour itself with
 * colorOf, and install the raised level for its children. Without an installed scope the depth is
 * page.
 */
#include "vantor_ui/color/surface_level.h"

#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/runtime/enum_name.h"

namespace vantor_ui {

QString surfaceLevelName(SurfaceLevel level)
{
    static const char* const names[] = {"page", "card", "block", "inset"};
    return enumName(level, names, QLatin1String("SurfaceLevel."));
}

Color colorOf(SurfaceLevel level, const ColorScheme& s)
{
    const bool dark = s.isDark();
    switch (level) {
    case SurfaceLevel::page:
        return dark ? s.surface : s.surfaceContainer;
    case SurfaceLevel::card:
        return dark ? s.surfaceContainer : s.surfaceBright;
    case SurfaceLevel::block:
        // In a light scheme a block takes surfaceContainer again, the page's own colour, so it
        // differs from a card but not from a page.
        return dark ? s.surfaceContainerHigh : s.surfaceContainer;
    case SurfaceLevel::inset:
        return s.surfaceContainerHighest;
    }
    return s.surface;
}

SurfaceLevel raised(SurfaceLevel level)
{
    switch (level) {
    case SurfaceLevel::page:
        return SurfaceLevel::card;
    case SurfaceLevel::card:
        return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset:
        return SurfaceLevel::inset;
    }
    return SurfaceLevel::inset;
}

SurfaceScope::ScopeType* SurfaceScope::install(QWidget* host, SurfaceLevel level)
{
    return installScope<ScopeType>(host, level);
}

SurfaceLevel SurfaceScope::of(QWidget* context)
{
    return ScopeType::of(context, SurfaceLevel::page);
}

} // namespace vantor_ui
