#include "views/settings/appearance_palette.h"

#include <gtest/gtest.h>

#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/animated_height.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <optional>

namespace kolven::views::settings {
namespace {

TEST(HexColorField, TypingReportsOnlySixDigitsAndAnEchoLeavesTheText)
{
    std::optional<std::uint32_t> reported;
    HexColorField field(0xFF007AFF, [&](std::uint32_t c) { reported = c; });
    EXPECT_EQ(field.text(), QStringLiteral("007AFF"));
    auto* editor = field.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // A full field refuses a seventh character.
    field.typeText(QStringLiteral("1"));
    EXPECT_EQ(field.text(), QStringLiteral("007AFF"));
    editor->setCursorPosition(6);
    for (int i = 0; i < 6; ++i) {
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &back);
    }
    EXPECT_EQ(field.text(), QString());
    // Letters past F and other characters are refused; five digits report nothing.
    field.typeText(QStringLiteral("2e7zd#6"));
    EXPECT_EQ(field.text(), QStringLiteral("2E7D6"));
    EXPECT_FALSE(reported.has_value());
    field.typeText(QStringLiteral("b"));
    EXPECT_EQ(field.text(), QStringLiteral("2E7D6B"));
    EXPECT_EQ(reported, 0xFF2E7D6Bu);
    // The echo of its own colour leaves the text; another colour replaces it.
    field.setColor(0xFF2E7D6B);
    EXPECT_EQ(field.text(), QStringLiteral("2E7D6B"));
    field.setColor(0xFF112233);
    EXPECT_EQ(field.text(), QStringLiteral("112233"));
}

TEST(Palette, TheSlidersKeepTheirHueThroughAGreyAndOtherPickersResetIt)
{
    ColorHolder holder(0xFF336699);
    Palette palette(&holder);
    EXPECT_EQ(palette.mode(), Palette::Mode::grid);
    HsvColor hsv = palette.hsv();
    hsv.hue = 120;
    hsv.saturation = 0;
    palette.pickHsv(hsv);
    EXPECT_EQ(palette.hsv().hue, 120);
    hsv.saturation = 0.8;
    palette.pickHsv(hsv);
    EXPECT_EQ(palette.hsv().hue, 120);
    // A colour from the grid or the hex field: the sliders follow it.
    holder.setColor(0xFFFF0000);
    EXPECT_NEAR(palette.hsv().hue, 0.0, 0.5);
    EXPECT_NEAR(palette.hsv().saturation, 1.0, 0.01);
}

TEST(Palette, ThePickerHeightMovesToTheNextPickersFromTheTop)
{
    vantor_ui::ManualFrameDriver frames;
    ColorHolder holder(0xFF336699);
    Palette palette(&holder);
    palette.resize(360, 600);
    palette.show();
    QApplication::processEvents();
    auto* box = palette.findChild<vantor_ui::AnimatedHeight*>();
    ASSERT_NE(box, nullptr);
    const int grid = box->height();
    EXPECT_EQ(grid, box->width() * 10 / 12) << "square cells";
    // The sliders stand lower than the grid: the box moves down to them.
    palette.setMode(Palette::Mode::sliders);
    EXPECT_TRUE(box->animating());
    frames.pumpFrames(4);
    QApplication::processEvents();
    const int mid = box->height();
    EXPECT_LT(mid, grid);
    frames.pumpFrames(30);
    QApplication::processEvents();
    EXPECT_FALSE(box->animating());
    const int sliders = palette.findChild<HsvSliders*>()->sizeHint().height();
    EXPECT_EQ(box->height(), sliders);
    EXPECT_LT(sliders, mid) << "still on its way at 66 ms of 250";
}

} // namespace
} // namespace kolven::views::settings
