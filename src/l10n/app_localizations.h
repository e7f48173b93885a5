#pragma once

#include "l10n/locale.h"
#include "l10n/message_lookup.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class QWidget;

namespace kolven::l10n {

// The message facade: one accessor per message key, named as the key (the keys "auto"
// and "delete", which C++ reserves, are spelt auto_() and delete_()). An accessor looks
// its key up in the catalogue of the current default locale and falls back to its English
// text; it never fails. The facade holds no state, so every instance answers in the locale
// loaded last. UI thread only.
class AppLocalizations final {
public:
    AppLocalizations() = default;

    // Loads a locale: registers its catalogue when it has one, makes its name the default
    // locale and returns the facade that becomes current. Complete on return; never fails.
    static AppLocalizations load(const Locale& locale);
    // The name load() gives a locale: its text form, brought into canonical form.
    [[nodiscard]] static QString localeNameFor(const Locale& locale);

    // The facade of the most recent load, or none before the first.
    [[nodiscard]] static std::optional<AppLocalizations> current();

    // The message of a key straight from the lookup, with its English text as fallback.
    [[nodiscard]] static QString message(QStringView key, const QString& englishText, MessageArgs args = {});

#include "l10n_generated/app_localizations_accessors.inc"

private:
    static QString lookupMessage(int id, MessageArgs args);
};

// The one way to the application's texts: the facade of the locale loaded last, for widgets
// and for code without one (menus, banners, labels). Before the first load (tests, the
// gallery) it answers in English. A text whose key is known only at run time goes through
// AppLocalizations::message.
[[nodiscard]] AppLocalizations currentAppLocalizations();

// The locales handed to the UI layer, in this order: en, es, fr, ja, ko, ru, zh_CN.
[[nodiscard]] const std::vector<Locale>& supportedLocales();
// True when the locale's language is that of a supported locale; script and region are ignored.
[[nodiscard]] bool isSupportedLanguage(const Locale& locale);

// The locale setting (its text form) as a locale: "zh_CN" → zh with country CN; one to
// three "_"-separated parts; none for no setting or more parts.
[[nodiscard]] std::optional<Locale> getLocaleForString(const std::optional<QString>& setting);

// The locale the start sequence loads before the first window: that of the setting, else
// the system's first preferred locale as it is (not matched against the supported list).
[[nodiscard]] Locale startupLocale(const std::optional<QString>& setting, const Locale& systemLocale);

// The localisation delegate of the application's facade.
class AppLocalizationDelegate final {
public:
    [[nodiscard]] bool isSupported(const Locale& locale) const { return isSupportedLanguage(locale); }
    [[nodiscard]] AppLocalizations load(const Locale& locale) const { return AppLocalizations::load(locale); }
    [[nodiscard]] bool shouldReload(const AppLocalizationDelegate&) const { return false; }
};

namespace testing {
// Back to the state before the first load: default locale, registry and current facade.
void resetLocalization();
} // namespace testing

} // namespace kolven::l10n
