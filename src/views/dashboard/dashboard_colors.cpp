/*
 * Resolves the dashboard's palette from the colour scheme that a widget's context yields, taking
 * surface fills by level and status colours from the scheme; nothing is cached here, so a caller
 * holding the result must ask again after a theme change.
 */
#include "views/dashboard/dashboard_colors.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/theme/context.h"

namespace kolven::views::dashboard {

namespace CSX = vantor_ui::ColorSchemeExtension;

DashboardColors DashboardColors::of(QWidget* context)
{
    const auto scheme = vantor_ui::BuildContextExtension::colorScheme(context);
    DashboardColors c;
    c.page = vantor_ui::colorOf(vantor_ui::SurfaceLevel::page, scheme);
    c.card = vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, scheme);
    c.block = vantor_ui::colorOf(vantor_ui::SurfaceLevel::block, scheme);
    c.inset = vantor_ui::colorOf(vantor_ui::SurfaceLevel::inset, scheme);
    // Reads c.card, so it must come after that assignment: the blend goes 0.45 of the way from the
    // card fill to primary, leaving the card 0.55. Primary's alpha is set to 1.0 first so that a
    // translucent primary can't thin the accent.
    c.accent = Color::lerp(c.card, scheme.primary.withAlpha(1.0), 0.45);
    c.successContainer = CSX::successContainer(scheme);
    c.onSuccessContainer = CSX::onSuccessContainer(scheme);
    c.warning = CSX::warning(scheme);
    c.warningContainer = CSX::warningContainer(scheme);
    c.onWarningContainer = CSX::onWarningContainer(scheme);
    c.cardShadow = scheme.brightness == vantor_ui::Brightness::dark ? Color::fromArgb32(0x66000000)
                                                                   : Color::fromArgb32(0x1F1A1C2A);
    return c;
}

} // namespace kolven::views::dashboard
