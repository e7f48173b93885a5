/*
 * Hooks the profiles screen into the shell as a page and into the dashboard as a sheet. Both hooks
 * store a lambda that makes a new ProfilesView when called and holds the container by reference,
 * so the container must outlive them.
 */
#include "views/profiles/profiles_pages.h"

#include "l10n/l10n_labels.h"
#include "ui/shell_pages.h"
#include "vantor_ui/sheets/sheet.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/profiles/profiles_view.h"

namespace kolven::views::profiles {

void showProfilesViewSheet(reactive::ProviderContainer& container, QWidget* context)
{
    (void)vantor_ui::showSheetRoute([&container](QWidget*) -> QWidget* { return new ProfilesView(container, true); },
                                    context);
}

void installProfilesPages(reactive::ProviderContainer& container)
{
    ui::setShellPageContent(l10n::PageLabel::profiles,
                            [&container](QWidget* parent) { return new ProfilesView(container, false, parent); });
    dashboard::dashboardOpeners().profilesSheet = [&container](QWidget* context) { showProfilesViewSheet(container, context); };
}

} // namespace kolven::views::profiles
