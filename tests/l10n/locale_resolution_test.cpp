/*
 * Checks how locale names are normalised, matched against the table of available locales and
 * turned into Locale values. Raw names go through the intl functions, which rewrite separators and
 * try shorter forms, while Locale values replace deprecated codes as they are built. The saved
 * language setting is parsed into a Locale and gives way to the system locale when it is absent or
 * cannot be parsed.
 */
#include "l10n/app_localizations.h"
#include "l10n/intl.h"
#include "l10n/locale.h"
#include "l10n/messages_all.h"

#include <gtest/gtest.h>

namespace kolven::l10n {
namespace {

TEST(LocaleNames, CanonicalAndShorterForms)
{
    struct Case {
        const char* name;
        const char* canonical;
        const char* language;
        const char* languageAndRegion;  // "" for none
    };
    // The region is upper-cased where it directly follows the language: zh-cn becomes zh_CN, but
    // zh-Hant-tw keeps its -tw. The form without a script exists for names of three parts, so
    // es_mx has none. A long name without a separator, such as "invalid", is cut to its first two
    // letters.
    const Case cases[] = {
        {"C", "en_ISO", "C", ""},
        {"en", "en", "en", ""},
        {"zh-cn", "zh_CN", "zh", ""},
        {"es_mx", "es_MX", "es", ""},
        {"zh_Hans_CN", "zh_Hans_CN", "zh", "zh_CN"},
        {"zh-Hant-tw", "zh_Hant-tw", "zh", "zh_TW"},
        {"fil_PH", "fil_PH", "fil", ""},
        {"invalid", "invalid", "in", ""},
        {"EN", "EN", "en", ""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(intl::canonicalizedLocale(name), QString::fromLatin1(c.canonical)) << c.name;
        EXPECT_EQ(intl::shortLocale(name), QString::fromLatin1(c.language)) << c.name;
        EXPECT_EQ(intl::languageAndRegion(name).value_or(QString()), QString::fromLatin1(c.languageAndRegion))
            << c.name;
    }
}

TEST(LocaleNames, ResolutionAgainstTheLocaleTable)
{
    struct Case {
        const char* name;
        const char* resolved;  // "" for no match
    };
    // Matching goes from the full name to shorter ones: zh_Hans_CN matches as zh_CN once the
    // script is dropped, and en_US as en. A name is not widened, so zh does not find zh_CN, and
    // zh_TW is not replaced by another region.
    const Case cases[] = {
        {"en_US", "en"}, {"es_MX", "es"}, {"zh_CN", "zh_CN"}, {"zh-cn", "zh_CN"},
        {"zh_Hans_CN", "zh_CN"}, {"zh_TW", ""}, {"zh", ""}, {"zh_Hant_TW", ""},
        {"de", ""}, {"de_DE", ""}, {"pt", ""}, {"ru_RU", "ru"}, {"fr_CA", "fr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intl::verifiedLocale(QString::fromLatin1(c.name), isInLocaleTable).value_or(QString()),
                  QString::fromLatin1(c.resolved))
            << c.name;

    // Legacy aliases stand for each other.
    auto only = [](const char* n) { return [n](const QString& c) { return c == QLatin1String(n); }; };
    // The predicate accepts a single name, so a result proves that the alias itself was tried; for
    // iw_IL the region is dropped as well.
    EXPECT_EQ(intl::verifiedLocale(QStringLiteral("iw_IL"), only("he")), QStringLiteral("he"));
    EXPECT_EQ(intl::verifiedLocale(QStringLiteral("no"), only("nb")), QStringLiteral("nb"));
    EXPECT_EQ(intl::verifiedLocale(QStringLiteral("fil"), only("tl")), QStringLiteral("tl"));
}

TEST(LocaleNames, LocalesReplaceDeprecatedCodes)
{
    EXPECT_EQ(Locale(QStringLiteral("iw")).languageCode(), QStringLiteral("he"));
    EXPECT_EQ(Locale(QStringLiteral("mo")).languageCode(), QStringLiteral("ro"));
    EXPECT_EQ(Locale(QStringLiteral("de"), QStringLiteral("DD")).toString(), QStringLiteral("de_DE"));
    EXPECT_EQ(Locale(QStringLiteral("fr"), QStringLiteral("FX")).toString(), QStringLiteral("fr_FR"));
    EXPECT_EQ(Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")).toString(),
              QStringLiteral("zh_Hans_CN"));

    // An empty country must not leave a trailing separator in the name.
    EXPECT_EQ(AppLocalizations::localeNameFor(Locale(QStringLiteral("en"), QString())), QStringLiteral("en"));
    EXPECT_EQ(AppLocalizations::localeNameFor(Locale(QStringLiteral("es"), QStringLiteral("MX"))),
              QStringLiteral("es_MX"));
    EXPECT_EQ(AppLocalizations::localeNameFor(Locale(QStringLiteral("zh"), QStringLiteral("cn"))),
              QStringLiteral("zh_CN"));
}

TEST(LocaleNames, LanguageCheck)
{
    struct Case {
        Locale locale;
        bool supported;
    };
    // Support goes by language alone, so zh_TW counts as supported although it matches no table
    // entry by name. The code iw has already become he when the check sees it, and he is not
    // supported.
    const Case cases[] = {
        {Locale(QStringLiteral("de")), false},
        {Locale(QStringLiteral("fr"), QStringLiteral("CA")), true},
        {Locale(QStringLiteral("en"), QStringLiteral("GB")), true},
        {Locale(QStringLiteral("zh"), QStringLiteral("TW")), true},
        {Locale(QStringLiteral("zh")), true},
        {Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("HK")), true},
        {Locale(QStringLiteral("pt"), QStringLiteral("BR")), false},
        {Locale(QStringLiteral("iw")), false},
    };
    const AppLocalizationDelegate delegate;
    for (const Case& c : cases)
        EXPECT_EQ(delegate.isSupported(c.locale), c.supported) << c.locale.toString().toStdString();
    EXPECT_FALSE(delegate.shouldReload(delegate));
}

TEST(LocaleNames, LocaleSetting)
{
    EXPECT_FALSE(getLocaleForString(std::nullopt));
    EXPECT_EQ(getLocaleForString(QStringLiteral("zh_CN")), Locale(QStringLiteral("zh"), QStringLiteral("CN")));
    EXPECT_EQ(getLocaleForString(QStringLiteral("en")), Locale(QStringLiteral("en")));
    const auto trailing = getLocaleForString(QStringLiteral("en_"));
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->countryCode(), QString());
    EXPECT_EQ(AppLocalizations::localeNameFor(*trailing), QStringLiteral("en"));
    EXPECT_EQ(getLocaleForString(QStringLiteral("zh_Hans_CN")),
              Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")));
    // Language, script and country are the most a name can hold; a fourth part makes the whole
    // name invalid and is not just ignored.
    EXPECT_FALSE(getLocaleForString(QStringLiteral("a_b_c_d")));

    const Locale system = Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hant"), QStringLiteral("TW"));
    EXPECT_EQ(startupLocale(QStringLiteral("ru"), system), Locale(QStringLiteral("ru")));
    EXPECT_EQ(startupLocale(std::nullopt, system), system);
    EXPECT_EQ(startupLocale(QString(), system), system);
    // A setting that cannot be parsed is treated like a missing one, so the application still
    // starts in the system locale.
    EXPECT_EQ(startupLocale(QStringLiteral("a_b_c_d"), system), system);
}

} // namespace
} // namespace kolven::l10n
