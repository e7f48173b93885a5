/*
 * Checks the application's translated messages: which catalogue a locale name resolves to, which
 * plural form a count takes, and what is shown when no catalogue fits. Loading a locale sets a
 * process-wide default locale and registers its catalogue in a shared lookup, and AppLocalizations
 * objects read that state at each call instead of holding a language of their own. The fixture
 * therefore resets the state around each test, and a test has to load a locale before it reads
 * messages in it. Most expectations sit in tables of literal strings, so a reworded translation
 * must be changed here as well. The last tests cover switching between locales, lookup by key and
 * the adapter that serves the UI kit.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_ui_localizations.h"
#include "l10n/intl.h"
#include "l10n/message_lookup.h"
#include "l10n/messages_all.h"

#include <gtest/gtest.h>

#include <functional>

namespace kolven::l10n {
namespace {

// Shared ground for the tests: a clean localization state before and after each one, a short way
// to load a locale, and a probe that names the catalogue in use.
class AppLocalizationsTest : public ::testing::Test {
protected:
    // The default locale and the lookup outlive a single test. Without this reset, a locale loaded
    // by an earlier test would still answer, and the test of the state before any load would fail.
    void SetUp() override { testing::resetLocalization(); }
    // Reset again on the way out, so that tests outside this fixture do not inherit the last
    // locale loaded here.
    void TearDown() override { testing::resetLocalization(); }

    // Loads a locale from plain codes and returns the facade. With no country the locale has the
    // language alone: load("es") asks for es, load("es", "MX") for es_MX.
    static AppLocalizations load(const char* language, const char* country = nullptr)
    {
        return AppLocalizations::load(country ? Locale(QString::fromLatin1(language), QString::fromLatin1(country))
                                              : Locale(QString::fromLatin1(language)));
    }
    // Names the catalogue that serves the current default locale, which may be broader than the
    // locale itself: with en_US as default the answer is "en". It gives "none" both when there is
    // no lookup yet and when the lookup has nothing for the locale.
    static QString resolvedCatalogue()
    {
        // The lookup is null until something has been loaded, so it is tested before it is asked
        // for a catalogue.
        const MessageLookup* c = intl::messageLookup() ? intl::messageLookup()->catalogueFor(intl::defaultLocale())
                                                       : nullptr;
        return c ? c->localeName() : QStringLiteral("none");
    }
};

// The state right after a reset: there is no lookup and no current instance, yet messages can be
// read, because the accessors carry English text of their own. Plurals and inserted values work
// there too, as the item count and the HTTP status show.
TEST_F(AppLocalizationsTest, BeforeAnyLoadEveryAccessorAnswersInEnglish)
{
    EXPECT_EQ(intl::defaultLocale(), QStringLiteral("en_US"));
    EXPECT_FALSE(AppLocalizations::current());
    EXPECT_EQ(intl::messageLookup(), nullptr);
    // Built directly rather than through load, so it does not become the current instance or
    // register a catalogue.
    const AppLocalizations l10n;
    EXPECT_EQ(l10n.initFailed(), QStringLiteral("Startup failed"));
    EXPECT_EQ(l10n.delete_(), QStringLiteral("Delete"));
    EXPECT_EQ(l10n.auto_(), QStringLiteral("Auto"));
    EXPECT_EQ(l10n.itemsCount(1), QStringLiteral("1 item"));
    EXPECT_EQ(l10n.networkServerError(502), QStringLiteral("The server ran into a problem (HTTP 502). Try again later"));
}

TEST_F(AppLocalizationsTest, EnglishMessages)
{
    // The returned facade is dropped on purpose: the next line fetches it through
    // currentAppLocalizations, which checks that load made it current.
    load("en");
    const AppLocalizations l10n = currentAppLocalizations();
    // Holds the finished text, not a function. The messages are evaluated while the table is
    // built, so the locale must be loaded before the table.
    struct Case {
        QString actual;
        const char* expected;
    };
    // Where a message takes both a number and a text, the number picks the plural form and the
    // text is what is displayed: 1500 with "1.5K" gives "1.5K proxies", and 1 with "one" gives "1
    // proxy", which does not show the text at all.
    const Case cases[] = {
        {l10n.itemsCount(0), "0 items"},
        {l10n.itemsCount(1), "1 item"},
        {l10n.itemsCount(2), "2 items"},
        {l10n.minutesAgo(1), "1 minute ago"},
        {l10n.minutesAgo(0), "0 minutes ago"},
        {l10n.minutesAgoShort(1), "1m ago"},
        {l10n.daysAgoShort(1), "1d ago"},
        {l10n.accessControlSelectedCount(1), "1 selected"},
        {l10n.yearsAgo(1), "1 year ago"},
        {l10n.proxiesCount(1, QStringLiteral("one")), "1 proxy"},
        {l10n.proxiesCount(1500, QStringLiteral("1.5K")), "1.5K proxies"},
        {l10n.rulesCount(1234, QStringLiteral("1,234")), "1,234 rules"},
        {l10n.profileExpiresIn(QStringLiteral("May 5"), 1), "Expires May 5, 1 day left"},
        {l10n.profileExpiresIn(QStringLiteral("May 5"), 4), "Expires May 5, 4 days left"},
        {l10n.profileExpiresIn(QStringLiteral("May 5"), 0), "Expires May 5, 0 days left"},
        {l10n.xboardPlanDaysLeft(1), "Validity remaining: 1 day"},
        {l10n.xboardResetCountdown(3), "Next traffic reset in 3 days"},
        {l10n.customIssueDialerLoop(QStringLiteral("A"), QStringLiteral("B")),
         "A dials through B, which leads back to A, so the dial loops"},
        {l10n.xboardResendCode(42), "42s"},
        {l10n.xboardYuanAmount(QStringLiteral("19.90")), "¥19.90"},
        {l10n.mitmExcludeHostTip(QStringLiteral("h.test")),
         "Add -h.test to the top of the hostname list? The host is then never decrypted."},
        {l10n.portTip(QStringLiteral("Port")), "Port must be between 1024 and 49151"},
        {l10n.hotkeyConflictWith(QStringLiteral("Exit")), "Already used by “Exit”. Saving moves it here."},
        {l10n.mitmSkipSection(QStringLiteral("Rule")), "The [Rule] section is not supported"},
        {l10n.showMore(), "Expand"},
        {l10n.showLess(), "Collapse"},
        // Arguments are inserted as given, braces included.
        {l10n.emptyTip(QStringLiteral("{name}")), "{name} cannot be empty"},
    };
    // The expected strings hold characters outside ASCII, such as the yen sign and curly quotes,
    // so they are decoded as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    // Only the shape of this long guide is checked: five lines, which means four line breaks,
    // since split also counts empty parts.
    EXPECT_EQ(l10n.locationPermissionGuide(QStringLiteral("KOLVEN")).split(u'\n').size(), 5);
    // The built-in English could produce the same words, so this makes sure that a real catalogue
    // was behind them.
    EXPECT_EQ(resolvedCatalogue(), QStringLiteral("en"));
}

// The requested name and the catalogue's name are kept apart: the default locale stays en_US while
// the messages come from en.
TEST_F(AppLocalizationsTest, SystemLocaleEnUsResolvesToTheEnglishCatalogue)
{
    load("en", "US");
    // This also holds right after a reset, so it is the resolved catalogue on the next line that
    // proves the load took place.
    EXPECT_EQ(intl::defaultLocale(), QStringLiteral("en_US"));
    EXPECT_EQ(resolvedCatalogue(), QStringLiteral("en"));
    // localeExists goes by the registered name and does not fall back to the language: "en" is
    // there and "en_US" is not, although en_US is served.
    EXPECT_TRUE(intl::messageLookup()->localeExists(QStringLiteral("en")));
    EXPECT_FALSE(intl::messageLookup()->localeExists(QStringLiteral("en_US")));
}

TEST_F(AppLocalizationsTest, SpanishWithRegionAnswersInSpanish)
{
    const AppLocalizations l10n = load("es", "MX");
    EXPECT_EQ(intl::defaultLocale(), QStringLiteral("es_MX"));
    EXPECT_TRUE(intl::messageLookup()->localeExists(QStringLiteral("es")));
    EXPECT_EQ(resolvedCatalogue(), QStringLiteral("es"));
    // Only the start of the sentence is compared, so the rest of the tip can be reworded without
    // touching this test.
    EXPECT_TRUE(l10n.initFailedTip().startsWith(QStringLiteral("KOLVEN encontró un error")));
    EXPECT_EQ(l10n.daysAgo(1), QStringLiteral("hace 1 día"));
    EXPECT_EQ(l10n.daysAgo(2), QStringLiteral("hace 2 días"));
    // The date is inserted as the caller formatted it. Only the day count affects the sentence: 1
    // gives the singular "queda 1 día".
    EXPECT_EQ(l10n.profileExpiresIn(QStringLiteral("5 may"), 1), QStringLiteral("Vence el 5 may, queda 1 día"));
    EXPECT_EQ(l10n.xboardResetCountdown(2), QStringLiteral("El tráfico se restablecerá en 2 días"));
    EXPECT_EQ(l10n.initFailed(), QStringLiteral("Error al iniciar"));
}

// A region or script is not dropped freely for Chinese: zh_Hans_CN reaches the zh_CN catalogue,
// but plain zh and zh_TW find nothing and read in English instead of in Simplified Chinese. German
// stands for a language with no catalogue.
TEST_F(AppLocalizationsTest, ChineseNamesResolveOnlyThroughTheSimplifiedCatalogue)
{
    struct Case {
        Locale locale;
        const char* defaultLocale;
        bool found;
        const char* catalogue;
    };
    const Case cases[] = {
        {Locale(QStringLiteral("zh"), QStringLiteral("CN")), "zh_CN", true, "zh_CN"},
        {Locale::fromSubtags(QStringLiteral("zh"), QStringLiteral("Hans"), QStringLiteral("CN")), "zh_Hans_CN", true,
         "zh_CN"},
        {Locale(QStringLiteral("zh")), "zh", false, "none"},
        {Locale(QStringLiteral("zh"), QStringLiteral("TW")), "zh_TW", false, "none"},
        {Locale(QStringLiteral("de")), "de", false, "none"},
    };
    for (const Case& c : cases) {
        // Each row starts with nothing registered. Otherwise the zh_CN catalogue from the first
        // row would still be in the lookup when the names that must not find it are tried.
        testing::resetLocalization();
        // Called on its own first because its result tells whether a catalogue was found, which
        // the facade returned by load does not.
        EXPECT_EQ(initializeMessages(AppLocalizations::localeNameFor(c.locale)), c.found);
        const AppLocalizations l10n = AppLocalizations::load(c.locale);
        // The default locale takes the requested name even when no catalogue exists for it, so it
        // cannot be used to tell whether a language is supported.
        EXPECT_EQ(intl::defaultLocale(), QString::fromLatin1(c.defaultLocale));
        EXPECT_EQ(resolvedCatalogue(), QString::fromLatin1(c.catalogue)) << c.defaultLocale;
        // A failed search still leaves a current instance, one that answers in English.
        EXPECT_TRUE(AppLocalizations::current());
        EXPECT_EQ(l10n.xboardShop(), c.found ? QStringLiteral("购买套餐") : QStringLiteral("Buy plans")) << c.defaultLocale;
    }
}

// Russian picks the form by the last digits: 1 and 21 take "one", 3 takes "few" and 5 takes
// "many".
TEST_F(AppLocalizationsTest, RussianCountsTakeTheirCategories)
{
    const AppLocalizations l10n = load("ru");
    EXPECT_EQ(l10n.daysAgo(3), QStringLiteral("3 дня назад"));    // few
    EXPECT_EQ(l10n.daysAgo(5), QStringLiteral("5 дней назад"));   // many
    EXPECT_EQ(l10n.daysAgo(21), QStringLiteral("21 день назад")); // one
    EXPECT_EQ(l10n.daysAgo(1), QStringLiteral("1 день назад"));
    // xboardDays has no "many" form: 5 takes "other".
    EXPECT_EQ(l10n.xboardDays(5), QStringLiteral("5 дней"));
    EXPECT_EQ(l10n.xboardDays(3), QStringLiteral("3 дня"));
    // proxiesCount has "other" alone, shown for 1 as well.
    EXPECT_EQ(l10n.proxiesCount(1, QStringLiteral("1")), QStringLiteral("1 прокси"));
}

TEST_F(AppLocalizationsTest, CatalogueGoldenCases)
{
    // The message is a function here because each row has its own locale: it may run only after
    // the loop has loaded that locale.
    struct Case {
        const char* locale;
        std::function<QString(const AppLocalizations&)> message;
        const char* expected;
    };
    using L = const AppLocalizations&;
    // The Russian rows sit on the edges of the rule. 101 ends in 1 and reads "день", 22 and 104
    // read "дня", but 11 and 112 read "дней" because endings 11 to 14 are exceptions. The million
    // rows expect the ordinary plural and digits without grouping. The labels under a figure leave
    // the number out but still agree with it, so French 0 gives the singular "Règle".
    const Case cases[] = {
        {"es", [](L l) { return l.itemsCount(0); }, "0 elementos"},
        {"es", [](L l) { return l.itemsCount(1000000); }, "1000000 elementos"},
        {"es", [](L l) { return l.accessControlSelectedCount(1); }, "1 seleccionada"},
        {"es", [](L l) { return l.daysAgoShort(1); }, "hace 1 d"},
        {"es", [](L l) { return l.proxiesCount(1, QStringLiteral("x")); }, "1 proxy"},
        {"fr", [](L l) { return l.accessControlSelectedCount(0); }, "0 sélectionnée"},
        {"fr", [](L l) { return l.accessControlSelectedCount(2); }, "2 sélectionnées"},
        {"fr", [](L l) { return l.itemsCount(1000000); }, "1000000 éléments"},
        {"fr", [](L l) { return l.daysAgoShort(1); }, "il y a 1 j"},
        {"fr", [](L l) { return l.rulesCount(2, QStringLiteral("2")); }, "2 règles"},
        {"fr", [](L l) { return l.profileExpiresIn(QStringLiteral("2025-06-30"), 12); },
         "Expire le 2025-06-30, 12 jours restants"},
        {"fr", [](L l) { return l.xboardResetDaysLeft(20); }, "Réinitialisation du trafic dans 20 j"},
        {"fr", [](L l) { return l.xboardYuanAmount(QStringLiteral("12.50")); }, "¥12.50"},
        {"ru", [](L l) { return l.daysAgo(0); }, "0 дней назад"},
        {"ru", [](L l) { return l.daysAgo(11); }, "11 дней назад"},
        {"ru", [](L l) { return l.daysAgo(22); }, "22 дня назад"},
        {"ru", [](L l) { return l.daysAgo(101); }, "101 день назад"},
        {"ru", [](L l) { return l.daysAgo(104); }, "104 дня назад"},
        {"ru", [](L l) { return l.daysAgo(112); }, "112 дней назад"},
        {"ru", [](L l) { return l.xboardDays(11); }, "11 дней"},
        {"ru", [](L l) { return l.xboardDays(22); }, "22 дня"},
        {"ru", [](L l) { return l.yearsAgoShort(5); }, "5 л. назад"},
        {"ru", [](L l) { return l.yearsAgoShort(21); }, "21 г. назад"},
        {"ru", [](L l) { return l.rulesCount(12, QStringLiteral("12")); }, "12 правил"},
        {"ru", [](L l) { return l.accessControlSelectedCount(1); }, "Выбрано: 1"},
        // A label under its figure agrees with the count: "1 / Proxy group", "5 / Групп прокси".
        {"en", [](L l) { return l.proxyGroupsUnderCount(1); }, "Proxy group"},
        {"en", [](L l) { return l.proxyGroupsUnderCount(8); }, "Proxy groups"},
        {"fr", [](L l) { return l.rulesUnderCount(0); }, "Règle"},
        {"fr", [](L l) { return l.providersUnderCount(3); }, "Ressources externes"},
        {"ru", [](L l) { return l.proxyGroupsUnderCount(21); }, "Группа прокси"},
        {"ru", [](L l) { return l.proxyGroupsUnderCount(3); }, "Группы прокси"},
        {"ru", [](L l) { return l.rulesUnderCount(5); }, "Правил"},
        {"ru", [](L l) { return l.providersUnderCount(12); }, "Внешних ресурсов"},
        {"es", [](L l) { return l.proxiesUnderCount(1); }, "Proxy"},
        {"ru", [](L l) { return l.customImportDroppedSubRules(3, QStringLiteral("3")); },
         "Пользовательские профили не поддерживают подправила, поэтому отброшено 3 правила SUB-RULE"},
        {"ru", [](L l) { return l.customIssueDialerLoop(QStringLiteral("A"), QStringLiteral("B")); },
         "A подключается через B, а B снова ведёт к A, поэтому подключение зацикливается"},
        // Deleting a script asks in a sentence of its own, not a label pasted into a frame
        // ("этот скрипт", not «Скрипт»; "스크립트를", not "스크립트을(를)").
        {"ru", [](L l) { return l.deleteScriptTip(); }, "Вы уверены, что хотите удалить этот скрипт?"},
        {"ko", [](L l) { return l.deleteScriptTip(); }, "이 스크립트를 삭제하시겠습니까?"},
        {"fr", [](L l) { return l.deleteScriptTip(); }, "Voulez-vous vraiment supprimer ce script\u00a0?"},
        {"es", [](L l) { return l.deleteScriptTip(); }, "¿Seguro que quieres eliminar este script?"},
    };
    for (const Case& c : cases) {
        // Loading moves the default locale for all instances, so the message must be read before
        // the next row loads another language. No reset is needed between rows.
        const AppLocalizations l10n = load(c.locale);
        // The rows share this one line, so the locale and the expected text are printed to show
        // which one failed.
        EXPECT_EQ(c.message(l10n), QString::fromUtf8(c.expected)) << c.locale << " " << c.expected;
    }
}

// Counts with a fraction choose by their truncated whole part and show their shortest form, with
// the decimal sign of the language.
TEST_F(AppLocalizationsTest, FractionalCountsInCatalogueMessages)
{
    struct Case {
        const char* locale;
        const char16_t* key;
        double count;
        const char* expected;
    };
    // French 1.5 truncates to 1 and stays singular, while 2.5 truncates to 2 and is plural.
    // Russian 1.5 reads "дня" where a whole 1 reads "день", so there the fraction itself changes
    // the form. A count of 1.0 prints as "1" and is singular in English, but 0.5 is plural.
    const Case cases[] = {
        {"fr", u"accessControlSelectedCount", 1.5, "1,5 sélectionnée"},
        {"fr", u"accessControlSelectedCount", 2.5, "2,5 sélectionnées"},
        {"ru", u"daysAgo", 1.5, "1,5 дня назад"},
        {"ru", u"yearsAgoShort", 1.5, "1,5 г. назад"},
        {"en", u"minutesAgo", 1.0, "1 minute ago"},
        {"en", u"minutesAgo", 0.5, "0.5 minutes ago"},
    };
    for (const Case& c : cases) {
        // The catalogue is fetched by its exact name and the entry evaluated directly, without
        // load. The language therefore has to be passed to evaluateEntry below instead of coming
        // from the default locale.
        const MessageLookup* catalogue = findExact(QString::fromLatin1(c.locale));
        // Fatal checks here and on the entry, because both are dereferenced in the lines that
        // follow.
        ASSERT_NE(catalogue, nullptr);
        const std::optional<EntryData> entry = catalogue->entry(QStringView(c.key));
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(evaluateEntry(*entry, {MessageArg(c.count)}, intl::shortLocale(QString::fromLatin1(c.locale))),
                  QString::fromUtf8(c.expected));
    }
}

// French counts 0 as "one", so that form must insert the real count: with a fixed 1 in its text,
// zero items would read "1 élément".
TEST_F(AppLocalizationsTest, FrenchOneFormsShowTheCount)
{
    const AppLocalizations l10n = load("fr");
    EXPECT_EQ(l10n.itemsCount(0), QStringLiteral("0 élément"));
    EXPECT_EQ(l10n.itemsCount(1), QStringLiteral("1 élément"));
    EXPECT_EQ(l10n.itemsCount(2), QStringLiteral("2 éléments"));
    EXPECT_EQ(l10n.proxiesCount(0, QStringLiteral("0")), QStringLiteral("0 proxy"));
    EXPECT_EQ(l10n.profileExpiresIn(QStringLiteral("5 mai"), 0), QStringLiteral("Expire le 5 mai, 0 jour restant"));
}

// Messages that insert a count into one sentence read in the singular for a count of 1 (and
// in French for 0, which French counts as one).
TEST_F(AppLocalizationsTest, CountsOfOneReadInTheSingular)
{
    struct Case {
        const char* locale;
        std::function<QString(const AppLocalizations&)> message;
        const char* expected;
    };
    using L = const AppLocalizations&;
    // Captured by reference in the maxLengthTip rows, so it has to outlive the loop that calls
    // them.
    const QString label = QStringLiteral("Name");
    // With two counts, each word follows its own: batchPreviewTip(2, 1) in Spanish gives "1
    // omitido" although 2 are to be added. In the Russian length tip 21 goes with 1, "символа",
    // while 5 takes "символов".
    const Case cases[] = {
        {"en", [](L l) { return l.customIssuesSummary(1); }, "1 item has problems, and applying this profile may fail"},
        {"en", [](L l) { return l.failedCount(1); }, "1 item failed. Tap to view"},
        {"en", [](L l) { return l.failedCount(3); }, "3 items failed. Tap to view"},
        {"en", [](L l) { return l.proxiesProfileLabel(QStringLiteral("A"), 1); }, "A and others (1 proxy)"},
        {"en", [&](L l) { return l.maxLengthTip(label, 1); }, "Name must be at most 1 character"},
        {"en", [&](L l) { return l.maxLengthTip(label, 64); }, "Name must be at most 64 characters"},
        {"es", [](L l) { return l.xboardPlanDaysLeft(1); }, "Vigencia restante: 1 día"},
        {"es", [](L l) { return l.xboardPlanDaysLeft(30); }, "Vigencia restante: 30 días"},
        {"es", [](L l) { return l.xboardResetDaysLeft(1); }, "Próximo restablecimiento del tráfico en 1 día"},
        {"es", [](L l) { return l.customIssuesSummary(1); }, "1 elemento tiene problemas, y aplicar este perfil puede fallar"},
        {"es", [](L l) { return l.batchPreviewTip(2, 1); }, "2 por añadir, 1 omitido por ya existir"},
        {"es", [](L l) { return l.mitmFileTooLarge(1); }, "El archivo supera 1 MB"},
        {"fr", [](L l) { return l.failedCount(0); }, "0 élément en échec. Appuyez pour afficher"},
        {"fr", [](L l) { return l.groupTimeoutCount(1); }, "1 expiré"},
        {"fr", [](L l) { return l.groupTimeoutCount(4); }, "4 expirés"},
        {"fr", [](L l) { return l.batchPreviewTip(3, 1); }, "3 à ajouter, 1 ignoré car déjà présent"},
        {"ru", [&](L l) { return l.maxLengthTip(label, 1); }, "«Name» — не более 1 символа"},
        {"ru", [&](L l) { return l.maxLengthTip(label, 21); }, "«Name» — не более 21 символа"},
        {"ru", [&](L l) { return l.maxLengthTip(label, 5); }, "«Name» — не более 5 символов"},
    };
    for (const Case& c : cases) {
        const AppLocalizations l10n = load(c.locale);
        EXPECT_EQ(c.message(l10n), QString::fromUtf8(c.expected)) << c.locale << " " << c.expected;
    }
}

// The English fallback follows the English rule under any default locale: a French rule
// would put 0 in "one" and print "1 item".
TEST_F(AppLocalizationsTest, EnglishFallbackUsesTheEnglishRule)
{
    // Sets the default locale without loading a catalogue, which leaves the built-in English text
    // to answer under a French default.
    intl::setDefaultLocale(QStringLiteral("fr"));
    const AppLocalizations l10n;
    EXPECT_EQ(l10n.itemsCount(0), QStringLiteral("0 items"));
    intl::setDefaultLocale(QStringLiteral("ru"));
    // Russian puts 21 in "one" because it ends in 1, which would give "21 day". The same instance
    // is read again after the switch.
    EXPECT_EQ(l10n.xboardDays(21), QStringLiteral("21 days"));
}

TEST_F(AppLocalizationsTest, SwitchingLocalesKeepsCataloguesAndFollowsTheLastLoad)
{
    const AppLocalizations before = load("ru");
    // Loads Russian a second time, now through the delegate, to show that both ways give the same
    // messages.
    AppLocalizationDelegate delegate;
    const AppLocalizations again = delegate.load(Locale(QStringLiteral("ru")));
    EXPECT_EQ(before.daysAgo(5), again.daysAgo(5));
    // Taken while Russian is the only language loaded, as the base for the count after French is
    // added.
    const std::size_t registered = intl::messageLookup()->registeredCount();

    load("fr");
    EXPECT_TRUE(intl::messageLookup()->localeExists(QStringLiteral("ru")));
    // An instance obtained earlier answers in the new locale at once.
    EXPECT_EQ(before.itemsCount(2), QStringLiteral("2 éléments"));
    EXPECT_EQ(currentAppLocalizations().itemsCount(2), QStringLiteral("2 éléments"));

    // Taken once both catalogues exist, so any creation after this point would be a needless
    // rebuild.
    const int created = catalogueCreationCount();
    load("ru");
    EXPECT_EQ(catalogueCreationCount(), created);
    // The one extra entry is French; going back to Russian reuses what is registered and adds
    // nothing.
    EXPECT_EQ(intl::messageLookup()->registeredCount(), registered + 1);
    EXPECT_EQ(before.itemsCount(2), QStringLiteral("2 элемента"));
}

TEST_F(AppLocalizationsTest, LookupByKeyFallsBackToTheGivenText)
{
    load("es");
    EXPECT_EQ(AppLocalizations::message(u"proxies", QStringLiteral("Proxies")), QStringLiteral("Proxies"));
    // An unknown key is not an error: the caller's text comes back unchanged.
    EXPECT_EQ(AppLocalizations::message(u"noSuchKey", QStringLiteral("Given")), QStringLiteral("Given"));
    // Here the catalogue has its own wording, and it wins over the text passed in.
    EXPECT_EQ(AppLocalizations::message(u"standard", QStringLiteral("Standard")), QStringLiteral("Estándar"));
}

// The UI kit reads its labels through an adapter that stores no strings, so labels handed out once
// follow later language changes.
TEST_F(AppLocalizationsTest, KitAdapterReadsTheFacadeAtEveryCall)
{
    AppUiLocalizationsDelegate delegate;
    // Support is answered without loading: neither Japanese nor German has been loaded at this
    // point.
    EXPECT_TRUE(delegate.isSupported(Locale(QStringLiteral("ja"))));
    EXPECT_FALSE(delegate.isSupported(Locale(QStringLiteral("de"))));
    const AppUiLocalizations ui = delegate.load(Locale(QStringLiteral("en")));
    // Read through the kit's interface, as the kit would. The reference points at the local
    // adapter, which must stay alive as long as the labels are used.
    const UiLocalizations& labels = ui;
    EXPECT_EQ(labels.clearSearch(), QStringLiteral("Clear search"));
    EXPECT_EQ(labels.showMore(), QStringLiteral("Expand"));
    EXPECT_EQ(labels.noSearchResults(), QStringLiteral("No matching results"));
    // The delegate's load changes the application's default locale too, not just the kit's labels.
    EXPECT_EQ(intl::defaultLocale(), QStringLiteral("en"));
    load("es");
    EXPECT_EQ(intl::defaultLocale(), QStringLiteral("es"));
    // Compared with the facade instead of a literal, so the check is that both agree after the
    // switch, whatever the Spanish wording is.
    EXPECT_EQ(labels.clearSearch(), AppLocalizations().clearSearch());
}

} // namespace
} // namespace kolven::l10n
