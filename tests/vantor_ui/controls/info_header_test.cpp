#include "controls_window.h"

#include "vantor_ui/controls/info_header.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/text_label.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;

TEST(InfoHeaderTest, ActionsTakeTheGapOffTheVerticalInsets)
{
    const QMarginsF base(16, 16, 16, 16);
    const InfoHeaderMetrics plain = infoHeaderMetricsOf(base, 8, 22, false, false);
    EXPECT_EQ(plain.insets, base);
    EXPECT_EQ(plain.actionsHeight, 0);
    EXPECT_EQ(plain.height(), 16 + 22 + 16);
    const InfoHeaderMetrics withActions = infoHeaderMetricsOf(base, 8, 22, false, true);
    EXPECT_EQ(withActions.insets, QMarginsF(16, 8, 16, 8));
    EXPECT_EQ(withActions.actionsHeight, 22 + 16);
    EXPECT_EQ(withActions.height(), 8 + 38 + 8);
    // A glyph raises the line to 24.
    EXPECT_EQ(infoHeaderMetricsOf(base, 8, 22, true, false).lineHeight, 24);
}

TEST(InfoHeaderTest, TitleTakesTheRoomLeftBesideTheActions)
{
    ControlsWindow w;
    auto* action = new QWidget;
    action->setFixedSize(36, 36);
    auto* header = new InfoHeader({.title = QStringLiteral("Traffic <i>today</i>")}, {action}, &w.root);
    header->resize(300, header->sizeHint().height());
    w.root.show();
    const InfoHeaderMetrics m = header->metrics();
    EXPECT_EQ(action->geometry().right() + 1, 300 - int(m.insets.right()));
    EXPECT_LE(header->title()->geometry().right(), action->geometry().left() - 8);
    EXPECT_EQ(header->title()->geometry().left(), int(m.insets.left()));
}

// A page builds its items before it stands under the window's theme: the heading must take the
// theme it is shown under, not the fallback it saw while being built.
TEST(InfoHeaderTest, AHeadingBuiltAwayFromTheWindowTakesTheThemeItIsShownUnder)
{
    ControlsWindow w(Brightness::dark);
    auto* item = new QWidget;
    const Glyph& glyph = Glyphs::check();
    auto* header = new InfoHeader({.title = QStringLiteral("Theme mode"), .glyph = &glyph}, {}, item);
    item->setParent(&w.root);
    w.root.show();
    const ColorScheme dark = Theme::of(&w.root)->colorScheme();
    ASSERT_EQ(dark.brightness, Brightness::dark);
    EXPECT_EQ(header->title()->label()->effectiveStyle().color, ColorExtension::opacity80(dark.onSurfaceVariant));

    // And it follows a later change of that theme.
    Theme::install(&w.root, ThemeData::create({.brightness = Brightness::light}));
    const ColorScheme light = Theme::of(&w.root)->colorScheme();
    EXPECT_EQ(header->title()->label()->effectiveStyle().color, ColorExtension::opacity80(light.onSurfaceVariant));
}

} // namespace
} // namespace vantor_ui
