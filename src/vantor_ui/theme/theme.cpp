#include "vantor_ui/theme/theme.h"

#include "vantor_ui/color/surface_level.h"

#include <QApplication>

namespace vantor_ui {

ThemeScope::ThemeScope(QWidget* host, ThemeDataRef data) : ScopeBase(host, staticKey()), m_data(std::move(data))
{
    if (host)
        host->setPalette(paletteOf(m_data->colorScheme()));
}

void ThemeScope::setData(ThemeDataRef data)
{
    if (!data || data == m_data)
        return;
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
    if (!data)
        data = ThemeData::fallback();
    auto* existing = ThemeScope::nearestOf(host);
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

QPalette paletteOf(const ColorScheme& s)
{
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const Color& c, const Color& disabled) {
        p.setColor(QPalette::Active, role, c.toQColor());
        p.setColor(QPalette::Inactive, role, c.toQColor());
        p.setColor(QPalette::Disabled, role, disabled.toQColor());
    };
    const Color dim = ColorExtension::opacity38(s.onSurface);
    set(QPalette::Window, s.surface, s.surface);
    set(QPalette::WindowText, s.onSurface, dim);
    set(QPalette::Base, s.surfaceContainerLowest, s.surfaceContainerLow);
    set(QPalette::AlternateBase, s.surfaceContainerLow, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface, dim);
    set(QPalette::PlaceholderText, s.onSurfaceVariant, dim);
    set(QPalette::Button, s.surfaceContainerHigh, s.surfaceContainer);
    set(QPalette::ButtonText, s.onSurface, dim);
    set(QPalette::BrightText, s.onPrimary, s.onPrimary);
    set(QPalette::Highlight, textSelectionColorOf(s), ColorExtension::opacity10(s.onSurface));
    set(QPalette::HighlightedText, s.onSurface, dim);
    set(QPalette::Link, s.primary, dim);
    set(QPalette::LinkVisited, s.tertiary, dim);
    set(QPalette::ToolTipBase, s.inverseSurface, s.inverseSurface);
    set(QPalette::ToolTipText, s.inverseOnSurface, s.inverseOnSurface);
    set(QPalette::Light, s.surfaceBright, s.surfaceBright);
    set(QPalette::Midlight, s.surfaceContainerHigh, s.surfaceContainerHigh);
    set(QPalette::Mid, s.outlineVariant, s.outlineVariant);
    set(QPalette::Dark, s.outline, s.outline);
    set(QPalette::Shadow, s.shadow, s.shadow);
    return p;
}

QPalette menuPaletteOf(const ColorScheme& s)
{
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const Color& c, const Color& disabled) {
        p.setColor(QPalette::Active, role, c.toQColor());
        p.setColor(QPalette::Inactive, role, c.toQColor());
        p.setColor(QPalette::Disabled, role, disabled.toQColor());
    };
    const bool dark = s.isDark();
    // The kit's own menus: a card on light schemes, a block on dark ones.
    const Color card = colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, s);
    const Color dim = ColorExtension::opacity38(s.onSurface);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        set(role, card, card);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        set(role, s.onSurface, dim);
    set(QPalette::PlaceholderText, s.onSurfaceVariant, dim);
    set(QPalette::Highlight, s.primary, s.primary);
    set(QPalette::HighlightedText, s.onPrimary, s.onPrimary);
    set(QPalette::Mid, s.outlineVariant.withAlpha(dark ? 0.5 : 0.7), s.outlineVariant.withAlpha(dark ? 0.5 : 0.7));
    return p;
}

QFont menuFontOf(const ThemeData& theme)
{
    TextStyle style = theme.bodyTextStyle();
    style.fontSize = 13.0;
    return style.toFont(1.0);
}

void publishMenuLook(const ThemeData& theme)
{
    const QPalette palette = menuPaletteOf(theme.colorScheme());
    const QFont font = menuFontOf(theme);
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
    const SelectionStyle style{scheme.primary, textSelectionColorOf(scheme)};
    auto* existing = ScopeType::nearestOf(host);
    if (existing && existing->host() == host) {
        existing->setValue(style);
        return existing;
    }
    return new ScopeType(host, style);
}

std::optional<SelectionStyle> SelectionStyleScope::of(QWidget* context)
{
    return ScopeType::maybeOf(context);
}

} // namespace vantor_ui
