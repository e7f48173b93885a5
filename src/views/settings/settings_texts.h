#pragma once

#include "l10n/app_localizations.h"

class QWidget;

namespace kolven::views::settings {

// The texts of these screens: the loaded language's, through the one lookup.
[[nodiscard]] inline l10n::AppLocalizations settingsTexts(const QWidget*)
{
    return l10n::currentAppLocalizations();
}

} // namespace kolven::views::settings
