#include "views/settings/settings_openers.h"

#include "views/settings/general_view.h"
#include "vantor_ui/sheets/sheet.h"

namespace kolven::views::settings {

void openGeneralSettings(QWidget* context, reactive::ProviderContainer& container)
{
    auto* c = &container;
    (void)vantor_ui::showExtendRoute(context, [c](QWidget*) -> QWidget* { return new GeneralView(*c); });
}

} // namespace kolven::views::settings
