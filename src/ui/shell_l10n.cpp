/*
 * Picks the loaded locale's messages, or default-constructed ones before any load.
 */
#include "ui/shell_l10n.h"

namespace kolven::ui {

l10n::AppLocalizations shellL10n()
{
    return l10n::AppLocalizations::current().value_or(l10n::AppLocalizations());
}

} // namespace kolven::ui
