#include "vantor_ui/theme/theme.h"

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
