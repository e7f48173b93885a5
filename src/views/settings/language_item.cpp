/*
 * Maps the stored language setting, an optional locale string, to a label and to a settings row of
 * choices. Both functions resolve the string through the same lookup, and one that resolves to no
 * locale falls back to the default text. The row writes each pick to the locale field of the app
 * settings, with null standing for the default.
 */
#include "views/settings/language_item.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "providers/settings_state.h"
#include "ui/list_item.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "views/settings/settings_glyphs.h"
#include "views/settings/settings_texts.h"
#include "views/settings/setting_writer.h"

namespace kolven::views::settings {

QString languageLabelOf(const std::optional<QString>& setting)
{
    const auto t = settingsTexts(nullptr);
    const std::optional<l10n::Locale> locale = l10n::getLocaleForString(setting);
    return locale ? l10n::localeLabel(*locale) : t.defaultText();
}

QWidget* settingsLanguageItem(reactive::ProviderContainer& container)
{
    const auto t = settingsTexts(nullptr);
    const auto& locales = l10n::supportedLocales();
    QStringList labels{t.defaultText()};
    // Must stay index for index with labels: entry 0 is the default, and the picked index is used
    // directly to find the stored value.
    std::vector<std::optional<QString>> values{std::nullopt};
    for (const l10n::Locale& locale : locales) {
        labels.push_back(l10n::localeLabel(locale));
        values.push_back(locale.toString());
    }
    const std::optional<l10n::Locale> chosen = l10n::getLocaleForString(container.read(providers::appSettingProvider).locale);
    // Remains 0 when no listed locale matches.
    int current = 0;
    for (int i = 1; i < int(values.size()); ++i)
        if (chosen && chosen->toString() == values[i])
            current = i;
    QWidget* row = ui::ListItem::options(
        {.leading = new vantor_ui::GlyphIcon(SettingsGlyphs::language()), .title = t.language(), .grouped = true}, labels, current,
        [values, set = settingWriter(container, providers::appSettingProvider, &models::AppSettingProps::locale)](int i) {
            set(values.at(i));
        });
    row->setObjectName(QStringLiteral("settings-language"));
    row->setAccessibleName(t.language());
    return row;
}

} // namespace kolven::views::settings
