/*
 * Checks the small display widgets of the app: expiry chips, the ageing update text, titles with
 * chips, selectable setting cards and the logo. The row rule that decides whether an expiry chip
 * fits is tested with plain numbers first, then through ChipTitle at fixed widths and inside a
 * real layout. Text that ages is driven by a fake clock, and the logo is compared pixel by pixel
 * with one prepared on a worker thread.
 */
#include "ui/display_pieces.h"

#include "l10n/app_localizations.h"
#include "manager/app_logo.h"
#include "platform/runtime/fake_scheduler.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

// The chip compares its date with the current time. widthOf() predicts a chip's width from a date
// without building one, and must agree with the real size hint to within a pixel, although the two
// dates here differ.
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
    // The clock is not passed to the widgets, yet advancing it moves them, so it is put in place
    // before they are built.
    FakeScheduler clock;
    kolven::ui::LastUpdateTimeText none(std::nullopt);
    EXPECT_TRUE(none.text().isEmpty());
    EXPECT_EQ(none.ticker(), nullptr) << "no ticker without a time";

    // The update lies 30 seconds back, so after three more minutes the age is 3 min 30 s and the
    // wording must have changed. One tick per 60 seconds makes exactly 3 ticks.
    const auto updated = QDateTime::fromMSecsSinceEpoch(clock.wallClockMs() - 30'000);
    kolven::ui::LastUpdateTimeText text(updated);
    const QString fresh = text.text();
    EXPECT_FALSE(fresh.isEmpty());
    clock.produceFrame();
    clock.advance(Millis(3 * 60'000));
    EXPECT_NE(text.text(), fresh);
    EXPECT_EQ(text.ticker()->tick(), 3);
}

// The chips and a gap of 8 for each are taken off the row; what is left must hold the title, or
// half the row if the title is longer. Equality still fits: in the last case 106 - (88 + 8) = 10,
// just the title's width.
TEST(DisplayPiecesTest, ExpiryChipNeedsTheTitleToKeepHalfTheRow)
{
    const struct {
        double width, title;
        std::optional<double> tag;
        double expire;
        bool fits;
    } cases[] = {
        {300, 100, std::nullopt, 80, true}, // 300 - 88 >= 100
        {200, 150, std::nullopt, 80, true}, // the title is capped at half: 200 - 88 >= 100
        {170, 150, std::nullopt, 80, false}, // 170 - 88 < 85
        {300, 100, 60.0, 80, true}, // 300 - (68 + 80 + 8) >= 100
        {260, 120, 60.0, 80, false}, // 260 - 156 < 120
        {106, 10, std::nullopt, 88, true}, // a short title keeps the chip down to its own width
    };
    for (const auto& c : cases)
        EXPECT_EQ(kolven::ui::chipTitleFitsExpire(c.width, c.title, c.tag, c.expire), c.fits)
            << c.width << " " << c.title;
}

// When room runs out the expiry goes first, then the title is shortened, and the tag stays whole.
// Resizing the same widget from 600 to 200 also shows that the choice is made anew at each of
// these widths.
TEST(DisplayPiecesTest, ChipTitleDropsTheExpiryWhenNarrowButKeepsTheTag)
{
    kolven::ui::ChipTitle title({.title = QStringLiteral("A long subscription name for the row"),
                                 .tag = QStringLiteral("42 GB"),
                                 .expiry = QDateTime::currentDateTime().addDays(30)});
    title.resize(600, 24);
    // isVisible() on a child is true only when its parents are shown, so the tag check below needs
    // this.
    title.show();
    EXPECT_TRUE(title.expiryShown());
    ASSERT_NE(title.tagChip(), nullptr);
    EXPECT_GT(title.expireChip()->geometry().left(), title.tagChip()->geometry().right());

    title.resize(200, 24);
    EXPECT_FALSE(title.expiryShown());
    EXPECT_TRUE(title.tagChip()->isVisible());
    EXPECT_LE(title.tagChip()->geometry().right(), 200);
    EXPECT_LE(title.titleLabel()->width(), 200 - title.tagChip()->width() - 8) << "the title is cut, not the tag";

    // Without tag and expiry: the title alone.
    kolven::ui::ChipTitle plain({.title = QStringLiteral("Plain")});
    EXPECT_EQ(plain.tagChip(), nullptr);
    EXPECT_EQ(plain.expireChip(), nullptr);
}

// Selecting from code must change the look without calling the tap handler: the count is 1 only if
// the mouse click alone reached it.
TEST(DisplayPiecesTest, SettingTextCardFillsWithThePrimaryColourWhenSelected)
{
    int taps = 0;
    kolven::ui::SettingTextCard card(QStringLiteral("Material"), false, [&] { ++taps; });
    card.resize(card.sizeHint());
    card.show();
    const auto scheme = vantor_ui::Theme::of(&card)->colorScheme();
    EXPECT_FALSE(card.card()->options().selected);
    EXPECT_NE(card.label()->effectiveStyle().color, scheme.onPrimary);
    card.setSelected(true);
    EXPECT_TRUE(card.card()->options().selected);
    EXPECT_TRUE(card.card()->options().filledWhenSelected);
    EXPECT_EQ(card.label()->effectiveStyle().color, scheme.onPrimary);
    QTest::mouseClick(card.card(), Qt::LeftButton, {}, card.card()->rect().center());
    EXPECT_EQ(taps, 1);
}

TEST(DisplayPiecesTest, AppLogoIsDrawnAtItsSize)
{
    kolven::ui::AppLogo logo(68);
    EXPECT_EQ(logo.sizeHint(), QSize(68, 68));
    // A size of 48 at ratio 2.0 gives 96 device pixels a side, so pixel (48, 48) is the centre.
    const QImage image = kolven::ui::AppLogo::render(48, 2.0);
    EXPECT_EQ(image.size(), QSize(96, 96));
    EXPECT_NE(image.pixelColor(48, 48).alpha(), 0) << "the mark is drawn";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the tile's corners are round";
}

// Preparing the logo on a worker thread must serve only the size and ratio it was made for, and
// must not change a pixel of the result.
TEST(DisplayPiecesTest, AppLogoDrawnAheadOnThePoolIsTheLogoOfItsSizeAndRatioAlone)
{
    // Drawn before the preparation runs, so it is an independent reference for the comparison at
    // the end.
    const QImage drawn = kolven::ui::AppLogo::render(88, 2.0);
    // As the start does it: on a thread of the toolkit's pool, which fills in place.
    QThreadPool::globalInstance()->start([] { kolven::manager::prepareAppLogo(88, 2.0); });
    // Without this wait the renders below could run before the prepared logo exists, and the test
    // would prove nothing about it.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(kolven::ui::AppLogo::render(88, 1.0).size(), QSize(88, 88)) << "another ratio is drawn at its own";
    EXPECT_EQ(kolven::ui::AppLogo::render(48, 2.0).size(), QSize(96, 96)) << "another size is drawn at its own";
    const QImage prepared = kolven::ui::AppLogo::render(88, 2.0);
    EXPECT_EQ(prepared.devicePixelRatio(), 2.0);
    EXPECT_EQ(prepared, drawn) << "the same pixels as the logo drawn on the UI thread";
}

} // namespace

TEST(DisplayPiecesTest, ChipTitleInALayoutShowsTheExpiryWhenItFits)
{
    // Built with the layout's default width first, then widened by the layout: the first narrow
    // pass must not keep the chip away.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* title = new kolven::ui::ChipTitle({.title = QStringLiteral("Home broadband"),
                                             .tag = QStringLiteral("12.4 GB"),
                                             .expiry = QDateTime::currentDateTime().addDays(45),
                                             .style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::headline, &page)});
    layout->addWidget(title);
    layout->addStretch(1);
    page.resize(420, 200);
    page.show();
    QApplication::processEvents();
    // The page is 420 wide with margins of 20 on both sides, which leaves the title 380. This
    // guards the premise that there is room before the chip is checked.
    ASSERT_GE(title->width(), 360);
    EXPECT_TRUE(title->expiryShown());
    EXPECT_GT(title->expireChip()->width(), 0);
    EXPECT_LE(title->expireChip()->geometry().right(), title->width());
}
