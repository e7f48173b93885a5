/*
 * Attaches a theme to a widget subtree and translates its colours for Qt's stock widgets.
 * Theme::install creates a ThemeScope on the host or updates the one already there, and Theme::of
 * reads the nearest scope or the shared fallback theme. A scope colours its own host through
 * paletteOf, while publishMenuLook sets the look of QMenu for the whole application.
 */
#include "vantor_ui/theme/theme.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/runtime/scope_install.h"

#include <QApplication>

namespace vantor_ui {

ThemeScope::ThemeScope(QWidget* host, ThemeDataRef data) : ScopeBase(host, staticKey()), m_data(std::move(data))
{
    // The data must not be null here, as it is dereferenced; Theme::install puts in the fallback
    // theme beforehand.
    if (host)
        host->setPalette(paletteOf(m_data->colorScheme()));
}

void ThemeScope::setData(ThemeDataRef data)
{
    // Compares pointers, so an equal-looking theme in a new object still counts as a change.
    if (!data || data == m_data)
        return;
    // Emitted while m_data is still the old theme, so a slot that reads data() or grabs the widget
    // gets the old look. The palette follows, and dependants are told last, when both theme and
    // palette are new.
    emit aboutToChange(m_data, data);
    m_data = std::move(data);
    if (QWidget* h = host())
        h->setPalette(paletteOf(m_data->colorScheme()));
    notifyDependants(kAllAspects);
}

ThemeScope* ThemeScope::nearestOf(const QWidget* context)
{
    return static_cast<ThemeScope*>(ScopeBase::nearest(context, staticKey()));
}

ThemeDataRef ThemeScope::read(QWidget* context, bool listen)
{
    if (listen && context)
        addDependant(context, kAllAspects);
    return m_data;
}

ThemeScope* Theme::install(QWidget* host, ThemeDataRef data)
{
    // Must come before the lookup: setData ignores null and the constructor dereferences it.
    // Passing null therefore resets an existing scope to the fallback theme.
    if (!data)
        data = ThemeData::fallback();
    auto* existing = ThemeScope::nearestOf(host);
    // The nearest scope may belong to an ancestor. Without the host check, installing on a child
    // would re-theme the ancestor's whole subtree.
    if (existing && existing->host() == host) {
        existing->setData(std::move(data));
        return existing;
    }
    return new ThemeScope(host, std::move(data));
}

ThemeDataRef Theme::of(QWidget* context, bool listen)
{
    if (ThemeScope* scope = ThemeScope::nearestOf(context))
        return scope->read(context, listen);
    return ThemeData::fallback();
}

namespace {

// One colour while active or inactive, another while disabled.
void setRole(QPalette& p, QPalette::ColorRole role, const Color& c, const Color& disabled)
{
    p.setColor(QPalette::Active, role, c.toQColor());
    p.setColor(QPalette::Inactive, role, c.toQColor());
    p.setColor(QPalette::Disabled, role, disabled.toQColor());
}

} // namespace

QPalette paletteOf(const ColorScheme& s)
{
    // Roles not set below stay out of the palette's resolve mask, so the host goes on inheriting
    // them.
    QPalette p;
    const Color dim = ColorExtension::opacity38(s.onSurface);
    setRole(p, QPalette::Window, s.surface, s.surface);
    setRole(p, QPalette::WindowText, s.onSurface, dim);
    setRole(p, QPalette::Base, s.surfaceContainerLowest, s.surfaceContainerLow);
    setRole(p, QPalette::AlternateBase, s.surfaceContainerLow, s.surfaceContainerLow);
    setRole(p, QPalette::Text, s.onSurface, dim);
    setRole(p, QPalette::PlaceholderText, s.onSurfaceVariant, dim);
    setRole(p, QPalette::Button, s.surfaceContainerHigh, s.surfaceContainer);
    setRole(p, QPalette::ButtonText, s.onSurface, dim);
    setRole(p, QPalette::BrightText, s.onPrimary, s.onPrimary);
    // The highlight is translucent and the surface shows through, so HighlightedText stays
    // onSurface. The menu palette fills the row with primary itself and so needs onPrimary.
    setRole(p, QPalette::Highlight, textSelectionColorOf(s), ColorExtension::opacity10(s.onSurface));
    setRole(p, QPalette::HighlightedText, s.onSurface, dim);
    setRole(p, QPalette::Link, s.primary, dim);
    setRole(p, QPalette::LinkVisited, s.tertiary, dim);
    setRole(p, QPalette::ToolTipBase, s.inverseSurface, s.inverseSurface);
    setRole(p, QPalette::ToolTipText, s.inverseOnSurface, s.inverseOnSurface);
    setRole(p, QPalette::Light, s.surfaceBright, s.surfaceBright);
    setRole(p, QPalette::Midlight, s.surfaceContainerHigh, s.surfaceContainerHigh);
    setRole(p, QPalette::Mid, s.outlineVariant, s.outlineVariant);
    setRole(p, QPalette::Dark, s.outline, s.outline);
    setRole(p, QPalette::Shadow, s.shadow, s.shadow);
    return p;
}

QPalette menuPaletteOf(const ColorScheme& s)
{
    QPalette p;
    const bool dark = s.isDark();
    // The kit's own menus: a card on light schemes, a block on dark ones.
    const Color card = colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, s);
    const Color dim = ColorExtension::opacity38(s.onSurface);
    // All three background roles get the same colour, so the menu looks alike whichever of them a
    // style paints with.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        setRole(p, role, card, card);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        setRole(p, role, s.onSurface, dim);
    setRole(p, QPalette::PlaceholderText, s.onSurfaceVariant, dim);
    setRole(p, QPalette::Highlight, s.primary, s.primary);
    setRole(p, QPalette::HighlightedText, s.onPrimary, s.onPrimary);
    const Color rule = s.outlineVariant.withAlpha(dark ? 0.5 : 0.7);
    setRole(p, QPalette::Mid, rule, rule);
    return p;
}

QFont menuFontOf(const ThemeData& theme)
{
    // A copy, so the size set here does not alter the style cached in the theme. The scale of 1.0
    // keeps menus at 13 pixels whatever the text scale.
    TextStyle style = theme.bodyTextStyle();
    style.fontSize = 13.0;
    return style.toFont(1.0);
}

void publishMenuLook(const ThemeData& theme)
{
    const QPalette palette = menuPaletteOf(theme.colorScheme());
    const QFont font = menuFontOf(theme);
    // Remember what was last published. Both start empty, which compares unequal to any value, so
    // the first call applies both. They are checked apart, so a theme that differs only in colour
    // leaves the font alone.
    static std::optional<QPalette> shownPalette;
    static std::optional<QFont> shownFont;
    if (shownPalette != palette) {
        QApplication::setPalette(palette, "QMenu");
        shownPalette = palette;
    }
    if (shownFont != font) {
        QApplication::setFont(font, "QMenu");
        shownFont = font;
    }
}

Color textSelectionColorOf(const ColorScheme& s)
{
    return s.primary.withAlpha(s.isDark() ? 0.35 : 0.2);
}

SelectionStyleScope::ScopeType* SelectionStyleScope::install(QWidget* host, const ColorScheme& scheme)
{
    // The colours are taken from the scheme now; a later theme change reaches them only through
    // another install.
    const SelectionStyle style{scheme.primary, textSelectionColorOf(scheme)};
    return installScope<ScopeType>(host, style);
}

std::optional<SelectionStyle> SelectionStyleScope::of(QWidget* context)
{
    return ScopeType::maybeOf(context);
}

} // namespace vantor_ui
