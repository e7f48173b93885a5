/*
 * Finds a message in the catalogue of the current default locale and falls back to English when
 * that gives nothing. AppLocalizations::load changes process-wide state: the registered
 * catalogues, the default locale, Qt's default QLocale and the loaded flag. The facade objects
 * carry nothing, so those made before a load answer in the new locale too. The remaining functions
 * turn a stored setting or the system's choice into the locale to load.
 */
#include "l10n/app_localizations.h"

#include "l10n/catalogue_tables.h"
#include "l10n/intl.h"
#include "l10n/messages_all.h"
#include "l10n/plural_rules.h"

#include <QLocale>
#include <QStringList>

namespace kolven::l10n {

namespace {

bool g_loaded = false;

// The language whose rule a catalogue's plural choices follow: the default locale's.
QString pluralLanguageFor(const QString& defaultLocale, const MessageLookup& catalogue)
{
    // The requested language comes first, then its legacy partner, so "he" without a rule tries
    // "iw". If neither has a rule, the language of the catalogue that was actually found decides.
    const QString language = intl::shortLocale(defaultLocale);
    if (hasPluralRule(language))
        return language;
    if (auto alias = intl::legacyAlias(language); alias && hasPluralRule(*alias))
        return *alias;
    return intl::shortLocale(catalogue.localeName());
}

const MessageLookup* currentCatalogue(const QString& defaultLocale)
{
    // No lookup exists until the first registration; the null result then sends callers to their
    // English fallback.
    intl::CompositeMessageLookup* lookup = intl::messageLookup();
    return lookup ? lookup->catalogueFor(defaultLocale) : nullptr;
}

// The entry's text from the current locale's catalogue; nullopt when that catalogue lacks it.
std::optional<QString> fromCurrentCatalogue(int id, MessageArgs args)
{
    const QString locale = intl::defaultLocale();
    if (const MessageLookup* catalogue = currentCatalogue(locale)) {
        if (const std::optional<EntryData> e = catalogue->entry(id))
            return evaluateEntry(*e, args, pluralLanguageFor(locale, *catalogue));
    }
    return std::nullopt;
}

} // namespace

QString AppLocalizations::localeNameFor(const Locale& locale)
{
    // A country code that is present but empty reduces the name to the bare language code.
    const QString name = locale.countryCode() && locale.countryCode()->isEmpty() ? locale.languageCode()
                                                                                : locale.toString();
    return intl::canonicalizedLocale(name);
}

AppLocalizations AppLocalizations::load(const Locale& locale)
{
    // One name serves registration, the default locale and QLocale, so messages and figures switch
    // together.
    const QString name = localeNameFor(locale);
    initializeMessages(name);
    intl::setDefaultLocale(name);
    // Figures written outside the catalogues (traffic, counts, durations) follow the same language.
    QLocale::setDefault(QLocale(name));
    g_loaded = true;
    return AppLocalizations();
}

std::optional<AppLocalizations> AppLocalizations::current()
{
    // The flag only tells whether a load has happened; the returned facade is a fresh, stateless
    // object.
    if (!g_loaded)
        return std::nullopt;
    return AppLocalizations();
}

QString AppLocalizations::lookupMessage(int id, MessageArgs args)
{
    if (auto text = fromCurrentCatalogue(id, args))
        return *text;
    // The English text always follows the English plural rule, whatever the locale: a
    // Russian or French rule would give "1 day" for 21 or 0.
    const std::optional<EntryData> english = MessageLookup::english().entry(id);
    // An id without an English entry gives an empty string rather than an error.
    return english ? evaluateEntry(*english, args, u"en") : QString();
}

QString AppLocalizations::message(QStringView key, const QString& englishText, MessageArgs args)
{
    // A negative id means the key is unknown, and the catalogue is skipped. In contrast to
    // lookupMessage, the fallback is the caller's own text, returned unchanged: args are not
    // applied to it, so it must arrive ready to show.
    const int id = MessageLookup::keyId(key);
    if (id >= 0) {
        if (auto text = fromCurrentCatalogue(id, args))
            return *text;
    }
    return englishText;
}

AppLocalizations currentAppLocalizations()
{
    return AppLocalizations();
}

const std::vector<Locale>& supportedLocales()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<Locale> kLocales = {
        Locale(QStringLiteral("en")), Locale(QStringLiteral("es")), Locale(QStringLiteral("fr")),
        Locale(QStringLiteral("ja")), Locale(QStringLiteral("ko")), Locale(QStringLiteral("ru")),
        Locale(QStringLiteral("zh"), QStringLiteral("CN")),
    };
    return kLocales;
}

bool isSupportedLanguage(const Locale& locale)
{
    // Locale has replaced deprecated codes already, so "iw" arrives as "he".
    for (const Locale& s : supportedLocales()) {
        if (s.languageCode() == locale.languageCode())
            return true;
    }
    return false;
}

std::optional<Locale> getLocaleForString(const std::optional<QString>& setting)
{
    if (!setting)
        return std::nullopt;
    // Splitting an empty string still gives one part, so an empty setting would become a locale
    // with an empty language; startupLocale filters it out beforehand. "zh_Hans_CN" gives three
    // parts, passed on in that order.
    const QStringList parts = setting->split(u'_');
    switch (parts.size()) {
    case 1: return Locale(parts[0]);
    case 2: return Locale(parts[0], parts[1]);
    case 3: return Locale::fromSubtags(parts[0], parts[1], parts[2]);
    default: return std::nullopt;
    }
}

Locale startupLocale(const std::optional<QString>& setting, const Locale& systemLocale)
{
    // A setting that cannot be read, such as one with four parts, is treated like a missing one
    // and the system locale is used.
    if (setting && !setting->isEmpty()) {
        if (auto locale = getLocaleForString(setting))
            return *locale;
    }
    return systemLocale;
}

namespace testing {
void resetLocalization()
{
    // The loaded flag lives outside the intl state, so both must be cleared for current() to give
    // none again.
    intl::resetForTesting();
    g_loaded = false;
}
} // namespace testing

} // namespace kolven::l10n
