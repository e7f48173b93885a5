#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/navigation_bar.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/controls/sidebar.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/theme/theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

TEST(SidebarTest, MetricsForWindowControlsAndTextScale)
{
    const SidebarMetrics plain = SidebarMetrics::of(0, 15, 1.0);
    EXPECT_EQ(plain.rail, 48);
    EXPECT_EQ(plain.inset, 4);
    EXPECT_EQ(plain.rowHeight, 40);
    EXPECT_EQ(plain.glyphInset, 8);
    const SidebarMetrics mac = SidebarMetrics::of(78, 15, 1.0);
    EXPECT_EQ(mac.rail, 78);
    EXPECT_EQ(mac.inset, 12);
    EXPECT_EQ(mac.glyphInset, 15);
    EXPECT_EQ(SidebarMetrics::of(0, 15, 2.0).rowHeight, 55);
    EXPECT_EQ(plain.paneWidth(0.5), 134);
    EXPECT_EQ(SidebarMetrics::labelFade(0.4), 0);
    EXPECT_NEAR(SidebarMetrics::labelFade(0.7), 0.5, 1e-9);
    EXPECT_EQ(SidebarMetrics::labelFade(1), 1);
}

TEST(SidebarTest, IndicatorStretchesTowardTheNewRowThenContracts)
{
    // Rows of 44: at rest 16 tall, centred on the row.
    EXPECT_EQ(sidebarIndicatorSpan(0, 0, 44, 1), (std::pair<double, double>{14, 16}));
    EXPECT_EQ(sidebarIndicatorSpan(0, 3, 44, 0), (std::pair<double, double>{14, 16}));
    EXPECT_EQ(sidebarIndicatorSpan(0, 3, 44, 1), (std::pair<double, double>{146, 16}));
    // Moving down, the leading (bottom) edge runs ahead: at u = 0.3 the bar spans rows in between.
    const auto down = sidebarIndicatorSpan(0, 3, 44, 0.3);
    EXPECT_EQ(down.first, 14);
    EXPECT_GT(down.second, 16 + 44);
    // Moving up, the top edge leads.
    const auto up = sidebarIndicatorSpan(3, 0, 44, 0.3);
    EXPECT_LT(up.first, 146);
    EXPECT_EQ(up.first + up.second, 146 + 16);
}

TEST(SidebarTest, DockedToggleAsksTheHostAndOverlayOpensAndCloses)
{
    FakeTime time;
    ControlsWindow w;
    w.root.show();
    const std::vector<GlyphDestination> dest = {{&Glyphs::search(), "Dashboard"}, {&Glyphs::copy(), "Proxies"}};
    int toggles = 0;
    auto* docked = new NavigationSidebar({dest, 0, false, [](int) {}, [&] { ++toggles; }, {}}, &w.root);
    docked->resize(48, 300);
    docked->toggle();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(docked->expansion(), 0.0);
    docked->setExpanded(true);
    time.advance(130);
    EXPECT_GT(docked->expansion(), 0.0);
    EXPECT_LT(docked->expansion(), 1.0);
    time.advance(200);
    EXPECT_EQ(docked->expansion(), 1.0);

    std::vector<int> chosen;
    auto* overlay = new NavigationSidebar({dest, 0, false, [&](int i) { chosen.push_back(i); }, {}, {}}, &w.root);
    overlay->resize(48, 300);
    overlay->toggle();
    EXPECT_TRUE(overlay->overlayShown());
    time.advance(300);
    EXPECT_EQ(overlay->overlayExpansion(), 1.0);
    overlay->toggle();
    time.advance(300);
    EXPECT_FALSE(overlay->overlayShown());
}

TEST(NavigationBarTest, PillGrowsAndShrinksAndEveryTapReports)
{
    FakeTime time;
    ControlsWindow w;
    std::vector<int> taps;
    auto icon = [] { return new AnimatedGlyph(Glyphs::search(), false); };
    auto* bar = new NavigationBar({{icon, "Home"}, {icon, "Proxies"}, {icon, "Profiles"}}, 0,
                                  [&](int i) { taps.push_back(i); }, &w.root);
    bar->resize(360, 80);
    EXPECT_EQ(bar->indicatorValue(0), 1.0);
    bar->setSelectedIndex(2);
    time.advance(250);
    EXPECT_GT(bar->indicatorValue(2), 0.0);
    EXPECT_LT(bar->indicatorValue(0), 1.0);
    time.advance(300);
    EXPECT_EQ(bar->indicatorValue(2), 1.0);
    EXPECT_EQ(bar->indicatorValue(0), 0.0);
    bar->setSelectedIndex(7); // outside the list: nothing selected
    time.advance(600);
    EXPECT_EQ(bar->indicatorValue(2), 0.0);
}

TEST(ScaffoldTest, BodyLearnsTheBarAndBottomRoom)
{
    FakeTime time;
    ControlsWindow w;
    MediaData m = MediaQuery::of(&w.root);
    m.padding.setTop(28);
    MediaQuery::install(&w.root, m);
    auto* body = new QWidget;
    auto* bottom = new QWidget;
    bottom->setFixedSize(200, 48);
    auto* bar = new ScaffoldBar({.content = new AppBar({.titleText = QStringLiteral("Proxies")})});
    auto* page = new VantorScaffold({.bar = bar, .body = body, .bottomBar = bottom}, &w.root);
    page->resize(480, 320);
    EXPECT_EQ(page->barBottom(), 100);
    EXPECT_EQ(BuildContextExtension::appBarInset(body), 100);
    EXPECT_EQ(MediaQuery::of(body).padding.top(), 100);
    EXPECT_EQ(BottomInsetScope::of(body, 0.0), 64);
    EXPECT_EQ(body->geometry().top(), 0); // the body runs under the bar
    page->setSortMode(true);
    EXPECT_FALSE(bottom->isVisibleTo(page));
    EXPECT_EQ(BottomInsetScope::of(body, 0.0), 64);
    // Title box: a tall title overflows equally, a short one is centred.
    EXPECT_EQ(titleTopIn(56, 70), -7);
    EXPECT_EQ(titleTopIn(56, 30), 13);
    EXPECT_EQ(appBarLeadingWidth(true), 76);
    EXPECT_EQ(appBarLeadingWidth(false), 84);
}

TEST(ScaffoldTest, SheetBarAndUnderBarContent)
{
    FakeTime time;
    ControlsWindow w;
    auto* sheet = new QWidget(&w.root);
    SheetProvider::install(sheet, {SheetType::bottomSheet, {}, {}});
    auto* body = new QWidget;
    auto* bar = new ScaffoldBar({.inSheet = true, .content = new AppBar({.titleText = QStringLiteral("Edit")})});
    auto* page = new VantorScaffold({.bar = bar, .body = body}, sheet);
    page->resize(400, 300);
    EXPECT_EQ(bar->preferredHeight(), 48);
    EXPECT_EQ(page->contentTop(), 68);
    EXPECT_TRUE(isCompactBar(body, false));

    auto* body2 = new QWidget;
    auto* under = new QWidget;
    under->setFixedHeight(40);
    auto* page2 = new VantorScaffold({.bar = new ScaffoldBar({}), .body = body2, .underBar = under}, &w.root);
    page2->resize(400, 300);
    EXPECT_EQ(FloatingBarScope::maybeOf(body2), 0.0);
    EXPECT_EQ(TopInsetScope::maybeOf(body2), 0.0);
    EXPECT_EQ(body2->geometry().top(), 72 + 40);
}

// A black body, so that any of it showing through a bar reads as dark.
class DarkBody final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The share of the page colour's lightness seen at the shot's row y.
double shownShare(const QImage& shot, QWidget* page, int y)
{
    const QColor fill = colorOf(SurfaceLevel::page, Theme::of(page, false)->colorScheme()).toQColor();
    return double(QColor(shot.pixel(400, y)).lightness()) / fill.lightness();
}

// Content scrolled under a page's bar stays behind the bar's scrim at its top opacity all the way
// down to the bar's bottom edge, so the title is not crossed by the text below; the scrim eases
// out over its overhang only.
TEST(ScaffoldTest, ContentUnderAPageBarShowsOnlyFaintlyBehindTheWholeBar)
{
    FakeTime time;
    ControlsWindow w;
    auto* bar = new ScaffoldBar({.content = new AppBar({.titleText = QStringLiteral("Dashboard")})});
    auto* page = new VantorScaffold({.bar = bar, .body = new DarkBody}, &w.root);
    page->resize(480, 320);
    w.root.resize(480, 320);
    w.root.show();
    time.advance(50);
    const QImage shot = page->grab().toImage();
    for (int y : {4, 36, 60, 70})
        EXPECT_GE(shownShare(shot, page, y), 0.88) << "at " << y << ": the bar's colour covers the content";
    EXPECT_LT(shownShare(shot, page, 72 + 15), 0.3) << "below the overhang's end the content shows";
}

// In a bottom sheet the tool bar floats over content scrolled under it on the sheet's colour:
// solid over its upper half, where the title stands, then fading out by the content's top.
TEST(ScaffoldTest, ContentScrolledUnderASheetsToolBarIsCoveredWhereTheTitleStands)
{
    FakeTime time;
    ControlsWindow w;
    auto* host = new QWidget(&w.root);
    SheetProvider::install(host, {SheetType::bottomSheet, {}, {}});
    auto* bar = new ScaffoldBar({.inSheet = true, .content = new AppBar({.titleText = QStringLiteral("My account")})});
    auto* page = new VantorScaffold({.bar = bar, .body = new DarkBody}, host);
    host->resize(480, 320);
    page->resize(480, 320);
    w.root.resize(480, 320);
    w.root.show();
    time.advance(50);
    const QImage shot = page->grab().toImage();
    for (int y : {4, 20, 30})
        EXPECT_GE(shownShare(shot, page, y), 0.88) << "at " << y << ": the sheet's colour covers the content";
    EXPECT_LT(shownShare(shot, page, int(BarMetrics::kSheetTopInset) + 2), 0.1) << "below the bar the content shows";
}

} // namespace
} // namespace vantor_ui
