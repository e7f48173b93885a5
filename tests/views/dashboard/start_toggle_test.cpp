#include "l10n/app_localizations.h"
#include "views/dashboard/start_toggle.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/glass/glass_pane_layer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using kolven::views::dashboard::StartToggle;

class StartToggleTest : public ::testing::Test {
protected:
    StartToggleTest() { kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    int presses = 0;
};

// A press reaches the action only on the face of an enabled toggle; the toggle never turns
// itself: its label and shape follow the run state it is given.
TEST_F(StartToggleTest, PressesOnlyOnAnEnabledFaceAndFollowsTheRunState)
{
    StartToggle toggle(88, [this] { ++presses; });
    const QPoint centre = toggle.faceRect().center().toPoint();
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_EQ(presses, 0) << "no profile: disabled";

    toggle.setEnabledState(true);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(presses, 0) << "the corner of the widget is outside the face";
    QTest::mousePress(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(toggle.pressed());
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(presses, 0) << "released away from the face";
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, centre);
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(toggle.running()) << "a press does not change the shown state";
    EXPECT_EQ(toggle.label(), QStringLiteral("Start"));

    const QPainterPath circle = toggle.outline();
    toggle.setRunning(true); // hidden: no motion
    EXPECT_EQ(toggle.progress(), 1.0);
    EXPECT_EQ(toggle.label(), QStringLiteral("Stop"));
    EXPECT_NE(toggle.outline().boundingRect(), circle.boundingRect()) << "the cookie, turned";
    toggle.setSuspended(true);
    EXPECT_EQ(toggle.label(), QStringLiteral("Suspended\u2026"));
}

// Under the kit's glass the face is a glass pane cut to the morphing outline; without it no pane
// is kept.
TEST_F(StartToggleTest, FaceIsGlassClippedToTheOutlineWhereGlassIsOn)
{
    QWidget flat;
    auto* plain = new StartToggle(88, {}, &flat);
    plain->setEnabledState(true);
    (void)plain->grab();
    EXPECT_FALSE(plain->glassFace());
    EXPECT_TRUE(plain->glass().layer() == nullptr || !plain->glass().layer()->outline);

    QWidget host;
    vantor_ui::LiquidGlassScope::install(&host, vantor_ui::LiquidGlassQuality::standard);
    auto* toggle = new StartToggle(88, {}, &host);
    toggle->setEnabledState(true);
    toggle->setRunning(true);
    ASSERT_TRUE(toggle->glassFace());
    (void)toggle->grab();
    ASSERT_NE(toggle->glass().layer(), nullptr);
    const auto& layer = *toggle->glass().layer();
    ASSERT_TRUE(layer.outline.has_value());
    EXPECT_EQ(layer.rect, toggle->faceRect());
    EXPECT_EQ(layer.outline->boundingRect(), toggle->outline().boundingRect()) << "glass cut to the cookie";
}

} // namespace
