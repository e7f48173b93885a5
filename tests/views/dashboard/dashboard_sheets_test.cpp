#include "dashboard_test_support.h"

#include "config/probes.h"
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/core_status.h"
#include "providers/dashboard_probes.h"
#include "providers/global_state.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "views/dashboard/dashboard_connected_buttons.h"
#include "views/dashboard/current_outbound_card.h"
#include "vantor_ui/surfaces/status_chip.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/mode_cards.h"
#include "views/dashboard/outbound_mode_help.h"
#include "views/dashboard/update_popover.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "views/dashboard/dashboard_sheet.h"
#include "views/dashboard/service_status_sheet.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

namespace providers = kolven::providers;
namespace views = kolven::views;
using kolven::models::Mode;
using vantor_ui::ChipTone;

class DashboardSheetsTest : public ::testing::Test {
protected:
    DashboardSheetsTest() { kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    void setMode(Mode mode)
    {
        c.read(providers::patchClashConfigProvider.notifier())->update([mode](kolven::models::PatchClashConfig p) {
            p.mode = mode;
            return p;
        });
    }
    kolven::runtime::FakeScheduler clock;
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    kolven::reactive::ProviderContainer c {
        {providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core)),
         dashboard_test::offlineIpQuality()}};
};

TEST(DashboardSheetPanelTest, PagesAndTheBodyStandOnTheSheetsColourInADarkTheme)
{
    // The scroll area fills what it is given with the window's colour, a box on the sheet; the
    // body given back after a page had its fill turned on again.
    struct Sheet : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x2b, 0x29, 0x30)); }
    };
    Sheet root;
    vantor_ui::Theme::install(&root, vantor_ui::ThemeData::create({.brightness = vantor_ui::Brightness::dark}));
    vantor_ui::MeasureScope::install(&root, std::make_shared<vantor_ui::Measure>(&root, 1.0));
    root.resize(440, 400);
    auto* body = new QWidget;
    body->setMinimumHeight(200);
    auto* panel = new views::dashboard::DashboardSheetPanel(QStringLiteral("Service"), body, &root);
    panel->setGeometry(root.rect());
    root.show();
    QCoreApplication::processEvents();
    const auto sameAsTheSheet = [&](QWidget* shown) {
        QCoreApplication::processEvents();
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::green);
        root.render(&image);
        const QPoint inside = shown->mapTo(&root, shown->rect().center());
        const QPoint sheet(4, inside.y()); // the panel's own margin
        return QColor(image.pixel(inside)).name().toStdString() == QColor(image.pixel(sheet)).name().toStdString();
    };
    auto* page = new QWidget;
    page->setMinimumHeight(200);
    panel->pushPage(QStringLiteral("Manage"), page);
    EXPECT_TRUE(sameAsTheSheet(page)) << "a pushed page";
    panel->popPage();
    EXPECT_TRUE(sameAsTheSheet(body)) << "the body after the page";
}

TEST_F(DashboardSheetsTest, GuideOpensAtItsContentHeightWithinTheScreen)
{
    const struct {
        bool unified;
        double screen;
        std::vector<double> detents;
    } cases[] = {
        {true, 800, {436.0 / 800, 0.9}},
        {true, 400, {0.9}},
        {false, 1000, {0.38, 0.9}}, // 312 / 1000 is below the least first detent
        {false, 600, {0.52, 0.9}},
    };
    for (const auto& k : cases) {
        const auto got = views::dashboard::outboundModeHelpDetents(k.unified, k.screen);
        ASSERT_EQ(got.size(), k.detents.size()) << k.screen;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], k.detents[i], 1e-9) << k.screen;
    }
}

TEST_F(DashboardSheetsTest, GuideMarksTheCurrentAndRecommendedModeAndExplainsTunOnlyWhenUnified)
{
    setMode(Mode::global);
    views::dashboard::OutboundModeHelp guide(c, true);
    ASSERT_EQ(guide.explanations().size(), 3u);
    EXPECT_EQ(guide.explanations()[0]->title(), QStringLiteral("Rule mode"));
    EXPECT_EQ(guide.explanations()[0]->badgeTexts(), QStringList {QStringLiteral("Recommended")});
    EXPECT_EQ(guide.explanations()[1]->badgeTexts(), QStringList {QStringLiteral("Current mode")});
    EXPECT_EQ(guide.explanations()[2]->title(), QStringLiteral("TUN mode"));
    EXPECT_TRUE(guide.explanations()[2]->badgeTexts().isEmpty());

    setMode(Mode::rule);
    EXPECT_EQ(guide.explanations()[0]->badgeTexts(), (QStringList {QStringLiteral("Recommended"), QStringLiteral("Current mode")}));
    setMode(Mode::direct);
    for (const auto* e : guide.explanations())
        EXPECT_FALSE(e->isCurrent()) << "direct mode has no explanation";
    EXPECT_EQ(views::dashboard::OutboundModeHelp(c, false).explanations().size(), 2u);

    // The card's help form: the third button is the guide's, never selected, even in direct mode.
    views::dashboard::OutboundModeCard card(c, true);
    ASSERT_EQ(card.buttons().size(), 3u);
    EXPECT_EQ(card.buttons()[2]->label(), QStringLiteral("Help"));
    EXPECT_EQ(card.buttons()[2]->selected(), std::nullopt);
}

TEST_F(DashboardSheetsTest, GuideInAWideSheetGivesEveryExplanationTheLinesOfItsWholeText)
{
    // Wider than an explanation may be: each stands centred at its own width, and its height must
    // be the one for that width, not for the column's (the TUN text wraps once more there).
    for (const int width : {360, 600, 720}) {
        views::dashboard::OutboundModeHelp guide(c, true);
        guide.resize(width, guide.heightForWidth(width));
        guide.show();
        QCoreApplication::processEvents();
        for (const auto* e : guide.explanations()) {
            for (const auto* text : e->findChildren<vantor_ui::TextLabel*>())
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << width << " " << e->title().toStdString() << " at " << text->width();
        }
    }
}

TEST_F(DashboardSheetsTest, IpChipsAndOrganisationFollowTheQuality)
{
    kolven::models::IpQuality home;
    home.organization = QStringLiteral("Example Broadband");
    kolven::models::IpQuality hosting;
    hosting.type = kolven::models::IpType::hosting;
    hosting.asn = 64500;
    kolven::models::IpQuality tor;
    tor.type = kolven::models::IpType::mobile;
    tor.isTor = true;
    tor.organization = QString();
    const struct {
        std::optional<kolven::models::IpQuality> quality;
        bool loading;
        std::vector<std::pair<QString, vantor_ui::ChipTone>> chips; // empty: skeletons
        QString organization;                                     // empty: skeleton
    } cases[] = {
        {home, false, {{"Residential", ChipTone::neutral}, {"Quality Good", ChipTone::success}}, "Example Broadband"},
        {hosting, false, {{"Data center", ChipTone::neutral}, {"Quality Normal", ChipTone::neutral}}, "AS64500"},
        {tor, false, {{"Mobile network", ChipTone::neutral}, {"Quality Risky", ChipTone::warning}}, "\u2014"},
        {std::nullopt, true, {}, QString()},
        {std::nullopt, false, {{"Unknown type", ChipTone::neutral}}, "\u2014"},
    };
    for (const auto& k : cases) {
        const auto chips = views::dashboard::ipChipsOf(k.quality, k.loading);
        ASSERT_EQ(chips.has_value(), !k.chips.empty());
        if (chips) {
            ASSERT_EQ(chips->size(), k.chips.size());
            for (std::size_t i = 0; i < chips->size(); ++i) {
                EXPECT_EQ((*chips)[i].text, k.chips[i].first);
                EXPECT_EQ((*chips)[i].tone, k.chips[i].second);
            }
        }
        EXPECT_EQ(views::dashboard::ipOrganizationText(k.quality, k.loading), k.organization);
    }
}

TEST_F(DashboardSheetsTest, TitledCardCutsIpv6KeepsTheTitleClearOfTheShapeAndOpensOnTap)
{
    EXPECT_EQ(views::dashboard::outboundIpText(QStringLiteral("2001:db8::1"), false, false), QStringLiteral("2001:d..."));
    EXPECT_EQ(views::dashboard::outboundIpText(QStringLiteral("2001:db8::1"), true, false), QStringLiteral("2001:db8::1"));
    EXPECT_EQ(views::dashboard::outboundIpText(QStringLiteral("203.0.113.4"), false, false), QStringLiteral("203.0.113.4"));
    EXPECT_EQ(views::dashboard::outboundIpText(QStringLiteral("2001:db8::1"), false, true), QStringLiteral("*****"));

    // Narrow: the shape shrinks to the toggle's size; wide: it stops at its largest size.
    const auto narrow = views::dashboard::outboundNodeLayoutFor(views::dashboard::outboundDetailsWidthIn(260));
    EXPECT_DOUBLE_EQ(narrow.decorationSize, views::dashboard::CurrentOutboundCard::kToggleSize);
    EXPECT_GE(narrow.endInset, 0);
    const auto wide = views::dashboard::outboundNodeLayoutFor(views::dashboard::outboundDetailsWidthIn(900));
    EXPECT_DOUBLE_EQ(wide.decorationSize, 240);
    EXPECT_NEAR(wide.endInset, 60 + 240 * 0.596837 + 6 - (16 + 10 + 88), 1e-9);

    int taps = 0;
    views::dashboard::CurrentOutboundCard card(c, {.title = QStringLiteral("Tokyo 01"), .onTap = [&] { ++taps; }, .connectionLabels = true});
    card.resize(420, card.sizeHint().height());
    EXPECT_EQ(card.chipText(), QStringLiteral("Not connected"));
    const QRectF title = card.titleRect();
    ASSERT_FALSE(title.isEmpty());
    EXPECT_LE(title.right(), card.toggleRect().left()) << "the title column stops before the toggle";
    QMouseEvent press(QEvent::MouseButtonPress, title.center(), title.center(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, title.center(), title.center(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &release);
    EXPECT_EQ(taps, 1);
}

TEST_F(DashboardSheetsTest, PopoverFrameStaysInsideTheSafeArea)
{
    const struct {
        QSizeF page;
        QMarginsF safe;
        std::optional<QRectF> anchor;
        bool mobile;
        QRectF frame;
    } cases[] = {
        {{1000, 800}, {}, std::nullopt, false, {340, 250, 320, 300}},
        {{1000, 800}, {}, QRectF(900, 10, 60, 36), false, {1000 - 16 - 24 - 320, 46 + 56, 320, 300}},
        {{1000, 500}, {}, QRectF(900, 300, 60, 36), false, {640, 500 - 16 - 300, 320, 300}},
        {{300, 250}, {0, 20, 0, 0}, std::nullopt, false, {0, 20, 300, 230}}, // narrower and lower than the popover
        {{400, 800}, {}, QRectF(300, 10, 60, 36), true, {40, 250, 320, 300}}, // centred unless that passes the end inset
    };
    for (const auto& k : cases)
        EXPECT_EQ(views::dashboard::updatePopoverFrame(k.page, k.safe, k.anchor, k.mobile), k.frame) << k.page.width() << "x" << k.page.height();
}

// The popover's text breaks where its two lines are most even, never leaving one word alone on
// the second line, and cuts only what two lines cannot hold.
TEST_F(DashboardSheetsTest, PopoverTextBreaksIntoEvenLines)
{
    const auto chars = [](const QString& s) { return double(s.size()); };
    const QString ready = QStringLiteral("The update has downloaded. Tap to install it.");
    struct Case {
        double width;
        QStringList lines;
    };
    const Case cases[] = {
        {60, {ready}},
        {42, {QStringLiteral("The update has downloaded."), QStringLiteral("Tap to install it.")}},
        {24, {QStringLiteral("The update has"), QStringLiteral("downloaded. Tap to inst\u2026")}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(views::dashboard::updateTextLines(ready, k.width, chars), k.lines) << k.width;
    // Seen in the gallery: in the popover's face the two mirrored breaks are equally even (to
    // 0.4 px), and the short first line was taken. The longer line goes first.
    const auto face = [&ready](const QString& s) {
        if (s == ready)
            return 291.7;
        if (s == QStringLiteral("The update has"))
            return 99.8;
        if (s == QStringLiteral("downloaded. Tap to install it."))
            return 188.0;
        if (s == QStringLiteral("The update has downloaded."))
            return 188.4;
        return 6.4 * double(s.size());
    };
    EXPECT_EQ(views::dashboard::updateTextLines(ready, 288, face),
              (QStringList{QStringLiteral("The update has downloaded."), QStringLiteral("Tap to install it.")}));
}

TEST_F(DashboardSheetsTest, PopoverAsksBeforeStoppingAndShowsTheReadyUpdate)
{
    auto state = c.read(providers::updateDownloadStateProvider.notifier());
    state->setState(providers::UpdateDownloading {QStringLiteral("v1.4.0"), 3 * 1024 * 1024, 0});
    views::dashboard::UpdateProgressButton pill(c);
    EXPECT_EQ(pill.labelText(), QStringLiteral("3MB")) << "no total: the received amount";

    views::dashboard::UpdatePopover popover(c);
    EXPECT_EQ(popover.titleText(), QStringLiteral("Downloading update"));
    EXPECT_EQ(popover.bodyText(), QStringLiteral("3 MB"));
    ASSERT_EQ(popover.buttons().size(), 1u);
    popover.buttons()[0]->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_TRUE(popover.confirmingStop());
    EXPECT_EQ(popover.titleText(), QStringLiteral("Stop downloading the update?"));
    ASSERT_EQ(popover.buttons().size(), 2u);
    popover.buttons()[0]->click(); // Cancel: back to the progress
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover.confirmingStop());

    state->setState(providers::UpdateDownloading {QStringLiteral("v1.4.0"), 50, 1000});
    EXPECT_EQ(pill.labelText(), QStringLiteral("5%"));
    EXPECT_EQ(popover.bodyText(), QStringLiteral("50 B / 1000 B"));

    state->setState(providers::UpdateReady {QStringLiteral("v1.4.0"), QStringLiteral("/tmp/KOLVEN-update.deb"), QString()});
    EXPECT_EQ(pill.labelText(), QStringLiteral("100%"));
    EXPECT_EQ(popover.titleText(), QStringLiteral("Update ready"));
    QCoreApplication::processEvents();
    ASSERT_EQ(popover.buttons().size(), 1u);
    EXPECT_EQ(popover.buttons()[0]->label(), QStringLiteral("Install update"));

    // The download state going away closes the popover and hides the pill.
    pill.show();
    popover.show();
    state->setState(std::nullopt);
    EXPECT_TRUE(popover.isHidden());
    EXPECT_TRUE(pill.isHidden());
}

} // namespace

// A row dragged down two places on the manage page is dropped there: the stored order moves it
// and the page shows it moved. The drag reaches the window, as the pointer gives it, on the page
// pushed over the service sheet, whose rows already follow the services.
TEST(ServiceManage, ARowDraggedTwoPlacesDownOnTheSheetIsStoredAndShownThere)
{
    namespace dashboard = kolven::views::dashboard;
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    kolven::runtime::FakeScheduler clock;
    kolven::reactive::ProviderContainer c;
    const auto before = c.read(kolven::providers::serviceTargetsProvider);
    ASSERT_GE(before.size(), 4u);
    dashboard::DashboardSheetPanel panel(QStringLiteral("Service status"), new dashboard::ServiceStatusSheet(c));
    panel.resize(dashboard::DashboardSheetPanel::kWidth, 900);
    panel.show();
    QCoreApplication::processEvents();
    auto* page = new dashboard::ServiceManageView(c);
    panel.pushPage(QStringLiteral("Manage services"), page);
    QCoreApplication::processEvents();
    QWidget* rows = nullptr;
    for (auto* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->height() > 200)
            rows = child;
    ASSERT_TRUE(rows);
    QWindow* window = panel.windowHandle();
    const auto at = [&](int y) { return rows->mapTo(&panel, QPoint(100, y)); };
    // Rows are 64 high with a gap of 2: the second row's middle, then two rows further down.
    QTest::mousePress(window, Qt::LeftButton, {}, at(99));
    for (int y = 105; y <= 231; y += 21)
        QTest::mouseMove(window, at(y));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(231));
    QCoreApplication::processEvents();
    const auto after = c.read(kolven::providers::serviceTargetsProvider);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[3], before[1]);
    EXPECT_EQ(after[1], before[2]);
    // The page lays its rows out in the new order: the moved row's switch names it.
    const auto switches = rows->findChildren<vantor_ui::Switch*>();
    ASSERT_GE(switches.size(), 4);
    EXPECT_EQ(switches[3]->label(), QString::fromUtf8(kolven::config::serviceTargetInfo(before[1]).label));
}

// A row dragged exactly one place down covers the next row whole: drawn above it (its own switch
// included), the middle of the next row's place looks as the dragged row did at rest.
TEST(ServiceManage, ADraggedRowIsDrawnAboveTheRowsAfterIt)
{
    namespace dashboard = kolven::views::dashboard;
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    kolven::runtime::FakeScheduler clock;
    kolven::reactive::ProviderContainer c;
    dashboard::ServiceManageView page(c);
    page.resize(dashboard::DashboardSheetPanel::kWidth - 32, 700);
    page.show();
    QCoreApplication::processEvents();
    QWidget* rows = nullptr;
    for (auto* child : page.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->height() > 200)
            rows = child;
    ASSERT_TRUE(rows);
    // Rows are 64 high with a gap of 2; the middle band of a row, clear of its rounded corners.
    const auto band = [&](int row) { return QRect(12, row * 66 + 8, rows->width() - 24, 48); };
    const QImage atRest = rows->grab(band(1)).toImage();
    const QImage nextAtRest = rows->grab(band(2)).toImage();
    ASSERT_NE(atRest, nextAtRest) << "the rows must differ for the picture to tell";
    QTest::mousePress(rows, Qt::LeftButton, {}, QPoint(100, 99));
    QTest::mouseMove(rows, QPoint(100, 120));
    QTest::mouseMove(rows, QPoint(100, 99 + 66));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->grab(band(2)).toImage(), atRest);
    QTest::mouseRelease(rows, Qt::LeftButton, {}, QPoint(100, 99 + 66));
}
