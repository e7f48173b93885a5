/*
 * Builds the settings row for the general settings and hands the list item a callback that creates
 * the page from the caller's provider container.
 */
#include "views/settings/settings_openers.h"

#include "l10n/app_localizations.h"
#include "ui/list_item.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "views/settings/general_view.h"
#include "views/settings/settings_glyphs.h"

namespace kolven::views::settings {

QWidget* settingsGeneralItem(reactive::ProviderContainer& container)
{
    const QString title = l10n::currentAppLocalizations().generalSettings();
    // The callback keeps this pointer after the function returns, so the container must outlive
    // the row.
    reactive::ProviderContainer* c = &container;
    QWidget* row = ui::ListItem::open(
        {.leading = new vantor_ui::GlyphIcon(SettingsGlyphs::gear()), .title = title, .grouped = true},
        [c]() -> QWidget* { return new GeneralView(*c); });
    row->setObjectName(QStringLiteral("settings-general"));
    row->setAccessibleName(title);
    return row;
}

} // namespace kolven::views::settings
