#pragma once

#include "l10n/app_localizations.h"

class QWidget;

namespace kolven::views::settings {

// The texts for a widget of these screens: its localisation scope's, else the loaded language's.
[[nodiscard]] inline l10n::AppLocalizations settingsTexts(const QWidget* context)
{
    if (context)
        if (auto scoped = l10n::AppLocalizations::maybeOf(context))
            return *scoped;
    return l10n::AppLocalizations::current().value_or(l10n::AppLocalizations());
}

} // namespace kolven::views::settings
