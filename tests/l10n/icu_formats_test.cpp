// The relative times and compact counts of the catalogues, read against ICU's own formatters
// for each language.
#include "l10n/catalogue_tables.h"
#include "l10n/message_lookup.h"
#include "l10n/shown_count.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace kolven::l10n {
namespace {

QString qt(const icu::UnicodeString& s) { return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length()); }

// The catalogues space numbers and units with ordinary spaces, where ICU uses no-break ones.
std::string plain(QString s)
{
    s.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
    return s.toStdString();
}

int localeIndex(const char* locale)
{
    for (int i = 0; i < tables::localeCount(); ++i) {
        if (std::string(locale) == tables::localeName(i))
            return i;
    }
    return -1;
}

QString evaluate(const char* locale, const char16_t* key, std::initializer_list<MessageArg> args)
{
    const int id = MessageLookup::keyId(QStringView(key));
    const EntryData& e = tables::entry(localeIndex(locale), id);
    return e.text ? evaluateEntry(e, args, QString::fromLatin1(locale)) : QString();
}

QString icuRelative(const char* locale, UDateRelativeDateTimeFormatterStyle style, URelativeDateTimeUnit unit,
                    int count)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter f(icu::Locale(locale), nullptr, style, UDISPCTX_CAPITALIZATION_NONE, status);
    const icu::UnicodeString s = f.formatNumericToValue(-double(count), unit, status).toString(status);
    EXPECT_TRUE(U_SUCCESS(status)) << locale;
    return qt(s);
}

TEST(IcuFormats, RelativeTimesReadAsIcuWritesThem)
{
    struct Unit {
        const char16_t* key;
        const char16_t* shortKey;
        URelativeDateTimeUnit unit;
    };
    const Unit units[] = {
        {u"minutesAgo", u"minutesAgoShort", UDAT_REL_UNIT_MINUTE}, {u"hoursAgo", u"hoursAgoShort", UDAT_REL_UNIT_HOUR},
        {u"daysAgo", u"daysAgoShort", UDAT_REL_UNIT_DAY},          {u"monthsAgo", u"monthsAgoShort", UDAT_REL_UNIT_MONTH},
        {u"yearsAgo", u"yearsAgoShort", UDAT_REL_UNIT_YEAR},
    };
    // Where the short form is fixed by design and ICU abbreviates with a stop, the stop is
    // the one difference.
    struct Difference {
        const char* locale;
        const char16_t* shortKey;
        const char16_t* icu;
        const char16_t* ours;
    };
    const Difference differences[] = {
        {"ru", u"minutesAgoShort", u" мин.", u" мин"},
    };
    // Spanish and French abbreviate months and years to letters that read as minutes: their
    // short form spells the word out, as the long style does.
    const std::pair<const char*, const char16_t*> spelledOut[] = {
        {"es", u"monthsAgoShort"}, {"es", u"yearsAgoShort"}, {"fr", u"monthsAgoShort"}, {"fr", u"yearsAgoShort"},
    };
    const auto spelled = [&](const char* locale, const char16_t* shortKey) {
        return std::any_of(std::begin(spelledOut), std::end(spelledOut), [&](const auto& s) {
            return std::string(s.first) == locale && QStringView(s.second) == QStringView(shortKey);
        });
    };
    for (const char* locale : {"en", "es", "fr", "ru"}) {
        // English writes its short form tight ("3d ago"), as ICU's narrow style does.
        const auto shortStyle = std::string(locale) == "en" ? UDAT_STYLE_NARROW : UDAT_STYLE_SHORT;
        for (const Unit& u : units) {
            for (int n : {1, 2, 3, 5, 11, 12, 21, 22, 25, 101, 104, 111}) {
                EXPECT_EQ(plain(evaluate(locale, u.key, {MessageArg(n)})),
                          plain(icuRelative(locale, UDAT_STYLE_LONG, u.unit, n)));
                QString expected = icuRelative(locale, spelled(locale, u.shortKey) ? UDAT_STYLE_LONG : shortStyle, u.unit, n);
                for (const Difference& d : differences) {
                    if (std::string(d.locale) == locale && QStringView(d.shortKey) == QStringView(u.shortKey))
                        expected.replace(QStringView(d.icu).toString(), QStringView(d.ours).toString());
                }
                EXPECT_EQ(plain(evaluate(locale, u.shortKey, {MessageArg(n)})), plain(expected));
            }
        }
    }
}

// The form a compact count takes is the form ICU's plural rules give the number as formatted:
// "123 тыс. правил", not the "правила" of the exact 123452.
TEST(IcuFormats, CompactCountsChooseTheirFormFromTheNumberAsShown)
{
    const std::string dir = std::string(KOLVEN_SOURCE_DIR) + "/src/l10n/catalogue/";
    for (const char* locale : {"en", "es", "fr", "ru"}) {
        std::ifstream in(dir + locale + ".json");
        const nlohmann::json messages = nlohmann::json::parse(in)["messages"];
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(locale), status));
        ASSERT_TRUE(U_SUCCESS(status));
        for (const char16_t* key : {u"rulesCount", u"proxyGroupsCount", u"proxiesCount"}) {
            const nlohmann::json forms = messages[QStringView(key).toString().toStdString()]["plural"];
            for (qint64 value : {2LL, 999LL, 1000LL, 1234LL, 2001LL, 21000LL, 122000LL, 123452LL, 1000000LL, 1200000LL}) {
                const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale))
                                           .notation(icu::number::Notation::compactShort())
                                           .formatInt(value, status);
                std::string category;
                rules->select(formatted, status).toUTF8String(category);
                ASSERT_TRUE(U_SUCCESS(status));
                const QString icuText = qt(formatted.toString(status));
                const std::string form = forms.contains(category) ? forms[category] : forms["other"];
                const QString expected = QString::fromStdString(form).replace(QStringLiteral("{countText}"), icuText);

                const ShownCount shown = compactCount(value, QString::fromLatin1(locale));
                EXPECT_EQ(shown.text.toStdString(), icuText.toStdString());
                EXPECT_EQ(evaluate(locale, key, {MessageArg(shown.count), MessageArg(shown.text)}).toStdString(),
                          expected.toStdString());
            }
        }
    }
    EXPECT_EQ(compactCount(123452, QStringLiteral("ru")).count, 123000);
    EXPECT_EQ(compactCount(1234, QStringLiteral("en")).count, 1200);
    EXPECT_EQ(compactCount(999, QStringLiteral("en")).count, 999);
    const ShownCount ru = compactCount(123452, QStringLiteral("ru"));
    EXPECT_EQ(evaluate("ru", u"rulesCount", {MessageArg(ru.count), MessageArg(ru.text)}).toStdString(),
              "123\u00a0тыс. правил"); // ICU spaces the unit with a no-break space
}

} // namespace
} // namespace kolven::l10n
