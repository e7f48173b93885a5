#include "controls_window.h"

#include "vantor_ui/controls/info_header.h"
#include "vantor_ui/controls/tooltip_text.h"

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

} // namespace
} // namespace vantor_ui
