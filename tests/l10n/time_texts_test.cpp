#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"

#include <gtest/gtest.h>

using namespace kolven::l10n;

TEST(TimeTexts, EnglishAges)
{
    const auto l = AppLocalizations::load(Locale(QStringLiteral("en")));
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    const std::pair<qint64, const char*> cases[] = {
        {59, "Just now"},           {61 * 60, "1 hour ago"},       {29 * 86400, "29 days ago"},
        {30 * 86400, "1 month ago"}, {364 * 86400, "12 months ago"}, {365 * 86400, "1 year ago"},
    };
    for (const auto& [ago, want] : cases)
        EXPECT_EQ(lastUpdateTimeDesc(l, now.addSecs(-ago), now), QString::fromUtf8(want)) << ago;
    EXPECT_EQ(lastUpdateTimeDesc(l, now.addSecs(-3 * 86400), now, true), QStringLiteral("3d ago"));
    EXPECT_EQ(lastUpdateTimeDesc(l, QDateTime::fromMSecsSinceEpoch(0), now), QStringLiteral("Unknown"));
}
