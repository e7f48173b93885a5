#include "ui/display_pieces.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/fake_scheduler.h"
#include "vantor_ui/theme/media.h"

#include <gtest/gtest.h>

namespace {

using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

TEST(DisplayPiecesTest, ExpireChipTurnsToTheErrorColourOncePast)
{
    kolven::ui::ExpireChip past(QDateTime::currentDateTime().addDays(-1));
    kolven::ui::ExpireChip future(QDateTime::currentDateTime().addDays(30));
    EXPECT_TRUE(past.expired());
    EXPECT_FALSE(future.expired());
    EXPECT_EQ(future.text(), QDateTime::currentDateTime().addDays(30).toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_NEAR(kolven::ui::ExpireChip::widthOf(&future, QDateTime::currentDateTime()), future.sizeHint().width(), 1.0);
}

TEST(DisplayPiecesTest, LastUpdateTimeTextAgesOncePerMinuteAndNeedsATime)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    vantor_ui::PlatformDispatcher::instance().setLifecycleState(vantor_ui::AppLifecycleState::resumed);
    FakeScheduler clock;
    kolven::ui::LastUpdateTimeText none(std::nullopt);
    EXPECT_TRUE(none.text().isEmpty());
    EXPECT_EQ(none.ticker(), nullptr) << "no ticker without a time";

    const auto updated = QDateTime::fromMSecsSinceEpoch(clock.wallClockMs() - 30'000);
    kolven::ui::LastUpdateTimeText text(updated);
    const QString fresh = text.text();
    EXPECT_FALSE(fresh.isEmpty());
    clock.produceFrame();
    clock.advance(Millis(3 * 60'000));
    EXPECT_NE(text.text(), fresh);
    EXPECT_EQ(text.ticker()->tick(), 3);
}

} // namespace
