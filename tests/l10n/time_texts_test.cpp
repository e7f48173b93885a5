/*
 * Checks how the age of an update is worded, both standing alone and inside a sentence. Each test
 * fixes the present moment and passes it in, so results do not depend on the clock. A language has
 * to be loaded before its texts are read.
 */
#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::l10n;

struct EnglishAgeCase {
    const char* name;
    qint64 agoSeconds;
    const char* text;
};

class EnglishAges : public ::testing::TestWithParam<EnglishAgeCase> { };

TEST_P(EnglishAges, ReadInTheLargestWholeUnit)
{
    const auto l = AppLocalizations::load(Locale(QStringLiteral("en")));
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(lastUpdateTimeDesc(l, now.addSecs(-GetParam().agoSeconds), now), QString::fromUtf8(GetParam().text));
}

// The cases sit near the unit borders. 61 minutes are 3660 seconds, which hold one whole hour. A
// month counts as 30 days, so 29 days stay days and 364 days give 364 / 30 = 12 whole months; at
// 365 days the unit becomes the year.
INSTANTIATE_TEST_SUITE_P(Ages, EnglishAges,
                         ::testing::Values(EnglishAgeCase{"59 seconds", 59, "Just now"},
                                           EnglishAgeCase{"61 minutes", 61 * 60, "1 hour ago"},
                                           EnglishAgeCase{"29 days", 29 * 86400, "29 days ago"},
                                           EnglishAgeCase{"30 days", 30 * 86400, "1 month ago"},
                                           EnglishAgeCase{"364 days", 364 * 86400, "12 months ago"},
                                           EnglishAgeCase{"365 days", 365 * 86400, "1 year ago"}),
                         kolven::case_tables::CaseName());

TEST(TimeTexts, CompactAndUnknownEnglishAges)
{
    const auto l = AppLocalizations::load(Locale(QStringLiteral("en")));
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(lastUpdateTimeDesc(l, now.addSecs(-3 * 86400), now, true), QStringLiteral("3d ago"));
    // The epoch counts as no known time, so it does not read as an age of 55 years.
    EXPECT_EQ(lastUpdateTimeDesc(l, QDateTime::fromMSecsSinceEpoch(0), now), QStringLiteral("Unknown"));
}

TEST(TimeTexts, AnAgeInsideASentenceStartsLowerCaseInEveryLanguage)
{
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    const QDateTime ages[] = {now.addSecs(-10), QDateTime::fromMSecsSinceEpoch(0), now.addSecs(-3 * 86400)};
    for (const char* code : {"en", "es", "fr", "ja", "ko", "ru", "zh"}) {
        // Chinese is given its country, since the bare language matches no entry in the locale
        // table.
        const auto l = AppLocalizations::load(QByteArray(code) == "zh" ? Locale(QStringLiteral("zh"), QStringLiteral("CN"))
                                                                        : Locale(QString::fromLatin1(code)));
        for (const QDateTime& age : ages) {
            const QString sentence = l.profileUpdatedAt(lastUpdateTimeInSentence(l, age, now));
            // Starts at 1 because the sentence's own first letter may be a capital; a later one
            // would mean that the age was inserted in its standalone form.
            for (int i = 1; i < sentence.size(); ++i)
                EXPECT_FALSE(sentence.at(i).isUpper()) << code << ": " << sentence.toStdString();
        }
    }
    // The loop ends with Chinese loaded, so Russian has to be loaded again.
    const auto ru = AppLocalizations::load(Locale(QStringLiteral("ru")));
    EXPECT_EQ(ru.profileUpdatedAt(lastUpdateTimeInSentence(ru, now.addSecs(-10), now)),
              QString::fromUtf8("Обновлено только что"));
    // Standing alone the age keeps its capital.
    EXPECT_EQ(lastUpdateTimeDesc(ru, now.addSecs(-10), now), QString::fromUtf8("Только что"));
}
