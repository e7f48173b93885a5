/*
 * Compares the plural rules with ICU's in seven languages, then pins the steps around them. A
 * count is split into its whole part and its number of visible fraction digits, and a category
 * follows from these. The category then picks one of the forms a message supplies, with "other"
 * standing in for a form that is missing.
 */
#include "l10n/plural_rules.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace kolven::l10n {
namespace {

// Gives the category in ICU's keyword spelling, so that the two can be compared as strings. The
// question mark is no ICU keyword and therefore fails the comparison.
std::string name(PluralCategory c)
{
    switch (c) {
    case PluralCategory::zero: return "zero";
    case PluralCategory::one: return "one";
    case PluralCategory::two: return "two";
    case PluralCategory::few: return "few";
    case PluralCategory::many: return "many";
    case PluralCategory::other: return "other";
    }
    return "?";
}

// ICU is the oracle: whole counts, and counts with a fraction, whose integer part is
// truncated as CLDR defines the operand i.
TEST(PluralRules, CategoriesAgreeWithIcuInEveryLanguage)
{
    for (const char* language : {"en", "es", "fr", "ja", "ko", "ru", "zh"}) {
        // Starts fresh for each language, because ICU functions do nothing when handed a status
        // that already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> icuRules(icu::PluralRules::forLocale(icu::Locale(language), status));
        ASSERT_TRUE(U_SUCCESS(status)) << language;
        auto check = [&](double n) {
            // Has to start empty for each count, since toUTF8String appends to it.
            std::string expected;
            icuRules->select(n).toUTF8String(expected);
            EXPECT_EQ(name(pluralCategory(QString::fromLatin1(language), n)), expected) << language << " " << n;
        };
        // Runs past 1000 so that endings such as 1, 11, 21 and 111, on which the Russian rules
        // turn, all occur.
        for (qint64 n = 0; n <= 1200; ++n)
            check(double(n));
        // Whole millions are "many" in Spanish, while 1000001 is not.
        for (qint64 n : {1000000LL, 2000000LL, 1000001LL, 21000000LL, 1000000000LL, 1234567LL})
            check(double(n));
        for (double n : {0.5, 1.5, 1.4, 0.4, 2.5, 21.5, 1.25, 101.5})
            check(n);
    }
}

TEST(PluralRules, OperandsTruncateTheWholePartAndCountVisibleDigits)
{
    struct Case {
        double count;
        qint64 i;
        int v;
    };
    // The sign is dropped, so -1.5 gives i = 1 and v = 1. For 0.1234 three fraction digits are
    // counted, not four. A whole double has no visible digits, so 21 gives v = 0.
    const Case cases[] = {
        {1.0, 1, 0}, {1.5, 1, 1}, {0.5, 0, 1}, {2.25, 2, 2}, {0.1234, 0, 3}, {-1.5, 1, 1}, {21, 21, 0}, {1.99, 1, 2},
    };
    for (const Case& c : cases) {
        const PluralOperands op = pluralOperands(c.count);
        EXPECT_EQ(op.i, c.i) << c.count;
        EXPECT_EQ(op.v, c.v) << c.count;
    }
    // French 1.5 reads i = 1 and is "one"; Russian 0.5 reads i = 0 and, with a fraction, "other".
    EXPECT_EQ(pluralCategory(u"fr", 1.5), PluralCategory::one);
    // Truncation decides this case: rounding 1.99 to 2 would give "other".
    EXPECT_EQ(pluralCategory(u"fr", 1.99), PluralCategory::one);
    EXPECT_EQ(pluralCategory(u"fr", 2.5), PluralCategory::other);
    EXPECT_EQ(pluralCategory(u"ru", 0.5), PluralCategory::other);
    EXPECT_EQ(pluralCategory(u"en", 1.5), PluralCategory::other);
}

TEST(PluralRules, FormChoice)
{
    const char* one = "one";
    const char* few = "few";
    const char* many = "many";
    const char* other = "other";
    struct Case {
        const char* language;
        double count;
        bool withOne, withFew, withMany;
        const char* expected;
    };
    // The flags say which forms the message supplies; a missing one is passed as null. Russian 21
    // ends in 1 but not in 11 and takes "one", whereas Japanese has no such rule and 21 takes
    // "other".
    const Case cases[] = {
        {"en", 1, true, false, false, "one"},
        {"en", 1.0, true, false, false, "one"},
        {"en", 0, true, false, false, "other"},
        {"en", 1, false, false, false, "other"},   // a message with "other" only
        {"ja", 1, true, false, false, "one"},      // exactly 1 takes "one" in every language
        {"ja", 21, true, false, false, "other"},
        {"fr", 0, true, false, false, "one"},
        {"ru", 3, true, true, true, "few"},
        {"ru", 5, true, true, true, "many"},
        {"ru", 21, true, true, true, "one"},
        {"ru", 3, true, false, false, "other"},    // a missing form falls back to "other"
        {"ru", 5, true, true, false, "other"},
        {"ru", 1.5, true, true, true, "other"},
        {"es", 1000000, true, false, true, "many"},
        {"de", 1, true, false, false, "one"},      // no rule of its own: English
        {"de", 2, true, false, false, "other"},
    };
    for (const Case& c : cases) {
        const char* chosen = choosePluralForm(c.count, QString::fromLatin1(c.language), c.withOne ? one : nullptr,
                                              c.withFew ? few : nullptr, c.withMany ? many : nullptr, other);
        EXPECT_STREQ(chosen, c.expected) << c.language << " " << c.count;
    }
}

} // namespace
} // namespace kolven::l10n
