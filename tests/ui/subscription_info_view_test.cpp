// The usage of a subscription: the compact line and bar, the detailed sections.
#include "ui/subscription_info_view.h"

#include "l10n/app_localizations.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

// Upload and download together count as used traffic. expire is in seconds since the epoch, and
// its default of 0 stands for a subscription that never expires.
models::SubscriptionInfo info(qint64 upload, qint64 download, qint64 total, qint64 expire = 0)
{
    models::SubscriptionInfo i;
    i.upload = upload;
    i.download = download;
    i.total = total;
    i.expire = expire;
    return i;
}

// The expected texts are English, so the localizations are loaded before a test body runs.
struct SubscriptionInfoViewTest : ::testing::Test {
    SubscriptionInfoViewTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }
};

TEST_F(SubscriptionInfoViewTest, TheFiguresAndTheShareFollowTheInfo)
{
    struct Case {
        models::SubscriptionInfo info;
        QString traffic;
        double share;
    };
    // Units step by 1024 and are rounded to one decimal: 1536 / 1024 is 1.5KB, and 600 + 600 =
    // 1200 gives 1.17, shown as 1.2KB, while 1000 stays in bytes. A total of 0 must give a share
    // of 0 and not the result of dividing by it.
    const Case cases[] = {
        {info(1536, 0, 1073741824), QStringLiteral("1.5KB / 1GB"), 1536.0 / 1073741824.0},
        // Used above the total: the real figures, a full bar.
        {info(600, 600, 1000), QStringLiteral("1.2KB / 1000B"), 1.0},
        {info(0, 0, 0), QStringLiteral("0B / 0B"), 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subscriptionTrafficText(c.info), c.traffic);
        EXPECT_DOUBLE_EQ(subscriptionUsedShare(c.info), c.share) << c.traffic.toStdString();
    }
    EXPECT_EQ(subscriptionExpiryText(info(0, 0, 1)), QStringLiteral("Never expires"));
    // Noon in local time keeps well clear of midnight, so the day printed is the day put in.
    const qint64 at = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    EXPECT_EQ(subscriptionExpiryText(info(0, 0, 1, at)), QStringLiteral("2026-03-05"));
}

TEST_F(SubscriptionInfoViewTest, ANarrowRowLeavesTheDateOutInsteadOfCuttingIt)
{
    // The two widths need 12 between them: 100 + 12 + 60 = 172 just fits, and one less does not.
    EXPECT_TRUE(subscriptionExpiryFits(100, 60, 172));
    EXPECT_FALSE(subscriptionExpiryFits(100, 60, 171));

    const qint64 at = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    SubscriptionInfoView view(info(1536, 0, 1073741824, at));
    view.resize(view.sizeHint().width() + 20, view.sizeHint().height());
    EXPECT_EQ(view.shownExpiry(), QStringLiteral("2026-03-05"));
    // At half the preferred width the date goes completely and is reported as an empty text, while
    // the traffic figure stays whole.
    view.resize(view.sizeHint().width() / 2, view.sizeHint().height());
    EXPECT_EQ(view.shownExpiry(), QString());
    EXPECT_EQ(view.trafficText(), QStringLiteral("1.5KB / 1GB"));
}

TEST_F(SubscriptionInfoViewTest, WithoutAnAllowanceTheCompactViewShowsNothingButTheDetailsKeepTheirRows)
{
    SubscriptionInfoView compact(info(0, 0, 0));
    EXPECT_TRUE(compact.isHidden());
    SubscriptionInfoDetailView detail(info(0, 0, 0));
    QStringList texts;
    for (auto* label : detail.findChildren<vantor_ui::TextLabel*>())
        texts << label->text();
    for (const QString& expected : {QStringLiteral("Traffic usage"), QStringLiteral("Used traffic"),
                                    QStringLiteral("Total traffic"), QStringLiteral("0B"),
                                    QStringLiteral("Expiration time"), QStringLiteral("Never expires")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(u'|').toStdString();
    // The figures under their labels wrap to two lines at most and offer the whole text when cut.
    const auto figures = detail.findChildren<vantor_ui::TooltipText*>(QStringLiteral("subscription-info-value"));
    // One figure is for the used and one for the total traffic. They are found by object name, so
    // a new name in the view has to be repeated here.
    ASSERT_EQ(figures.size(), 2);
    for (const auto* figure : figures)
        EXPECT_EQ(figure->label()->text(), QStringLiteral("0B"));
}

} // namespace
} // namespace kolven::ui
